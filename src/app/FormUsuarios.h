// SPDX-License-Identifier: Apache-2.0
// TFormUsuarios: lista de usuários (incluir, alterar, excluir).
#pragma once

#include <QDialog>
#include <memory>

class QSortFilterProxyModel;

namespace Ui {
class TFormUsuarios;
}
namespace quenvar::data {
class TdmConexao;
}

namespace quenvar::app {

class IDialogos;
class TFormCadUsuarios;

class TFormUsuarios : public QDialog {
    Q_OBJECT
public:
    TFormUsuarios(data::TdmConexao& dm, IDialogos& dialogos, QWidget* pai = nullptr);
    ~TFormUsuarios() override;

    /// Pergunta e exclui o usuário `id`; atualiza a lista.
    void DeleteUsuario(int id);
    /// Abre um editor novo (não modal); devolve-o para quem quiser preenchê-lo.
    TFormCadUsuarios* btnAdicionarClick();
    /// Abre um editor com o usuário da linha atual; nulo sem linha atual.
    TFormCadUsuarios* btnAlterarClick();
    void btnExcluirClick();

private:
    TFormCadUsuarios* NovoEditor();
    std::unique_ptr<Ui::TFormUsuarios> ui;
    data::TdmConexao& FDm;
    IDialogos& FDialogos;
    QSortFilterProxyModel* FOrdenacao = nullptr;
};

} // namespace quenvar::app
