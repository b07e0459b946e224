// SPDX-License-Identifier: Apache-2.0
// TFiscalCTe: o componente do CT-e (modelo 57).
#pragma once

#include "dfe/FiscalDFe.h"
#include "dfe/Status.h"
#include "dfe/eventos/EventoCTe.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quenvar::dfe {

class TWebServicesCTe;

class TFiscalCTe : public TFiscalDFe {
public:
    TFiscalCTe();
    ~TFiscalCTe() override;

    TConfiguracoesCTe& Configuracoes() { return static_cast<TConfiguracoesCTe&>(TFiscalDFe::Configuracoes()); }
    const TConfiguracoesCTe& Configuracoes() const {
        return static_cast<const TConfiguracoesCTe&>(TFiscalDFe::Configuracoes());
    }
    TWebServicesCTe& WebServices() { return *FWebServices; }

    TStatusCTe Status() const { return FStatus; }
    void SetStatus(TStatusCTe valor);
    std::function<void()> OnStatusChange;

    std::string GetNomeModeloDFe() const override;
    std::string GetNameSpaceURI() const override;
    std::string NomeServicoToNomeSchema(std::string_view NomeServico) const override;

    bool DistribuicaoDFePorUltNSU(int AcUFAutor, const std::string& ACNPJCPF, const std::string& AultNSU);
    bool DistribuicaoDFePorNSU(int AcUFAutor, const std::string& ACNPJCPF, const std::string& ANSU);
    /// Sempre lança: a autoridade não oferece a consulta do CT-e pela chave.
    bool DistribuicaoDFePorChaveCTe(int AcUFAutor, const std::string& ACNPJCPF, const std::string& AchCTe);
    /// Com chave lança sem contatar o serviço; senão como a forma geral da NF-e.
    bool DistribuicaoDFe(int AcUFAutor, const std::string& ACNPJCPF, const std::string& AultNSU,
                         const std::string& ANSU, const std::string& AchNFe);

    /// O lote de eventos que EnviarEvento envia.
    TEventoCTe& EventoCTe() { return FEventoCTe; }
    /// Envia os eventos do lote (1 a 20). Falso da chamada vira exceção com o xMotivo; a
    /// resposta continua legível em WebServices().EnvEvento().EventoRetorno().
    bool EnviarEvento(int64_t idLote);

protected:
    std::unique_ptr<TConfiguracoes> CreateConfiguracoes() override;
    TTipoServicos TipoServicos() const override { return tsCTe; }
    [[noreturn]] void LancarExcecao(const std::string& Msg) const override;

private:
    TEventoCTe FEventoCTe;
    std::unique_ptr<TWebServicesCTe> FWebServices;
    TStatusCTe FStatus = stCTeIdle;
};

} // namespace quenvar::dfe
