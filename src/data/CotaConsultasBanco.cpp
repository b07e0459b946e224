// SPDX-License-Identifier: Apache-2.0
#include "data/CotaConsultasBanco.h"

#include "data/DmConexao.h"
#include "data/ErroBanco.h"
#include "data/Transacao.h"

#include <QSqlQuery>
#include <QThread>
#include <algorithm>
#include <vector>

namespace quenvar::data {

namespace {
// Length in seconds both of the counting window and of the block set after a 656.
constexpr qint64 kHora = 3600;
// Attempts made when a conflict with another transaction occurs.
constexpr int kTentativas = 8;
} // namespace

// Linha de COTA_CONSULTA: os momentos (segundos desde 1970) das consultas da última hora, separados
// por espaço, e o fim do bloqueio depois de um 656.
struct TCotaConsultasBanco::TRegistro {
    // Kept in ascending order after the read, which Reservar needs in order to find the FLimite-th
    // most recent entry.
    std::vector<qint64> consultas;
    qint64 bloqueioAte = 0;
};

// Keeps only the digits, so a formatted CNPJ and a bare one map to the same COTA_CONSULTA row.
QString DigitosCNPJ(const QString& cnpj) {
    QString digitos;
    for (const QChar c : cnpj)
        if (c.isDigit())
            digitos += c;
    return digitos;
}

TCotaConsultasBanco::TCotaConsultasBanco(QSqlDatabase banco, int limite, TRelogio relogio)
    : FBanco(std::move(banco)), FLimite(limite), FRelogio(std::move(relogio)) {}

template <class TAlteracao> bool TCotaConsultasBanco::Alterar(const QString& cnpj, TAlteracao alteracao) {
    const QString chave = DigitosCNPJ(cnpj);
    // Each attempt opens its own transaction. After a conflict it waits 20 ms times the attempt
    // number (20, 40 … 140 ms) and tries again; the 8th conflict, or any other error, is rethrown.
    for (int tentativa = 1;; ++tentativa) {
        try {
            TTransacao transacao(FBanco);
            QSqlQuery q(FBanco);
            const qint64 agora = Agora().toSecsSinceEpoch();
            // "with lock": quem chega depois espera esta transação terminar (e recebe conflito).
            Executar(q,
                     QStringLiteral("select CONSULTAS, BLOQUEIO_ATE from COTA_CONSULTA where CNPJ = :pcnpj with lock"),
                     {{QStringLiteral("pcnpj"), chave}});
            TRegistro r;
            const bool existe = q.next();
            if (existe) {
                for (const auto& t : q.value(0).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                    bool ok = false;
                    const qint64 v = t.toLongLong(&ok);
                    // Only moments in (agora-3600, agora] are kept; with agora = 10000 that is
                    // 6401 to 10000. Older or future values are dropped and vanish at the next
                    // write.
                    if (ok && v > agora - kHora && v <= agora)
                        r.consultas.push_back(v);
                }
                if (!q.value(1).isNull())
                    r.bloqueioAte = q.value(1).toLongLong();
            }
            Fechar(q);
            std::sort(r.consultas.begin(), r.consultas.end());
            // The change decides whether to write. When it returns false nothing is written, but
            // the transaction is still confirmed, which ends the lock on the row.
            const bool gravar = alteracao(r, agora);
            if (gravar) {
                QStringList texto;
                for (const qint64 t : r.consultas)
                    texto << QString::number(t);
                // A block that has already ended is written as NULL, and a CNPJ with no row gets
                // an insert instead of an update.
                const std::map<QString, QVariant> p{
                    {QStringLiteral("pcnpj"), chave},
                    {QStringLiteral("pconsultas"), texto.join(QLatin1Char(' '))},
                    {QStringLiteral("pbloqueio"),
                     r.bloqueioAte > agora ? QVariant(r.bloqueioAte) : QVariant(QMetaType(QMetaType::LongLong))}};
                Executar(q,
                         existe ? QStringLiteral("update COTA_CONSULTA set CONSULTAS = :pconsultas, BLOQUEIO_ATE = "
                                                 ":pbloqueio where CNPJ = :pcnpj")
                                : QStringLiteral("insert into COTA_CONSULTA (CNPJ, CONSULTAS, BLOQUEIO_ATE) values "
                                                 "(:pcnpj, :pconsultas, :pbloqueio)"),
                         p);
                Fechar(q);
            }
            transacao.Confirmar();
            return gravar;
        } catch (const TErroBanco& erro) {
            if (!erro.Conflito() || tentativa >= kTentativas)
                throw;
            QThread::msleep(static_cast<unsigned long>(20 * tentativa));
        }
    }
}

bool TCotaConsultasBanco::Reservar(const QString& cnpj, QDateTime* liberaEm) {
    return Alterar(cnpj, [this, liberaEm](TRegistro& r, qint64 agora) {
        qint64 livre = 0;
        // An active block frees the CNPJ at its end. Otherwise, once the count reaches FLimite,
        // the next free moment is one hour after the FLimite-th newest entry. With a limit of 20
        // and 22 entries that is index 2, plus 3600.
        if (r.bloqueioAte > agora)
            livre = r.bloqueioAte;
        else if (static_cast<int>(r.consultas.size()) >= FLimite)
            livre = r.consultas[r.consultas.size() - static_cast<size_t>(FLimite)] + kHora;
        if (livre > 0) {
            if (liberaEm)
                *liberaEm = QDateTime::fromSecsSinceEpoch(livre);
            return false;
        }
        // The reservation is recorded with the current moment before the request is sent.
        r.consultas.push_back(agora);
        return true;
    });
}

void TCotaConsultasBanco::Bloquear(const QString& cnpj) {
    Alterar(cnpj, [](TRegistro& r, qint64 agora) {
        // Sets the end to one hour from now, replacing any earlier end, even a later one.
        r.bloqueioAte = agora + kHora;
        return true;
    });
}

int TCotaConsultasBanco::Saldo(const QString& cnpj) {
    int saldo = 0;
    // Read-only: with a limit of 20 and 7 moments in the window it gives 13. It returns false so
    // nothing is written, but it still takes the row lock for the transaction.
    Alterar(cnpj, [this, &saldo](TRegistro& r, qint64 agora) {
        saldo = r.bloqueioAte > agora ? 0 : std::max(0, FLimite - static_cast<int>(r.consultas.size()));
        return false;
    });
    return saldo;
}

} // namespace quenvar::data
