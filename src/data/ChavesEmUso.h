// SPDX-License-Identifier: Apache-2.0
// Comandos das tabelas CHAVE_EM_USO (a vez de cada chave e operação entre os computadores do
// escritório, com prazo na hora do servidor) e EVENTO_REGISTRADO (o último evento aceito de cada
// chave e tipo). Cada comando é isolado (confirmado ao terminar). Lançam TErroBanco.
#pragma once

#include <QString>
#include <optional>

class QSqlDatabase;

namespace quenvar::data {

/// Põe a chave na tabela para `dono` por `segundos`; lança TErroBanco se ela já estiver lá.
void InserirChaveEmUso(const QSqlDatabase& banco, const QString& chave, const QString& operacao, const QString& dono,
                       int segundos);
/// Toma a chave se o prazo de quem a tem venceu (ou se ela já é de `dono`); devolve as linhas
/// afetadas (1: tomada).
int RenovarChaveEmUso(const QSqlDatabase& banco, const QString& chave, const QString& operacao, const QString& dono,
                      int segundos);
/// Devolve a chave, se ela é de `dono`.
void ApagarChaveEmUso(const QSqlDatabase& banco, const QString& chave, const QString& operacao, const QString& dono);

struct TLinhaEventoRegistrado {
    int cStat = 0;
    QString xMotivo;
    bool recenteDeOutro = false; ///< registrado por outro dono há menos de `minutos`
};
std::optional<TLinhaEventoRegistrado> LerEventoRegistrado(const QSqlDatabase& banco, const QString& chave, int tipo,
                                                          const QString& dono, int minutos);
/// Guarda (ou troca) o evento aceito da chave e tipo, com a hora do servidor.
void GravarEventoRegistrado(const QSqlDatabase& banco, const QString& chave, int tipo, int cStat,
                            const QString& xMotivo, const QString& dono);

} // namespace quenvar::data
