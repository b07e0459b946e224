// SPDX-License-Identifier: Apache-2.0
#include "workspace/manifestacao/janelas/PainelProgresso.h"

#include "ui_PainelProgresso.h"

#include <QHeaderView>
#include <QTableWidgetItem>
#include <algorithm>

namespace quenvar::workspace {

namespace {

constexpr int kColunas = 4;

void Escrever(QTableWidget* g, int linha, int coluna, const QString& texto) {
    auto* item = g->item(linha, coluna);
    if (!item) {
        item = new QTableWidgetItem; // a grade fica com a posse
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        g->setItem(linha, coluna, item);
    }
    item->setText(texto);
    item->setToolTip(texto);
}

} // namespace

TPainelProgresso::TPainelProgresso(QWidget* pai) : QFrame(pai), ui(std::make_unique<Ui::TPainelProgresso>()) {
    ui->setupUi(this);
    QFont titulo = ui->Label1->font();
    titulo.setPixelSize(20);
    ui->Label1->setFont(titulo);
    connect(ui->btnFechar, &QPushButton::clicked, this, &QWidget::hide);
    connect(ui->btnCancelar, &QPushButton::clicked, this, [this] {
        ui->btnCancelar->setEnabled(false);
        ui->Label2->setText(ui->Label2->text() + QStringLiteral(" — cancelando depois deste documento..."));
        Q_EMIT Cancelar();
    });
    ui->btnCancelar->setEnabled(false);
    auto* g = ui->StringGrid1;
    g->setColumnCount(kColunas);
    g->setRowCount(1);
    g->verticalHeader()->setDefaultSectionSize(24);
    g->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    hide();
}

TPainelProgresso::~TPainelProgresso() = default;

QTableWidget* TPainelProgresso::StringGrid1() const {
    return ui->StringGrid1;
}

void TPainelProgresso::abrepanel() {
    auto* g = ui->StringGrid1;
    const int larguras[kColunas] = {100, 300, 350, 200};
    const QString titulos[kColunas] = {QStringLiteral("DATA"), QStringLiteral("CHAVE"),
                                       QStringLiteral("SITUAÇÃO MANIFESTAÇÃO"), QStringLiteral("DOWNLOAD")};
    for (int c = 0; c < kColunas; ++c)
        g->setColumnWidth(c, larguras[c]);
    // A chave de 44 dígitos inteira, mesmo com fontes mais largas que as do desenho.
    const int chave = g->fontMetrics().horizontalAdvance(QString(44, QLatin1Char('0'))) + 16;
    g->setColumnWidth(1, std::max(larguras[1], chave));
    g->setHorizontalHeaderLabels({titulos[0], titulos[1], titulos[2], titulos[3]});
    // Por cima da lista inteira: mais linhas de resultado à vista e a coluna de download até a borda.
    if (QWidget* pai = parentWidget())
        setGeometry(0, y(), std::max(800, pai->width()), std::max(369, pai->height() - y()));
    else
        move(0, y());
    show();
    raise();
}

void TPainelProgresso::limparGrid() {
    auto* g = ui->StringGrid1;
    for (int l = 0; l < g->rowCount(); ++l) // a linha 0 da grade é a 1 do lote
        for (int c = 0; c < kColunas; ++c)
            delete g->takeItem(l, c);
    g->setRowCount(1);
}

void TPainelProgresso::DefinirLinhas(int linhas) {
    ui->StringGrid1->setRowCount(std::max(linhas - 1, ui->StringGrid1->rowCount()));
}

void TPainelProgresso::PreencheStringGrid(const QString& identificacao, const QString& Data, const QString& chave,
                                          const QString& motivo, const QString& download) {
    auto* g = ui->StringGrid1;
    const int linha = identificacao.toInt();
    if (linha < 1)
        return;
    // A linha de títulos é o cabeçalho da grade: a linha n do lote é a n-ésima da grade.
    if (g->rowCount() < linha) {
        g->setRowCount(linha);
        g->doItemsLayout(); // a faixa de rolagem já com a linha nova, para rolar até ela agora
    }
    const QString textos[kColunas] = {Data, chave, motivo, download};
    for (int c = 0; c < kColunas; ++c)
        Escrever(g, linha - 1, c, textos[c]);
    g->scrollToItem(g->item(linha - 1, 0));
}

void TPainelProgresso::DefinirProgresso(const QString& texto) {
    ui->Label2->setText(texto);
}

void TPainelProgresso::DefinirTitulo(const QString& titulo) {
    ui->Label1->setText(titulo);
}

QString TPainelProgresso::Titulo() const {
    return ui->Label1->text();
}

void TPainelProgresso::DefinirEmAndamento(bool emAndamento) {
    ui->btnCancelar->setEnabled(emAndamento);
    ui->btnFechar->setEnabled(!emAndamento);
}

QString TPainelProgresso::Progresso() const {
    return ui->Label2->text();
}

} // namespace quenvar::workspace
