// SPDX-License-Identifier: Apache-2.0
// Comandos das marcas das listas (tabela temporária XML_MARCA, de cada conexão). As linhas de uma
// lista vêm da condição do comando dela (o que segue "from xml", sem a ordem) e dos seus parâmetros.
// Lançam TErroBanco.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <map>

class QSqlQuery;

namespace quenvar::data {

/// Tira todas as marcas desta conexão. Executa e fecha.
void LimparMarcas(QSqlQuery& q);
/// Marca (ou desmarca) de uma vez todas as linhas da condição. Executa e fecha.
void MarcarLinhas(QSqlQuery& q, const QString& condicaoLista, const std::map<QString, QVariant>& parametros,
                  bool marcar);
/// Marca ou desmarca a linha `id`. Executa e fecha.
void GravarMarca(QSqlQuery& q, const QVariant& id, bool marcar);
/// Alguma linha da condição está marcada. Executa, lê e fecha.
bool AlgumaMarcada(QSqlQuery& q, const QString& condicaoLista, const std::map<QString, QVariant>& parametros);
/// ids marcados da empresa, de NF-e e NFC-e ou de CT-e, em ordem. Executa, lê e fecha.
QList<int> MarcadasDaEmpresa(QSqlQuery& q, int empresa, bool cte);

} // namespace quenvar::data
