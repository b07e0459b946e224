// SPDX-License-Identifier: Apache-2.0
#include "comum/Dialogos.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace quenvar::app {

namespace {

class DialogosQt final : public IDialogos {
public:
    void Mensagem(QWidget* pai, const QString& titulo, const QString& texto) override {
        QMessageBox caixa(QMessageBox::NoIcon, titulo, texto, QMessageBox::Ok, pai);
        caixa.exec();
    }
    void Informacao(QWidget* pai, const QString& titulo, const QString& texto) override {
        QMessageBox::information(pai, titulo, texto);
    }
    void Aviso(QWidget* pai, const QString& titulo, const QString& texto) override {
        QMessageBox::warning(pai, titulo, texto);
    }
    void Erro(QWidget* pai, const QString& titulo, const QString& texto) override {
        QMessageBox::critical(pai, titulo, texto);
    }
    bool Pergunta(QWidget* pai, const QString& titulo, const QString& texto) override {
        QMessageBox caixa(QMessageBox::Question, titulo, texto, QMessageBox::NoButton, pai);
        auto* sim = caixa.addButton(QStringLiteral("Sim"), QMessageBox::YesRole);
        caixa.addButton(QStringLiteral("Não"), QMessageBox::NoRole);
        caixa.setDefaultButton(sim);
        caixa.exec();
        return caixa.clickedButton() == static_cast<QAbstractButton*>(sim);
    }
    QString AbrirArquivo(QWidget* pai, const QString& titulo, const QString& pastaInicial,
                         const QString& filtro) override {
        return QFileDialog::getOpenFileName(pai, titulo, pastaInicial, filtro);
    }
    QString SalvarArquivo(QWidget* pai, const QString& titulo, const QString& caminhoInicial,
                          const QString& filtro) override {
        return QFileDialog::getSaveFileName(pai, titulo, caminhoInicial, filtro);
    }
    QString EscolherPasta(QWidget* pai, const QString& titulo, const QString& pastaInicial) override {
        return QFileDialog::getExistingDirectory(pai, titulo, pastaInicial);
    }
    std::optional<QString> PedirTexto(QWidget* pai, const QString& titulo, const QString& rotulo, bool senha) override {
        bool ok = false;
        QString texto =
            QInputDialog::getText(pai, titulo, rotulo, senha ? QLineEdit::Password : QLineEdit::Normal, QString(), &ok);
        if (!ok)
            return std::nullopt;
        return texto;
    }
};

} // namespace

IDialogos& DialogosPadrao() {
    static DialogosQt dialogos;
    return dialogos;
}

} // namespace quenvar::app
