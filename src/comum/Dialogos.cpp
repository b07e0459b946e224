// SPDX-License-Identifier: Apache-2.0
#include "comum/Dialogos.h"

#include "comum/DialogoArquivo.h"
#include "comum/Mensagens.h"

#include <QFontMetrics>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace quenvar::app {

namespace {

/// Pedido de senha: fonte de 12 pontos, até 255 caracteres, botões "Confirmar" e "Cancelar".
void PrepararPedidoSenha(QInputDialog& caixa) {
    // The font must be set before measuring, because the average width below is taken from this
    // 12-point font.
    QFont fonte = caixa.font();
    fonte.setPointSize(12);
    caixa.setFont(fonte);
    // Largura de 180 unidades de diálogo: quatro unidades por caractere médio da fonte.
    const int medio =
        QFontMetrics(fonte).horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
        52;
    // Average character width is the advance of the 52 letters divided by 52, truncated; at four
    // dialog units per average character, 180 units are 45 average characters. Example: letters
    // measuring 364 px give medio 7 and a minimum width of 180*7/4 = 315 px.
    caixa.setMinimumWidth(180 * medio / 4);
    caixa.setOkButtonText(QStringLiteral("Confirmar"));
    caixa.setCancelButtonText(QStringLiteral("Cancelar"));
    // When the input dialog has no line edit child, no length limit is applied.
    if (auto* campo = caixa.findChild<QLineEdit*>())
        campo->setMaxLength(kTamanhoMaximoSenha);
}

// Every call shows a modal Qt box and blocks until it is closed.
class DialogosQt final : public IDialogos {
public:
    void Mensagem(QWidget* pai, const QString& titulo, const QString& texto) override {
        // Mensagem, Aviso and Erro pass the text through ComFraseDoErro with a blank line as
        // separator, so a known error shows the program's phrase first; Informacao and Pergunta
        // show the text as given.
        QMessageBox caixa(QMessageBox::NoIcon, titulo, ComFraseDoErro(texto, QStringLiteral("\n\n")), QMessageBox::Ok,
                          pai);
        caixa.exec();
    }
    void Informacao(QWidget* pai, const QString& titulo, const QString& texto) override {
        QMessageBox::information(pai, titulo, texto);
    }
    void Aviso(QWidget* pai, const QString& titulo, const QString& texto) override {
        QMessageBox::warning(pai, titulo, ComFraseDoErro(texto, QStringLiteral("\n\n")));
    }
    void Erro(QWidget* pai, const QString& titulo, const QString& texto) override {
        QMessageBox::critical(pai, titulo, ComFraseDoErro(texto, QStringLiteral("\n\n")));
    }
    bool Pergunta(QWidget* pai, const QString& titulo, const QString& texto) override {
        // The buttons are added here so their labels are fixed; "Sim" is the default, and any
        // outcome other than a click on it, including closing the box, returns false.
        QMessageBox caixa(QMessageBox::Question, titulo, texto, QMessageBox::NoButton, pai);
        auto* sim = caixa.addButton(QStringLiteral("Sim"), QMessageBox::YesRole);
        caixa.addButton(QStringLiteral("Não"), QMessageBox::NoRole);
        caixa.setDefaultButton(sim);
        caixa.exec();
        // The cast is needed because addButton returns a QPushButton* while clickedButton returns
        // a QAbstractButton*.
        return caixa.clickedButton() == static_cast<QAbstractButton*>(sim);
    }
    QString AbrirArquivo(QWidget* pai, const QString& titulo, const QString& pastaInicial,
                         const QString& filtro) override {
        // The three choosers share EscolherArquivo, which returns an empty string when cancelled
        // or when nothing was selected.
        return EscolherArquivo(pai, TEscolhaArquivo::Abrir, titulo, pastaInicial, filtro);
    }
    QString SalvarArquivo(QWidget* pai, const QString& titulo, const QString& caminhoInicial,
                          const QString& filtro) override {
        return EscolherArquivo(pai, TEscolhaArquivo::Salvar, titulo, caminhoInicial, filtro);
    }
    QString EscolherPasta(QWidget* pai, const QString& titulo, const QString& pastaInicial) override {
        return EscolherArquivo(pai, TEscolhaArquivo::Pasta, titulo, pastaInicial);
    }
    std::optional<QString> PedirTexto(QWidget* pai, const QString& titulo, const QString& rotulo, bool senha) override {
        QInputDialog caixa(pai);
        caixa.setWindowTitle(titulo);
        caixa.setLabelText(rotulo);
        caixa.setTextEchoMode(senha ? QLineEdit::Password : QLineEdit::Normal);
        if (senha)
            PrepararPedidoSenha(caixa);
        // Only a cancel gives nullopt; accepting an empty field returns an empty string.
        if (caixa.exec() != QDialog::Accepted)
            return std::nullopt;
        return caixa.textValue();
    }
};

} // namespace

IDialogos& DialogosPadrao() {
    // Created on the first call and shared by every caller until the process exits.
    static DialogosQt dialogos;
    return dialogos;
}

} // namespace quenvar::app
