// SPDX-License-Identifier: Apache-2.0
// Comandos da tabela evento_dfe: os eventos de cada chave por empresa (os registrados por este
// programa e os vistos na distribuição). Lançam TErroBanco.
#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

class QSqlQuery;

namespace quenvar::data {

struct TLinhaEvento {
    QString chave;
    QString tpEvento;
    int nSeqEvento = 1;
    bool nosso = false; ///< origem "N" (este programa) ou "D" (distribuição)
    QString xEvento;
    QString autor;
    QVariant dhEvento;   ///< data e hora ou nulo
    QVariant dhRegistro; ///< data e hora ou nulo
    QString nProt;
};
/// Guarda o evento se a empresa ainda não o tem (empresa, chave, tipo e sequência): o primeiro
/// registro, e a sua origem, fica. Executa e fecha.
void InserirEventoSeNovo(QSqlQuery& q, int empresa, const TLinhaEvento& e);
/// Maior sequência de um tipo de evento da chave; 0 se nenhuma. Executa, lê e fecha.
int MaiorSequenciaEvento(QSqlQuery& q, int empresa, const QString& chave, const QString& tpEvento);
/// tpevento e a maior nseqevento de cada tipo registrado da chave.
void SelecionarSequenciasEventos(QSqlQuery& q, int empresa, const QString& chave);
/// tpevento, nseqevento, origem, xevento, autor, dhevento, dhregistro, nprot da chave.
void SelecionarEventosDaChave(QSqlQuery& q, int empresa, const QString& chave);

} // namespace quenvar::data
