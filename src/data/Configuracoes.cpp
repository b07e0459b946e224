// SPDX-License-Identifier: Apache-2.0
#include "data/Configuracoes.h"

#include "data/DmConexao.h"
#include "data/ErroBanco.h"

#include <QSqlQuery>
#include <QVariant>

namespace quenvar::data {

// Reads the row with id 1 through the shared query from dm, and closes the query both when the row
// is missing and after a normal read, so the query is free for the next caller.
TConfiguracoes LerConfiguracoes(TdmConexao& dm) {
    auto& q = dm.FDQuery();
    Executar(q, QStringLiteral("select * from configuracoes where id = :pid"), {{QStringLiteral("pid"), 1}});
    if (!q.next()) {
        Fechar(q);
        throw TErroBanco(QStringLiteral("A tabela configuracoes não tem a linha de id 1."));
    }
    TConfiguracoes c;
    // A NULL TEMPO leaves c.tempo empty instead of turning into 0, so callers can tell "not set"
    // apart from zero minutes.
    const QVariant tempo = q.value(QStringLiteral("TEMPO"));
    if (!tempo.isNull())
        c.tempo = tempo.toInt();
    c.pasta = q.value(QStringLiteral("PASTA")).toString();
    Fechar(q);
    return c;
}

void SalvarConfiguracoes(TdmConexao& dm, int tempo, const QString& pasta) {
    auto& q = dm.FDQuery();
    // A null pasta is bound as an empty string, so this path never writes NULL. If row 1 is
    // absent, the UPDATE changes nothing and raises no error.
    Executar(
        q, QStringLiteral("UPDATE configuracoes set tempo = :ptempo, pasta = :pPasta WHERE id  = 1"),
        {{QStringLiteral("ptempo"), tempo}, {QStringLiteral("pPasta"), pasta.isNull() ? QStringLiteral("") : pasta}});
    Fechar(q);
}

} // namespace quenvar::data
