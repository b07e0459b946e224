// SPDX-License-Identifier: Apache-2.0
// TfrSelecionarCertificado: escolha do certificado da empresa (A1 importados e A3 em tokens), com a
// importação de um PFX, já que no Linux o repositório começa vazio.
#pragma once

#include <QDialog>
#include <QStringList>

class QPushButton;
class QTableWidget;

namespace quenvar::security {
class TDFeSSL;
}

namespace quenvar::app {

class IDialogos;

class TfrSelecionarCertificado : public QDialog {
    Q_OBJECT
public:
    /// Lê o repositório pela fachada (LerCertificadosStore) e preenche a grade com os certificados
    /// que têm CNPJ. Falha de leitura vira caixa de erro e a grade fica vazia.
    TfrSelecionarCertificado(security::TDFeSSL& ssl, IDialogos& dialogos, QWidget* pai = nullptr);
    ~TfrSelecionarCertificado() override;

    /// Os textos da linha atual: Num.Série, Razão Social, CNPJ e Validade (dd/mm/aaaa).
    QStringList LinhaAtual() const;

    /// Relê o repositório e preenche a grade.
    void Carregar();
    /// A ação "Importar certificado A1 (.pfx)…": arquivo, senha, importação e nova leitura.
    void btnImportarClick();

private:
    security::TDFeSSL& FSSL;
    IDialogos& FDialogos;
    QTableWidget* StringGrid1;
    QPushButton* btnImportar;
    QPushButton* btnCancelar;
    QPushButton* btnOK;
};

} // namespace quenvar::app
