// SPDX-License-Identifier: Apache-2.0
#include "workspace/ListaDocumentos.h"

#include "data/ConsultaLista.h"
#include "data/DmConexao.h"
#include "workspace/BuscaTexto.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <stdexcept>

namespace quenvar::workspace {

namespace {

/// Colunas que a lista pode ordenar (nunca texto de fora no comando).
bool CampoDaLista(const QString& campo) {
    static const QStringList campos{
        QStringLiteral("ID"),          QStringLiteral("SELECAO"),      QStringLiteral("MODELO"),
        QStringLiteral("DATAEMISSAO"), QStringLiteral("CERTIFICADO"),  QStringLiteral("NUMNFE"),
        QStringLiteral("EMITENTENFE"), QStringLiteral("EMITENTECNPJ"), QStringLiteral("DESTNFE"),
        QStringLiteral("DESTCNPJ"),    QStringLiteral("VALORNFE"),     QStringLiteral("CHAVENFE"),
        QStringLiteral("SITUACAO"),    QStringLiteral("DATADOWNLOAD"), QStringLiteral("CSTAT"),
        QStringLiteral("ASSINATURA")};
    return campos.contains(campo.toUpper());
}

const QRegularExpression& ReOrdem() {
    static const QRegularExpression re(
        QStringLiteral("\\s*order\\s+by\\s+(\\w+)(\\s+collate\\s+\\w+)?(\\s+(asc|desc))?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

/// Nomes e palavras ordenados como uma pessoa espera: sem diferença de maiúsculas nem de acentos
/// ("Têxtil" antes de "Transportes"). Os demais campos são números, datas ou códigos.
bool CampoDeTexto(const QString& campo) {
    static const QStringList campos{QStringLiteral("EMITENTENFE"), QStringLiteral("DESTNFE"), QStringLiteral("CSTAT")};
    return campos.contains(campo.toUpper());
}

QString ClausulaOrdem(const QString& campo, bool descendente) {
    return QStringLiteral("\n order by %1%2 %3")
        .arg(campo.toLower(), CampoDeTexto(campo) ? QStringLiteral(" collate UNICODE_CI_AI") : QString(),
             descendente ? QStringLiteral("desc") : QStringLiteral("asc"));
}

/// O comando sem o ORDER BY do fim.
QString SemOrdem(const QString& sql) {
    const auto m = ReOrdem().match(sql);
    return m.hasMatch() ? sql.left(m.capturedStart()) : sql;
}

/// A condição do comando da lista: o que vem depois de "from xml" (o WHERE), sem a ordem. O plano
/// dos filtros de texto só vale num comando que lê só a tabela xml.
QString Condicao(const QString& sql, bool comPlano) {
    static const QRegularExpression de(QStringLiteral("\\bfrom\\s+xml\\b"), QRegularExpression::CaseInsensitiveOption);
    const QString semOrdem = comPlano ? SemOrdem(sql) : SemPlano(SemOrdem(sql));
    const auto m = de.match(semOrdem);
    if (!m.hasMatch())
        throw std::logic_error("comando de lista sem \"from xml\"");
    return semOrdem.mid(m.capturedEnd());
}

// "Válida", "Inválida" ou "Não verificada" (nula, não concluída ou só o resumo); "Todas" não filtra.
void FiltrarAssinatura(QString& sql, std::vector<std::pair<QString, QVariant>>& params, const QString& assinatura) {
    if (assinatura == QStringLiteral("Válida") || assinatura == QStringLiteral("Inválida")) {
        sql += QStringLiteral("\n AND assinatura = :pAssinatura");
        params.emplace_back(QStringLiteral("pAssinatura"),
                            assinatura == QStringLiteral("Válida") ? QStringLiteral("V") : QStringLiteral("I"));
    } else if (assinatura == QStringLiteral("Não verificada")) {
        sql += QStringLiteral("\n AND (assinatura is null or (assinatura <> :pAssV and assinatura <> :pAssI))");
        params.emplace_back(QStringLiteral("pAssV"), QStringLiteral("V"));
        params.emplace_back(QStringLiteral("pAssI"), QStringLiteral("I"));
    }
}

void Filtrar(QString& sql, data::TConsultaLista& lista, int empresa, const TFiltroDocumentos& f, bool nfe) {
    auto busca = CondicoesBusca(lista.Conexao(), empresa, f.nome, f.numero);
    sql += busca.sql;
    auto params = std::move(busca.parametros);
    if (!f.status.isEmpty() && f.status != QStringLiteral("Todos")) {
        sql += QStringLiteral("\n AND cStat LIKE cast(:pStatus as varchar(250))");
        params.emplace_back(QStringLiteral("pStatus"), QLatin1Char('%') + f.status + QLatin1Char('%'));
    }
    if (nfe && !f.modelo.isEmpty() && f.modelo != QStringLiteral("Todos")) {
        sql += QStringLiteral("\n AND modelo = :pModelo");
        params.emplace_back(QStringLiteral("pModelo"), f.modelo);
    }
    if (f.dataInicial && f.dataFinal && f.dataInicial->isValid() && f.dataFinal->isValid()) {
        sql += QStringLiteral("\nAnd dataemissao BETWEEN :pDatai AND :pDataf");
        params.emplace_back(QStringLiteral("pDatai"), *f.dataInicial);
        params.emplace_back(QStringLiteral("pDataf"), *f.dataFinal);
    }
    if (!f.situacao.isEmpty() && f.situacao != QStringLiteral("Todas")) {
        sql += QStringLiteral("\n AND situacao = :pSituacao");
        params.emplace_back(QStringLiteral("pSituacao"),
                            f.situacao == QStringLiteral("Pendentes") ? QStringLiteral("P") : QStringLiteral("M"));
    }
    CondicaoPrazo(f.prazo, f.diasPrazo, !nfe, f.agora.isValid() ? f.agora : QDateTime::currentDateTime(), sql, params);
    FiltrarAssinatura(sql, params, f.assinatura);
    sql += busca.plano;
    // A ordem escolhida pelo título continua depois de atualizar; sem ela, a padrão da lista.
    if (const auto ordem = OrdemLista(lista))
        sql += ClausulaOrdem(ordem->first, ordem->second);
    else if (nfe)
        sql += QStringLiteral("\n order by id desc");
    lista.DefinirSQL(sql);
    for (const auto& [nome, valor] : params)
        lista.DefinirParametro(nome, valor);
}

} // namespace

void AtualizarListaNFe(data::TConsultaLista& lista, int empresa, const TFiltroDocumentos& f) {
    QString sql = data::TdmConexao::SelectListaXML() +
                  QStringLiteral(" WHERE ((modelo = :pmodNFe) or (modelo = :pmodNFCe)) and certificado = :pEmpresa");
    Filtrar(sql, lista, empresa, f, true);
    lista.DefinirParametro(QStringLiteral("pmodNFe"), QStringLiteral("55"));
    lista.DefinirParametro(QStringLiteral("pmodNFCe"), QStringLiteral("65"));
    lista.DefinirParametro(QStringLiteral("pEmpresa"), empresa);
    lista.Abrir();
}

void AtualizarListaCTe(data::TConsultaLista& lista, int empresa, const TFiltroDocumentos& f) {
    QString sql =
        data::TdmConexao::SelectListaXML() + QStringLiteral(" WHERE modelo = :pmodCTe and certificado = :pEmpresa");
    Filtrar(sql, lista, empresa, f, false);
    lista.DefinirParametro(QStringLiteral("pmodCTe"), QStringLiteral("57"));
    lista.DefinirParametro(QStringLiteral("pEmpresa"), empresa);
    lista.Abrir();
}

std::optional<std::pair<QString, bool>> OrdemLista(const data::TConsultaLista& lista) {
    const auto m = ReOrdem().match(lista.SQL());
    if (!m.hasMatch())
        return std::nullopt;
    return std::make_pair(m.captured(1).toUpper(),
                          m.captured(4).compare(QStringLiteral("desc"), Qt::CaseInsensitive) == 0);
}

void OrdenarLista(data::TConsultaLista& lista, const QString& campo, bool descendente) {
    if (!CampoDaLista(campo))
        throw std::invalid_argument("campo fora da lista: " + campo.toStdString());
    const auto params = lista.Parametros();
    lista.DefinirSQL(SemOrdem(lista.SQL()) + ClausulaOrdem(campo, descendente));
    for (const auto& [nome, valor] : params)
        lista.DefinirParametro(nome, valor);
    lista.Abrir();
}

void AtualizaSelecao(data::TdmConexao& dm) {
    auto& q = dm.FDQuery();
    data::Executar(q, QStringLiteral("delete from xml_marca"));
    data::Fechar(q);
}

void MarcarTodos(data::TdmConexao& dm, data::TConsultaLista& lista, bool valor) {
    auto& q = dm.FDQuery();
    const std::map<QString, QVariant> params(lista.Parametros().begin(), lista.Parametros().end());
    const QString linhas = QStringLiteral("select xml.id from xml ") + Condicao(lista.SQL(), true);
    if (valor)
        data::Executar(q,
                       QStringLiteral("merge into xml_marca m using (") + linhas +
                           QStringLiteral(") d on m.id = d.id when not matched then insert (id) values (d.id)"),
                       params);
    else
        data::Executar(q, QStringLiteral("delete from xml_marca where id in (") + linhas + QLatin1Char(')'), params);
    data::Fechar(q);
    lista.Atualizar();
}

void InverterMarca(data::TdmConexao& dm, data::TConsultaLista& lista, int linha) {
    if (linha < 0 || linha >= lista.rowCount())
        return;
    const int novo = lista.Valor(linha, QStringLiteral("SELECAO")).toInt() != 0 ? 0 : 1;
    auto& q = dm.FDQuery();
    data::Executar(q,
                   novo ? QStringLiteral("update or insert into xml_marca (id) values (:pid) matching (id)")
                        : QStringLiteral("delete from xml_marca where id = :pid"),
                   {{QStringLiteral("pid"), lista.Valor(linha, QStringLiteral("ID"))}});
    data::Fechar(q);
    lista.DefinirValor(linha, QStringLiteral("SELECAO"), novo);
}

bool RegistroSelecionado(data::TdmConexao& dm, const data::TConsultaLista& lista) {
    auto& q = dm.FDQuery();
    const std::map<QString, QVariant> params(lista.Parametros().begin(), lista.Parametros().end());
    // Das marcas (poucas) para as linhas, e não de todas as linhas da lista para as marcas.
    data::Executar(q,
                   QStringLiteral("select first 1 xml.id from xml_marca m join xml on xml.id = m.id ") +
                       Condicao(lista.SQL(), false),
                   params);
    const bool achou = q.next();
    data::Fechar(q);
    return achou;
}

QString CondicaoDaLista(const data::TConsultaLista& lista) {
    return Condicao(lista.SQL(), true);
}

} // namespace quenvar::workspace
