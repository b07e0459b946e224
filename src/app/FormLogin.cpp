// SPDX-License-Identifier: Apache-2.0
#include "app/FormLogin.h"

#include "app/Globais.h"
#include "app/Logo.h"
#include "comum/Dialogos.h"
#include "comum/Mensagens.h"
#include "data/DmConexao.h"
#include "data/ErroBanco.h"
#include "data/Usuarios.h"
#include "ui_FormLogin.h"

#include <QKeyEvent>
#include <spdlog/spdlog.h>

namespace quenvar::app {

TFormLogin::TFormLogin(data::TdmConexao& dm, IDialogos& dialogos, QWidget* pai)
    : QDialog(pai, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      ui(std::make_unique<Ui::TFormLogin>()), FDm(dm), FDialogos(dialogos) {
    ui->setupUi(this);
    // The size is fixed in code, on top of the fixed-size window hint.
    setFixedSize(350, 376);
    QPalette branco = palette();
    branco.setColor(QPalette::Window, Qt::white);
    setPalette(branco);
    QPalette rodape = ui->PanelRodape->palette();
    // The footer takes the palette's highlight colours, so it follows the current theme.
    rodape.setColor(QPalette::Window, rodape.color(QPalette::Highlight));
    rodape.setColor(QPalette::WindowText, rodape.color(QPalette::HighlightedText));
    ui->PanelRodape->setPalette(rodape);
    ui->ImageLogo->setPixmap(LogoQuenvar(120));
    QPalette vermelho = ui->LabelMsg->palette();
    vermelho.setColor(QPalette::WindowText, Qt::red);
    ui->LabelMsg->setPalette(vermelho);

    // Enter no usuário passa à senha; na senha, entra; no botão, Enter o aperta.
    ui->EditUsuario->installEventFilter(this);
    ui->EditSenha->installEventFilter(this);
    connect(ui->btnEntrar, &QPushButton::clicked, this, [this] { VerificaUsuario(); });
}

TFormLogin::~TFormLogin() = default;

bool TFormLogin::eventFilter(QObject* objeto, QEvent* evento) {
    if (evento->type() == QEvent::KeyPress) {
        const auto tecla = static_cast<QKeyEvent*>(evento)->key();
        // Both the main Return key and the keypad Enter are handled.
        if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
            // No usuário, Enter passa à senha; na senha, entra (ninguém espera ter de achar o botão).
            if (objeto == ui->EditSenha)
                VerificaUsuario();
            else
                focusNextChild();
            // Returning true consumes the key, so it goes no further than this filter; every other
            // event goes on to the base filter.
            return true;
        }
    }
    return QDialog::eventFilter(objeto, evento);
}

void TFormLogin::VerificaUsuario() {
    const QString usuario = ui->EditUsuario->text();
    bool aceito = false;
    try {
        // A database error shows its text and returns without touching LabelMsg, so the form is
        // left as it was.
        aceito = data::VerificarLogin(FDm, usuario, ui->EditSenha->text());
    } catch (const data::TErroBanco& e) {
        FDialogos.Erro(this, TituloPrograma(), e.Texto());
        return;
    }
    if (!aceito) {
        // The refused login is logged without the user name; the accepted one below logs it.
        spdlog::warn("login recusado");
        ui->LabelMsg->setText(QStringLiteral("Usuário ou senha inválido!"));
        return;
    }
    spdlog::info("login aceito: {}", usuario.toStdString());
    ui->LabelMsg->clear();
    FDm.EscreverStatus(1, QStringLiteral("Olá, ") + usuario + QStringLiteral(", seja bem-vindo!"));
    // The global token is set to "S" before accept, so it already holds when the dialog's exec
    // returns Accepted.
    token = QStringLiteral("S");
    accept();
}

} // namespace quenvar::app
