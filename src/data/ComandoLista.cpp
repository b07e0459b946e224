// SPDX-License-Identifier: Apache-2.0
#include "data/ComandoLista.h"

#include "data/DmConexao.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <map>
#include <stdexcept>

namespace quenvar::data {

namespace {

const QRegularExpression& ReOrdem() {
    // The pattern is anchored at the end of the text. Group 1 is the field, group 2 an optional
    // collate and group 4 the direction. It reads back what ClausulaOrdem writes, e.g. "\n order
    // by destnfe collate UNICODE_CI_AI asc" gives "destnfe" and "asc". Being static, it is
    // compiled only once.
    static const QRegularExpression re(
        QStringLiteral("\\s*order\\s+by\\s+(\\w+)(\\s+collate\\s+\\w+)?(\\s+(asc|desc))?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

/// Nomes e palavras ordenados como uma pessoa espera: sem diferença de maiúsculas nem de acentos
/// ("Têxtil" antes de "Transportes"). Os demais campos são números, datas ou códigos.
bool CampoDeTexto(const QString& campo) {
    // The comparison is done in upper case, so "destNFe" also counts as text.
    static const QStringList campos{QStringLiteral("EMITENTENFE"), QStringLiteral("DESTNFE"), QStringLiteral("CSTAT")};
    return campos.contains(campo.toUpper());
}

/// Parâmetros com nomes únicos no comando (o mesmo valor pode aparecer em mais de uma condição).
class TParametros {
public:
    // Each call appends a new name (pPrazo1, pPrazo2, ...) and returns its placeholder, so a date
    // used twice gets two parameters. It keeps a reference to `destino`, which must outlive it.
    explicit TParametros(TParametrosLista& destino) : FDestino(destino) {}
    QString operator()(const QDateTime& valor) {
        const QString nome = QStringLiteral("pPrazo%1").arg(++FNumero);
        FDestino.emplace_back(nome, valor);
        return QLatin1Char(':') + nome;
    }

private:
    TParametrosLista& FDestino;
    int FNumero = 0;
};

} // namespace

QString ComandoListaNFe() {
    // The text stops at the WHERE conditions, and every Filtrar* call appends its own "AND ..."
    // after it.
    return TdmConexao::SelectListaXML() +
           QStringLiteral(" WHERE ((modelo = :pmodNFe) or (modelo = :pmodNFCe)) and certificado = :pEmpresa");
}

QString ComandoListaCTe() {
    return TdmConexao::SelectListaXML() + QStringLiteral(" WHERE modelo = :pmodCTe and certificado = :pEmpresa");
}

void FiltrarStatus(QString& sql, TParametrosLista& p, const QString& status) {
    // The cast gives the LIKE parameter a defined text type. The surrounding % signs make this a
    // "contains" search: "10" matches "100" and "110".
    sql += QStringLiteral("\n AND cStat LIKE cast(:pStatus as varchar(250))");
    p.emplace_back(QStringLiteral("pStatus"), QLatin1Char('%') + status + QLatin1Char('%'));
}

void FiltrarModelo(QString& sql, TParametrosLista& p, const QString& modelo) {
    sql += QStringLiteral("\n AND modelo = :pModelo");
    p.emplace_back(QStringLiteral("pModelo"), modelo);
}

void FiltrarEmissao(QString& sql, TParametrosLista& p, const QDate& de, const QDate& ate) {
    // BETWEEN includes both dates.
    sql += QStringLiteral("\nAnd dataemissao BETWEEN :pDatai AND :pDataf");
    p.emplace_back(QStringLiteral("pDatai"), de);
    p.emplace_back(QStringLiteral("pDataf"), ate);
}

void FiltrarSituacao(QString& sql, TParametrosLista& p, const QString& letra) {
    sql += QStringLiteral("\n AND situacao = :pSituacao");
    p.emplace_back(QStringLiteral("pSituacao"), letra);
}

void FiltrarAssinatura(QString& sql, TParametrosLista& p, const QString& letra) {
    sql += QStringLiteral("\n AND assinatura = :pAssinatura");
    p.emplace_back(QStringLiteral("pAssinatura"), letra);
}

void FiltrarAssinaturaNaoVerificada(QString& sql, TParametrosLista& p) {
    // Null is tested on its own because "<>" against null is never true, so those rows would
    // otherwise drop out.
    sql += QStringLiteral("\n AND (assinatura is null or (assinatura <> :pAssV and assinatura <> :pAssI))");
    p.emplace_back(QStringLiteral("pAssV"), QStringLiteral("V"));
    p.emplace_back(QStringLiteral("pAssI"), QStringLiteral("I"));
}

void FiltrarPrazo(TFiltroPrazo filtro, int dias, bool cte, const QDateTime& agora, const TDiasPrazos& prazos,
                  QString& sql, TParametrosLista& parametros) {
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
        // Example, counting in days: agora = day 100, desacordo = 45 and dias = 5 give corte = day
        // 55 and aviso = day 60. Expired means authorized before day 55. "Due within 5 days" means
        // authorized from day 55 to day 60, and on time means after day 60.
        const QDateTime corte = agora.addDays(-prazos.desacordo);
        const QDateTime aviso = agora.addDays(dias - prazos.desacordo);
        if (filtro == TFiltroPrazo::Vencido)
            c = QStringLiteral("dataautorizacao < %1").arg(p(corte));
        else if (filtro == TFiltroPrazo::VenceEm)
            c = QStringLiteral("dataautorizacao >= %1 and dataautorizacao <= %2").arg(p(corte), p(aviso));
        else
            c = QStringLiteral("dataautorizacao > %1").arg(p(aviso));
    } else {
        // NF-e has two deadlines. cienciaAberta and cienciaFechada are complements of each other,
        // since "aberto" already requires an authorization date.
        const QDateTime corteCiencia = agora.addDays(-prazos.ciencia);
        const QDateTime corteConclusivo = agora.addDays(-prazos.conclusivo);
        const QDateTime avisoCiencia = agora.addDays(dias - prazos.ciencia);
        const QDateTime avisoConclusivo = agora.addDays(dias - prazos.conclusivo);
        // Sem Ciência e dentro dos 10 dias vale o prazo da Ciência; fora disso, o do conclusivo.
        const auto cienciaAberta = [&] {
            return QStringLiteral("(dataciencia is null and dataautorizacao >= %1)").arg(p(corteCiencia));
        };
        const auto cienciaFechada = [&] {
            return QStringLiteral("(dataciencia is not null or dataautorizacao < %1)").arg(p(corteCiencia));
        };
        // Overdue looks only at the conclusive deadline, whether or not the Ciência was sent. In
        // the .arg() calls the argument evaluation order is unspecified, so the pPrazo numbers can
        // come out in any order. Each placeholder still carries its own value.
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
    // The parentheses keep the ORs in the condition from escaping the list's other ANDs. "aberto"
    // leaves out completed and unauthorized documents.
    sql += QStringLiteral("\n AND (") + aberto + c + QLatin1Char(')');
}

int ContarVencendo(QSqlQuery& q, int empresa, int dias, const QDateTime& agora, const TDiasPrazos& prazos) {
    QString sql = QStringLiteral("select count(*) from xml where modelo in ('55', '65')");
    TParametrosLista parametros;
    // empresa 0 or negative counts every company.
    if (empresa > 0) {
        sql += QStringLiteral(" and certificado = :pEmpresa");
        parametros.emplace_back(QStringLiteral("pEmpresa"), empresa);
    }
    FiltrarPrazo(TFiltroPrazo::VenceEm, dias, false, agora, prazos, sql, parametros);
    // The list becomes a map for Executar. The names from TParametros are unique, so nothing
    // collapses.
    Executar(q, sql, std::map<QString, QVariant>(parametros.begin(), parametros.end()));
    const int n = q.next() ? q.value(0).toInt() : 0;
    Fechar(q);
    return n;
}

QString ClausulaOrdem(const QString& campo, bool descendente) {
    // Example: ClausulaOrdem("DestNFe", true) gives "\n order by destnfe collate UNICODE_CI_AI
    // desc". Fields that are not text get no collate.
    return QStringLiteral("\n order by %1%2 %3")
        .arg(campo.toLower(), CampoDeTexto(campo) ? QStringLiteral(" collate UNICODE_CI_AI") : QString(),
             descendente ? QStringLiteral("desc") : QStringLiteral("asc"));
}

QString OrdemPadraoNFe() {
    return QStringLiteral("\n order by id desc");
}

std::optional<std::pair<QString, bool>> OrdemDoComando(const QString& sql) {
    const auto m = ReOrdem().match(sql);
    if (!m.hasMatch())
        return std::nullopt;
    // With no direction written, the order counts as ascending. Example: "... order by id desc"
    // gives ("ID", true).
    return std::make_pair(m.captured(1).toUpper(),
                          m.captured(4).compare(QStringLiteral("desc"), Qt::CaseInsensitive) == 0);
}

QString SemOrdem(const QString& sql) {
    const auto m = ReOrdem().match(sql);
    // It cuts where the match starts, and the leading \s* means the whitespace before "order" goes
    // too.
    return m.hasMatch() ? sql.left(m.capturedStart()) : sql;
}

QString DepoisDoFrom(const QString& sql) {
    // The word boundaries stop "xml" from matching the start of a longer name. The first
    // occurrence wins, and the text returned starts right after "xml".
    static const QRegularExpression de(QStringLiteral("\\bfrom\\s+xml\\b"), QRegularExpression::CaseInsensitiveOption);
    const auto m = de.match(sql);
    if (!m.hasMatch())
        throw std::logic_error("comando de lista sem \"from xml\"");
    return sql.mid(m.capturedEnd());
}

} // namespace quenvar::data
