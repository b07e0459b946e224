// SPDX-License-Identifier: Apache-2.0
#include "workspace/janelas/PainelHistorico.h"

#include "data/DmConexao.h"
#include "data/DocumentosXml.h"
#include "workspace/EventosDocumento.h"
#include "workspace/Prazos.h"

#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSqlQuery>
#include <QTableWidget>
#include <QVBoxLayout>

namespace quenvar::workspace {

namespace {

// Caption label in bold and underlined for each field name.
QLabel* Titulo(const QString& texto, QWidget* pai) {
    auto* l = new QLabel(texto, pai);
    QFont f = l->font();
    f.setBold(true);
    f.setUnderline(true);
    l->setFont(f);
    return l;
}

} // namespace

// The step table starts with no rows and three columns: date, step and protocol.
TPainelHistorico::TPainelHistorico(QWidget* pai)
    : QFrame(pai), FPrazo(new QLabel(this)), FAguardando(new QLabel(this)), FLinhas(new QTableWidget(0, 3, this)) {
    setObjectName(QStringLiteral("PanelHistorico"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    QPalette branco = palette();
    branco.setColor(QPalette::Window, Qt::white);
    setPalette(branco);

    auto* layout = new QVBoxLayout(this);
    auto* titulo = new QLabel(QStringLiteral("HISTÓRICO"), this);
    QFont negrito = titulo->font();
    negrito.setBold(true);
    titulo->setFont(negrito);
    layout->addWidget(titulo);
    auto* campos = new QFormLayout;
    campos->addRow(Titulo(QStringLiteral("PRAZO:"), this), FPrazo);
    campos->addRow(Titulo(QStringLiteral("XML COMPLETO:"), this), FAguardando);
    layout->addLayout(campos);

    FLinhas->setObjectName(QStringLiteral("GradeHistorico"));
    FLinhas->setHorizontalHeaderLabels({QStringLiteral("DATA"), QStringLiteral("PASSO"), QStringLiteral("PROTOCOLO")});
    FLinhas->verticalHeader()->setVisible(false);
    FLinhas->verticalHeader()->setDefaultSectionSize(20);
    FLinhas->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FLinhas->setSelectionBehavior(QAbstractItemView::SelectRows);
    FLinhas->setColumnWidth(0, 130);
    FLinhas->setColumnWidth(2, 140);
    // The step column takes the spare width; date and protocol keep fixed widths.
    FLinhas->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    FLinhas->setMinimumHeight(150);
    layout->addWidget(FLinhas);
}

void TPainelHistorico::Mostrar(data::TdmConexao& dm, int id, const QDateTime& agora) {
    // Clears everything first, so a missing row leaves the panel empty instead of showing the
    // previous document.
    FPrazo->clear();
    FAguardando->clear();
    FLinhas->setRowCount(0);
    // Uses the connection's shared second query. It is closed on both paths before
    // `HistoricoDocumento` runs its own lookups.
    auto& q = dm.FDQuery2();
    data::SelecionarFatosPrazo(q, id);
    if (!q.next()) {
        data::Fechar(q);
        return;
    }
    // Columns are read by position: 0 model, 1 situation, and 2 to 4 passed to `FatosDoRegistro`.
    // This order must match what `SelecionarFatosPrazo` selects.
    const QString modelo = q.value(0).toString();
    const QString situacao = q.value(1).toString().trimmed();
    const TFatosPrazo fatos = FatosDoRegistro(modelo, q.value(2), q.value(3), q.value(4));
    data::Fechar(q);

    FPrazo->setText(TextoPrazo(CalcularPrazo(fatos, agora)));
    const QString aguardando = TextoAguardando(modelo, situacao, fatos.ciencia, fatos.conclusao);
    // The waiting text wins. Otherwise situation "M" shows "Recebido", model 57 shows nothing, and
    // anything else shows summary-only. For example, model "55", situation "R" and no waiting text
    // gives "Só o resumo (sem manifestação)".
    FAguardando->setText(!aguardando.isEmpty()       ? aguardando
                         : situacao == u"M"          ? QStringLiteral("Recebido")
                         : modelo.trimmed() == u"57" ? QString()
                                                     : QStringLiteral("Só o resumo (sem manifestação)"));

    const auto passos = HistoricoDocumento(dm, id);
    // One table row per step, in the order `HistoricoDocumento` returns them; an invalid step date
    // shows a dash.
    FLinhas->setRowCount(static_cast<int>(passos.size()));
    for (int i = 0; i < static_cast<int>(passos.size()); ++i) {
        const auto& p = passos[static_cast<size_t>(i)];
        const QString quando =
            p.quando.isValid() ? p.quando.toString(QStringLiteral("dd/MM/yyyy HH:mm")) : QStringLiteral("—");
        FLinhas->setItem(i, 0, new QTableWidgetItem(quando));
        FLinhas->setItem(i, 1, new QTableWidgetItem(p.descricao));
        // The tooltip shows the whole description when the stretched column cuts it off.
        FLinhas->item(i, 1)->setToolTip(p.descricao);
        FLinhas->setItem(i, 2, new QTableWidgetItem(p.protocolo));
    }
}

} // namespace quenvar::workspace
