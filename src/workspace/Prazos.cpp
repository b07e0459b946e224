// SPDX-License-Identifier: Apache-2.0
#include "workspace/Prazos.h"

#include "data/DmConexao.h"

namespace quenvar::workspace {

namespace {

QString Data(const QDateTime& d) {
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

QString DataHora(const QDateTime& d) {
    return d.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

// A null variant becomes an invalid QDateTime, which the deadline logic treats as a fact that is
// absent.
QDateTime DeVariante(const QVariant& v) {
    return v.isNull() ? QDateTime() : v.toDateTime();
}

} // namespace

// True only when the authorization is more than the tolerance ahead of agora, for example when the
// local clock runs behind the issuer's.
bool RelogioAntesDaAutorizacao(const QDateTime& agora, const QDateTime& autorizacao) {
    return autorizacao.isValid() && agora.secsTo(autorizacao) > kToleranciaFusoSegundos;
}

QDateTime LimiteCiencia(const QDateTime& autorizacao) {
    return autorizacao.addDays(kDiasCiencia);
}

QDateTime LimiteConclusivo(const QDateTime& autorizacao) {
    return autorizacao.addDays(kDiasConclusivo);
}

QDateTime LimiteDesacordo(const QDateTime& autorizacao) {
    return autorizacao.addDays(kDiasDesacordo);
}

// A conclusion always wins, and without an authorization the default TPrazo is returned as it is.
// CT-e always uses the disagreement deadline. NF-e uses the acknowledgement deadline only while
// none is recorded and its limit has not passed, and otherwise moves to the conclusive deadline.
TPrazo CalcularPrazo(const TFatosPrazo& fatos, const QDateTime& agora, int diasAviso) {
    TPrazo p;
    if (fatos.conclusao.isValid()) {
        p.estado = TEstadoPrazo::Concluido;
        return p;
    }
    if (!fatos.autorizacao.isValid())
        return p;
    p.relogioAntesDaAutorizacao = RelogioAntesDaAutorizacao(agora, fatos.autorizacao);
    if (fatos.cte) {
        p.evento = TEventoPrazo::Desacordo;
        p.limite = LimiteDesacordo(fatos.autorizacao);
    } else if (!fatos.ciencia.isValid() && agora <= LimiteCiencia(fatos.autorizacao)) {
        p.evento = TEventoPrazo::Ciencia;
        p.limite = LimiteCiencia(fatos.autorizacao);
    } else {
        p.evento = TEventoPrazo::Conclusivo;
        p.limite = LimiteConclusivo(fatos.autorizacao);
    }
    // Comparison is strict, so a limit exactly equal to agora is still VenceEm. With diasAviso 5,
    // a limit 3 days ahead is VenceEm and one 10 days ahead is EmDia.
    if (agora > p.limite)
        p.estado = TEstadoPrazo::Vencido;
    else if (p.limite <= agora.addDays(diasAviso))
        p.estado = TEstadoPrazo::VenceEm;
    else
        p.estado = TEstadoPrazo::EmDia;
    return p;
}

TFatosPrazo FatosDoRegistro(const QString& modelo, const QVariant& autorizacao, const QVariant& ciencia,
                            const QVariant& conclusao) {
    TFatosPrazo f;
    // After trimming, only "57" counts as CT-e.
    f.cte = modelo.trimmed() == QStringLiteral("57");
    f.autorizacao = DeVariante(autorizacao);
    f.ciencia = DeVariante(ciencia);
    f.conclusao = DeVariante(conclusao);
    return f;
}

QString NomeEvento(TEventoPrazo evento) {
    switch (evento) {
    case TEventoPrazo::Ciencia:
        return QStringLiteral("Ciência");
    case TEventoPrazo::Conclusivo:
        return QStringLiteral("Manifestação conclusiva");
    case TEventoPrazo::Desacordo:
        return QStringLiteral("Desacordo");
    case TEventoPrazo::Nenhum:
        break;
    }
    return {};
}

namespace {

/// O nome curto do evento, para caber na coluna.
QString NomeCurto(TEventoPrazo evento) {
    return evento == TEventoPrazo::Conclusivo ? QStringLiteral("Conclusiva") : NomeEvento(evento);
}

} // namespace

// An overdue deadline shows only the date, with the short event name in lowercase. Open deadlines
// show the date and time with the name capitalised.
QString TextoPrazo(const TPrazo& p) {
    switch (p.estado) {
    case TEstadoPrazo::Concluido:
        return QStringLiteral("Concluído");
    case TEstadoPrazo::SemData:
        return QStringLiteral("Sem data de autorização");
    case TEstadoPrazo::Vencido:
        return QStringLiteral("Vencido: %1 até %2").arg(NomeCurto(p.evento).toLower(), Data(p.limite));
    case TEstadoPrazo::VenceEm:
    case TEstadoPrazo::EmDia:
        break;
    }
    return QStringLiteral("%1 até %2").arg(NomeCurto(p.evento), DataHora(p.limite));
}

QString PalavraEstado(TEstadoPrazo estado) {
    switch (estado) {
    case TEstadoPrazo::Vencido:
        return QStringLiteral("vencido");
    case TEstadoPrazo::VenceEm:
        return QStringLiteral("vence");
    case TEstadoPrazo::EmDia:
        return QStringLiteral("em dia");
    case TEstadoPrazo::Concluido:
        return QStringLiteral("concluído");
    case TEstadoPrazo::SemData:
        break;
    }
    return QStringLiteral("sem data");
}

QString TextoFiltroPrazo(TFiltroPrazo filtro, int dias) {
    switch (filtro) {
    case TFiltroPrazo::Vencido:
        return QStringLiteral("Vencido");
    case TFiltroPrazo::VenceEm:
        return QStringLiteral("Vence em até %1 dias").arg(dias);
    case TFiltroPrazo::EmDia:
        return QStringLiteral("Em dia");
    case TFiltroPrazo::Concluido:
        return QStringLiteral("Concluído");
    case TFiltroPrazo::Todos:
        break;
    }
    return QStringLiteral("Todos");
}

int ContarVencendo(data::TdmConexao& dm, int empresa, int dias, const QDateTime& agora) {
    // The deadline lengths go with the call, so the count uses the same numbers as CalcularPrazo.
    return data::ContarVencendo(dm.FDQuery(), empresa, dias, agora, kDiasPrazos);
}

QString TextoVencendo(int quantas, int dias) {
    // Zero or a negative count gives an empty string, so the caller can show no message at all.
    if (quantas <= 0)
        return {};
    return QStringLiteral("%1 NF-e com manifestação vencendo em %2 dias").arg(quantas).arg(dias);
}

} // namespace quenvar::workspace
