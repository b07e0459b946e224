// SPDX-License-Identifier: Apache-2.0
// TWebServicesCTe: os objetos de chamada do componente do CT-e, criados com ele.
#pragma once

#include "dfe/distribuicao/DistribuicaoDFe.h"
#include "dfe/eventos/CTeEnvEvento.h"

#include <memory>

namespace quenvar::dfe {

class TFiscalCTe;

class TWebServicesCTe {
public:
    explicit TWebServicesCTe(TFiscalCTe& AOwner);
    ~TWebServicesCTe();

    TCTeDistribuicaoDFe& DistribuicaoDFe() { return *FDistribuicaoDFe; }
    TCTeEnvEvento& EnvEvento() { return *FEnvEvento; }

private:
    std::unique_ptr<TCTeDistribuicaoDFe> FDistribuicaoDFe;
    std::unique_ptr<TCTeEnvEvento> FEnvEvento;
};

} // namespace quenvar::dfe
