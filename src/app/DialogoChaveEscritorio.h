// SPDX-License-Identifier: Apache-2.0
// TDialogoChaveEscritorio: a chave do escritório em Configurações. Mostra se este computador a tem,
// exporta-a para um arquivo cifrado com uma senha e importa o arquivo vindo do computador do
// administrador (as mesmas operações de "quenvar-cli chave exportar|importar").
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace quenvar::data {
class TdmConexao;
}

namespace quenvar::app {

class IDialogos;

class TDialogoChaveEscritorio : public QDialog {
    Q_OBJECT
public:
    TDialogoChaveEscritorio(data::TdmConexao& dm, IDialogos& dialogos, QWidget* pai = nullptr);

    /// Pede o arquivo novo e a senha dele, e grava a chave cifrada.
    void btnExportarClick();
    /// Pede o arquivo e a senha dele, confere com o banco e guarda a chave neste computador.
    void btnImportarClick();

private:
    void MostrarSituacao();

    data::TdmConexao& FDm;
    IDialogos& FDialogos;
    QLabel* FSituacao = nullptr;
    QPushButton* FExportar = nullptr;
};

} // namespace quenvar::app
