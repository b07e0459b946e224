// SPDX-License-Identifier: Apache-2.0
// TFormCadCertificado: editor de empresa (incluir com "Salvar", alterar com "Editar").
#pragma once

#include "app/ValidacaoEmpresa.h"

#include <QWidget>
#include <memory>

class QLabel;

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
    /// Janela própria, filha de `pai`; some ao fechar.
    TFormCadCertificado(data::TdmConexao& dm, IDialogos& dialogos, QWidget* pai = nullptr);
    ~TFormCadCertificado() override;

    /// Carrega a empresa `id` (senha decifrada) e passa ao modo de alteração. Uma senha que não
    /// decifra (chave de outro usuário do sistema) deixa o campo vazio e fica guardada como está,
    /// a menos que outra seja digitada.
    void EditarCertificado(int id);
    void btnSalvarClick();
    void btnEditarClick();
    /// Seletor de pasta para "Pasta Personalizada".
    void btnPastaClick();
    /// Botão ao lado de "Número de Série": escolhe o certificado e preenche série, empresa, CNPJ e validade.
    void btnSelecionarCertificadoClick();

    /// Acha o certificado pelo número de série no repositório do componente NF-e (A1 e tokens A3).
    TProcurarCertificado ProcurarCertificado;
    /// A mensagem da conferência mostrada junto aos campos (vazia quando não há problema).
    QString MensagemValidacao() const;

private:
    bool Gravar(bool incluir);
    /// Os módulos PKCS#11 do config.ini no componente (a janela de configurações pode tê-los mudado).
    void ConfigurarModulos();
    std::optional<TCertificadoCadastro> ProcurarNoRepositorio(const QString& numeroSerie);
    void MostrarProblema(const std::optional<TCampoInvalido>& problema);
    QLabel* FLabelValidacao = nullptr;

    std::unique_ptr<Ui::TFormCadCertificado> ui;
    data::TdmConexao& FDm;
    IDialogos& FDialogos;
    /// O valor da coluna senha que não pôde ser decifrado; vazio quando não há o que preservar.
    QString FSenhaIlegivel;
};

} // namespace quenvar::app
