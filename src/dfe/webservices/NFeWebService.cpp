// SPDX-License-Identifier: Apache-2.0
// Base das chamadas da NF-e.
#include "dfe/webservices/NFeWebService.h"

#include "dfe/nfe/FiscalNFe.h"

namespace quenvar::dfe {

// Sets the names of the SOAP header and body elements for every NF-e call. AplicarStatus may clear
// the header for a single exchange, and FinalizarServico puts it back.
TNFeWebService::TNFeWebService(TFiscalNFe& AOwner) : TDFeWebService(AOwner), FFiscalNFe(AOwner) {
    FPHeaderElement = "nfeCabecMsg";
    FPBodyElement = "nfeDadosMsg";
}

TConfiguracoesNFe& TNFeWebService::FPConfiguracoesNFe() const {
    return FFiscalNFe.Configuracoes();
}

// Runs after the base class empties the previous message and response. It puts the status back to
// idle and the SSL facade back to certificate-over-HTTP, so a reused object starts each exchange
// from the same settings.
void TNFeWebService::Clear() {
    TDFeWebService::Clear();
    FPStatus = stIdle;
    FFiscalNFe.SSL().UseCertificateHTTP = true;
}

// Resets the flag before the base preparation. If this exchange fails before AplicarStatus,
// FinalizarServico will not restore values saved by an earlier exchange.
void TNFeWebService::InicializarServico() {
    FGuardouOld = false;
    TDFeWebService::InicializarServico();
}

void TNFeWebService::AplicarStatus() {
    // Última etapa da preparação: guarda o que a chamada muda só durante a troca.
    OldSSLType = FFiscalNFe.SSL().SSLType;
    // The saved header is what FinalizarServico restores. Without it, clearing the header below
    // would carry over into later exchanges on this reused object.
    OldHeaderElement = FPHeaderElement;
    FGuardouOld = true;
    if (FPConfiguracoesNFe().Geral().VersaoDF > TVersaoDF::ve310)
        FPHeaderElement.clear(); // a NF-e 4.00 não tem cabeçalho SOAP
    FFiscalNFe.SetStatus(FPStatus);
}

// Restores the SSL type and the header only when AplicarStatus saved them. The component's status
// returns to idle in every case.
void TNFeWebService::FinalizarServico() {
    if (FGuardouOld) {
        FFiscalNFe.SSL().SSLType = OldSSLType;
        FPHeaderElement = OldHeaderElement;
        FGuardouOld = false;
    }
    FFiscalNFe.SetStatus(stIdle);
}

// Looks up the version once per exchange, while FPVersaoServico is empty. The lookup uses the
// model, UF, environment, the service mapped from FPLayout and the configured document version.
// The result is cached and wrapped as "<versaoDados>…</versaoDados>".
std::string TNFeWebService::GerarVersaoDadosSoap() {
    if (FPVersaoServico.empty()) {
        auto& cfg = FPConfiguracoesNFe();
        const double versao = FFiscalNFe.LerVersaoDeParams(FFiscalNFe.GetNomeModeloDFe(), cfg.WebServices().UF(),
                                                           cfg.WebServices().Ambiente, LayOutToServico(FPLayout),
                                                           VersaoDFToDouble(cfg.Geral().VersaoDF));
        FPVersaoServico = TServicosDFe::VersaoSchemaDoubleToString(versao);
    }
    return "<versaoDados>" + FPVersaoServico + "</versaoDados>";
}

} // namespace quenvar::dfe
