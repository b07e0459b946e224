// SPDX-License-Identifier: Apache-2.0
#include "data/ConsultaMemoria.h"

#include "data/ErroBanco.h"
#include "data/VigiaBanco.h"

#include <QSqlError>
#include <QSqlQuery>

namespace quenvar::data {

TConsultaMemoria::TConsultaMemoria(QString sql, QObject* pai) : QAbstractTableModel(pai), FSQL(std::move(sql)) {}

// The colon is added the same way as in TConsultaLista, but the comparison is case-sensitive here,
// so "pEmpresa" and "PEMPRESA" become two entries.
void TConsultaMemoria::DefinirParametro(const QString& nome, const QVariant& valor) {
    const QString chave = nome.startsWith(QLatin1Char(':')) ? nome : QLatin1Char(':') + nome;
    for (auto& p : FParametros)
        if (p.first == chave) {
            p.second = valor;
            return;
        }
    FParametros.emplace_back(chave, valor);
}

// All rows are read into a local vector first, and the model is reset only after the whole read
// succeeds. If anything throws, the old rows and columns stay as they were.
void TConsultaMemoria::Abrir() {
    const TEsperaServidor espera;
    QSqlQuery consulta(FBanco);
    consulta.setForwardOnly(true);
    if (!consulta.prepare(FSQL))
        throw TErroBanco::DoBanco(consulta.lastError());
    for (const auto& [nome, valor] : FParametros)
        consulta.bindValue(nome, valor);
    if (!consulta.exec())
        throw TErroBanco::DoBanco(consulta.lastError());
    std::vector<QSqlRecord> linhas;
    while (consulta.next())
        linhas.push_back(consulta.record());
    // next() also returns false on a read error, so the error is checked after the loop. Otherwise
    // a failed read would pass as a shorter list.
    if (consulta.lastError().isValid())
        throw TErroBanco::DoBanco(consulta.lastError());
    // The column description is taken after the loop, so it exists even when no row came back.
    // finish() then ends the read before the model changes.
    QSqlRecord campos = consulta.record();
    consulta.finish();

    beginResetModel();
    FCampos = std::move(campos);
    FLinhas = std::move(linhas);
    FAberta = true;
    endResetModel();
}

// Only the rows are cleared; FCampos stays, so the grid keeps its columns and headers while
// closed.
void TConsultaMemoria::Fechar() {
    beginResetModel();
    FLinhas.clear();
    FAberta = false;
    endResetModel();
}

QVariant TConsultaMemoria::Valor(int linha, const QString& campo) const {
    if (linha < 0 || linha >= static_cast<int>(FLinhas.size()))
        return {};
    const auto& r = FLinhas[static_cast<size_t>(linha)];
    // Compares each field name without regard to case and returns the first match; an unknown
    // field gives an invalid QVariant.
    for (int i = 0; i < r.count(); ++i)
        if (r.fieldName(i).compare(campo, Qt::CaseInsensitive) == 0)
            return r.value(i);
    return {};
}

int TConsultaMemoria::rowCount(const QModelIndex& pai) const {
    return pai.isValid() ? 0 : static_cast<int>(FLinhas.size());
}

int TConsultaMemoria::columnCount(const QModelIndex& pai) const {
    return pai.isValid() ? 0 : FCampos.count();
}

QVariant TConsultaMemoria::data(const QModelIndex& indice, int papel) const {
    if (!indice.isValid() || indice.row() >= static_cast<int>(FLinhas.size()) || indice.column() >= FCampos.count())
        return {};
    if (papel != Qt::DisplayRole && papel != Qt::EditRole)
        return {};
    return FLinhas[static_cast<size_t>(indice.row())].value(indice.column());
}

QVariant TConsultaMemoria::headerData(int secao, Qt::Orientation orientacao, int papel) const {
    if (orientacao == Qt::Horizontal && papel == Qt::DisplayRole && secao >= 0 && secao < FCampos.count())
        return FCampos.fieldName(secao);
    return QAbstractTableModel::headerData(secao, orientacao, papel);
}

} // namespace quenvar::data
