// SPDX-License-Identifier: Apache-2.0
// Comandos da tabela nsu_retido: os NSU que a varredura não conseguiu gravar, na fila para serem
// pedidos de novo ("Retido") ou desistidos ("Rejeitado"). Lançam TErroBanco.
#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

class QSqlQuery;

namespace quenvar::data {

/// Põe o NSU na fila (ou troca o motivo de um que já está). Executa e fecha.
void ReterNSU(QSqlQuery& q, int empresa, bool cte, std::uint64_t nsu, const QString& motivo);
/// O NSU foi gravado: sai da fila. Executa e fecha.
void LiberarNSU(QSqlQuery& q, int empresa, bool cte, std::uint64_t nsu);
/// Tentativas já feitas do NSU (0 se não está na fila). Executa, lê e fecha.
int TentativasNSU(QSqlQuery& q, int empresa, bool cte, std::uint64_t nsu);
/// Mais uma tentativa que falhou: tentativas, hora, motivo e se foi para os Rejeitados. Executa e fecha.
void GravarTentativaNSU(QSqlQuery& q, int empresa, bool cte, std::uint64_t nsu, int tentativas, const QDateTime& quando,
                        const QString& motivo, bool rejeitado);
/// Até `limite` NSU da fila não tentados desde `tentadosAte`, os mais antigos antes; os Rejeitados
/// ficam de fora. Executa, lê e fecha.
std::vector<std::uint64_t> NSUParaRepetir(QSqlQuery& q, int empresa, bool cte, const QDateTime& tentadosAte,
                                          int limite);
/// certificado, cte, nsu, tentativas, rejeitado, motivo de uma empresa ou de todas (sem `empresa`).
void SelecionarNSURetidos(QSqlQuery& q, std::optional<int> empresa);

} // namespace quenvar::data
