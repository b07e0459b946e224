// SPDX-License-Identifier: Apache-2.0
#include "app/FormConfiguracao.h"

#include "app/DialogoChaveEscritorio.h"
#include "comum/Dialogos.h"
#include "comum/Mensagens.h"
#include "data/Configuracoes.h"
#include "data/DmConexao.h"
#include "data/ErroBanco.h"
#include "data/MargemRelatorios.h"
#include "data/ModulosPKCS11.h"
#include "data/OpcoesVarredura.h"
#include "data/PastaInicial.h"
#include "documents/reports/comum/ConfiguracoesRelatorio.h"
#include "security/DFeSSL.h"
#include "ui_FormConfiguracao.h"

#include <QLocale>

namespace quenvar::app {

TFormConfiguracao::TFormConfiguracao(data::TdmConexao& dm, IDialogos& dialogos, QWidget* pai)
    : QDialog(pai, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TFormConfiguracao>()), FDm(dm), FDialogos(dialogos) {
    ui->setupUi(this);
    QPalette branco = palette();
    branco.setColor(QPalette::Window, Qt::white);
    setPalette(branco);
    // The folder field stays hidden, but it is still filled from the database and written back by
    // btnBuscarClick, so the stored folder survives a save.
    ui->EditDiretorio->setVisible(false);
    // No interval is selected at first; btnBuscarClick refuses to save until one is chosen.
    ui->EditTempo->setCurrentIndex(-1);
    connect(ui->btnBuscar, &QPushButton::clicked, this, [this] { btnBuscarClick(); });
    connect(ui->btnAdicionarModulo, &QPushButton::clicked, this, [this] { btnAdicionarModuloClick(); });
    // With no current item this deletes a null pointer, which does nothing.
    connect(ui->btnRemoverModulo, &QPushButton::clicked, this, [this] { delete ui->ListaModulos->currentItem(); });
    connect(ui->btnModuloPadrao, &QPushButton::clicked, this, [this] { MostrarModulos({}); });
    // The note about modules is shown only when QUENVAR_PKCS11_MODULOS is set and not empty.
    ui->LabelModulosAmbiente->setVisible(!qEnvironmentVariableIsEmpty("QUENVAR_PKCS11_MODULOS"));
    // A chave do escritório tem a sua própria janela (exportar e importar).
    auto* chave = new QPushButton(QStringLiteral("&Chave do escritório…"), this);
    chave->setObjectName(QStringLiteral("btnChaveEscritorio"));
    ui->layoutBotoes->insertWidget(0, chave);
    connect(chave, &QPushButton::clicked, this, [this] {
        // Modal and local to the lambda: it is destroyed as soon as exec returns.
        TDialogoChaveEscritorio janela(FDm, FDialogos, this);
        janela.exec();
    });
    try {
        const auto c = data::LerConfiguracoes(FDm);
        if (c.tempo)
            ui->EditTempo->setCurrentIndex(ui->EditTempo->findText(QString::number(*c.tempo)));
        ui->EditDiretorio->setText(c.pasta);
    } catch (const data::TErroBanco& e) {
        FDialogos.Erro(this, TituloPrograma(), e.Texto());
    }
    // A margem gravada, mesmo fora da faixa (o Salvar explica); sem ela, a que está em vigor.
    ui->EditMargem->setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil)); // "4,0"
    // The margin in force is set first, then replaced below by the one stored in config.ini when
    // there is one.
    ui->EditMargem->setValue(documents::relatorios::MargemRelatorios());
    try {
        if (const auto mm = data::LerMargemRelatorios(data::CaminhoConfigIni(FDm.PastaAplicacao())))
            ui->EditMargem->setValue(*mm);
        ui->CheckContinuarNSU->setChecked(data::LerContinuarAteUltimoNSU(data::CaminhoConfigIni(FDm.PastaAplicacao())));
        // If any config.ini read throws, the module list falls back to the default, while a margin
        // or checkbox already read stays set.
        MostrarModulos(data::LerModulosPKCS11(data::CaminhoConfigIni(FDm.PastaAplicacao())));
    } catch (const data::TErroBanco& e) {
        MostrarModulos({});
        FDialogos.Erro(this, TituloPrograma(), e.Texto());
    }
}

void TFormConfiguracao::MostrarModulos(const QStringList& modulos) {
    ui->ListaModulos->clear();
    // Sem escolha gravada, a lista mostra o que vale: o módulo padrão.
    ui->ListaModulos->addItems(modulos.isEmpty() ? QStringList{QString::fromLatin1(security::ModuloPKCS11Padrao)}
                                                 : modulos);
}

QStringList TFormConfiguracao::Modulos() const {
    QStringList r;
    for (int i = 0; i < ui->ListaModulos->count(); ++i)
        r << ui->ListaModulos->item(i)->text();
    return r;
}

void TFormConfiguracao::btnAdicionarModuloClick() {
    const QString arquivo =
        FDialogos.AbrirArquivo(this, QStringLiteral("Módulo PKCS#11 do token"), QStringLiteral("/usr/lib"),
                               QStringLiteral("Módulos PKCS#11 (*.so *.so.*);;Todos (*)"));
    // A cancelled chooser (empty name) and a file already listed are both ignored.
    if (!arquivo.isEmpty() && !Modulos().contains(arquivo))
        ui->ListaModulos->addItem(arquivo);
}

TFormConfiguracao::~TFormConfiguracao() = default;

void TFormConfiguracao::btnBuscarClick() {
    const QString inicio = QStringLiteral("Ocorreu um erro ao alterar as configurações!");
    bool ok = false;
    // Both checks are needed: an unselected combo and text that is not an integer are each
    // refused.
    const int tempo = ui->EditTempo->currentText().toInt(&ok);
    if (ui->EditTempo->currentIndex() < 0 || !ok) {
        FDialogos.Erro(this, TituloPrograma(), MensagemErro(inicio, QStringLiteral("Escolha o tempo para busca.")));
        return;
    }
    const double margem = ui->EditMargem->value();
    // An empty text means the margin is accepted; otherwise nothing at all is saved and focus goes
    // back to the margin field.
    const QString problemaMargem = documents::relatorios::ProblemaMargemRelatorios(margem);
    if (!problemaMargem.isEmpty()) {
        FDialogos.Erro(this, TituloPrograma(), MensagemErro(inicio, problemaMargem));
        ui->EditMargem->setFocus();
        return;
    }
    QStringList modulos = Modulos();
    // Só o padrão na lista = nenhuma escolha: o config.ini fica sem módulos e segue o padrão.
    if (modulos == QStringList{QString::fromLatin1(security::ModuloPKCS11Padrao)})
        modulos.clear();
    try {
        // Writes go in this order: database, then modules, NSU option and margin in config.ini. A
        // failure midway leaves the earlier writes in place.
        data::SalvarConfiguracoes(FDm, tempo, ui->EditDiretorio->text());
        data::GravarModulosPKCS11(data::CaminhoConfigIni(FDm.PastaAplicacao()), modulos);
        data::GravarContinuarAteUltimoNSU(data::CaminhoConfigIni(FDm.PastaAplicacao()),
                                          ui->CheckContinuarNSU->isChecked());
        data::GravarMargemRelatorios(data::CaminhoConfigIni(FDm.PastaAplicacao()), margem);
        // The margin takes effect only after every write has succeeded.
        documents::relatorios::DefinirMargemRelatorios(margem);
    } catch (const data::TErroBanco& e) {
        FDialogos.Erro(this, TituloPrograma(), MensagemErro(inicio, e.Texto()));
        return;
    }
    // The dialog stays open after saving.
    FDialogos.Informacao(this, TituloPrograma(), QStringLiteral("Configurações alteradas com sucesso!"));
}

} // namespace quenvar::app
