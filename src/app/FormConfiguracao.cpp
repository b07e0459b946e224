// SPDX-License-Identifier: Apache-2.0
#include "app/FormConfiguracao.h"

#include "app/Mensagens.h"
#include "comum/Dialogos.h"
#include "data/Configuracoes.h"
#include "data/DmConexao.h"
#include "data/ErroBanco.h"
#include "ui_FormConfiguracao.h"

namespace quenvar::app {

TFormConfiguracao::TFormConfiguracao(data::TdmConexao& dm, IDialogos& dialogos, QWidget* pai)
    : QDialog(pai, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TFormConfiguracao>()), FDm(dm), FDialogos(dialogos) {
    ui->setupUi(this);
    QPalette branco = palette();
    branco.setColor(QPalette::Window, Qt::white);
    setPalette(branco);
    ui->EditDiretorio->setVisible(false);
    ui->EditTempo->setCurrentIndex(-1);
    connect(ui->btnBuscar, &QPushButton::clicked, this, [this] { btnBuscarClick(); });
    try {
        const auto c = data::LerConfiguracoes(FDm);
        if (c.tempo)
            ui->EditTempo->setCurrentIndex(ui->EditTempo->findText(QString::number(*c.tempo)));
        ui->EditDiretorio->setText(c.pasta);
    } catch (const data::TErroBanco& e) {
        FDialogos.Erro(this, TituloPrograma(), e.Texto());
    }
}

TFormConfiguracao::~TFormConfiguracao() = default;

void TFormConfiguracao::btnBuscarClick() {
    const QString inicio = QStringLiteral("Ocorreu um erro ao alterar as configurações!");
    bool ok = false;
    const int tempo = ui->EditTempo->currentText().toInt(&ok);
    if (ui->EditTempo->currentIndex() < 0 || !ok) {
        FDialogos.Erro(this, TituloPrograma(), MensagemErro(inicio, QStringLiteral("Escolha o tempo para busca.")));
        return;
    }
    try {
        data::SalvarConfiguracoes(FDm, tempo, ui->EditDiretorio->text());
    } catch (const data::TErroBanco& e) {
        FDialogos.Erro(this, TituloPrograma(), MensagemErro(inicio, e.Texto()));
        return;
    }
    FDialogos.Informacao(this, TituloPrograma(), QStringLiteral("Configurações Alterada com sucesso!"));
}

} // namespace quenvar::app
