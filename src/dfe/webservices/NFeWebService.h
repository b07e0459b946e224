// SPDX-License-Identifier: Apache-2.0
// TNFeWebService: base das chamadas da NF-e (sem cabeçalho SOAP no leiaute 4.00).
#pragma once

#include "dfe/LayOuts.h"
#include "dfe/Status.h"
#include "dfe/webservices/DFeWebService.h"
#include "security/Tipos.h"

namespace quenvar::dfe {

class TFiscalNFe;
class TConfiguracoesNFe;

class TNFeWebService : public TDFeWebService {
public:
    // Compile-time flag that is false for every NF-e call.
    static constexpr bool EhCTe = false;
    explicit TNFeWebService(TFiscalNFe& AOwner);
    void Clear() override;

protected:
    void InicializarServico() override;
    void FinalizarServico() override;
    std::string GerarVersaoDadosSoap() override;
    void AplicarStatus() override;

    TFiscalNFe& FiscalNFe() const { return FFiscalNFe; }
    TConfiguracoesNFe& FPConfiguracoesNFe() const;

    // Chooses the service whose version GerarVersaoDadosSoap looks up. Subclasses override the
    // status-service default.
    TLayOut FPLayout = LayNfeStatusServico;
    // The status that AplicarStatus passes to the component.
    TStatusNFe FPStatus = stIdle;
    // Holds the SSL type saved by AplicarStatus and restored by FinalizarServico.
    security::TSSLType OldSSLType = security::LT_all;
    std::string OldHeaderElement;

private:
    TFiscalNFe& FFiscalNFe;
    // True only between AplicarStatus and FinalizarServico. InicializarServico clears it at the
    // start of each exchange.
    bool FGuardouOld = false;
};

} // namespace quenvar::dfe
