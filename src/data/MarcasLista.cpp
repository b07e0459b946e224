// SPDX-License-Identifier: Apache-2.0
#include "data/MarcasLista.h"

#include "data/DmConexao.h"

#include <QSqlQuery>

namespace quenvar::data {

// Manages row marks in xml_marca, and every function here executes and closes q. Bulk marking
// builds a subquery "select xml.id from xml " plus the caller's condition and parameters, so the
// condition must refer to the table as xml. Marking merges in only the missing ids, keeping one
// row per id; unmarking deletes the ids the subquery returns.
void LimparMarcas(QSqlQuery& q) {
    Executar(q, QStringLiteral("delete from xml_marca"));
    Fechar(q);
}

void MarcarLinhas(QSqlQuery& q, const QString& condicaoLista, const std::map<QString, QVariant>& parametros,
                  bool marcar) {
    const QString linhas = QStringLiteral("select xml.id from xml ") + condicaoLista;
    if (marcar)
        Executar(q,
                 QStringLiteral("merge into xml_marca m using (") + linhas +
                     QStringLiteral(") d on m.id = d.id when not matched then insert (id) values (d.id)"),
                 parametros);
    else
        Executar(q, QStringLiteral("delete from xml_marca where id in (") + linhas + QLatin1Char(')'), parametros);
    Fechar(q);
}

// "update or insert ... matching (id)" leaves a single row when an id that is already marked is
// marked again.
void GravarMarca(QSqlQuery& q, const QVariant& id, bool marcar) {
    Executar(q,
             marcar ? QStringLiteral("update or insert into xml_marca (id) values (:pid) matching (id)")
                    : QStringLiteral("delete from xml_marca where id = :pid"),
             {{QStringLiteral("pid"), id}});
    Fechar(q);
}

bool AlgumaMarcada(QSqlQuery& q, const QString& condicaoLista, const std::map<QString, QVariant>& parametros) {
    // Das marcas (poucas) para as linhas, e não de todas as linhas da lista para as marcas.
    Executar(q, QStringLiteral("select first 1 xml.id from xml_marca m join xml on xml.id = m.id ") + condicaoLista,
             parametros);
    // "first 1" stops at one joined row, so only existence is tested.
    const bool achou = q.next();
    Fechar(q);
    return achou;
}

QList<int> MarcadasDaEmpresa(QSqlQuery& q, int empresa, bool cte) {
    // The model filter is pasted into the text with arg, not bound: 57 for CT-e, otherwise 55 or
    // 65.
    const QString modelos =
        cte ? QStringLiteral("modelo = '57'") : QStringLiteral("((modelo = '55') or (modelo = '65'))");
    Executar(q,
             QStringLiteral("select xml.id from xml_marca m join xml on xml.id = m.id where %1 AND "
                            "certificado = :pEmpresa order by xml.id")
                 .arg(modelos),
             {{QStringLiteral("pEmpresa"), empresa}});
    QList<int> ids;
    while (q.next())
        ids.push_back(q.value(QStringLiteral("ID")).toInt());
    Fechar(q);
    return ids;
}

} // namespace quenvar::data
