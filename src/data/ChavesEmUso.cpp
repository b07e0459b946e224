// SPDX-License-Identifier: Apache-2.0
#include "data/ChavesEmUso.h"

#include "data/DmConexao.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <map>

namespace quenvar::data {

namespace {

/// Executa um comando isolado (confirmado ao terminar) e devolve as linhas afetadas.
int Comando(const QSqlDatabase& banco, const QString& sql, const std::map<QString, QVariant>& parametros) {
    // The affected-row count is read before finish(), because QSqlQuery returns -1 from
    // numRowsAffected() once the query is no longer active.
    QSqlQuery q(banco);
    Executar(q, sql, parametros);
    const int afetadas = q.numRowsAffected();
    q.finish();
    return afetadas;
}

// Builds the four placeholder values shared by the insert and the update, so both commands must
// keep these names. The seconds go in as an int, and the SQL casts them to integer for dateadd.
std::map<QString, QVariant> Parametros(const QString& chave, const QString& operacao, const QString& dono,
                                       int segundos) {
    return {{QStringLiteral("pchave"), chave},
            {QStringLiteral("poperacao"), operacao},
            {QStringLiteral("pdono"), dono},
            {QStringLiteral("psegundos"), segundos}};
}

} // namespace

void InserirChaveEmUso(const QSqlDatabase& banco, const QString& chave, const QString& operacao, const QString& dono,
                       int segundos) {
    // The deadline ATE comes from the server's current_timestamp, not from this computer's clock,
    // so every office computer measures it the same way. For example, segundos = 30 gives ATE =
    // server time + 30 s.
    Comando(banco,
            QStringLiteral("insert into CHAVE_EM_USO (CHAVE, OPERACAO, DONO, ATE) values (:pchave, :poperacao, "
                           ":pdono, dateadd(cast(:psegundos as integer) second to current_timestamp))"),
            Parametros(chave, operacao, dono, segundos));
}

int RenovarChaveEmUso(const QSqlDatabase& banco, const QString& chave, const QString& operacao, const QString& dono,
                      int segundos) {
    // Takes the row only when its deadline has passed or it already belongs to `dono`, and in the
    // second case this just extends the deadline. It returns 0 when the row does not exist or
    // another owner is still within the deadline. Example: ATE 10:00:00, server time 10:00:05 and
    // another owner gives 1.
    return Comando(banco,
                   QStringLiteral("update CHAVE_EM_USO set DONO = :pdono, ATE = dateadd(cast(:psegundos as "
                                  "integer) second to current_timestamp) where CHAVE = :pchave and OPERACAO = "
                                  ":poperacao and (ATE < current_timestamp or DONO = :pdono)"),
                   Parametros(chave, operacao, dono, segundos));
}

void ApagarChaveEmUso(const QSqlDatabase& banco, const QString& chave, const QString& operacao, const QString& dono) {
    // Filtering by DONO means a process whose deadline ran out and whose key someone else took
    // does not delete the new owner's row. When nothing matches there is no error, and the count
    // is discarded.
    Comando(
        banco,
        QStringLiteral("delete from CHAVE_EM_USO where CHAVE = :pchave and OPERACAO = :poperacao and DONO = "
                       ":pdono"),
        {{QStringLiteral("pchave"), chave}, {QStringLiteral("poperacao"), operacao}, {QStringLiteral("pdono"), dono}});
}

std::optional<TLinhaEventoRegistrado> LerEventoRegistrado(const QSqlDatabase& banco, const QString& chave, int tipo,
                                                          const QString& dono, int minutos) {
    QSqlQuery q(banco);
    // The server computes the third column. It is 1 when the stored DONO (null counts as empty)
    // differs from `dono` and QUANDO falls within the last `minutos` minutes. Example: minutos = 5
    // and a row written 2 minutes ago by another owner gives 1, while 6 minutes ago gives 0.
    Executar(q,
             QStringLiteral("select CSTAT, XMOTIVO, iif(coalesce(DONO, '') <> :pdono and QUANDO > "
                            "dateadd(minute, -cast(:pminutos as integer), current_timestamp), 1, 0) from "
                            "EVENTO_REGISTRADO where CHAVE = :pchave and TPEVENTO = :ptipo"),
             {{QStringLiteral("pchave"), chave},
              {QStringLiteral("ptipo"), tipo},
              {QStringLiteral("pdono"), dono},
              {QStringLiteral("pminutos"), minutos}});
    // No row gives nullopt. Only the first row is read, and GravarEventoRegistrado keeps one row
    // per CHAVE and TPEVENTO.
    if (!q.next())
        return std::nullopt;
    return TLinhaEventoRegistrado{q.value(0).toInt(), q.value(1).toString(), q.value(2).toInt() == 1};
}

void GravarEventoRegistrado(const QSqlDatabase& banco, const QString& chave, int tipo, int cStat,
                            const QString& xMotivo, const QString& dono) {
    // UPDATE OR INSERT matching (CHAVE, TPEVENTO) replaces the row for that pair, QUANDO and DONO
    // included. So the "recent from another owner" test in LerEventoRegistrado always counts from
    // the last write.
    Comando(banco,
            QStringLiteral("update or insert into EVENTO_REGISTRADO (CHAVE, TPEVENTO, CSTAT, XMOTIVO, QUANDO, DONO) "
                           "values (:pchave, :ptipo, :pcstat, :pxmotivo, current_timestamp, :pdono) matching (CHAVE, "
                           "TPEVENTO)"),
            {{QStringLiteral("pdono"), dono},
             {QStringLiteral("pchave"), chave},
             {QStringLiteral("ptipo"), tipo},
             {QStringLiteral("pcstat"), cStat},
             {QStringLiteral("pxmotivo"), xMotivo}});
}

} // namespace quenvar::data
