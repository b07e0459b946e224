// SPDX-License-Identifier: Apache-2.0
#include "workspace/manifestacao/janelas/FormJustificativa.h"

#include "ui_FormJustificativa.h"
#include "workspace/manifestacao/Manifestacao.h"

#include <QPushButton>

namespace quenvar::workspace {

namespace {
// Both bounds count QString characters. kMaximo cuts the raw text while the user types. kMinimo
// appears only in the counter label, because whether the text is acceptable comes from
// JustificativaValida.
constexpr int kMaximo = 255;
constexpr int kMinimo = 15;
} // namespace

TFormJustificativa::TFormJustificativa(QWidget* pai) : QDialog(pai), ui(std::make_unique<Ui::TFormJustificativa>()) {
    ui->setupUi(this);
    ui->botoes->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Enviar"));
    ui->botoes->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    connect(ui->botoes, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->botoes, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(ui->EditJustificativa, &QPlainTextEdit::textChanged, this, &TFormJustificativa::Conferir);
    // Called once at construction so the counter and the disabled Enviar button match the empty
    // text before the first keystroke.
    Conferir();
}

TFormJustificativa::~TFormJustificativa() = default;

QString TFormJustificativa::Justificativa() const {
    return ui->EditJustificativa->toPlainText().trimmed();
}

void TFormJustificativa::Conferir() {
    // O limite é imposto ao digitar: o que passa de 255 caracteres não entra.
    const QString texto = ui->EditJustificativa->toPlainText();
    if (texto.size() > kMaximo) {
        // The blocker keeps setPlainText from emitting textChanged, which would call Conferir
        // again from inside itself.
        QSignalBlocker bloqueio(ui->EditJustificativa);
        ui->EditJustificativa->setPlainText(texto.left(kMaximo));
        ui->EditJustificativa->moveCursor(QTextCursor::End);
    }
    // The counter shows the trimmed length, so leading and trailing spaces kept in the 255 raw
    // characters are not counted.
    const qsizetype n = Justificativa().size();
    ui->LabelContagem->setText(QStringLiteral("%1 de %2 caracteres (mínimo %3)").arg(n).arg(kMaximo).arg(kMinimo));
    ui->botoes->button(QDialogButtonBox::Ok)->setEnabled(JustificativaValida(Justificativa()));
}

// The dialog lives on the stack, and its text is read after exec returns but before the dialog is
// destroyed.
std::optional<QString> TFormJustificativa::Pedir(QWidget* pai) {
    TFormJustificativa f(pai);
    if (f.exec() != QDialog::Accepted)
        return std::nullopt;
    return f.Justificativa();
}

} // namespace quenvar::workspace
