// SPDX-License-Identifier: Apache-2.0
// TFiscalNFe: o componente da NF-e (modelos 55 e 65).
#pragma once

#include "dfe/FiscalDFeDoc.h"
#include "dfe/Status.h"
#include "dfe/eventos/EventoNFe.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quenvar::dfe {

class TWebServicesNFe;

class TFiscalNFe : public TFiscalDFeDoc<TConfiguracoesNFe, TStatusNFe, stIdle> {
public:
    TFiscalNFe();
    ~TFiscalNFe() override;

    /// Os objetos de chamada (DistribuicaoDFe, EnvEvento...).
    TWebServicesNFe& WebServices() { return *FWebServices; }

    std::string GetNomeModeloDFe() const override;
    std::string GetNameSpaceURI() const override;
    std::string NomeServicoToNomeSchema(std::string_view NomeServico) const override;

    /// Uma chave de acesso.
    bool DistribuicaoDFePorChaveNFe(int AcUFAutor, const std::string& ACNPJCPF, const std::string& AchNFe);
    bool DistribuicaoDFe(int AcUFAutor, const std::string& ACNPJCPF, const std::string& AultNSU,
                         const std::string& ANSU, const std::string& AchNFe) override;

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
};

} // namespace quenvar::dfe
