// SPDX-License-Identifier: Apache-2.0
// O componente do CT-e e as suas operações de distribuição.
#include "dfe/cte/FiscalCTe.h"

#include "dfe/Excecoes.h"
#include "dfe/LayOuts.h"
#include "dfe/cte/WebServicesCTe.h"
#include "dfe/eventos/EnviarEvento.h"

namespace quenvar::dfe {

// Iniciar runs first; the web-services object is then built with a reference to this component.
TFiscalCTe::TFiscalCTe() {
    Iniciar();
    FWebServices = std::make_unique<TWebServicesCTe>(*this);
}

TFiscalCTe::~TFiscalCTe() = default;

// Returning TConfiguracoesCTe is what makes TConfiguracoesCTe's typed Geral() and Arquivos() casts
// valid.
std::unique_ptr<TConfiguracoes> TFiscalCTe::CreateConfiguracoes() {
    return std::make_unique<TConfiguracoesCTe>(this);
}

// Declared [[noreturn]], this always throws an EFiscalCTeException carrying Msg.
void TFiscalCTe::LancarExcecao(const std::string& Msg) const {
    throw EFiscalCTeException(Msg);
}

// moCTe, and any value not listed, gives "CTe".
std::string TFiscalCTe::GetNomeModeloDFe() const {
    switch (Configuracoes().Geral().ModeloDF()) {
    case moCTeOS:
        return "CTeOS";
    case moGTVe:
        return "GTVe";
    case moCTe:
        break;
    }
    return "CTe";
}

std::string TFiscalCTe::GetNameSpaceURI() const {
    return "http://www.portalfiscal.inf.br/cte";
}

std::string TFiscalCTe::NomeServicoToNomeSchema(std::string_view NomeServico) const {
    return NomeServicoToNomeSchemaCTe(NomeServico);
}

// All parameters are ignored and the service is never contacted; the return is reached only if
// GerarException returns.
bool TFiscalCTe::DistribuicaoDFePorChaveCTe(int, const std::string&, const std::string&) {
    GerarException("Aguardando a SEFAZ implementar esse recurso já existente para a NF-e.");
    return false;
}

bool TFiscalCTe::DistribuicaoDFe(int AcUFAutor, const std::string& ACNPJCPF, const std::string& AultNSU,
                                 const std::string& ANSU, const std::string& AchNFe) {
    // A non-empty key is rejected before any request field is touched.
    if (!AchNFe.empty()) {
        GerarException("Aguardando a SEFAZ implementar consulta pela chave, já existente para a NF-e.");
        return false;
    }
    auto& dist = FWebServices->DistribuicaoDFe();
    dist.cUFAutor = AcUFAutor;
    dist.CNPJCPF = ACNPJCPF;
    dist.ultNSU = AultNSU;
    dist.NSU = ANSU;
    // The key field is cleared so that a key left over from an earlier use of the same request
    // object is not sent.
    dist.chDFe.clear();
    const bool ok = dist.Executar();
    // On failure, the request's own message is passed on through GerarException.
    if (!ok)
        GerarException(dist.Msg());
    return ok;
}

// The shared helper sends this component's event lot through the envEvento service, with idLote as
// the lot number.
bool TFiscalCTe::EnviarEvento(int64_t idLote) {
    return EnviarEventoDoLote(*this, FEventoCTe, FWebServices->EnvEvento(), idLote);
}

} // namespace quenvar::dfe
