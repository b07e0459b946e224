// SPDX-License-Identifier: Apache-2.0
// O que a manifestação confere antes de assinar (prazos contados da autorização, sequência do
// evento conclusivo, relógio antes da autorização) e o que ela guarda depois (o evento registrado
// por nós no histórico da chave e as datas da linha).
#pragma once

#include "dfe/xml/DataHora.h"

#include <QDateTime>
#include <QString>

namespace quenvar::data {
class TdmConexao;
}

namespace quenvar::workspace {

struct TDocumentoLote;
struct TRetornoRede;

/// Quantas vezes a autoridade aceita o mesmo evento conclusivo (vale o último).
inline constexpr int kMaxSequenciaConclusivo = 2;

/// Data e hora de uma mensagem como QDateTime local; inválida para a data zero.
QDateTime ParaQDateTime(const dfe::TDataHora& d);

/// Lê da linha e do histórico da chave a autorização e as sequências já registradas (thread da
/// interface, em Preparar). Lança TErroBanco.
void LerFatosManifestacao(data::TdmConexao& dm, TDocumentoLote& doc);

/// A sequência do evento `tipoEvento` (TTpEvento) a enviar, ou o motivo de não enviar (pt-BR): a
/// Ciência depois de 10 dias da autorização, o conclusivo depois de 180, um terceiro conclusivo do
/// mesmo tipo, o relógio antes da autorização. Sem a data de autorização só a autoridade decide.
struct TSequenciaEvento {
    int nSeqEvento = 1;
    QString recusa; ///< preenchida: nada é assinado nem enviado
};
TSequenciaEvento SequenciaEvento(const TDocumentoLote& doc, int tipoEvento, const QDateTime& agora);

/// Guarda o evento que a autoridade registrou (135, 136) ou disse já ter (573) como nosso no
/// histórico da chave. Nunca lança: uma falha do banco só vai para o log.
void RegistrarEventoProprio(data::TdmConexao& dm, const TDocumentoLote& doc, const TRetornoRede& rede);

} // namespace quenvar::workspace
