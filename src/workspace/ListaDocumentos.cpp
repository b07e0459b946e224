// SPDX-License-Identifier: Apache-2.0
#include "workspace/ListaDocumentos.h"

#include "data/BuscaTexto.h"
#include "data/ComandoLista.h"
#include "data/ConsultaLista.h"
#include "data/DmConexao.h"
#include "data/MarcasLista.h"

#include <stdexcept>

namespace quenvar::workspace {

namespace {

/// Colunas que a lista pode ordenar (nunca texto de fora no comando).
bool CampoDaLista(const QString& campo) {
    // The check ignores case, so "dataemissao" is accepted. Only names from this set ever reach
    // ClausulaOrdem.
    static const QStringList campos{
        QStringLiteral("ID"),          QStringLiteral("SELECAO"),      QStringLiteral("MODELO"),
        QStringLiteral("DATAEMISSAO"), QStringLiteral("CERTIFICADO"),  QStringLiteral("NUMNFE"),
        QStringLiteral("EMITENTENFE"), QStringLiteral("EMITENTECNPJ"), QStringLiteral("DESTNFE"),
        QStringLiteral("DESTCNPJ"),    QStringLiteral("VALORNFE"),     QStringLiteral("CHAVENFE"),
        QStringLiteral("SITUACAO"),    QStringLiteral("DATADOWNLOAD"), QStringLiteral("CSTAT"),
        QStringLiteral("ASSINATURA")};
    return campos.contains(campo.toUpper());
}

/// A condição do comando da lista: o que vem depois de "from xml" (o WHERE), sem a ordem. O plano
/// dos filtros de texto só vale num comando que lê só a tabela xml.
QString Condicao(const QString& sql, bool comPlano) {
    // The order clause is always stripped. The search plan is kept only when comPlano is true,
    // which MarcarTodos asks for and the other callers do not.
    const QString semOrdem = comPlano ? data::SemOrdem(sql) : data::SemPlano(data::SemOrdem(sql));
    return data::DepoisDoFrom(semOrdem);
}

// "Válida", "Inválida" ou "Não verificada" (nula, não concluída ou só o resumo); "Todas" não filtra.
void FiltrarAssinatura(QString& sql, std::vector<std::pair<QString, QVariant>>& params, const QString& assinatura) {
    // Any other value, including "Todas" or an empty text, adds no condition.
    if (assinatura == QStringLiteral("Válida") || assinatura == QStringLiteral("Inválida"))
        data::FiltrarAssinatura(sql, params,
                                assinatura == QStringLiteral("Válida") ? QStringLiteral("V") : QStringLiteral("I"));
    else if (assinatura == QStringLiteral("Não verificada"))
        data::FiltrarAssinaturaNaoVerificada(sql, params);
}

// The SQL is assembled in this order: search conditions, filters, search plan, then the order
// clause. The parameters are gathered in the same sequence and set only after DefinirSQL. The
// model filter applies only to NF-e, and !nfe tells the deadline filter that the list is CT-e.
void Filtrar(QString& sql, data::TConsultaLista& lista, int empresa, const TFiltroDocumentos& f, bool nfe) {
    auto busca = data::CondicoesBusca(lista.Conexao(), empresa, f.nome, f.numero);
    sql += busca.sql;
    auto params = std::move(busca.parametros);
    if (!f.status.isEmpty() && f.status != QStringLiteral("Todos"))
        data::FiltrarStatus(sql, params, f.status);
    if (nfe && !f.modelo.isEmpty() && f.modelo != QStringLiteral("Todos"))
        data::FiltrarModelo(sql, params, f.modelo);
    // Dates filter only when both are present and valid. A single date is ignored.
    if (f.dataInicial && f.dataFinal && f.dataInicial->isValid() && f.dataFinal->isValid())
        data::FiltrarEmissao(sql, params, *f.dataInicial, *f.dataFinal);
    // "Pendentes" maps to "P", and any other non-"Todas" value maps to "M".
    if (!f.situacao.isEmpty() && f.situacao != QStringLiteral("Todas"))
        data::FiltrarSituacao(sql, params,
                              f.situacao == QStringLiteral("Pendentes") ? QStringLiteral("P") : QStringLiteral("M"));
    // An invalid agora falls back to the system clock, so a caller can pass a fixed instant to get
    // repeatable results.
    data::FiltrarPrazo(f.prazo, f.diasPrazo, !nfe, f.agora.isValid() ? f.agora : QDateTime::currentDateTime(),
                       kDiasPrazos, sql, params);
    FiltrarAssinatura(sql, params, f.assinatura);
    sql += busca.plano;
    // A ordem escolhida pelo título continua depois de atualizar; sem ela, a padrão da lista.
    if (const auto ordem = OrdemLista(lista))
        sql += data::ClausulaOrdem(ordem->first, ordem->second);
    else if (nfe)
        sql += data::OrdemPadraoNFe();
    lista.DefinirSQL(sql);
    for (const auto& [nome, valor] : params)
        lista.DefinirParametro(nome, valor);
}

} // namespace

// The model codes and the company are set after Filtrar, on top of the filter parameters.
void AtualizarListaNFe(data::TConsultaLista& lista, int empresa, const TFiltroDocumentos& f) {
    QString sql = data::ComandoListaNFe();
    Filtrar(sql, lista, empresa, f, true);
    lista.DefinirParametro(QStringLiteral("pmodNFe"), QStringLiteral("55"));
    lista.DefinirParametro(QStringLiteral("pmodNFCe"), QStringLiteral("65"));
    lista.DefinirParametro(QStringLiteral("pEmpresa"), empresa);
    lista.Abrir();
}

void AtualizarListaCTe(data::TConsultaLista& lista, int empresa, const TFiltroDocumentos& f) {
    QString sql = data::ComandoListaCTe();
    Filtrar(sql, lista, empresa, f, false);
    lista.DefinirParametro(QStringLiteral("pmodCTe"), QStringLiteral("57"));
    lista.DefinirParametro(QStringLiteral("pEmpresa"), empresa);
    lista.Abrir();
}

std::optional<std::pair<QString, bool>> OrdemLista(const data::TConsultaLista& lista) {
    return data::OrdemDoComando(lista.SQL());
}

// The field is checked against the allowed set before the SQL is touched. The parameters are read
// before the SQL is replaced and set again, so the reopened command keeps the same values.
void OrdenarLista(data::TConsultaLista& lista, const QString& campo, bool descendente) {
    if (!CampoDaLista(campo))
        throw std::invalid_argument("campo fora da lista: " + campo.toStdString());
    const auto params = lista.Parametros();
    lista.DefinirSQL(data::SemOrdem(lista.SQL()) + data::ClausulaOrdem(campo, descendente));
    for (const auto& [nome, valor] : params)
        lista.DefinirParametro(nome, valor);
    lista.Abrir();
}

void AtualizaSelecao(data::TdmConexao& dm) {
    data::LimparMarcas(dm.FDQuery());
}

// Uses the condition with the search plan kept, then re-reads the list so the marks appear.
void MarcarTodos(data::TdmConexao& dm, data::TConsultaLista& lista, bool valor) {
    const std::map<QString, QVariant> params(lista.Parametros().begin(), lista.Parametros().end());
    data::MarcarLinhas(dm.FDQuery(), Condicao(lista.SQL(), true), params, valor);
    lista.Atualizar();
}

void InverterMarca(data::TdmConexao& dm, data::TConsultaLista& lista, int linha) {
    if (linha < 0 || linha >= lista.rowCount())
        return;
    // A non-zero mark becomes 0, and zero becomes 1.
    const int novo = lista.Valor(linha, QStringLiteral("SELECAO")).toInt() != 0 ? 0 : 1;
    // The database is written first, then the cached cell is updated, so the row shows the new
    // mark without reopening the list.
    data::GravarMarca(dm.FDQuery(), lista.Valor(linha, QStringLiteral("ID")), novo != 0);
    lista.DefinirValor(linha, QStringLiteral("SELECAO"), novo);
}

bool RegistroSelecionado(data::TdmConexao& dm, const data::TConsultaLista& lista) {
    const std::map<QString, QVariant> params(lista.Parametros().begin(), lista.Parametros().end());
    // The plan is stripped from the condition because the check runs as a command of its own, not
    // as the list's query.
    return data::AlgumaMarcada(dm.FDQuery(), Condicao(lista.SQL(), false), params);
}

QString CondicaoDaLista(const data::TConsultaLista& lista) {
    return Condicao(lista.SQL(), false);
}

} // namespace quenvar::workspace
