// SPDX-License-Identifier: Apache-2.0
// Condições dos filtros de texto das listas de documentos pelos índices: "Nome ou CNPJ" (cada
// palavra do texto começa uma palavra do nome do emitente, sem acento nem caixa, ou o texto, só com
// os dígitos, começa o CNPJ/CPF do emitente) e "Número" (o número do documento, exato).
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <utility>
#include <vector>

namespace quenvar::data {

struct TCondicoesBusca {
    QString sql;                                          ///< linhas " AND ..." do WHERE
    std::vector<std::pair<QString, QVariant>> parametros; ///< os parâmetros delas
    /// Cláusula PLAN para depois do WHERE (antes do ORDER BY) quando os índices dos filtros deixam
    /// poucas linhas: ordenar essas linhas custa menos que percorrer a empresa na ordem da lista, e o
    /// Firebird só escolhe isso com as estatísticas dos índices em dia. Vazia nos outros casos.
    QString plano;
};

/// Monta as condições da empresa para os textos (vazios não filtram). Lança TErroBanco.
TCondicoesBusca CondicoesBusca(const QSqlDatabase& banco, int empresa, const QString& nome, const QString& numero);

/// O comando sem a cláusula PLAN posta por CondicoesBusca (para usar a condição noutro comando).
QString SemPlano(const QString& sql);

} // namespace quenvar::data
