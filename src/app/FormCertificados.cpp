// SPDX-License-Identifier: Apache-2.0
#include "app/FormCertificados.h"

#include "app/FormCadCertificado.h"
#include "app/Mensagens.h"
#include "app/OrdenacaoGrade.h"
#include "comum/Dialogos.h"
#include "data/DmConexao.h"
#include "data/Empresas.h"
#include "data/ErroBanco.h"
#include "ui_FormCertificados.h"

namespace quenvar::app {

TFormCertificados::TFormCertificados(data::TdmConexao& dm, IDialogos& dialogos, QWidget* pai)
    : QDialog(pai, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TFormCertificados>()), FDm(dm), FDialogos(dialogos) {
    ui->setupUi(this);
    // Binds the grid to the certificates query through a sort proxy, kept in FOrdenacao. Each
    // entry pairs a query field with a header text and a number; COD carries 0.
    FOrdenacao = LigarGrade(*ui->DBGrid1, FDm.FDQueryCertificados(),
                            {{QStringLiteral("COD"), QStringLiteral("COD"), 0},
                             {QStringLiteral("CNPJ"), QStringLiteral("CNPJ"), 122},
                             {QStringLiteral("NOME"), QStringLiteral("NOME"), 284},
                             {QStringLiteral("UF"), QStringLiteral("UF"), 32},
                             {QStringLiteral("EMPRESA"), QStringLiteral("EMPRESA"), 456}});
    connect(ui->btnAdicionar, &QPushButton::clicked, this, [this] { btnAdicionarClick(); });
    connect(ui->btnAlterar, &QPushButton::clicked, this, [this] { btnAlterarClick(); });
    // A double-click takes the same path as "Alterar", including doing nothing when there is no
    // current row.
    connect(ui->DBGrid1, &QAbstractItemView::doubleClicked, this, [this] { btnAlterarClick(); });
    connect(ui->btnExcluir, &QPushButton::clicked, this, [this] { btnExcluirClick(); });
    connect(ui->btnFechar, &QPushButton::clicked, this, [this] { close(); });
}

TFormCertificados::~TFormCertificados() = default;

TFormCadCertificado* TFormCertificados::btnAdicionarClick() {
    // Each click opens another independent, non-modal editor owned by this dialog. The pointer is
    // returned so a caller can drive it.
    auto* editor = new TFormCadCertificado(FDm, FDialogos, this);
    editor->show();
    return editor;
}

TFormCadCertificado* TFormCertificados::btnAlterarClick() {
    // The id is read from the COD field of the current row; with no current row nothing opens and
    // null is returned.
    const auto id = CampoLinhaAtual(*ui->DBGrid1, FDm.FDQueryCertificados(), QStringLiteral("COD"));
    if (!id)
        return nullptr;
    auto* editor = new TFormCadCertificado(FDm, FDialogos, this);
    // The editor is shown first and only then loaded with the company, switching it to alter mode.
    editor->show();
    editor->EditarCertificado(*id);
    return editor;
}

void TFormCertificados::btnExcluirClick() {
    if (const auto id = CampoLinhaAtual(*ui->DBGrid1, FDm.FDQueryCertificados(), QStringLiteral("COD")))
        DeleteCertificado(*id);
}

void TFormCertificados::DeleteCertificado(int id) {
    // A "no" answer returns before any database access.
    if (!FDialogos.Pergunta(this, QStringLiteral("Pergunta"),
                            QStringLiteral("Você tem certeza que deseja remover o certificado selecionado?")))
        return;
    try {
        data::ExcluirEmpresa(FDm, id);
        // The list is refreshed only after a successful delete; an error from either step is
        // reported and the dialog stays as it was.
        FDm.FDQueryCertificados().Atualizar();
    } catch (const data::TErroBanco& e) {
        FDialogos.Erro(this, TituloPrograma(), e.Texto());
    }
}

} // namespace quenvar::app
