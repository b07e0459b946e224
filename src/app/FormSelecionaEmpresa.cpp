// SPDX-License-Identifier: Apache-2.0
#include "app/FormSelecionaEmpresa.h"

#include "app/Globais.h"
#include "app/Mensagens.h"
#include "comum/Dialogos.h"
#include "data/DmConexao.h"
#include "data/Empresas.h"
#include "data/ErroBanco.h"
#include "ui_FormSelecionaEmpresa.h"

#include <QShowEvent>
#include <QTimer>

namespace quenvar::app {

TFormSelecionaEmpresa::TFormSelecionaEmpresa(data::TdmConexao& dm, IDialogos& dialogos, QWidget* pai)
    : QDialog(pai), ui(std::make_unique<Ui::TFormSelecionaEmpresa>()), FDm(dm), FDialogos(dialogos) {
    ui->setupUi(this);
    connect(ui->btnSelecionar, &QPushButton::clicked, this, [this] { btnSelecionarClick(); });
}

TFormSelecionaEmpresa::~TFormSelecionaEmpresa() = default;

void TFormSelecionaEmpresa::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    if (!FPreenchida) {
        FPreenchida = true;
        FormShow();
    }
}

void TFormSelecionaEmpresa::FormShow() {
    FPreenchida = true;
    std::vector<data::TItemEmpresa> empresas;
    try {
        empresas = data::ListarEmpresas(FDm);
    } catch (const data::TErroBanco& e) {
        FDialogos.Erro(this, TituloPrograma(), e.Texto());
        return;
    }
    for (const auto& e : empresas)
        ui->ComboEmpresa->addItem(QString::number(e.id) + QLatin1Char('-') + e.nome);
    if (empresas.size() == 1) {
        ui->ComboEmpresa->setCurrentIndex(0);
        // Fecha depois que o exec() começou (fechar dentro do showEvent não encerra o laço modal).
        QTimer::singleShot(0, this, [this] { btnSelecionarClick(); });
    }
}

void TFormSelecionaEmpresa::btnSelecionarClick() {
    const QString texto = ui->ComboEmpresa->currentText();
    bool ok = false;
    const int id = texto.split(QLatin1Char('-')).first().trimmed().toInt(&ok);
    if (ok)
        empresa = id;
    else
        FDialogos.Erro(this, TituloPrograma(), QStringLiteral("'%1' não é um número de empresa válido.").arg(texto));
    accept();
}

} // namespace quenvar::app
