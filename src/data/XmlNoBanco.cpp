// SPDX-License-Identifier: Apache-2.0
#include "data/XmlNoBanco.h"

#include "data/ErroBanco.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace quenvar::data {

void GravarXmlGuardado(const QSqlDatabase& banco, int empresa, const QString& chave, int tamanho, const QString& resumo,
                       const QByteArray& comprimido) {
    QSqlQuery q(banco);
    q.prepare(QStringLiteral("update or insert into XML_DOCUMENTO (CERTIFICADO, CHAVE, TAMANHO, RESUMO, CONTEUDO) "
                             "values (:pempresa, :pchave, :ptamanho, :presumo, :pconteudo) "
                             "matching (CERTIFICADO, CHAVE)"));
    q.bindValue(QStringLiteral(":pempresa"), empresa);
    q.bindValue(QStringLiteral(":pchave"), chave);
    q.bindValue(QStringLiteral(":ptamanho"), tamanho);
    q.bindValue(QStringLiteral(":presumo"), resumo);
    q.bindValue(QStringLiteral(":pconteudo"), comprimido);
    if (!q.exec())
        throw TErroBanco::DoBanco(q.lastError());
}

std::optional<TXmlGuardado> LerXmlGuardado(const QSqlDatabase& banco, int empresa, const QString& chave) {
    QSqlQuery q(banco);
    q.prepare(QStringLiteral("select TAMANHO, RESUMO, CONTEUDO from XML_DOCUMENTO where CERTIFICADO = :pempresa "
                             "and CHAVE = :pchave"));
    q.bindValue(QStringLiteral(":pempresa"), empresa);
    q.bindValue(QStringLiteral(":pchave"), chave);
    if (!q.exec())
        throw TErroBanco::DoBanco(q.lastError());
    if (!q.next())
        return std::nullopt;
    return TXmlGuardado{q.value(0).toInt(), q.value(1).toString().trimmed(), q.value(2).toByteArray()};
}

} // namespace quenvar::data
