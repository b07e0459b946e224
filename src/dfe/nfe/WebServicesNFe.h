// SPDX-License-Identifier: Apache-2.0
// TWebServicesNFe: os objetos de chamada do componente da NF-e, criados com ele.
#pragma once

#include "dfe/distribuicao/DistribuicaoDFe.h"

#include <memory>

namespace quenvar::dfe {

class TFiscalNFe;

class TWebServicesNFe {
public:
    explicit TWebServicesNFe(TFiscalNFe& AOwner);
    ~TWebServicesNFe();

    TNFeDistribuicaoDFe& DistribuicaoDFe() { return *FDistribuicaoDFe; }
    // EnvEvento (TNFeEnvEvento) fica aqui, ao lado da distribuição.

private:
    std::unique_ptr<TNFeDistribuicaoDFe> FDistribuicaoDFe;
};

} // namespace quenvar::dfe
