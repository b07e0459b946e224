// SPDX-License-Identifier: Apache-2.0
#include "workspace/Autenticidade.h"

#include "data/DmConexao.h"
#include "data/DocumentosXml.h"
#include "data/ErroBanco.h"
#include "workspace/ArquivosDocumentos.h"

#include <QSqlQuery>
#include <map>
#include <memory>
#include <mutex>
#include <spdlog/spdlog.h>

namespace fs = std::filesystem;

namespace quenvar::workspace {

using security::TResultadoAutenticidade;
using security::TSituacaoAssinatura;

namespace {

// Keeps only the first 500 characters. For example, a 1200-character reason is stored as its first
// 500, while the warning in RegistrarAutenticidade logs the whole text.
QVariant Motivo(const TResultadoAutenticidade& r) {
    // A coluna guarda até 500 caracteres; o motivo inteiro fica no log.
    return QString::fromStdString(r.Motivo).left(500);
}

// Gives the single-character code stored in the row, taken from security::LetraSituacao.
// TextoAssinatura turns this letter back into a situation with SituacaoDaLetra.
QString Letra(const TResultadoAutenticidade& r) {
    return QString(QLatin1Char(security::LetraSituacao(r.Situacao)));
}

} // namespace

// Caches one verifier per application folder. The first call for a folder builds it over the
// folder's certs subfolder, and later calls return the same object. The mutex guards only the
// lookup and creation. The returned reference stays usable because no entry is ever removed from
// the static map.
const security::TVerificadorAutenticidade& VerificadorDaAplicacao(const fs::path& pastaAplicacao) {
    static std::mutex trava;
    static std::map<fs::path, std::unique_ptr<security::TVerificadorAutenticidade>> verificadores;
    std::lock_guard lk(trava);
    // operator[] inserts an empty pointer for a new folder, and the next lines fill it.
    auto& v = verificadores[pastaAplicacao];
    if (!v)
        v = std::make_unique<security::TVerificadorAutenticidade>(pastaAplicacao / "certs");
    return *v;
}

// Verification runs first and always completes. A non-valid result is logged as a warning, but its
// letter and reason are still written. Only the database write is wrapped, so a std::exception
// from it is logged and swallowed and the caller's document write stands.
void RegistrarAutenticidade(data::TdmConexao& dm, QSqlQuery& q, int empresa, const QString& chave,
                            const fs::path& arquivo) {
    const auto r = VerificadorDaAplicacao(dm.PastaAplicacao()).VerificarArquivo(arquivo);
    if (r.Situacao != TSituacaoAssinatura::saValida)
        spdlog::warn("documento {}: assinatura {}: {}", chave.toStdString(), security::TextoSituacao(r.Situacao),
                     r.Motivo);
    try {
        data::GravarAssinaturaDaChave(q, empresa, chave, Letra(r), Motivo(r), QDateTime::currentDateTime());
    } catch (const std::exception& e) {
        spdlog::error("documento {}: resultado da assinatura não gravado: {}", chave.toStdString(), e.what());
    }
}

// Works in two phases. All selected rows are first read into memory through FDQuery3, which is
// closed after each selection. Each row is then verified and written through FDQuery2, so no write
// runs while the selection is open.
std::vector<TLinhaAutenticidade> VerificarDocumentos(data::TdmConexao& dm, int empresa, const QList<int>& ids,
                                                     const std::function<bool(int, int)>& progresso) {
    struct TLinha {
        int id;
        QString chave, modelo, situacao, pasta;
    };
    std::vector<TLinha> linhas;
    auto& q = dm.FDQuery3();
    const auto ler = [&] {
        while (q.next())
            linhas.push_back({q.value(0).toInt(), q.value(1).toString().trimmed(), q.value(2).toString().trimmed(),
                              q.value(3).toString().trimmed(), q.value(4).toString()});
        data::Fechar(q);
    };
    // An empty ids list selects every row of the company in one query. Otherwise there is one
    // query per id, appended in the order of ids, and an id with no row adds nothing.
    if (ids.isEmpty()) {
        data::SelecionarParaConferencia(q, empresa);
        ler();
    } else {
        for (const int id : ids) {
            data::SelecionarParaConferencia(q, empresa, id);
            ler();
        }
    }

    const auto& verificador = VerificadorDaAplicacao(dm.PastaAplicacao());
    std::vector<TLinhaAutenticidade> r;
    r.reserve(linhas.size());
    const int total = static_cast<int>(linhas.size());
    for (const auto& l : linhas) {
        // Progress is reported before each row with the count done so far, and false stops before
        // that row. For example, with 3 rows the calls are (0,3), (1,3), (2,3), then a final
        // (3,3).
        if (progresso && !progresso(static_cast<int>(r.size()), total))
            break;
        TLinhaAutenticidade v;
        v.id = l.id;
        v.chave = l.chave;
        const fs::path arquivo = PastaDocumentos(l.pasta, dm.PastaAplicacao()) /
                                 NomeArquivoDocumento(l.chave, l.modelo == u"57" || l.modelo == u"67").toStdString();
        v.arquivo = QString::fromStdString(arquivo.string());
        std::error_code ec;
        // A summary-only row "P" with no file is marked not verifiable without calling the
        // verifier. A "P" row whose file exists, and every other row, goes through the verifier
        // even when its file is absent.
        if (l.situacao == u"P" && !fs::exists(arquivo, ec)) {
            v.resultado.Situacao = TSituacaoAssinatura::saNaoVerificavel;
            v.resultado.Motivo = "Só o resumo do documento: a assinatura é conferida quando o XML completo chegar";
            v.resultado.Chave = l.chave.toStdString();
        } else {
            v.resultado = verificador.VerificarArquivo(arquivo);
        }
        // Each result is written as soon as it is computed, so stopping through progresso keeps
        // the rows already done.
        data::GravarAssinaturaDaLinha(dm.FDQuery2(), l.id, Letra(v.resultado), Motivo(v.resultado),
                                      QDateTime::currentDateTime());
        r.push_back(std::move(v));
    }
    // The final call reports how many rows were verified; its return value is ignored.
    if (progresso)
        progresso(static_cast<int>(r.size()), total);
    return r;
}

// A null or blank letter means the row was never checked. In that case a "P" row reads "Não
// verificável" and any other row reads "Não verificada". Otherwise the letter maps back to a
// situation, and its text is returned with the first character upper-cased.
QString TextoAssinatura(const QVariant& letra, const QString& situacaoLinha) {
    const QString l = letra.isNull() ? QString() : letra.toString().trimmed();
    if (l.isEmpty())
        return situacaoLinha.trimmed() == u"P" ? QStringLiteral("Não verificável") : QStringLiteral("Não verificada");
    auto t = QString::fromStdString(security::TextoSituacao(security::SituacaoDaLetra(l.toStdString())));
    t[0] = t[0].toUpper();
    return t;
}

} // namespace quenvar::workspace
