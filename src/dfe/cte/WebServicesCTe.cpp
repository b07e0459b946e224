// SPDX-License-Identifier: Apache-2.0
// Objetos de chamada do componente do CT-e.
#include "dfe/cte/WebServicesCTe.h"

#include "dfe/cte/FiscalCTe.h"

namespace quenvar::dfe {

TWebServicesCTe::TWebServicesCTe(TFiscalCTe& AOwner)
    : FDistribuicaoDFe(std::make_unique<TCTeDistribuicaoDFe>(AOwner)),
      FEnvEvento(std::make_unique<TCTeEnvEvento>(AOwner)) {}

TWebServicesCTe::~TWebServicesCTe() = default;

} // namespace quenvar::dfe
