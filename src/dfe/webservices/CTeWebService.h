// SPDX-License-Identifier: Apache-2.0
// TCTeWebService: base das chamadas do CT-e.
#pragma once

#include "dfe/LayOuts.h"
#include "dfe/Status.h"
#include "dfe/webservices/DFeWebService.h"

namespace quenvar::dfe {

// Declares the CT-e call base, which holds a reference to its TFiscalCTe plus the layout and
// status that CT-e calls set before the shared request steps run.
class TFiscalCTe;
class TConfiguracoesCTe;

class TCTeWebService : public TDFeWebService {
public:
    static constexpr bool EhCTe = true;
    explicit TCTeWebService(TFiscalCTe& AOwner);
    void Clear() override;

protected:
    void FinalizarServico() override;
    std::string GerarVersaoDadosSoap() override;
    void AplicarStatus() override;

    TFiscalCTe& FiscalCTe() const { return FFiscalCTe; }
    TConfiguracoesCTe& FPConfiguracoesCTe() const;

    // Layout whose service drives the version lookup; it defaults to the status-service layout.
    TLayOutCTe FPLayout = LayCTeStatusServico;
    TStatusCTe FPStatus = stCTeIdle;

private:
    TFiscalCTe& FFiscalCTe;
};

} // namespace quenvar::dfe
