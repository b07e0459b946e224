// SPDX-License-Identifier: Apache-2.0
// Grade de lista sobre uma consulta permanente: ordenação por clique no título e a linha atual.
#pragma once

#include <QSortFilterProxyModel>
#include <QString>
#include <optional>

class QTableView;

namespace quenvar::data {
class TConsultaMemoria;
}

namespace quenvar::app {

/// Liga a grade à consulta por um modelo ordenável: seleção de linha inteira, só as colunas
/// pedidas (as outras ficam ocultas) e um clique no título alterna: crescente, decrescente...
/// `colunas`: pares {campo, título}; largura 0 = a padrão.
struct TColunaGrade {
    QString campo;
    QString titulo;
    int largura = 0;
};
QSortFilterProxyModel* LigarGrade(QTableView& grade, data::TConsultaMemoria& consulta,
                                  const std::vector<TColunaGrade>& colunas);

/// Um clique no título: se a ordem atual já é essa coluna crescente, passa a decrescente; senão, crescente.
void AlternarOrdenacao(QSortFilterProxyModel& proxy, int coluna);

/// Valor inteiro do campo na linha atual da grade; vazio sem linha atual.
std::optional<int> CampoLinhaAtual(const QTableView& grade, const data::TConsultaMemoria& consulta,
                                   const QString& campo);

} // namespace quenvar::app
