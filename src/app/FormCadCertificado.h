// SPDX-License-Identifier: Apache-2.0
// TFormCadCertificado: editor de empresa (incluir com "Salvar", alterar com "Editar").
#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class TFormCadCertificado;
}
namespace quenvar::data {
class TdmConexao;
}

namespace quenvar::app {

class IDialogos;

class TFormCadCertificado : public QWidget {
    Q_OBJECT
public:
    /// Janela própria (não modal), filha de `pai`; some ao fechar.
    TFormCadCertificado(data::TdmConexao& dm, IDialogos& dialogos, QWidget* pai = nullptr);
    ~TFormCadCertificado() override;

    /// Carrega a empresa `id` (senha decifrada) e passa ao modo de alteração.
    void EditarCertificado(int id);
    void btnSalvarClick();
    void btnEditarClick();
    /// Seletor de pasta para "Pasta Personalizada".
    void btnPastaClick();
    /// Botão ao lado de "Número de Série": escolhe o certificado e preenche série, empresa, CNPJ e validade.
    void btnSelecionarCertificadoClick();

private:
    bool Gravar(bool incluir);

    std::unique_ptr<Ui::TFormCadCertificado> ui;
    data::TdmConexao& FDm;
    IDialogos& FDialogos;
};

} // namespace quenvar::app
