// SPDX-License-Identifier: Apache-2.0
// Base das chamadas do CT-e.
#include "dfe/webservices/CTeWebService.h"

#include "dfe/cte/FiscalCTe.h"

namespace quenvar::dfe {

// Base for CT-e calls. It names the cteCabecMsg header and cteDadosMsg body elements of the SOAP
// envelope, keeps the CT-e component's status in step with the call and builds the versaoDados
// header element.
TCTeWebService::TCTeWebService(TFiscalCTe& AOwner) : TDFeWebService(AOwner), FFiscalCTe(AOwner) {
    FPHeaderElement = "cteCabecMsg";
    FPBodyElement = "cteDadosMsg";
}

TConfiguracoesCTe& TCTeWebService::FPConfiguracoesCTe() const {
    return FFiscalCTe.Configuracoes();
}

void TCTeWebService::Clear() {
    TDFeWebService::Clear();
    FPStatus = stCTeIdle;
    // Besides the base buffers, Clear resets the status to idle and sets the SSL layer to use the
    // certificate over HTTP.
    FFiscalCTe.SSL().UseCertificateHTTP = true;
}

void TCTeWebService::AplicarStatus() {
    FFiscalCTe.SetStatus(FPStatus);
}

void TCTeWebService::FinalizarServico() {
    FFiscalCTe.SetStatus(stCTeIdle);
}

std::string TCTeWebService::GerarVersaoDadosSoap() {
    // Looked up once, when FPVersaoServico is empty, from the model name, UF, environment, the
    // service of FPLayout and the configured CT-e version; later headers reuse the text.
    if (FPVersaoServico.empty()) {
        auto& cfg = FPConfiguracoesCTe();
        const double versao = FFiscalCTe.LerVersaoDeParams(FFiscalCTe.GetNomeModeloDFe(), cfg.WebServices().UF(),
                                                           cfg.WebServices().Ambiente, LayOutToServico(FPLayout),
                                                           VersaoCTeToDouble(cfg.Geral().VersaoDF));
        FPVersaoServico = TServicosDFe::VersaoSchemaDoubleToString(versao);
    }
    return "<versaoDados>" + FPVersaoServico + "</versaoDados>";
}

} // namespace quenvar::dfe
