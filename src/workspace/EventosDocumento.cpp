// SPDX-License-Identifier: Apache-2.0
#include "workspace/EventosDocumento.h"

#include "data/DmConexao.h"
#include "data/DocumentosXml.h"
#include "data/EventosDfe.h"

#include <QSqlQuery>
#include <algorithm>

namespace quenvar::workspace {

namespace {

using data::Executar;
using data::Fechar;

// An invalid date becomes a null QVariant of QDateTime type, so the bound parameter is a typed
// NULL.
QVariant DataOuNulo(const QDateTime& d) {
    return d.isValid() ? QVariant(d) : QVariant(QMetaType(QMetaType::QDateTime));
}

// A null column becomes an invalid QDateTime, which the callers treat as an unknown date.
QDateTime Data(const QVariant& v) {
    return v.isNull() ? QDateTime() : v.toDateTime();
}

} // namespace

// Uses an exact string comparison, so a code with surrounding spaces does not match.
bool EventoConclusivo(const QString& tp) {
    return tp == u"210200" || tp == u"210220" || tp == u"210240" || tp == u"610110";
}

// A code found in the table gets its fixed name, whatever xEvento says. Any other code uses the
// trimmed xEvento, or "Evento <code>" when that is blank. For example, "999999" with an empty
// xEvento gives "Evento 999999".
QString NomeTipoEvento(const QString& tp, const QString& xEvento) {
    static const std::pair<const char*, const char*> nomes[] = {
        {"210210", "Ciência da Emissão"},
        {"210200", "Confirmação da Operação"},
        {"210220", "Desconhecimento da Operação"},
        {"210240", "Operação não Realizada"},
        {"110111", "Cancelamento"},
        {"110110", "Carta de Correção"},
        {"610110", "Prestação de serviço em desacordo"},
    };
    for (const auto& [codigo, nome] : nomes)
        if (tp == QLatin1String(codigo))
            return QString::fromUtf8(nome);
    return xEvento.trimmed().isEmpty() ? QStringLiteral("Evento %1").arg(tp) : xEvento.trimmed();
}

bool RegistrarEvento(data::TdmConexao& dm, int empresa, const TEventoChave& e) {
    auto& q = dm.FDQuery2();
    // Prefers the authority's registration time and falls back to the event time. When both are
    // invalid, the event is stored with NULL dates and the row dates stay untouched.
    const QDateTime registro = e.dhRegistro.isValid() ? e.dhRegistro : e.dhEvento;
    // O nosso evento volta depois na distribuição: o primeiro registro (e a sua origem) fica.
    data::InserirEventoSeNovo(q, empresa,
                              {e.chave, e.tpEvento, e.nSeqEvento, e.nosso, e.xEvento, e.autor, DataOuNulo(e.dhEvento),
                               DataOuNulo(registro), e.nProt});

    // The event is inserted before this check, so events for keys not stored for the company are
    // still kept for the history.
    if (!data::ChaveGravada(q, empresa, e.chave))
        return false;
    const bool ciencia = e.tpEvento == kTpCiencia;
    // Returns true without writing when the key exists but this event type, or its missing date,
    // does not affect the row.
    if ((!ciencia && !EventoConclusivo(e.tpEvento)) || !registro.isValid())
        return true;
    // ciencia tells GravarDataEvento whether to fill the Ciência date or the conclusive-event
    // date.
    data::GravarDataEvento(q, empresa, e.chave, ciencia, registro);
    Fechar(q);
    return true;
}

int SequenciaRegistrada(data::TdmConexao& dm, int empresa, const QString& chave, const QString& tpEvento) {
    return data::MaiorSequenciaEvento(dm.FDQuery2(), empresa, chave, tpEvento);
}

// Writes through the shared FDQuery2 and closes it, so the next user of that query starts clean.
void MarcarXmlCompleto(data::TdmConexao& dm, int idLinha, const QDateTime& quando) {
    auto& q = dm.FDQuery2();
    data::GravarDataCompleto(q, idLinha, quando);
    Fechar(q);
}

// Only models 55 and 65 in situation "P" can be waiting. When both dates are valid the earlier one
// is the start; for example, Ciência at 09:00 and a conclusive event at 08:30 the same day gives
// 08:30. With one valid date that date is used, and with none the result is invalid.
QDateTime AguardandoDesde(const QString& modelo, const QString& situacao, const QDateTime& ciencia,
                          const QDateTime& conclusao) {
    const QString m = modelo.trimmed();
    if ((m != u"55" && m != u"65") || situacao.trimmed() != u"P")
        return {};
    if (ciencia.isValid() && conclusao.isValid())
        return std::min(ciencia, conclusao);
    return ciencia.isValid() ? ciencia : conclusao;
}

QString TextoAguardando(const QString& modelo, const QString& situacao, const QDateTime& ciencia,
                        const QDateTime& conclusao) {
    const QDateTime desde = AguardandoDesde(modelo, situacao, ciencia, conclusao);
    if (!desde.isValid())
        return {};
    // Shows only day, month, hours and minutes, without the year.
    return QStringLiteral("Aguardando XML completo desde %1").arg(desde.toString(QStringLiteral("dd/MM HH:mm")));
}

// Reads the row fields and closes the query before reusing the same FDQuery2 for the events. The
// second select depends on that close.
std::vector<TPassoHistorico> HistoricoDocumento(data::TdmConexao& dm, int id) {
    std::vector<TPassoHistorico> passos;
    auto& q = dm.FDQuery2();
    data::SelecionarPassosDocumento(q, id);
    if (!q.next()) {
        Fechar(q);
        return passos;
    }
    const int empresa = q.value(0).toInt();
    const QString chave = q.value(1).toString().trimmed();
    const bool cte = q.value(2).toString().trimmed() == u"57";
    const QString situacao = q.value(3).toString().trimmed();
    const QString datadownload = q.value(4).toString().trimmed();
    const QDateTime autorizacao = Data(q.value(5));
    const QDateTime resumo = Data(q.value(6));
    QDateTime completo = Data(q.value(7));
    Fechar(q);

    if (autorizacao.isValid())
        passos.push_back(
            {autorizacao, cte ? QStringLiteral("CT-e autorizado") : QStringLiteral("NF-e autorizada"), {}});
    if (resumo.isValid())
        passos.push_back({resumo, cte ? QStringLiteral("Documento recebido") : QStringLiteral("Resumo recebido"), {}});

    data::SelecionarEventosDaChave(q, empresa, chave);
    while (q.next()) {
        const QString tp = q.value(0).toString().trimmed();
        const int seq = q.value(1).toInt();
        // "N" in the third column marks an event as registered by this program.
        const bool nosso = q.value(2).toString().trimmed() == u"N";
        const QString autor = q.value(4).toString().trimmed();
        // Prefers the registration time and falls back to the event time. When both are null the
        // step stays undated and is sorted to the end.
        QDateTime quando = Data(q.value(6));
        if (!quando.isValid())
            quando = Data(q.value(5));
        QString d = NomeTipoEvento(tp, q.value(3).toString());
        if (seq > 1)
            d += QStringLiteral(" (sequência %1)").arg(seq);
        d += nosso             ? QStringLiteral(", registrado por este programa")
             : autor.isEmpty() ? QStringLiteral(", visto na distribuição")
                               : QStringLiteral(", visto na distribuição (autor %1)").arg(autor);
        passos.push_back({quando, d, q.value(7).toString().trimmed()});
    }
    Fechar(q);

    // Only rows in situation "M" get the completion step. When neither the stored time nor a
    // parseable download date exists, the step is added undated.
    if (situacao == u"M") {
        // Linhas colocadas antes de a hora ser guardada: a data do download, sem hora.
        if (!completo.isValid()) {
            // The "yy" format parses two-digit years into the 1900s, and adding 100 moves them
            // forward. For example, a value ending in /24 parses to 1924 and becomes 2024, at
            // midnight.
            const QDate dia = QDate::fromString(datadownload, QStringLiteral("dd/MM/yy"));
            if (dia.isValid())
                completo = QDateTime(dia.addYears(dia.year() < 2000 ? 100 : 0), QTime(0, 0));
        }
        passos.push_back({completo, QStringLiteral("XML completo recebido"), {}});
    }
    // Valid dates come before invalid ones. Two invalid dates compare equal, so stable_sort keeps
    // them, and steps in the same second, in the order they were pushed.
    std::stable_sort(passos.begin(), passos.end(), [](const TPassoHistorico& a, const TPassoHistorico& b) {
        if (a.quando.isValid() != b.quando.isValid())
            return a.quando.isValid();
        // Ao segundo: as horas da autoridade não têm milissegundos e as nossas têm; no mesmo segundo
        // fica a ordem em que os passos acontecem (autorização, resumo, eventos, XML completo).
        return a.quando.toSecsSinceEpoch() < b.quando.toSecsSinceEpoch();
    });
    return passos;
}

} // namespace quenvar::workspace
