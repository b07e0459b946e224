// SPDX-License-Identifier: Apache-2.0
#include "data/CienciaAutomatica.h"

#include "data/DmConexao.h"
#include "data/ErroBanco.h"

#include <QSqlQuery>

namespace quenvar::data {

bool LerCienciaAutomatica(TdmConexao& dm, int empresa) {
    // Uses the connection module's shared FDQuery2. Fechar runs on every path, before the return
    // or the throw, so the next user does not find that query open.
    auto& q = dm.FDQuery2();
    Executar(q, QStringLiteral("select cienciaautomatica from certificado where id = :pid"),
             {{QStringLiteral("pid"), empresa}});
    if (!q.next()) {
        Fechar(q);
        throw TErroBanco(QStringLiteral("A empresa %1 não existe.").arg(empresa));
    }
    // Any nonzero value turns the option on, and a null column reads as 0 (off).
    const bool ligada = q.value(0).toInt() != 0;
    Fechar(q);
    return ligada;
}

void GravarCienciaAutomatica(TdmConexao& dm, int empresa, bool ligada) {
    auto& q = dm.FDQuery2();
    Executar(q, QStringLiteral("update certificado set cienciaautomatica = :pLigada where id = :pid"),
             {{QStringLiteral("pLigada"), ligada ? 1 : 0}, {QStringLiteral("pid"), empresa}});
    // A missing company is detected by zero affected rows, read before Fechar.
    const int linhas = q.numRowsAffected();
    Fechar(q);
    if (linhas == 0)
        throw TErroBanco(QStringLiteral("A empresa %1 não existe.").arg(empresa));
}

int UltimaEmpresaIncluida(TdmConexao& dm) {
    auto& q = dm.FDQuery2();
    Executar(q, QStringLiteral("select max(id) from certificado"));
    // max(id) on an empty table still returns one row holding NULL, which toInt() turns into the
    // promised 0.
    const int id = q.next() ? q.value(0).toInt() : 0;
    Fechar(q);
    return id;
}

} // namespace quenvar::data
