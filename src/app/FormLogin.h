// SPDX-License-Identifier: Apache-2.0
// TFormLogin: usuário e senha antes da janela principal.
#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TFormLogin;
}
namespace quenvar::data {
class TdmConexao;
}

namespace quenvar::app {

class IDialogos;

class TFormLogin : public QDialog {
    Q_OBJECT
public:
    TFormLogin(data::TdmConexao& dm, IDialogos& dialogos, QWidget* pai = nullptr);
    ~TFormLogin() override;

    /// Confere os dois campos: aceito = token "S", boas-vindas no painel 1 e a janela fecha;
    /// recusado = "Usuário ou senha inválido!" em vermelho e a janela fica.
    void VerificaUsuario();

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    std::unique_ptr<Ui::TFormLogin> ui;
    data::TdmConexao& FDm;
    IDialogos& FDialogos;
};

} // namespace quenvar::app
