// SPDX-License-Identifier: Apache-2.0
// TNFeEnvEvento: a chamada de envio do lote de eventos da NF-e (manifestação do destinatário).
#pragma once

#include "dfe/eventos/EventoNFe.h"
#include "dfe/eventos/RetEvento.h"
#include "dfe/webservices/NFeWebService.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quenvar::dfe {

/// Envia o lote EventoNFe do componente (já conferido por EnviarEvento), assinando cada evento
/// e validando a mensagem e o detalhe de cada um pelos esquemas antes de qualquer tráfego.
/// Verdadeiro quando o lote foi processado (cStat 128); cada evento respondido recebe o seu
/// resultado e, registrado, o procEventoNFe gravado.
class TNFeEnvEvento : public TNFeWebService {
public:
    explicit TNFeEnvEvento(TFiscalNFe& AOwner);
    ~TNFeEnvEvento() override;

    std::string NomeClasse() const override { return "TNFeEnvEvento"; }
    void Clear() override;

    int64_t idLote = 0;
    /// O lote do componente (não é desta chamada).
    TEventoNFe& Evento();
    int cStat = 0;
    std::string xMotivo;
    TTipoAmbiente TpAmb = taHomologacao;
    std::string CNPJ;
    std::string IE;
    /// A resposta inteira do último envio.
    TRetEventoNFe& EventoRetorno() { return *FEventoRetorno; }
    const TRetEventoNFe& EventoRetorno() const { return *FEventoRetorno; }

protected:
    void DefinirURL() override;
    void DefinirServicoEAction() override;
    void DefinirDadosMsg() override;
    bool TratarResposta() override;
    std::string GerarMsgLog() override;
    std::string GerarPrefixoArquivo() override;

private:
    std::unique_ptr<TRetEventoNFe> FEventoRetorno;
};

} // namespace quenvar::dfe
