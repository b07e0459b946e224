// SPDX-License-Identifier: Apache-2.0
// Perguntas às tabelas de sistema do Firebird e à linha de configuracoes sobre a estrutura do
// banco: colunas de uma tabela, índices, versão do esquema. Lançam TErroBanco.
#pragma once

#include <QString>
#include <QStringList>

class QSqlQuery;

namespace quenvar::data {

/// Colunas da tabela (nome em maiúsculas, como no sistema), na ordem dela, em minúsculas; vazio se
/// a tabela não existe.
QStringList ColunasDaTabela(QSqlQuery& q, const QString& tabela);
/// O índice existe (pelo nome). Executa, lê e fecha.
bool IndiceExiste(QSqlQuery& q, const QString& nome);
/// configuracoes.versaobd da linha 1. Lança TErroBanco se a linha não existir.
QString VersaoBanco(QSqlQuery& q);

} // namespace quenvar::data
