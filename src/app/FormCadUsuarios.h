// SPDX-License-Identifier: Apache-2.0
// TFormCadUsuarios: editor de usuário (incluir com "Salvar", alterar com "Editar").
#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class TFormCadUsuarios;
}
namespace quenvar::data {
class TdmConexao;
}

namespace quenvar::app {

class IDialogos;

class TFormCadUsuarios : public QWidget {
    Q_OBJECT
public:
    /// Janela própria, filha de `pai`; some ao fechar.
    TFormCadUsuarios(data::TdmConexao& dm, IDialogos& dialogos, QWidget* pai = nullptr);
    ~TFormCadUsuarios() override;

    /// Carrega o usuário `id` e passa ao modo de alteração.
    void EditarUsuario(int id);
    void btnSalvarClick();
    void btnEditarClick();

private:
    std::unique_ptr<Ui::TFormCadUsuarios> ui;
    data::TdmConexao& FDm;
    IDialogos& FDialogos;
};

} // namespace quenvar::app
