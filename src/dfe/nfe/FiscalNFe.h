// SPDX-License-Identifier: Apache-2.0
// TFiscalNFe: o componente da NF-e (modelos 55 e 65).
#pragma once

#include "dfe/FiscalDFe.h"
#include "dfe/Status.h"
#include "dfe/eventos/EventoNFe.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quenvar::dfe {

class TWebServicesNFe;

class TFiscalNFe : public TFiscalDFe {
public:
    TFiscalNFe();
    ~TFiscalNFe() override;

    TConfiguracoesNFe& Configuracoes() { return static_cast<TConfiguracoesNFe&>(TFiscalDFe::Configuracoes()); }
    const TConfiguracoesNFe& Configuracoes() const {
        return static_cast<const TConfiguracoesNFe&>(TFiscalDFe::Configuracoes());
    }
    /// Os objetos de chamada (DistribuicaoDFe, EnvEvento...).
    TWebServicesNFe& WebServices() { return *FWebServices; }

    TStatusNFe Status() const { return FStatus; }
    void SetStatus(TStatusNFe valor);
    std::function<void()> OnStatusChange;

    std::string GetNomeModeloDFe() const override;
    std::string GetNameSpaceURI() const override;
    std::string NomeServicoToNomeSchema(std::string_view NomeServico) const override;

    /// Distribuição a partir do último NSU recebido.
    bool DistribuicaoDFePorUltNSU(int AcUFAutor, const std::string& ACNPJCPF, const std::string& AultNSU);
    /// Um NSU.
    bool DistribuicaoDFePorNSU(int AcUFAutor, const std::string& ACNPJCPF, const std::string& ANSU);
    /// Uma chave de acesso.
    bool DistribuicaoDFePorChaveNFe(int AcUFAutor, const std::string& ACNPJCPF, const std::string& AchNFe);
    /// Forma geral. cStat fora de 137/138 lança com o xMotivo; a resposta continua legível em
    /// WebServices().DistribuicaoDFe().retDistDFeInt.
    bool DistribuicaoDFe(int AcUFAutor, const std::string& ACNPJCPF, const std::string& AultNSU,
                         const std::string& ANSU, const std::string& AchNFe);

    /// O lote de eventos que EnviarEvento envia.
    TEventoNFe& EventoNFe() { return FEventoNFe; }
    /// Envia os eventos do lote (1 a 20). Falso da chamada vira exceção com o xMotivo; a
    /// resposta continua legível em WebServices().EnvEvento().EventoRetorno().
    bool EnviarEvento(int64_t idLote);

protected:
    std::unique_ptr<TConfiguracoes> CreateConfiguracoes() override;
    TTipoServicos TipoServicos() const override { return tsNFe; }
    [[noreturn]] void LancarExcecao(const std::string& Msg) const override;

private:
    TEventoNFe FEventoNFe;
    std::unique_ptr<TWebServicesNFe> FWebServices;
    TStatusNFe FStatus = stIdle;
};

} // namespace quenvar::dfe
