// SPDX-License-Identifier: Apache-2.0
#include "data/XmlNoBanco.h"

#include "data/DmConexao.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

namespace quenvar::data {

// This is an upsert keyed on (CERTIFICADO, CHAVE), and empresa is stored in CERTIFICADO. A second
// call with the same empresa and chave overwrites TAMANHO, RESUMO and CONTEUDO rather than adding
// a row. Errors come out of Executar as TErroBanco.
void GravarXmlGuardado(const QSqlDatabase& banco, int empresa, const QString& chave, int tamanho, const QString& resumo,
                       const QByteArray& comprimido) {
    QSqlQuery q(banco);
    Executar(q,
             QStringLiteral("update or insert into XML_DOCUMENTO (CERTIFICADO, CHAVE, TAMANHO, RESUMO, CONTEUDO) "
                            "values (:pempresa, :pchave, :ptamanho, :presumo, :pconteudo) "
                            "matching (CERTIFICADO, CHAVE)"),
             {{QStringLiteral("pempresa"), empresa},
              {QStringLiteral("pchave"), chave},
              {QStringLiteral("ptamanho"), tamanho},
              {QStringLiteral("presumo"), resumo},
              {QStringLiteral("pconteudo"), comprimido}});
}

std::optional<TXmlGuardado> LerXmlGuardado(const QSqlDatabase& banco, int empresa, const QString& chave) {
    QSqlQuery q(banco);
    Executar(q,
             QStringLiteral("select TAMANHO, RESUMO, CONTEUDO from XML_DOCUMENTO where CERTIFICADO = :pempresa "
                            "and CHAVE = :pchave"),
             {{QStringLiteral("pempresa"), empresa}, {QStringLiteral("pchave"), chave}});
    // When no row matches, the result is nullopt. Otherwise only the first row returned is read.
    if (!q.next())
        return std::nullopt;
    // RESUMO is trimmed so callers get it without surrounding spaces. CONTEUDO is returned exactly
    // as stored, still compressed, and TAMANHO is passed through as read.
    return TXmlGuardado{q.value(0).toInt(), q.value(1).toString().trimmed(), q.value(2).toByteArray()};
}

} // namespace quenvar::data
