// SPDX-License-Identifier: Apache-2.0
#include "app/DialogoChaveEscritorio.h"

#include "comum/Dialogos.h"
#include "comum/Mensagens.h"
#include "data/ChaveEscritorio.h"
#include "data/DmConexao.h"
#include "data/ErroBanco.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quenvar::app {

namespace {

// Built once as a function-local static, so the window title and the password prompts in export
// and import all use the same text.
const QString& TituloJanela() {
    static const QString t = QStringLiteral("Chave do escritório");
    return t;
}

} // namespace

// The dialog is laid out from top to bottom: the explanation, the status label, a stretch, and
// then a button row where a stretch pushes Close to the right of Export and Import. Every widget
// is parented to the dialog, so Qt deletes them with it. MostrarSituacao runs last, so the status
// text and the Export button state are set before the dialog is first shown.
TDialogoChaveEscritorio::TDialogoChaveEscritorio(data::TdmConexao& dm, IDialogos& dialogos, QWidget* pai)
    : QDialog(pai, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), FDm(dm), FDialogos(dialogos) {
    setObjectName(QStringLiteral("TDialogoChaveEscritorio"));
    setWindowTitle(TituloJanela());
    auto* layout = new QVBoxLayout(this);
    auto* explicacao = new QLabel(
        QStringLiteral("As senhas dos certificados ficam no banco cifradas com a chave do escritório. Cada "
                       "computador que usa este banco precisa dela: exporte-a aqui (ou com \"quenvar-cli chave "
                       "exportar\") e importe o arquivo nos outros computadores."),
        this);
    explicacao->setWordWrap(true);
    layout->addWidget(explicacao);
    FSituacao = new QLabel(this);
    FSituacao->setObjectName(QStringLiteral("LabelSituacao"));
    FSituacao->setWordWrap(true);
    // Selectable so the user can copy the office identifier or the database error shown here.
    FSituacao->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(FSituacao);
    layout->addStretch();
    auto* botoes = new QHBoxLayout;
    FExportar = new QPushButton(QStringLiteral("&Exportar…"), this);
    FExportar->setObjectName(QStringLiteral("btnExportar"));
    auto* importar = new QPushButton(QStringLiteral("&Importar…"), this);
    importar->setObjectName(QStringLiteral("btnImportar"));
    auto* fechar = new QPushButton(QStringLiteral("&Fechar"), this);
    fechar->setObjectName(QStringLiteral("btnFechar"));
    botoes->addWidget(FExportar);
    botoes->addWidget(importar);
    botoes->addStretch();
    botoes->addWidget(fechar);
    layout->addLayout(botoes);
    // Only Export is kept in a field, because MostrarSituacao enables and disables it.
    connect(FExportar, &QPushButton::clicked, this, [this] { btnExportarClick(); });
    connect(importar, &QPushButton::clicked, this, [this] { btnImportarClick(); });
    connect(fechar, &QPushButton::clicked, this, &QDialog::close);
    resize(520, 220);
    MostrarSituacao();
}

// Reads the office record and picks one of three texts: there is no record yet, there is a record
// and this computer has the key, or there is a record but the key is absent here. Export stays
// enabled in the first two cases and is disabled only in the third. On TErroBanco only the label
// text changes, and FExportar keeps whatever enabled state it had before.
void TDialogoChaveEscritorio::MostrarSituacao() {
    try {
        const auto registro = data::LerRegistroEscritorio(FDm.Conexao());
        if (!registro) {
            FSituacao->setText(QStringLiteral("Este banco ainda não tem chave do escritório: ela é criada ao gravar a "
                                              "primeira senha de certificado (ou ao exportá-la agora)."));
        } else if (data::TemChaveEscritorio(FDm.Conexao())) {
            FSituacao->setText(
                QStringLiteral("Este computador tem a chave do escritório %1.").arg(registro->escritorio));
        } else {
            FSituacao->setText(data::MensagemSemChaveEscritorio(registro->escritorio));
        }
        FExportar->setEnabled(!registro || data::TemChaveEscritorio(FDm.Conexao()));
    } catch (const data::TErroBanco& e) {
        FSituacao->setText(e.Texto());
    }
}

// Asks for the destination file first and then the password. Cancelling either one, which gives an
// empty path or an empty optional, returns with nothing written.
void TDialogoChaveEscritorio::btnExportarClick() {
    const QString arquivo = FDialogos.SalvarArquivo(this, QStringLiteral("Exportar a chave do escritório"),
                                                    QDir::homePath() + QStringLiteral("/quenvar-escritorio.chave"),
                                                    QStringLiteral("Chave do escritório (*.chave)"));
    if (arquivo.isEmpty())
        return;
    const auto senha = FDialogos.PedirTexto(
        this, TituloJanela(), QStringLiteral("Senha do arquivo (pelo menos 8 caracteres; informe-a a quem importar):"),
        true);
    if (!senha)
        return;
    // On failure the method returns before MostrarSituacao, so the status shown is left as it was.
    try {
        data::ExportarChaveEscritorio(FDm.Conexao(), arquivo.toStdString(), *senha);
    } catch (const data::TErroBanco& e) {
        FDialogos.Erro(this, TituloPrograma(),
                       MensagemErro(QStringLiteral("Ocorreu um erro ao exportar a chave do escritório!"), e.Texto()));
        return;
    }
    // Refreshed because exporting can create the key for a database that had none, which turns
    // Export from the first case into the second.
    MostrarSituacao();
    FDialogos.Informacao(this, TituloPrograma(),
                         QStringLiteral("Chave do escritório exportada para %1. Leve o arquivo e a senha a cada "
                                        "computador e importe-os lá.")
                             .arg(arquivo));
}

// Same order as export: file, then password, then ImportarChaveEscritorio. That call returns the
// office identifier shown in the confirmation. MostrarSituacao then switches the label to the text
// for a computer that has the key.
void TDialogoChaveEscritorio::btnImportarClick() {
    const QString arquivo =
        FDialogos.AbrirArquivo(this, QStringLiteral("Importar a chave do escritório"), QDir::homePath(),
                               QStringLiteral("Chave do escritório (*.chave);;Todos (*)"));
    if (arquivo.isEmpty())
        return;
    const auto senha = FDialogos.PedirTexto(this, TituloJanela(), QStringLiteral("Senha do arquivo:"), true);
    if (!senha)
        return;
    QString escritorio;
    try {
        escritorio = data::ImportarChaveEscritorio(FDm.Conexao(), arquivo.toStdString(), *senha);
    } catch (const data::TErroBanco& e) {
        FDialogos.Erro(this, TituloPrograma(),
                       MensagemErro(QStringLiteral("Ocorreu um erro ao importar a chave do escritório!"), e.Texto()));
        return;
    }
    MostrarSituacao();
    FDialogos.Informacao(this, TituloPrograma(),
                         QStringLiteral("Chave do escritório %1 importada neste computador.").arg(escritorio));
}

} // namespace quenvar::app
