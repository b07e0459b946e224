// SPDX-License-Identifier: Apache-2.0
#include "app/FormUsuarios.h"

#include "app/FormCadUsuarios.h"
#include "app/Mensagens.h"
#include "app/OrdenacaoGrade.h"
#include "comum/Dialogos.h"
#include "data/DmConexao.h"
#include "data/ErroBanco.h"
#include "data/Usuarios.h"
#include "ui_FormUsuarios.h"

namespace quenvar::app {

// Tool window with only a title and a close button. LigarGrade binds the grid to the users query
// with columns ID (header "COD", width 0) and LOGIN (width 122), and the returned sort proxy is
// kept.
TFormUsuarios::TFormUsuarios(data::TdmConexao& dm, IDialogos& dialogos, QWidget* pai)
    : QDialog(pai, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TFormUsuarios>()), FDm(dm), FDialogos(dialogos) {
    ui->setupUi(this);
    FOrdenacao = LigarGrade(
        *ui->DBGrid1, FDm.FDQueryUsuarios(),
        {{QStringLiteral("ID"), QStringLiteral("COD"), 0}, {QStringLiteral("LOGIN"), QStringLiteral("LOGIN"), 122}});
    connect(ui->btnAdicionar, &QPushButton::clicked, this, [this] { btnAdicionarClick(); });
    connect(ui->btnAlterar, &QPushButton::clicked, this, [this] { btnAlterarClick(); });
    connect(ui->DBGrid1, &QAbstractItemView::doubleClicked, this, [this] { btnAlterarClick(); });
    connect(ui->btnExcluir, &QPushButton::clicked, this, [this] { btnExcluirClick(); });
    connect(ui->btnFechar, &QPushButton::clicked, this, [this] { close(); });
}

TFormUsuarios::~TFormUsuarios() = default;

// The editor is parented to this dialog and shown non-modally, so several editors can be open at
// once.
TFormCadUsuarios* TFormUsuarios::btnAdicionarClick() {
    auto* editor = new TFormCadUsuarios(FDm, FDialogos, this);
    editor->show();
    return editor;
}

// Returns nullptr when the grid has no current row. The editor is shown first, then EditarUsuario
// loads the selected user.
TFormCadUsuarios* TFormUsuarios::btnAlterarClick() {
    const auto id = CampoLinhaAtual(*ui->DBGrid1, FDm.FDQueryUsuarios(), QStringLiteral("ID"));
    if (!id)
        return nullptr;
    auto* editor = new TFormCadUsuarios(FDm, FDialogos, this);
    editor->show();
    editor->EditarUsuario(*id);
    return editor;
}

void TFormUsuarios::btnExcluirClick() {
    if (const auto id = CampoLinhaAtual(*ui->DBGrid1, FDm.FDQueryUsuarios(), QStringLiteral("ID")))
        DeleteUsuario(*id);
}

// Declining the confirmation does nothing. The list is reloaded only after a successful removal,
// and a database error shows its text instead.
void TFormUsuarios::DeleteUsuario(int id) {
    if (!FDialogos.Pergunta(this, QStringLiteral("Pergunta"),
                            QStringLiteral("Você tem certeza que deseja remover o usuário selecionado?")))
        return;
    try {
        data::RemoverUsuario(FDm, id);
        FDm.FDQueryUsuarios().Atualizar();
    } catch (const data::TErroBanco& e) {
        FDialogos.Erro(this, TituloPrograma(), e.Texto());
    }
}

} // namespace quenvar::app
