// SPDX-License-Identifier: Apache-2.0
// TFiscalCTe: o componente do CT-e (modelo 57).
#pragma once

#include "dfe/FiscalDFeDoc.h"
#include "dfe/Status.h"
#include "dfe/eventos/EventoCTe.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quenvar::dfe {

class TWebServicesCTe;

class TFiscalCTe : public TFiscalDFeDoc<TConfiguracoesCTe, TStatusCTe, stCTeIdle> {
public:
    TFiscalCTe();
    ~TFiscalCTe() override;

    TWebServicesCTe& WebServices() { return *FWebServices; }

    std::string GetNomeModeloDFe() const override;
    std::string GetNameSpaceURI() const override;
    std::string NomeServicoToNomeSchema(std::string_view NomeServico) const override;

    /// Sempre lança: a autoridade não oferece a consulta do CT-e pela chave.
    bool DistribuicaoDFePorChaveCTe(int AcUFAutor, const std::string& ACNPJCPF, const std::string& AchCTe);
    /// Com chave lança sem contatar o serviço; senão como a forma geral da NF-e.
    bool DistribuicaoDFe(int AcUFAutor, const std::string& ACNPJCPF, const std::string& AultNSU,
                         const std::string& ANSU, const std::string& AchNFe) override;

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
};

} // namespace quenvar::dfe
