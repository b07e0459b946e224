// SPDX-License-Identifier: Apache-2.0
// TFiscalDFeDoc: o que o componente da NF-e e o do CT-e têm de igual, com o tipo de documento
// como parâmetro (configuração do tipo, estado da chamada em curso e as consultas por NSU).
#pragma once

#include "dfe/FiscalDFe.h"

#include <functional>
#include <string>

namespace quenvar::dfe {

template <class TConf, class TStatus, TStatus Parado> class TFiscalDFeDoc : public TFiscalDFe {
public:
    TConf& Configuracoes() { return static_cast<TConf&>(TFiscalDFe::Configuracoes()); }
    const TConf& Configuracoes() const { return static_cast<const TConf&>(TFiscalDFe::Configuracoes()); }

    /// Estado da chamada em curso; cada troca avisa OnStatusChange.
    TStatus Status() const { return FStatus; }
    void SetStatus(TStatus valor) {
        if (valor == FStatus)
            return;
        FStatus = valor;
        if (OnStatusChange)
            OnStatusChange();
    }
    std::function<void()> OnStatusChange;

    /// Distribuição a partir do último NSU recebido.
    bool DistribuicaoDFePorUltNSU(int AcUFAutor, const std::string& ACNPJCPF, const std::string& AultNSU) {
        return DistribuicaoDFe(AcUFAutor, ACNPJCPF, AultNSU, {}, {});
    }
    /// Um NSU.
    bool DistribuicaoDFePorNSU(int AcUFAutor, const std::string& ACNPJCPF, const std::string& ANSU) {
        return DistribuicaoDFe(AcUFAutor, ACNPJCPF, {}, ANSU, {});
    }
    /// Forma geral. cStat fora de 137/138 lança com o xMotivo; a resposta continua legível em
    /// WebServices().DistribuicaoDFe().retDistDFeInt.
    virtual bool DistribuicaoDFe(int AcUFAutor, const std::string& ACNPJCPF, const std::string& AultNSU,
                                 const std::string& ANSU, const std::string& AchDFe) = 0;

private:
    TStatus FStatus = Parado;
};

} // namespace quenvar::dfe
