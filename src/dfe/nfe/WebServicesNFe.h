// SPDX-License-Identifier: Apache-2.0
// TWebServicesNFe: os objetos de chamada do componente da NF-e, criados com ele.
#pragma once

#include "dfe/distribuicao/DistribuicaoDFe.h"
#include "dfe/eventos/NFeEnvEvento.h"

#include <memory>

namespace quenvar::dfe {

class TFiscalNFe;

class TWebServicesNFe {
public:
    explicit TWebServicesNFe(TFiscalNFe& AOwner);
    ~TWebServicesNFe();

    TNFeDistribuicaoDFe& DistribuicaoDFe() { return *FDistribuicaoDFe; }
    TNFeEnvEvento& EnvEvento() { return *FEnvEvento; }

private:
    std::unique_ptr<TNFeDistribuicaoDFe> FDistribuicaoDFe;
    std::unique_ptr<TNFeEnvEvento> FEnvEvento;
};

} // namespace quenvar::dfe
