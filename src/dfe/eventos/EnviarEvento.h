// SPDX-License-Identifier: Apache-2.0
// EnviarEvento dos componentes: as conferências do lote antes da chamada de envio.
#pragma once

#include "dfe/FiscalDFe.h"

#include <cstdint>
#include <string>

namespace quenvar::dfe {

/// Confere o lote (1 a 20 eventos), guarda idLote na chamada, faz nSeqEvento 0 virar 1 e põe o
/// ambiente configurado em cada evento; executa a chamada e, se ela devolver falso, lança pelo
/// componente com a mensagem dela (o xMotivo da resposta, que continua legível na chamada).
template <class TLote, class TChamada>
bool EnviarEventoDoLote(TFiscalDFe& componente, TLote& lote, TChamada& chamada, int64_t idLote) {
    // Um log que trate o erro faz GerarException voltar: o lote recusado não segue mesmo assim.
    if (lote.Evento.empty()) {
        componente.GerarException("ERRO: Nenhum Evento adicionado ao Lote");
        return false;
    }
    if (lote.Evento.size() > 20) {
        componente.GerarException("ERRO: Conjunto de Eventos transmitidos (máximo de 20) excedido. Quantidade atual: " +
                                  std::to_string(lote.Evento.size()));
        return false;
    }
    chamada.idLote = idLote;
    const TTipoAmbiente ambiente = componente.Configuracoes().WebServices().Ambiente;
    for (auto& item : lote.Evento) {
        if (item.InfEvento.nSeqEvento == 0)
            item.InfEvento.nSeqEvento = 1;
        item.InfEvento.tpAmb = ambiente;
    }
    const bool ok = chamada.Executar();
    if (!ok)
        componente.GerarException(chamada.Msg());
    return ok;
}

} // namespace quenvar::dfe
