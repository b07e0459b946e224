// SPDX-License-Identifier: Apache-2.0
#include "data/Concessao.h"

#include "data/DmConexao.h"
#include "data/ErroBanco.h"
#include "data/Transacao.h"

#include <QRandomGenerator>
#include <QSqlQuery>
#include <array>
#include <cerrno>
#include <csignal>
#include <spdlog/spdlog.h>
#include <unistd.h>

namespace quenvar::data {

const QString& DonoDesteProcesso() {
    // Computed once per process. The hostname buffer passes size - 1 so a truncated name still
    // ends in a zero, and on failure the computer part stays empty. The random part always has 8
    // hex digits, zero-padded.
    static const QString dono = [] {
        std::array<char, 256> maquina{};
        if (::gethostname(maquina.data(), maquina.size() - 1) != 0)
            maquina[0] = 0;
        return QStringLiteral("%1:%2:%3")
            .arg(QString::fromLocal8Bit(maquina.data()).left(60))
            .arg(::getpid())
            .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    }();
    return dono;
}

bool DonoMorto(const QString& dono) {
    const QStringList partes = dono.split(QLatin1Char(':'));
    // Only the three-part form counts, so a computer name containing ':' is never judged dead.
    if (partes.size() != 3)
        return false;
    const QString minha = DonoDesteProcesso().section(QLatin1Char(':'), 0, 0);
    bool ok = false;
    const qint64 pid = partes[1].toLongLong(&ok);
    if (!ok || pid <= 0 || partes[0] != minha || dono == DonoDesteProcesso())
        return false;
    // Signal 0 only checks that the pid exists. Only ESRCH counts as dead, so EPERM (a process
    // owned by another user) counts as alive.
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// An empty `dono` means this process's own identifier. Other values let two objects in one process
// act as different owners.
TConcessao::TConcessao(QSqlDatabase banco, QString recurso, int segundos, TRelogio relogio, QString dono)
    : FBanco(std::move(banco)), FRecurso(std::move(recurso)), FSegundos(segundos), FRelogio(std::move(relogio)),
      FDono(dono.isEmpty() ? DonoDesteProcesso() : std::move(dono)) {}

TConcessao::~TConcessao() {
    Liberar();
}

bool TConcessao::Tomar() {
    // Unlike CHAVE_EM_USO, these deadlines use the application clock, read once here for every
    // step.
    const QDateTime agora = Agora();
    try {
        TTransacao transacao(FBanco);
        QSqlQuery q(FBanco);
        // Vencida ou já nossa: passa a ser nossa. Dois processos ao mesmo tempo: o segundo espera o
        // primeiro e recebe conflito de atualização, que aqui quer dizer "ocupada".
        Executar(q,
                 QStringLiteral("update CONCESSAO set DONO = :pdono, ATE = :pate "
                                "where RECURSO = :precurso and (ATE <= :pagora or DONO = :pdono)"),
                 {{QStringLiteral("pdono"), FDono},
                  {QStringLiteral("pate"), agora.addSecs(FSegundos)},
                  {QStringLiteral("precurso"), FRecurso},
                  {QStringLiteral("pagora"), agora}});
        // "ATE <= :pagora" treats a deadline equal to now as already expired.
        bool tomada = q.numRowsAffected() == 1;
        Fechar(q);
        if (!tomada) {
            Executar(q, QStringLiteral("select DONO from CONCESSAO where RECURSO = :precurso"),
                     {{QStringLiteral("precurso"), FRecurso}});
            const bool existe = q.next();
            const QString outro = existe ? q.value(0).toString().trimmed() : QString();
            Fechar(q);
            // Another owner, still alive or on another computer, keeps the concession until its
            // deadline.
            if (existe && !DonoMorto(outro))
                return false;
            if (existe) {
                // O dono era um processo deste computador que já morreu (morto no meio de um passo):
                // a vez não precisa esperar o prazo vencer.
                Executar(q,
                         QStringLiteral("update CONCESSAO set DONO = :pdono, ATE = :pate "
                                        "where RECURSO = :precurso and DONO = :pmorto"),
                         {{QStringLiteral("pdono"), FDono},
                          {QStringLiteral("pate"), agora.addSecs(FSegundos)},
                          {QStringLiteral("precurso"), FRecurso},
                          {QStringLiteral("pmorto"), outro}});
                // The "DONO = :pmorto" condition makes the update fail if someone else took the
                // row between the select and this update.
                tomada = q.numRowsAffected() == 1;
                Fechar(q);
                if (!tomada)
                    return false;
                spdlog::warn("concessão {} retomada do processo {}, que não existe mais", FRecurso.toStdString(),
                             outro.toStdString());
                transacao.Confirmar();
                FTomada = true;
                FConfirmadaEm = agora;
                return true;
            }
            // Only reached when no row exists for the resource.
            Executar(q, QStringLiteral("insert into CONCESSAO (RECURSO, DONO, ATE) values (:precurso, :pdono, :pate)"),
                     {{QStringLiteral("precurso"), FRecurso},
                      {QStringLiteral("pdono"), FDono},
                      {QStringLiteral("pate"), agora.addSecs(FSegundos)}});
            Fechar(q);
            tomada = true;
        }
        transacao.Confirmar();
        // FConfirmadaEm is the time read before the database work, so Renovar's shortcut never
        // counts from later than the actual write.
        FTomada = tomada;
        if (tomada)
            FConfirmadaEm = agora;
        return tomada;
    } catch (const TErroBanco& erro) {
        if (erro.Conflito()) {
            spdlog::info("concessão {} disputada por outro processo: {}", FRecurso.toStdString(),
                         erro.Texto().toStdString());
            return false;
        }
        throw;
    }
}

bool TConcessao::Renovar() {
    if (FTomada && FConfirmadaEm.isValid()) {
        const qint64 desde = FConfirmadaEm.secsTo(Agora());
        // Example: a 300 s deadline skips the database for 30 s after a confirmation. "desde >= 0"
        // ignores a clock that moved backwards. With fewer than 10 seconds, FSegundos / 10 is 0
        // and the shortcut never applies.
        if (desde >= 0 && desde < FSegundos / 10)
            return true;
    }
    try {
        TTransacao transacao(FBanco);
        QSqlQuery q(FBanco);
        const QDateTime agora = Agora();
        const bool ok = ConfirmarNaTransacao(q);
        transacao.Confirmar();
        if (ok)
            FConfirmadaEm = agora;
        return ok;
    } catch (const TErroBanco& erro) {
        // A conflict counts as losing the concession: FTomada becomes false and the call returns
        // false.
        if (erro.Conflito())
            return FTomada = false;
        throw;
    }
}

bool TConcessao::ConfirmarNaTransacao(QSqlQuery& q) {
    Executar(q, QStringLiteral("update CONCESSAO set ATE = :pate where RECURSO = :precurso and DONO = :pdono"),
             {{QStringLiteral("pate"), Agora().addSecs(FSegundos)},
              {QStringLiteral("precurso"), FRecurso},
              {QStringLiteral("pdono"), FDono}});
    // On success FConfirmadaEm is left unchanged, because the caller's transaction may still be
    // rolled back. Renovar sets it only after confirming.
    FTomada = q.numRowsAffected() == 1;
    Fechar(q);
    // Numa transação que ainda pode ser desfeita: não serve de base para o atalho de Renovar.
    if (!FTomada)
        FConfirmadaEm = QDateTime();
    return FTomada;
}

void TConcessao::Liberar() {
    if (!FTomada)
        return;
    // FTomada is cleared before the database work, so a failure here is not retried by the
    // destructor. Catching std::exception keeps the destructor from throwing. The DONO condition
    // stops the delete from touching a new owner's row.
    FTomada = false;
    try {
        TTransacao transacao(FBanco);
        QSqlQuery q(FBanco);
        Executar(q, QStringLiteral("delete from CONCESSAO where RECURSO = :precurso and DONO = :pdono"),
                 {{QStringLiteral("precurso"), FRecurso}, {QStringLiteral("pdono"), FDono}});
        Fechar(q);
        transacao.Confirmar();
    } catch (const std::exception& erro) {
        // Sem o banco a concessão vence sozinha no prazo.
        spdlog::warn("concessão {} não devolvida: {}", FRecurso.toStdString(), erro.what());
    }
}

QString TConcessao::DonoAtual(QDateTime* ate) {
    QSqlQuery q(FBanco);
    // Only rows still within their deadline count, so an expired concession reads as free.
    Executar(q, QStringLiteral("select DONO, ATE from CONCESSAO where RECURSO = :precurso and ATE > :pagora"),
             {{QStringLiteral("precurso"), FRecurso}, {QStringLiteral("pagora"), Agora()}});
    QString dono;
    if (q.next()) {
        // trimmed() removes any padding the DONO column may bring. `ate` is left unchanged when
        // nobody holds the concession.
        dono = q.value(0).toString().trimmed();
        if (ate)
            *ate = q.value(1).toDateTime();
    }
    Fechar(q);
    return dono;
}

} // namespace quenvar::data
