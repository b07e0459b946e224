// SPDX-License-Identifier: Apache-2.0
#include "data/EstruturaBanco.h"

#include "data/DmConexao.h"
#include "data/ErroBanco.h"

#include <QSqlQuery>

namespace quenvar::data {

// rdb$relation_name is compared with tabela as given, so it must be in the stored form (upper case
// for unquoted names). trim strips the padding of rdb$field_name before the names are lowered.
QStringList ColunasDaTabela(QSqlQuery& q, const QString& tabela) {
    Executar(q,
             QStringLiteral("select trim(rdb$field_name) from rdb$relation_fields where rdb$relation_name = :ptabela "
                            "order by rdb$field_position"),
             {{QStringLiteral("ptabela"), tabela}});
    QStringList colunas;
    while (q.next())
        colunas << q.value(0).toString().toLower();
    return colunas;
}

bool IndiceExiste(QSqlQuery& q, const QString& nome) {
    Executar(q, QStringLiteral("select 1 from rdb$indices where rdb$index_name = :pnome"),
             {{QStringLiteral("pnome"), nome}});
    // One row from rdb$indices is enough: next() returning true means the name exists.
    const bool existe = q.next();
    Fechar(q);
    return existe;
}

// Calls q.exec directly instead of Executar, so a failed statement and a missing row both throw
// the same message, without the driver text.
QString VersaoBanco(QSqlQuery& q) {
    if (!q.exec(QStringLiteral("select versaobd from configuracoes where id = 1")) || !q.next())
        throw TErroBanco(QStringLiteral("A tabela configuracoes não tem a linha de id 1."));
    return q.value(0).toString();
}

} // namespace quenvar::data
