// SPDX-License-Identifier: Apache-2.0
// TFormCertificados: lista de empresas ("Emitentes"), atrás do portão de senha do suporte.
#pragma once

#include <QDialog>
#include <memory>

class QSortFilterProxyModel;

namespace Ui {
class TFormCertificados;
}
namespace quenvar::data {
class TdmConexao;
}

namespace quenvar::app {

class IDialogos;
class TFormCadCertificado;

class TFormCertificados : public QDialog {
    Q_OBJECT
public:
    TFormCertificados(data::TdmConexao& dm, IDialogos& dialogos, QWidget* pai = nullptr);
    ~TFormCertificados() override;

    /// Pergunta e exclui a empresa `id`; atualiza a lista.
    void DeleteCertificado(int id);
    TFormCadCertificado* btnAdicionarClick();
    /// Editor com a empresa da linha atual; nulo sem linha atual.
    TFormCadCertificado* btnAlterarClick();
    void btnExcluirClick();

private:
    TFormCadCertificado* NovoEditor();
    std::unique_ptr<Ui::TFormCertificados> ui;
    data::TdmConexao& FDm;
    IDialogos& FDialogos;
    QSortFilterProxyModel* FOrdenacao = nullptr;
};

} // namespace quenvar::app
