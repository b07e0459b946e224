// SPDX-License-Identifier: Apache-2.0
// Comandos da tabela certificado usados pela varredura, pela janela principal e pela linha de
// comando: a linha da empresa, o último NSU e a hora da última consulta de cada tipo de documento,
// a pasta dos documentos. Lançam TErroBanco.
#pragma once

#include <QDateTime>
#include <QString>

class QSqlQuery;

namespace quenvar::data {

/// "select * from certificado where id = :pid"; a consulta fica antes da primeira linha.
void SelecionarEmpresa(QSqlQuery& q, int id);
/// A empresa `id` existe; executa, lê e fecha.
bool EmpresaExiste(QSqlQuery& q, int id);
/// A hora da última consulta de NF-e (ou de CT-e) da empresa; inválida se nunca consultou.
/// Executa, lê e fecha.
QDateTime UltimaConsulta(QSqlQuery& q, int id, bool cte);
/// O último NSU guardado da empresa (NF-e ou CT-e), sem espaços; vazio se a empresa não existir.
/// Executa, lê e fecha.
QString UltimoNSUGuardado(QSqlQuery& q, int id, bool cte);
/// Grava o último NSU e a hora da última consulta (NF-e ou CT-e). Executa e fecha.
void GravarUltimoNSU(QSqlQuery& q, int id, bool cte, const QString& nsu);
void GravarUltimaConsulta(QSqlQuery& q, int id, bool cte, const QDateTime& hora);
/// A pasta guardada da empresa (vazia = a padrão). Executa, lê e fecha.
QString PastaDaEmpresa(QSqlQuery& q, int id);
/// id da empresa do CNPJ; a consulta fica antes da primeira linha.
void SelecionarEmpresaDoCNPJ(QSqlQuery& q, const QString& CNPJ);
/// O maior id da tabela (a empresa incluída por último). Executa e lê.
int MaiorIdEmpresa(QSqlQuery& q);
/// id, CNPJ, nome, UF, ultimonsu, ultimonsucte, ultimaconsulta de todas, pela ordem de id.
void SelecionarEmpresasParaListagem(QSqlQuery& q);

} // namespace quenvar::data
