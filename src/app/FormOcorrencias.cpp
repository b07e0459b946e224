// SPDX-License-Identifier: Apache-2.0
#include "app/FormOcorrencias.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace quenvar::app {

TFormOcorrencias::TFormOcorrencias(QWidget* pai) : QWidget(pai, Qt::Window) {
    setObjectName(QStringLiteral("TFormOcorrencias"));
    setWindowTitle(QStringLiteral("Ocorrências"));
    setWindowModality(Qt::NonModal);
    resize(760, 320);
    auto* layout = new QVBoxLayout(this);
    // Three columns and no rows; rows are only ever added through Adicionar.
    FGrade = new QTableWidget(0, 3, this);
    FGrade->setObjectName(QStringLiteral("GradeOcorrencias"));
    FGrade->setHorizontalHeaderLabels({QStringLiteral("Hora"), QStringLiteral("Empresa"), QStringLiteral("Mensagem")});
    FGrade->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrade->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGrade->setWordWrap(true);
    FGrade->verticalHeader()->setVisible(false);
    // Together with word wrap, each row grows to show a long message in full.
    FGrade->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    FGrade->setColumnWidth(0, 130);
    FGrade->setColumnWidth(1, 220);
    FGrade->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(FGrade);
    auto* botoes = new QHBoxLayout;
    botoes->addStretch();
    auto* limpar = new QPushButton(QStringLiteral("&Limpar"), this);
    limpar->setObjectName(QStringLiteral("btnLimpar"));
    auto* fechar = new QPushButton(QStringLiteral("&Fechar"), this);
    fechar->setObjectName(QStringLiteral("btnFechar"));
    botoes->addWidget(limpar);
    botoes->addWidget(fechar);
    layout->addLayout(botoes);
    connect(limpar, &QPushButton::clicked, this, [this] { Limpar(); });
    connect(fechar, &QPushButton::clicked, this, &QWidget::close);
}

void TFormOcorrencias::Adicionar(const QDateTime& quando, const QString& empresa, const QString& mensagem) {
    // Row 0 is always the newest entry, so the table reads from newest to oldest.
    FGrade->insertRow(0);
    // As mensagens das caixas quebram linha com \r; aqui vira espaço para a linha ficar legível.
    QString texto = mensagem;
    // Carriage returns become line feeds, and the trim removes those at the ends. For example,
    // "Falha\r" becomes "Falha".
    texto.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QString celulas[] = {quando.toString(QStringLiteral("dd/MM/yyyy HH:mm")), empresa, texto.trimmed()};
    for (int c = 0; c < 3; ++c) {
        auto* item = new QTableWidgetItem(celulas[c]); // a grade fica com a posse
        // The tooltip holds the same full text, for cells too narrow to show it.
        item->setToolTip(celulas[c]);
        FGrade->setItem(0, c, item);
    }
    // The oldest rows are removed from the bottom; for example, adding to 500 rows gives 501, then
    // the last row goes and 500 remain.
    while (FGrade->rowCount() > kMaximo)
        FGrade->removeRow(FGrade->rowCount() - 1);
    // Emitted after the cap, so listeners receive the final count, at most kMaximo.
    Q_EMIT Alterada(FGrade->rowCount());
}

int TFormOcorrencias::Quantidade() const {
    return FGrade->rowCount();
}

QString TFormOcorrencias::Texto(int linha, int coluna) const {
    const auto* item = FGrade->item(linha, coluna);
    // A cell that does not exist, including an out-of-range row, gives an empty string.
    return item ? item->text() : QString();
}

void TFormOcorrencias::Limpar() {
    FGrade->setRowCount(0);
    // The signal is also emitted when the table was already empty.
    Q_EMIT Alterada(0);
}

} // namespace quenvar::app
