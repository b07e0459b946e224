// SPDX-License-Identifier: Apache-2.0
#include "data/ControleEmpresas.h"

#include "data/DmConexao.h"
#include "data/ErroBanco.h"

#include <QSqlError>
#include <QSqlQuery>

namespace quenvar::data {

// Leaves the query open before its first row; the caller reads with next() and closes it with
// Fechar.
void SelecionarEmpresa(QSqlQuery& q, int id) {
    Executar(q, QStringLiteral("select * from certificado where id = :pid"), {{QStringLiteral("pid"), id}});
}

bool EmpresaExiste(QSqlQuery& q, int id) {
    Executar(q, QStringLiteral("select 1 from certificado where id = :pid"), {{QStringLiteral("pid"), id}});
    // The company exists exactly when the select returns a row; the value in the row is never
    // read.
    const bool existe = q.next();
    Fechar(q);
    return existe;
}

QDateTime UltimaConsulta(QSqlQuery& q, int id, bool cte) {
    Executar(q,
             cte ? QStringLiteral("select ultimaconsultacte from certificado where id = :pid")
                 : QStringLiteral("select ultimaconsulta from certificado where id = :pid"),
             {{QStringLiteral("pid"), id}});
    QDateTime ultima;
    // A missing company and a NULL column both leave the result as an invalid QDateTime.
    if (q.next() && !q.value(0).isNull())
        ultima = q.value(0).toDateTime();
    Fechar(q);
    return ultima;
}

QString UltimoNSUGuardado(QSqlQuery& q, int id, bool cte) {
    Executar(q, QStringLiteral("select ultimonsu, ultimonsucte from certificado where id = :pid"),
             {{QStringLiteral("pid"), id}});
    // Both NSU columns come in one select and cte picks the index; a missing row gives a null
    // QString.
    const QString guardado = q.next() ? q.value(cte ? 1 : 0).toString().trimmed() : QString();
    Fechar(q);
    return guardado;
}

// An id that matches no row updates nothing and raises no error; the same holds for
// GravarUltimaConsulta.
void GravarUltimoNSU(QSqlQuery& q, int id, bool cte, const QString& nsu) {
    Executar(q,
             cte ? QStringLiteral("UPDATE certificado set ultimonsucte = :pultimonsu where id = :pid")
                 : QStringLiteral("UPDATE certificado set ultimonsu = :pultimonsu where id = :pid"),
             {{QStringLiteral("pultimonsu"), nsu}, {QStringLiteral("pid"), id}});
    Fechar(q);
}

void GravarUltimaConsulta(QSqlQuery& q, int id, bool cte, const QDateTime& hora) {
    Executar(q,
             cte ? QStringLiteral("UPDATE certificado set ULTIMACONSULTACTE = :phora where id = :pid")
                 : QStringLiteral("UPDATE certificado set ULTIMACONSULTA = :phora where id = :pid"),
             {{QStringLiteral("phora"), hora}, {QStringLiteral("pid"), id}});
    Fechar(q);
}

QString PastaDaEmpresa(QSqlQuery& q, int id) {
    Executar(q, QStringLiteral("select pasta from certificado where id = :pid"), {{QStringLiteral("pid"), id}});
    // A missing company and an empty column both give an empty string.
    const QString pasta = q.next() ? q.value(0).toString() : QString();
    Fechar(q);
    return pasta;
}

void SelecionarEmpresaDoCNPJ(QSqlQuery& q, const QString& CNPJ) {
    // The CNPJ is compared exactly as given, so a formatted and a digits-only CNPJ do not match
    // the same row.
    Executar(q, QStringLiteral("select id from certificado where CNPJ = :pid"), {{QStringLiteral("pid"), CNPJ}});
}

int MaiorIdEmpresa(QSqlQuery& q) {
    // On an empty table max(id) returns one row with NULL, so this returns 0 rather than throwing.
    if (!q.exec(QStringLiteral("select max(id) from certificado")) || !q.next())
        throw TErroBanco::DoBanco(q.lastError());
    return q.value(0).toInt();
}

void SelecionarEmpresasParaListagem(QSqlQuery& q) {
    // Runs the query directly and leaves it open; the caller walks the rows and closes the query.
    if (!q.exec(QStringLiteral(
            "select id, CNPJ, nome, UF, ultimonsu, ultimonsucte, ultimaconsulta from certificado order by id")))
        throw TErroBanco::DoBanco(q.lastError());
}

} // namespace quenvar::data
