// SPDX-License-Identifier: Apache-2.0
#include "workspace/manifestacao/CoordenacaoChaves.h"

#include "data/DmConexao.h"
#include "data/ErroBanco.h"

#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QVariant>
#include <map>
#include <spdlog/spdlog.h>
#include <unistd.h>

namespace quenvar::workspace {

namespace {

/// Executa um comando isolado (confirmado ao terminar) e devolve as linhas afetadas.
int Comando(data::TdmConexao& dm, const QString& sql, const std::map<QString, QVariant>& parametros) {
    QSqlQuery q(dm.Conexao());
    if (!q.prepare(sql))
        throw data::TErroBanco::DoBanco(q.lastError());
    for (const auto& [nome, valor] : parametros)
        q.bindValue(QLatin1Char(':') + nome, valor);
    if (!q.exec())
        throw data::TErroBanco::DoBanco(q.lastError());
    const int afetadas = q.numRowsAffected();
    q.finish();
    return afetadas;
}

} // namespace

const QString& DonoDestePrograma() {
    static const QString dono = QStringLiteral("%1:%2:%3")
                                    .arg(QSysInfo::machineHostName().left(60))
                                    .arg(::getpid())
                                    .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    return dono;
}

bool TomarChave(data::TdmConexao& dm, const QString& chave, const QString& operacao, std::chrono::seconds prazo) {
    const std::map<QString, QVariant> p{{QStringLiteral("pchave"), chave.trimmed()},
                                        {QStringLiteral("poperacao"), operacao},
                                        {QStringLiteral("pdono"), DonoDestePrograma()},
                                        {QStringLiteral("psegundos"), static_cast<int>(prazo.count())}};
    // A hora é a do servidor: os relógios dos computadores não precisam concordar.
    try {
        Comando(dm,
                QStringLiteral("insert into CHAVE_EM_USO (CHAVE, OPERACAO, DONO, ATE) values (:pchave, :poperacao, "
                               ":pdono, dateadd(cast(:psegundos as integer) second to current_timestamp))"),
                p);
        return true;
    } catch (const data::TErroBanco&) {
        // A chave já está na tabela: só é tomada se o prazo de quem a tem venceu (ou se é nossa).
    }
    try {
        return Comando(dm,
                       QStringLiteral("update CHAVE_EM_USO set DONO = :pdono, ATE = dateadd(cast(:psegundos as "
                                      "integer) second to current_timestamp) where CHAVE = :pchave and OPERACAO = "
                                      ":poperacao and (ATE < current_timestamp or DONO = :pdono)"),
                       p) == 1;
    } catch (const data::TErroBanco& e) {
        // Outro computador a tomou ao mesmo tempo (conflito de atualização): é dele.
        spdlog::info("chave {} ({}) tomada por outro computador: {}", chave.toStdString(), operacao.toStdString(),
                     e.what());
        return false;
    }
}

void DevolverChave(data::TdmConexao& dm, const QString& chave, const QString& operacao) noexcept {
    try {
        Comando(dm,
                QStringLiteral("delete from CHAVE_EM_USO where CHAVE = :pchave and OPERACAO = :poperacao and DONO = "
                               ":pdono"),
                {{QStringLiteral("pchave"), chave.trimmed()},
                 {QStringLiteral("poperacao"), operacao},
                 {QStringLiteral("pdono"), DonoDestePrograma()}});
    } catch (const std::exception& e) {
        // O prazo a devolve sozinho.
        spdlog::warn("chave {} ({}) não devolvida: {}", chave.toStdString(), operacao.toStdString(), e.what());
    }
}

bool EventoAceito(int cStat) {
    return cStat == 135 || cStat == 136 || cStat == 573;
}

std::optional<TEventoRegistrado> EventoRegistrado(data::TdmConexao& dm, const QString& chave, int codigo) {
    QSqlQuery q(dm.Conexao());
    q.prepare(QStringLiteral(
        "select CSTAT, XMOTIVO, iif(coalesce(DONO, '') <> :pdono and QUANDO > "
        "dateadd(minute, -cast(:pminutos as integer), current_timestamp), 1, 0) from EVENTO_REGISTRADO where CHAVE "
        "= :pchave and TPEVENTO = :ptipo"));
    q.bindValue(QStringLiteral(":pchave"), chave.trimmed());
    q.bindValue(QStringLiteral(":ptipo"), codigo);
    q.bindValue(QStringLiteral(":pdono"), DonoDestePrograma());
    q.bindValue(QStringLiteral(":pminutos"), kMinutosEventoRecente);
    if (!q.exec())
        throw data::TErroBanco::DoBanco(q.lastError());
    if (!q.next())
        return std::nullopt;
    return TEventoRegistrado{q.value(0).toInt(), q.value(1).toString(), q.value(2).toInt() == 1};
}

void RegistrarEvento(data::TdmConexao& dm, const QString& chave, int codigo, int cStat, const QString& xMotivo) {
    if (!EventoAceito(cStat))
        return;
    Comando(dm,
            QStringLiteral("update or insert into EVENTO_REGISTRADO (CHAVE, TPEVENTO, CSTAT, XMOTIVO, QUANDO, DONO) "
                           "values (:pchave, :ptipo, :pcstat, :pxmotivo, current_timestamp, :pdono) matching (CHAVE, "
                           "TPEVENTO)"),
            {{QStringLiteral("pdono"), DonoDestePrograma()},
             {QStringLiteral("pchave"), chave.trimmed()},
             {QStringLiteral("ptipo"), codigo},
             {QStringLiteral("pcstat"), cStat},
             {QStringLiteral("pxmotivo"), xMotivo.left(255)}});
}

} // namespace quenvar::workspace
