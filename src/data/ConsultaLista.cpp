// SPDX-License-Identifier: Apache-2.0
#include "data/ConsultaLista.h"

#include "data/ErroBanco.h"
#include "data/VigiaBanco.h"

#include <QRegularExpression>
#include <QSqlError>

namespace quenvar::data {

namespace {

/// O Firebird 3 otimiza um comando sem limite de linhas para entregar todas: com ORDER BY ele lê e
/// ordena todas as linhas da empresa antes da primeira, mesmo havendo um índice na ordem pedida. A
/// lista lê aos poucos, então pede o plano das primeiras linhas (percorrer o índice na ordem) com um
/// limite que nunca corta nada.
QString ComandoPrimeirasLinhas(const QString& sql) {
    static const QRegularExpression ordem(QStringLiteral("\\border\\s+by\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression limite(QStringLiteral("\\b(rows|first)\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    // The row limit is added only when the command has an ORDER BY and no ROWS or FIRST of its
    // own. For example, "select ... order by id desc" gains "\nrows 2147483647", the largest
    // 32-bit int, while "select first 10 ..." stays as it is.
    if (!ordem.match(sql).hasMatch() || limite.match(sql).hasMatch())
        return sql;
    return sql + QStringLiteral("\nrows 2147483647");
}

} // namespace

TConsultaLista::TConsultaLista(QString sql, QObject* pai) : QAbstractTableModel(pai), FSQL(std::move(sql)) {}

TConsultaLista::~TConsultaLista() = default;

// Changing the connection, like changing the SQL, drops the open cursor. Rows already in FLinhas
// stay visible until Abrir, Atualizar or Fechar.
void TConsultaLista::DefinirConexao(const QSqlDatabase& banco) {
    FCursor.reset();
    FBanco = banco;
}

void TConsultaLista::DefinirSQL(const QString& sql) {
    FCursor.reset();
    FSQL = sql;
    FParametros.clear();
}

void TConsultaLista::DefinirParametro(const QString& nome, const QVariant& valor) {
    // Names are stored with a leading colon, and a repeated name in any letter case replaces the
    // earlier value. So "pEmpresa" and ":PEMPRESA" share one entry.
    const QString chave = nome.startsWith(QLatin1Char(':')) ? nome : QLatin1Char(':') + nome;
    for (auto& p : FParametros)
        if (p.first.compare(chave, Qt::CaseInsensitive) == 0) {
            p.second = valor;
            return;
        }
    FParametros.emplace_back(chave, valor);
}

// Builds a new forward-only query on each call and hands ownership to the caller. A failed prepare
// or exec throws before any model state changes.
std::unique_ptr<QSqlQuery> TConsultaLista::Executar() {
    const TEsperaServidor espera;
    auto consulta = std::make_unique<QSqlQuery>(FBanco);
    consulta->setForwardOnly(true);
    if (!consulta->prepare(ComandoPrimeirasLinhas(FSQL)))
        throw TErroBanco::DoBanco(consulta->lastError());
    for (const auto& [nome, valor] : FParametros)
        consulta->bindValue(nome, valor);
    if (!consulta->exec())
        throw TErroBanco::DoBanco(consulta->lastError());
    return consulta;
}

// Appends up to quantas records to destino, or nothing if no cursor is open. At the end of the
// data FCursor is reset, which turns canFetchMore false. A driver error found at that point still
// throws after the cursor has been dropped.
void TConsultaLista::Ler(std::vector<QSqlRecord>& destino, int quantas) {
    const TEsperaServidor espera;
    if (!FCursor)
        return;
    for (int i = 0; i < quantas; ++i) {
        if (!FCursor->next()) {
            const QSqlError erro = FCursor->lastError();
            // Fim do cursor: encerra a transação de leitura já (o QIBASE só confirma ao descartar).
            FCursor.reset();
            if (erro.isValid())
                throw TErroBanco::DoBanco(erro.text());
            return;
        }
        // record() do QIBASE remonta a descrição das colunas a cada chamada (a maior parte do custo
        // de abrir a lista): a descrição vem uma vez, na abertura, e aqui só os valores.
        QSqlRecord linha = FCampos;
        // FCampos must already hold the columns from Abrir or Atualizar; otherwise the copied
        // record has no fields and the row comes out empty.
        for (int c = 0; c < linha.count(); ++c)
            linha.setValue(c, FCursor->value(c));
        destino.push_back(std::move(linha));
    }
}

// The first batch is read into a local vector, and the model is reset only after the cursor and
// the read both succeed. On failure the old rows stay shown, but the old cursor is gone (it was
// swapped out and destroyed), so no more rows can be fetched for them.
void TConsultaLista::Abrir() {
    auto cursor = Executar();
    std::swap(FCursor, cursor);
    std::vector<QSqlRecord> linhas;
    try {
        FCampos = FCursor->record();
        Ler(linhas, kLote);
    } catch (...) {
        FCursor.reset();
        throw;
    }
    beginResetModel();
    FLinhas = std::move(linhas);
    FAberta = true;
    endResetModel();
}

// Reads at least as many rows as were loaded before, so the view keeps its place. With 450 rows
// loaded the refresh reads 450 at once; with 30 it reads kLote (200).
void TConsultaLista::Atualizar() {
    const int tinha = static_cast<int>(FLinhas.size());
    auto cursor = Executar();
    std::swap(FCursor, cursor);
    std::vector<QSqlRecord> linhas;
    try {
        FCampos = FCursor->record();
        Ler(linhas, std::max(tinha, kLote));
    } catch (...) {
        FCursor.reset();
        throw;
    }
    beginResetModel();
    FLinhas = std::move(linhas);
    FAberta = true;
    endResetModel();
}

// FCampos is not cleared, so columnCount and the headers keep the last columns while the list is
// closed.
void TConsultaLista::Fechar() {
    beginResetModel();
    FCursor.reset();
    FLinhas.clear();
    FAberta = false;
    endResetModel();
}

// Each fetchMore reads one batch. For example, 400 rows left gives two full batches of 200, then a
// third call finds the end, drops the cursor and ends the loop.
void TConsultaLista::BuscarTodas() {
    while (canFetchMore())
        fetchMore();
}

QVariant TConsultaLista::Valor(int linha, const QString& campo) const {
    if (linha < 0 || linha >= static_cast<int>(FLinhas.size()))
        return {};
    const auto& r = FLinhas[static_cast<size_t>(linha)];
    const int i = r.indexOf(campo);
    return i < 0 ? QVariant() : r.value(i);
}

void TConsultaLista::DefinirValor(int linha, const QString& campo, const QVariant& valor) {
    if (linha < 0 || linha >= static_cast<int>(FLinhas.size()))
        return;
    auto& r = FLinhas[static_cast<size_t>(linha)];
    // QSqlRecord::indexOf matches field names without regard to case; an unknown field or row
    // changes nothing and emits nothing.
    const int i = r.indexOf(campo);
    if (i < 0)
        return;
    r.setValue(i, valor);
    // Only the cached value changes; the whole row is signalled so every column of it repaints.
    Q_EMIT dataChanged(index(linha, 0), index(linha, columnCount() - 1));
}

// Linear scan over the rows fetched so far; a row not yet fetched gives -1 even if it exists in
// the table.
int TConsultaLista::LinhaDoId(int id) const {
    for (size_t i = 0; i < FLinhas.size(); ++i)
        if (FLinhas[i].value(QStringLiteral("ID")).toInt() == id)
            return static_cast<int>(i);
    return -1;
}

int TConsultaLista::rowCount(const QModelIndex& pai) const {
    return pai.isValid() ? 0 : static_cast<int>(FLinhas.size());
}

int TConsultaLista::columnCount(const QModelIndex& pai) const {
    return pai.isValid() ? 0 : FCampos.count();
}

QVariant TConsultaLista::data(const QModelIndex& indice, int papel) const {
    if (!indice.isValid() || indice.row() >= static_cast<int>(FLinhas.size()) || indice.column() >= FCampos.count())
        return {};
    if (papel != Qt::DisplayRole && papel != Qt::EditRole)
        return {};
    return FLinhas[static_cast<size_t>(indice.row())].value(indice.column());
}

QVariant TConsultaLista::headerData(int secao, Qt::Orientation orientacao, int papel) const {
    if (orientacao == Qt::Horizontal && papel == Qt::DisplayRole && secao >= 0 && secao < FCampos.count())
        return FCampos.fieldName(secao);
    return QAbstractTableModel::headerData(secao, orientacao, papel);
}

bool TConsultaLista::canFetchMore(const QModelIndex& pai) const {
    // Stays true while the cursor is open, even with no rows left, because the end is found only
    // by the next read.
    return !pai.isValid() && FCursor != nullptr;
}

void TConsultaLista::fetchMore(const QModelIndex& pai) {
    if (pai.isValid() || !FCursor)
        return;
    std::vector<QSqlRecord> novas;
    Ler(novas, kLote);
    // An empty batch means Ler hit the end and closed the cursor, so no rows are inserted and no
    // signal is sent.
    if (novas.empty())
        return;
    const int primeira = static_cast<int>(FLinhas.size());
    beginInsertRows({}, primeira, primeira + static_cast<int>(novas.size()) - 1);
    for (auto& r : novas)
        FLinhas.push_back(std::move(r));
    endInsertRows();
}

} // namespace quenvar::data
