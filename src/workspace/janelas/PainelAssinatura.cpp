// SPDX-License-Identifier: Apache-2.0
#include "workspace/janelas/PainelAssinatura.h"

#include "workspace/Autenticidade.h"
#include "workspace/janelas/ColunaAssinatura.h"

#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quenvar::workspace {

namespace {

// Used both as the reason label's maximum width and as the width for its height in `Mostrar`; the
// two must stay equal.
constexpr int kLarguraMotivo = 340;

// Caption label in bold and underlined, used for the panel title and each field name.
QLabel* Titulo(const QString& texto, QWidget* pai) {
    auto* l = new QLabel(texto, pai);
    QFont f = l->font();
    f.setBold(true);
    f.setUnderline(true);
    l->setFont(f);
    return l;
}

} // namespace

TPainelAssinatura::TPainelAssinatura(QWidget* pai) : QFrame(pai) {
    setObjectName(QStringLiteral("PanelAssinatura"));
    setFrameShape(QFrame::StyledPanel);
    // Auto-fill plus a white Window colour gives the frame a white background.
    setAutoFillBackground(true);
    QPalette branco = palette();
    branco.setColor(QPalette::Window, Qt::white);
    setPalette(branco);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Titulo(QStringLiteral("ASSINATURA"), this));
    auto* campos = new QFormLayout;
    auto* linhaSituacao = new QHBoxLayout;
    FIcone = new QLabel(this);
    FIcone->setFixedSize(16, 16);
    FSituacao = new QLabel(this);
    FSituacao->setObjectName(QStringLiteral("LabelAssinatura"));
    linhaSituacao->addWidget(FIcone);
    linhaSituacao->addWidget(FSituacao, 1);
    campos->addRow(Titulo(QStringLiteral("SITUAÇÃO:"), this), linhaSituacao);
    FMotivo = new QLabel(this);
    FMotivo->setObjectName(QStringLiteral("LabelAssinaturaMotivo"));
    FMotivo->setWordWrap(true);
    // Largura da coluna de valores da janela: o texto quebra nela em vez de alargá-la.
    FMotivo->setMaximumWidth(kLarguraMotivo);
    FMotivo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    campos->addRow(Titulo(QStringLiteral("MOTIVO:"), this), FMotivo);
    FData = new QLabel(this);
    FData->setObjectName(QStringLiteral("LabelAssinaturaData"));
    campos->addRow(Titulo(QStringLiteral("CONFERIDA EM:"), this), FData);
    layout->addLayout(campos);
}

void TPainelAssinatura::Mostrar(const QVariant& letra, const QString& motivo, const QVariant& conferida,
                                const QString& situacao) {
    // A single text derived from the letter and the row situation picks both the icon and the
    // label, so the two always agree.
    const QString texto = TextoAssinatura(letra, situacao);
    FIcone->setPixmap(IconeAssinatura(texto));
    FSituacao->setText(texto);
    // A reason that is empty or only whitespace shows a dash.
    FMotivo->setText(motivo.trimmed().isEmpty() ? QStringLiteral("—") : motivo.trimmed());
    // Reserves the height the wrapped text needs at the fixed width, so the form layout cannot
    // squash a long reason into one clipped line.
    FMotivo->setMinimumHeight(FMotivo->heightForWidth(kLarguraMotivo));
    const QDateTime quando = conferida.toDateTime();
    // A null or unparseable check date shows a dash.
    FData->setText(quando.isValid() ? quando.toString(QStringLiteral("dd/MM/yyyy HH:mm")) : QStringLiteral("—"));
}

// Empties all four labels outright, without the dashes `Mostrar` would use.
void TPainelAssinatura::Limpar() {
    FIcone->clear();
    FSituacao->clear();
    FMotivo->clear();
    FData->clear();
}

} // namespace quenvar::workspace
