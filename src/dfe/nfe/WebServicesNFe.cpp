// SPDX-License-Identifier: Apache-2.0
// Objetos de chamada do componente da NF-e.
#include "dfe/nfe/WebServicesNFe.h"

#include "dfe/nfe/FiscalNFe.h"

namespace quenvar::dfe {

TWebServicesNFe::TWebServicesNFe(TFiscalNFe& AOwner)
    : FDistribuicaoDFe(std::make_unique<TNFeDistribuicaoDFe>(AOwner)),
      FEnvEvento(std::make_unique<TNFeEnvEvento>(AOwner)) {}

TWebServicesNFe::~TWebServicesNFe() = default;

} // namespace quenvar::dfe
