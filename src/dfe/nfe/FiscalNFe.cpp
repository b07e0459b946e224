// SPDX-License-Identifier: Apache-2.0
// O componente da NF-e e as suas operações de distribuição.
#include "dfe/nfe/FiscalNFe.h"

#include "dfe/Excecoes.h"
#include "dfe/LayOuts.h"
#include "dfe/eventos/EnviarEvento.h"
#include "dfe/nfe/WebServicesNFe.h"

namespace quenvar::dfe {

// Ties the NF-e component to its call objects. The constructor runs Iniciar and then builds
// TWebServicesNFe around this object. Distribution fills the DistribuicaoDFe call field by field,
// runs it and hands a failure message to GerarException. Event sending is delegated together with
// the event batch and the EnvEvento call.
TFiscalNFe::TFiscalNFe() {
    Iniciar();
    FWebServices = std::make_unique<TWebServicesNFe>(*this);
}

TFiscalNFe::~TFiscalNFe() = default;

std::unique_ptr<TConfiguracoes> TFiscalNFe::CreateConfiguracoes() {
    return std::make_unique<TConfiguracoesNFe>(this);
}

void TFiscalNFe::LancarExcecao(const std::string& Msg) const {
    throw EFiscalNFeException(Msg);
}

std::string TFiscalNFe::GetNomeModeloDFe() const {
    // Model moNFCe gives "NFCe"; every other model gives "NFe".
    return Configuracoes().Geral().ModeloDF() == moNFCe ? "NFCe" : "NFe";
}

std::string TFiscalNFe::GetNameSpaceURI() const {
    return "http://www.portalfiscal.inf.br/nfe";
}

std::string TFiscalNFe::NomeServicoToNomeSchema(std::string_view NomeServico) const {
    return NomeServicoToNomeSchemaNFe(NomeServico);
}

bool TFiscalNFe::DistribuicaoDFePorChaveNFe(int AcUFAutor, const std::string& ACNPJCPF, const std::string& AchNFe) {
    // Passes empty ultNSU and NSU, so of the three criteria only chDFe is filled.
    return DistribuicaoDFe(AcUFAutor, ACNPJCPF, {}, {}, AchNFe);
}

bool TFiscalNFe::DistribuicaoDFe(int AcUFAutor, const std::string& ACNPJCPF, const std::string& AultNSU,
                                 const std::string& ANSU, const std::string& AchNFe) {
    auto& dist = FWebServices->DistribuicaoDFe();
    dist.cUFAutor = AcUFAutor;
    dist.CNPJCPF = ACNPJCPF;
    dist.ultNSU = AultNSU;
    dist.NSU = ANSU;
    dist.chDFe = AchNFe;
    // On false the call's Msg() goes to GerarException, and ok is still returned if that does not
    // throw.
    const bool ok = dist.Executar();
    if (!ok)
        GerarException(dist.Msg());
    return ok;
}

bool TFiscalNFe::EnviarEvento(int64_t idLote) {
    return EnviarEventoDoLote(*this, FEventoNFe, FWebServices->EnvEvento(), idLote);
}

} // namespace quenvar::dfe
