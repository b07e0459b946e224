// SPDX-License-Identifier: Apache-2.0
// TFormPrimeiroAcesso: no lugar do login enquanto a tabela usuario está vazia. Cria o primeiro
// usuário e, se ainda não houver, a senha de suporte que libera Configurações > Empresa.
#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TFormPrimeiroAcesso;
}
namespace quenvar::data {
class TdmConexao;
}

namespace quenvar::app {

class IDialogos;

class TFormPrimeiroAcesso : public QDialog {
    Q_OBJECT
public:
    TFormPrimeiroAcesso(data::TdmConexao& dm, IDialogos& dialogos, QWidget* pai = nullptr);
    ~TFormPrimeiroAcesso() override;

    /// Confere as senhas digitadas duas vezes, inclui o usuário (mesmas regras e hash do cadastro
    /// de usuários), grava a senha de suporte 1 quando pedida e, como um login aceito, marca o
    /// token, dá as boas-vindas na barra de status e fecha. Qualquer falha deixa tudo como estava.
    void btnCriarClick();

private:
    std::unique_ptr<Ui::TFormPrimeiroAcesso> ui;
    data::TdmConexao& FDm;
    IDialogos& FDialogos;
    bool FPedeSuporte = false;
};

} // namespace quenvar::app
