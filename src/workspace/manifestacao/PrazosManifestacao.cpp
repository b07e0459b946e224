// SPDX-License-Identifier: Apache-2.0
#include "workspace/manifestacao/PrazosManifestacao.h"

#include "data/DmConexao.h"
#include "data/DocumentosXml.h"
#include "data/EventosDfe.h"
#include "dfe/eventos/TiposEvento.h"
#include "workspace/EventosDocumento.h"
#include "workspace/Prazos.h"
#include "workspace/manifestacao/Manifestacao.h"

#include <QSqlQuery>
#include <exception>
#include <spdlog/spdlog.h>

namespace quenvar::workspace {

namespace {

// Gives day/month/year with 24-hour time and no seconds. It is used only inside the refusal
// messages that the user reads.
QString DataHora(const QDateTime& d) {
    return d.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

} // namespace

// A zero or invalid date gives a default QDateTime, which reports isValid() false, so callers test
// the result instead of the source struct.
QDateTime ParaQDateTime(const dfe::TDataHora& d) {
    if (d.DataZero() || !d.Valida())
        return {};
    return QDateTime(QDate(d.Ano, d.Mes, d.Dia), QTime(d.Hora, d.Minuto, d.Segundo));
}

// Runs two queries in turn on the same FDQuery2 object, closing each before preparing the next.
// The company read by the first query scopes the event lookup. If the row is missing, empresa
// stays 0 and doc.autorizacao keeps its old value.
void LerFatosManifestacao(data::TdmConexao& dm, TDocumentoLote& doc) {
    auto& q = dm.FDQuery2();
    data::SelecionarEmpresaEAutorizacao(q, doc.id);
    int empresa = 0;
    if (q.next()) {
        empresa = q.value(0).toInt();
        // A NULL authorization leaves doc.autorizacao untouched, and then SequenciaEvento skips
        // the clock and deadline checks.
        if (!q.value(1).isNull())
            doc.autorizacao = q.value(1).toDateTime();
    }
    data::Fechar(q);
    data::SelecionarSequenciasEventos(q, empresa, doc.chave);
    // Codes are trimmed because SequenciaEvento looks them up by the exact string that
    // TpEventoToStr gives.
    while (q.next())
        doc.sequencias.insert(q.value(0).toString().trimmed(), q.value(1).toInt());
    data::Fechar(q);
}

// The checks run in a fixed order: clock before authorization, then the deadline by type, then the
// repeat count. The first failure fills recusa and returns, with nSeqEvento left at 1.
TSequenciaEvento SequenciaEvento(const TDocumentoLote& doc, int tipoEvento, const QDateTime& agora) {
    TSequenciaEvento s;
    const auto tipo = static_cast<dfe::TTpEvento>(tipoEvento);
    const QString codigo = QString::fromStdString(dfe::TpEventoToStr(tipo));
    const QString nome = NomeTipoEvento(codigo);
    const bool conclusivo = EventoConclusivo(codigo);
    if (doc.autorizacao.isValid()) {
        // A autoridade recusa um evento anterior à autorização: o relógio daqui está errado.
        if (RelogioAntesDaAutorizacao(agora, doc.autorizacao)) {
            s.recusa = QStringLiteral("A data e a hora deste computador (%1) são anteriores à autorização do documento "
                                      "(%2). Acerte o relógio antes de enviar a %3; nada foi enviado.")
                           .arg(DataHora(agora), DataHora(doc.autorizacao), nome);
            return s;
        }
        // Only Ciência, Desacordo and the conclusive types get a limit. For any other type limite
        // stays invalid, so no deadline is checked.
        QDateTime limite;
        int dias = 0;
        if (tipo == dfe::teManifDestCiencia) {
            limite = LimiteCiencia(doc.autorizacao);
            dias = kDiasCiencia;
        } else if (tipo == dfe::tePrestDesacordo) {
            limite = LimiteDesacordo(doc.autorizacao);
            dias = kDiasDesacordo;
        } else if (conclusivo) {
            limite = LimiteConclusivo(doc.autorizacao);
            dias = kDiasConclusivo;
        }
        // The comparison is strict: an event sent exactly at limite still passes.
        if (limite.isValid() && agora > limite) {
            s.recusa = QStringLiteral("O prazo da %1 (%2 dias da autorização) terminou em %3; a autoridade não aceita "
                                      "mais o evento e nada foi enviado.")
                           .arg(nome)
                           .arg(dias)
                           .arg(DataHora(limite));
            return s;
        }
    }
    // Cada evento conclusivo pode ser enviado de novo uma vez (vale o último); a Ciência não: uma
    // segunda Ciência é a mesma, respondida como duplicidade.
    const int registrada = doc.sequencias.value(codigo, 0);
    if (conclusivo && registrada >= kMaxSequenciaConclusivo) {
        s.recusa = QStringLiteral("A %1 já foi registrada %2 vezes para esta chave; a autoridade não aceita uma "
                                  "terceira e nada foi enviado.")
                       .arg(nome)
                       .arg(registrada);
        return s;
    }
    // A non-conclusive event always goes out as sequence 1, even when one is already recorded.
    s.nSeqEvento = conclusivo ? registrada + 1 : 1;
    return s;
}

void RegistrarEventoProprio(data::TdmConexao& dm, const TDocumentoLote& doc, const TRetornoRede& rede) {
    const int cStat = rede.cStatEvento;
    // Any other status, or an empty event type, returns without touching the history.
    if (rede.tpEvento.isEmpty() || (cStat != 135 && cStat != 136 && cStat != 573))
        return;
    TEventoChave e;
    e.chave = doc.chave;
    e.tpEvento = rede.tpEvento;
    // A missing or zero sequence in the response is stored as 1.
    e.nSeqEvento = rede.nSeqEvento > 0 ? rede.nSeqEvento : 1;
    e.autor = doc.CNPJ;
    e.dhRegistro = rede.dhRegEvento;
    e.nProt = rede.nProt;
    e.nosso = true;
    try {
        // Duplicidade: o registro anterior (talvez de outro programa) conta como feito; a data é a
        // da resposta, a única que se tem.
        if (!e.dhRegistro.isValid())
            e.dhRegistro = QDateTime::currentDateTime();
        // The company read from the document row replaces doc.empresa. If the row is gone, the
        // value carried by the lot is used.
        int empresa = doc.empresa;
        auto& q = dm.FDQuery2();
        data::SelecionarEmpresaDoDocumento(q, doc.id);
        if (q.next())
            empresa = q.value(0).toInt();
        data::Fechar(q);
        RegistrarEvento(dm, empresa, e);
    } catch (const std::exception& erro) {
        spdlog::error("evento {} da chave {} registrado na autoridade, mas não guardado no histórico: {}",
                      e.tpEvento.toStdString(), e.chave.toStdString(), erro.what());
    }
}

} // namespace quenvar::workspace
