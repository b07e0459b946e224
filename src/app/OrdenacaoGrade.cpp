// SPDX-License-Identifier: Apache-2.0
#include "app/OrdenacaoGrade.h"

#include "data/ConsultaMemoria.h"

#include <QHeaderView>
#include <QTableView>

namespace quenvar::app {

namespace {

/// Títulos da grade no lugar dos nomes de campo.
class TModeloTitulos : public QSortFilterProxyModel {
public:
    // Sorting happens in this proxy, so the query's own rows are never reordered. Rows are
    // compared by the data the source returns for Qt::EditRole, not by the display text.
    TModeloTitulos(data::TConsultaMemoria& consulta, std::vector<TColunaGrade> colunas, QObject* pai)
        : QSortFilterProxyModel(pai), FConsulta(consulta), FColunas(std::move(colunas)) {
        setSourceModel(&consulta);
        setSortRole(Qt::EditRole);
    }
    // Only horizontal display-role headers are renamed. The source field name is matched
    // case-insensitively, so a source header "NOME" with {campo "nome", titulo "Nome"} shows
    // "Nome". A field missing from the list falls back to the base header.
    QVariant headerData(int secao, Qt::Orientation orientacao, int papel) const override {
        if (orientacao == Qt::Horizontal && papel == Qt::DisplayRole) {
            const QString campo = FConsulta.headerData(secao, orientacao, papel).toString();
            for (const auto& c : FColunas)
                if (c.campo.compare(campo, Qt::CaseInsensitive) == 0)
                    return c.titulo;
        }
        return QSortFilterProxyModel::headerData(secao, orientacao, papel);
    }

private:
    // This is only a reference used to read field names, so the query must outlive the proxy.
    data::TConsultaMemoria& FConsulta;
    std::vector<TColunaGrade> FColunas;
};

// This walks the query's columns; the proxy filters no columns, so its indexes are the same. A
// column stays visible only if its field is in the list, and its width changes only when largura >
// 0.
void AjustarColunas(QTableView& grade, const data::TConsultaMemoria& consulta,
                    const std::vector<TColunaGrade>& colunas) {
    for (int i = 0; i < consulta.columnCount(); ++i) {
        const QString campo = consulta.headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
        bool visivel = false;
        for (const auto& c : colunas)
            if (c.campo.compare(campo, Qt::CaseInsensitive) == 0) {
                visivel = true;
                if (c.largura > 0)
                    grade.setColumnWidth(i, c.largura);
            }
        grade.setColumnHidden(i, !visivel);
    }
}

} // namespace

QSortFilterProxyModel* LigarGrade(QTableView& grade, data::TConsultaMemoria& consulta,
                                  const std::vector<TColunaGrade>& colunas) {
    // The grid becomes the proxy's parent, so the proxy is freed with the grid.
    auto* proxy = new TModeloTitulos(consulta, colunas, &grade);
    grade.setModel(proxy);
    grade.setSelectionBehavior(QAbstractItemView::SelectRows);
    grade.setSelectionMode(QAbstractItemView::SingleSelection);
    grade.setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Built-in sorting is off so that header clicks go only through AlternarOrdenacao.
    grade.setSortingEnabled(false);
    grade.horizontalHeader()->setSectionsClickable(true);
    grade.horizontalHeader()->setSortIndicatorShown(true);
    grade.verticalHeader()->setVisible(false);
    AjustarColunas(grade, consulta, colunas);
    // A consulta refeita (depois de incluir ou excluir) pode trazer as colunas de novo.
    QObject::connect(&consulta, &QAbstractItemModel::modelReset, &grade,
                     [&grade, &consulta, colunas] { AjustarColunas(grade, consulta, colunas); });
    QObject::connect(grade.horizontalHeader(), &QHeaderView::sectionClicked, &grade, [&grade, proxy](int coluna) {
        AlternarOrdenacao(*proxy, coluna);
        // The indicator is copied from the proxy's actual state, because with built-in sorting off
        // the header would not update by itself.
        grade.horizontalHeader()->setSortIndicator(proxy->sortColumn(), proxy->sortOrder());
    });
    return proxy;
}

// Example: if the grid is sorted by column 2 ascending, a click on 2 gives descending, another
// click on 2 gives ascending again, and a click on 3 starts at ascending.
void AlternarOrdenacao(QSortFilterProxyModel& proxy, int coluna) {
    const bool jaCrescente = proxy.sortColumn() == coluna && proxy.sortOrder() == Qt::AscendingOrder;
    proxy.sort(coluna, jaCrescente ? Qt::DescendingOrder : Qt::AscendingOrder);
}

std::optional<int> CampoLinhaAtual(const QTableView& grade, const data::TConsultaMemoria& consulta,
                                   const QString& campo) {
    const QModelIndex atual = grade.currentIndex();
    if (!atual.isValid())
        return std::nullopt;
    const auto* proxy = qobject_cast<const QSortFilterProxyModel*>(grade.model());
    // This maps the view row back to the query row, since after sorting the view's row 0 may be
    // the query's row 5. A model without a proxy uses the row as it is.
    const int linha = proxy ? proxy->mapToSource(atual).row() : atual.row();
    const QVariant v = consulta.Valor(linha, campo);
    // An invalid value gives an empty result rather than 0.
    if (!v.isValid())
        return std::nullopt;
    return v.toInt();
}

} // namespace quenvar::app
