// SPDX-License-Identifier: Apache-2.0
#include "app/FormCadUsuarios.h"

#include "comum/Dialogos.h"
#include "comum/Mensagens.h"
#include "data/DmConexao.h"
#include "data/ErroBanco.h"
#include "data/Usuarios.h"
#include "ui_FormCadUsuarios.h"

#include <QTimer>

namespace quenvar::app {

// The window has its own top-level frame, but `pai` still owns it; together with WA_DeleteOnClose
// below, each close destroys this editor, so callers must not keep its pointer afterwards.
TFormCadUsuarios::TFormCadUsuarios(data::TdmConexao& dm, IDialogos& dialogos, QWidget* pai)
    : QWidget(pai, Qt::Window), ui(std::make_unique<Ui::TFormCadUsuarios>()), FDm(dm), FDialogos(dialogos) {
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    QPalette branco = palette();
    branco.setColor(QPalette::Window, Qt::white);
    setPalette(branco);
    // The hidden EditID carries the key of the user being altered from EditarUsuario to
    // btnEditarClick. Only "Salvar" shows until EditarUsuario switches the buttons.
    ui->EditID->setVisible(false);
    ui->btnEditar->setVisible(false);
    connect(ui->btnSalvar, &QPushButton::clicked, this, [this] { btnSalvarClick(); });
    connect(ui->btnEditar, &QPushButton::clicked, this, [this] { btnEditarClick(); });
    connect(ui->btnFechar, &QPushButton::clicked, this, [this] { close(); });
}

TFormCadUsuarios::~TFormCadUsuarios() = default;

void TFormCadUsuarios::EditarUsuario(int id) {
    try {
        // A missing user only reports the error and returns, so the form stays in include mode
        // with empty fields.
        const auto usuario = data::CarregarUsuario(FDm, id);
        if (!usuario) {
            FDialogos.Erro(this, TituloPrograma(), QStringLiteral("O usuário %1 não existe mais.").arg(id));
            return;
        }
        ui->EditLogin->setText(usuario->login);
        ui->EditID->setText(QString::number(usuario->id));
        // Both password fields start empty in alter mode; the stored password is never shown.
        ui->EditSenha->clear();
        ui->EditSenha2->clear();
        ui->btnSalvar->setVisible(false);
        ui->btnEditar->setVisible(true);
    } catch (const data::TErroBanco& e) {
        FDialogos.Erro(this, TituloPrograma(), e.Texto());
    }
}

void TFormCadUsuarios::btnSalvarClick() {
    // Only the two fields are compared, so two empty passwords pass this check. On a mismatch
    // nothing is written and the window stays open.
    if (ui->EditSenha->text() != ui->EditSenha2->text()) {
        FDialogos.Informacao(this, TituloPrograma(), QStringLiteral("senha não confere!"));
        return;
    }
    try {
        data::AdicionarUsuario(FDm, ui->EditLogin->text(), ui->EditSenha->text());
    } catch (const data::TErroBanco& e) {
        FDialogos.Erro(this, TituloPrograma(),
                       MensagemErro(QStringLiteral("Ocorreu um erro ao adicionar o usuario!"), e.Texto()));
        return;
    }
    // The success message comes before the list refresh, so a refresh error is reported after the
    // user already exists; the window still closes.
    FDialogos.Informacao(this, TituloPrograma(), QStringLiteral("Usuário incluído com sucesso!"));
    try {
        FDm.FDQueryUsuarios().Atualizar();
    } catch (const data::TErroBanco& e) {
        FDialogos.Erro(this, TituloPrograma(), e.Texto());
    }
    // Closes on the next event-loop pass, after this handler has returned; the `this` context
    // drops the call if the widget is already gone.
    QTimer::singleShot(0, this, [this] { close(); });
}

void TFormCadUsuarios::btnEditarClick() {
    try {
        data::AlterarUsuario(FDm, ui->EditID->text().toInt(), ui->EditLogin->text(), ui->EditSenha->text());
        // The alteration and the refresh share one try, so a failure in either keeps the window
        // open with the "alterar" message.
        FDm.FDQueryUsuarios().Atualizar();
    } catch (const data::TErroBanco& e) {
        FDialogos.Erro(this, TituloPrograma(),
                       MensagemErro(QStringLiteral("Ocorreu um erro ao alterar o usuário!"), e.Texto()));
        return;
    }
    QTimer::singleShot(0, this, [this] { close(); });
}

} // namespace quenvar::app
