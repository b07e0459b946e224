// SPDX-License-Identifier: Apache-2.0
// TFormSelecionaEmpresa: escolha da empresa de trabalho (global `empresa`).
#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TFormSelecionaEmpresa;
}
namespace quenvar::data {
class TdmConexao;
}

namespace quenvar::app {

class IDialogos;

class TFormSelecionaEmpresa : public QDialog {
    Q_OBJECT
public:
    TFormSelecionaEmpresa(data::TdmConexao& dm, IDialogos& dialogos, QWidget* pai = nullptr);
    ~TFormSelecionaEmpresa() override;

    /// Preenche a lista "id-nome"; com uma única empresa, escolhe-a e fecha sozinha.
    void FormShow();
    /// Guarda em `empresa` o número antes do primeiro "-" e fecha (com OK, como o botão).
    void btnSelecionarClick();

protected:
    void showEvent(QShowEvent* evento) override;

private:
    std::unique_ptr<Ui::TFormSelecionaEmpresa> ui;
    data::TdmConexao& FDm;
    IDialogos& FDialogos;
    bool FPreenchida = false;
};

} // namespace quenvar::app
