// SPDX-License-Identifier: Apache-2.0
#include "workspace/manifestacao/CotaConsultas.h"

#include <QFile>
#include <QLockFile>
#include <QSaveFile>
#include <algorithm>
#include <vector>

namespace quenvar::workspace {

// Conteúdo do arquivo: uma linha "C <segundos>" por consulta e, depois de um 656,
// "B <segundos>" com o fim do bloqueio.
struct TCotaConsultas::Registro {
    // Query times in epoch seconds within the last hour, sorted ascending; `bloqueioAte` of 0
    // means no block.
    std::vector<qint64> consultas;
    qint64 bloqueioAte = 0;
};

namespace {

using Registro = TCotaConsultas::Registro;
constexpr qint64 kHora = 3600;

// A missing or unreadable file yields an empty record, and malformed lines are skipped. C entries
// older than an hour or in the future are dropped, so the next save prunes them; of several B
// lines, the latest still in the future wins.
Registro Ler(const QString& caminho, qint64 agora) {
    Registro r;
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return r;
    while (!f.atEnd()) {
        const QList<QByteArray> partes = f.readLine().trimmed().split(' ');
        if (partes.size() != 2)
            continue;
        bool ok = false;
        const qint64 t = partes[1].toLongLong(&ok);
        if (!ok)
            continue;
        if (partes[0] == "C" && t > agora - kHora && t <= agora)
            r.consultas.push_back(t);
        else if (partes[0] == "B" && t > agora)
            r.bloqueioAte = std::max(r.bloqueioAte, t);
    }
    std::sort(r.consultas.begin(), r.consultas.end());
    return r;
}

// QSaveFile writes to a temporary file and replaces the target only on commit, so a reader never
// sees a half-written record. A B line is written only while a block is set.
void Gravar(const QString& caminho, const Registro& r) {
    QSaveFile f(caminho);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
        throw std::runtime_error(
            QStringLiteral("Não foi possível gravar a cota de consultas em %1.").arg(caminho).toStdString());
    QByteArray texto;
    for (const qint64 t : r.consultas)
        texto += "C " + QByteArray::number(t) + '\n';
    if (r.bloqueioAte > 0)
        texto += "B " + QByteArray::number(r.bloqueioAte) + '\n';
    f.write(texto);
    if (!f.commit())
        throw std::runtime_error(
            QStringLiteral("Não foi possível gravar a cota de consultas em %1.").arg(caminho).toStdString());
}

} // namespace

// File mode: counts live under `<pastaAplicacao>/consultas-chave` and `FBanco` stays empty.
TCotaConsultas::TCotaConsultas(std::filesystem::path pastaAplicacao, int limite, TRelogio relogio)
    : FPasta(std::move(pastaAplicacao) / "consultas-chave"), FLimite(limite), FRelogio(std::move(relogio)) {}

TCotaConsultas::TCotaConsultas(QSqlDatabase banco, int limite, TRelogio relogio)
    : FLimite(limite), FRelogio(std::move(relogio)) {
    // Database mode: the database quota is given this object's clock, so both modes follow the
    // same `Agora`. Every public method checks `FBanco` first, so `FPasta` is never used here.
    FBanco.emplace(std::move(banco), limite, [this] { return Agora(); });
}

std::filesystem::path TCotaConsultas::Arquivo(const QString& cnpj) const {
    QString digitos;
    // Keeps only the digits of the CNPJ for the file name, e.g. "12.345.678/0001-90" becomes
    // "12345678000190.txt".
    for (const QChar c : cnpj)
        if (c.isDigit())
            digitos += c;
    return FPasta / (digitos.toStdString() + ".txt");
}

template <class TAlteracao> bool TCotaConsultas::Alterar(const QString& cnpj, TAlteracao alteracao) {
    // The mutex serialises threads of this process; the lock file next to the record serialises
    // other processes.
    std::lock_guard trava(FTrava);
    std::filesystem::create_directories(FPasta);
    const QString caminho = QString::fromStdString(Arquivo(cnpj).string());
    // Outro processo (a janela e a linha de comando) pode estar contando ao mesmo tempo.
    QLockFile travaArquivo(caminho + QStringLiteral(".trava"));
    travaArquivo.lock();
    // The current time is read only after both locks are held, so the count reflects the moment of
    // the change and not time spent waiting.
    const qint64 agora = Agora().toSecsSinceEpoch();
    Registro r = Ler(caminho, agora);
    const bool gravar = alteracao(r, agora);
    if (gravar)
        Gravar(caminho, r);
    return gravar;
}

bool TCotaConsultas::Reservar(const QString& cnpj, QDateTime* liberaEm) {
    if (FBanco)
        return FBanco->Reservar(cnpj, liberaEm);
    // Refuses while a block is active. Otherwise it refuses when the hour already holds `FLimite`
    // queries, reporting when the next one frees up.
    return Alterar(cnpj, [this, liberaEm](Registro& r, qint64 agora) {
        qint64 livre = 0;
        if (r.bloqueioAte > agora)
            livre = r.bloqueioAte;
        else if (static_cast<int>(r.consultas.size()) >= FLimite)
            livre = r.consultas[r.consultas.size() - static_cast<size_t>(FLimite)] + kHora;
        if (livre > 0) {
            if (liberaEm)
                *liberaEm = QDateTime::fromSecsSinceEpoch(livre);
            return false;
        }
        // The query is counted now, before the request is sent.
        r.consultas.push_back(agora);
        return true;
    });
}

void TCotaConsultas::Bloquear(const QString& cnpj) {
    if (FBanco)
        return FBanco->Bloquear(cnpj);
    Alterar(cnpj, [](Registro& r, qint64 agora) {
        // Replaces any earlier block with one ending an hour from now; recorded queries are kept.
        r.bloqueioAte = agora + kHora;
        return true;
    });
}

QString TCotaConsultas::Mensagem(const QDateTime& liberaEm) {
    // Shows the release time as local hours and minutes.
    return QStringLiteral("Limite de consultas por chave atingido; tente após %1")
        .arg(liberaEm.toLocalTime().toString(QStringLiteral("HH:mm")));
}

} // namespace quenvar::workspace
