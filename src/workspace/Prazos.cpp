// SPDX-License-Identifier: Apache-2.0
#include "workspace/Prazos.h"

#include "data/DmConexao.h"

#include <QSqlQuery>
#include <map>

namespace quenvar::workspace {

namespace {

QString Data(const QDateTime& d) {
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

QString DataHora(const QDateTime& d) {
    return d.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

QDateTime DeVariante(const QVariant& v) {
    return v.isNull() ? QDateTime() : v.toDateTime();
}

/// Parâmetros com nomes únicos no comando (o mesmo valor pode aparecer em mais de uma condição).
class TParametros {
public:
    explicit TParametros(std::vector<std::pair<QString, QVariant>>& destino) : FDestino(destino) {}
    QString operator()(const QDateTime& valor) {
        const QString nome = QStringLiteral("pPrazo%1").arg(++FNumero);
        FDestino.emplace_back(nome, valor);
        return QLatin1Char(':') + nome;
    }

private:
    std::vector<std::pair<QString, QVariant>>& FDestino;
    int FNumero = 0;
};

} // namespace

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

void CondicaoPrazo(TFiltroPrazo filtro, int dias, bool cte, const QDateTime& agora, QString& sql,
                   std::vector<std::pair<QString, QVariant>>& parametros) {
    if (filtro == TFiltroPrazo::Todos)
        return;
    if (filtro == TFiltroPrazo::Concluido) {
        sql += QStringLiteral("\n AND dataconclusao is not null");
        return;
    }
    // Cada limite "autorização + D dias" comparado com agora vira a autorização comparada com
    // "agora - D dias": só a coluna de um lado, o valor calculado aqui do outro.
    TParametros p(parametros);
    QString c;
    const auto aberto = QStringLiteral("dataconclusao is null and dataautorizacao is not null and ");
    if (cte) {
        const QDateTime corte = agora.addDays(-kDiasDesacordo);
        const QDateTime aviso = agora.addDays(dias - kDiasDesacordo);
        if (filtro == TFiltroPrazo::Vencido)
            c = QStringLiteral("dataautorizacao < %1").arg(p(corte));
        else if (filtro == TFiltroPrazo::VenceEm)
            c = QStringLiteral("dataautorizacao >= %1 and dataautorizacao <= %2").arg(p(corte), p(aviso));
        else
            c = QStringLiteral("dataautorizacao > %1").arg(p(aviso));
    } else {
        const QDateTime corteCiencia = agora.addDays(-kDiasCiencia);
        const QDateTime corteConclusivo = agora.addDays(-kDiasConclusivo);
        const QDateTime avisoCiencia = agora.addDays(dias - kDiasCiencia);
        const QDateTime avisoConclusivo = agora.addDays(dias - kDiasConclusivo);
        // Sem Ciência e dentro dos 10 dias vale o prazo da Ciência; fora disso, o do conclusivo.
        const auto cienciaAberta = [&] {
            return QStringLiteral("(dataciencia is null and dataautorizacao >= %1)").arg(p(corteCiencia));
        };
        const auto cienciaFechada = [&] {
            return QStringLiteral("(dataciencia is not null or dataautorizacao < %1)").arg(p(corteCiencia));
        };
        if (filtro == TFiltroPrazo::Vencido)
            c = QStringLiteral("dataautorizacao < %1").arg(p(corteConclusivo));
        else if (filtro == TFiltroPrazo::VenceEm)
            c = QStringLiteral("((%1 and dataautorizacao <= %2) or (%3 and dataautorizacao >= %4 and "
                               "dataautorizacao <= %5))")
                    .arg(cienciaAberta(), p(avisoCiencia), cienciaFechada(), p(corteConclusivo), p(avisoConclusivo));
        else
            c = QStringLiteral("((%1 and dataautorizacao > %2) or (%3 and dataautorizacao > %4))")
                    .arg(cienciaAberta(), p(avisoCiencia), cienciaFechada(), p(avisoConclusivo));
    }
    sql += QStringLiteral("\n AND (") + aberto + c + QLatin1Char(')');
}

int ContarVencendo(data::TdmConexao& dm, int empresa, int dias, const QDateTime& agora) {
    QString sql = QStringLiteral("select count(*) from xml where modelo in ('55', '65')");
    std::vector<std::pair<QString, QVariant>> parametros;
    if (empresa > 0) {
        sql += QStringLiteral(" and certificado = :pEmpresa");
        parametros.emplace_back(QStringLiteral("pEmpresa"), empresa);
    }
    CondicaoPrazo(TFiltroPrazo::VenceEm, dias, false, agora, sql, parametros);
    auto& q = dm.FDQuery();
    data::Executar(q, sql, std::map<QString, QVariant>(parametros.begin(), parametros.end()));
    const int n = q.next() ? q.value(0).toInt() : 0;
    data::Fechar(q);
    return n;
}

QString TextoVencendo(int quantas, int dias) {
    if (quantas <= 0)
        return {};
    return QStringLiteral("%1 NF-e com manifestação vencendo em %2 dias").arg(quantas).arg(dias);
}

} // namespace quenvar::workspace
