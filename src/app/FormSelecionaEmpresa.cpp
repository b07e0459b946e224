// SPDX-License-Identifier: Apache-2.0
#include "app/FormSelecionaEmpresa.h"

#include "app/Globais.h"
#include "comum/Dialogos.h"
#include "comum/Mensagens.h"
#include "data/DmConexao.h"
#include "data/Empresas.h"
#include "data/ErroBanco.h"
#include "ui_FormSelecionaEmpresa.h"

#include <QCompleter>
#include <QLineEdit>
#include <QShowEvent>
#include <QTimer>

namespace quenvar::app {

TFormSelecionaEmpresa::TFormSelecionaEmpresa(data::TdmConexao& dm, IDialogos& dialogos, QWidget* pai)
    : QDialog(pai), ui(std::make_unique<Ui::TFormSelecionaEmpresa>()), FDm(dm), FDialogos(dialogos) {
    ui->setupUi(this);
    // Com dezenas de clientes, procurar pelo nome ou pelo CNPJ digitando uma parte dele.
    ui->ComboEmpresa->setEditable(true);
    ui->ComboEmpresa->setInsertPolicy(QComboBox::NoInsert);
    ui->ComboEmpresa->lineEdit()->setPlaceholderText(QStringLiteral("Digite parte do nome ou do CNPJ"));
    ui->ComboEmpresa->setMinimumContentsLength(48);
    if (auto* completar = ui->ComboEmpresa->completer()) {
        completar->setCompletionMode(QCompleter::PopupCompletion);
        completar->setFilterMode(Qt::MatchContains);
        completar->setCaseSensitivity(Qt::CaseInsensitive);
    }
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
        ui->ComboEmpresa->addItem(QString::number(e.id) + QLatin1Char('-') + e.nome +
                                      (e.CNPJ.isEmpty() ? QString() : QStringLiteral(" (CNPJ %1)").arg(e.CNPJ)),
                                  e.id);
    if (empresas.empty()) {
        // Nada a escolher: avisa onde cadastrar e segue para a janela principal.
        QTimer::singleShot(0, this, [this] { btnSelecionarClick(); });
    } else if (empresas.size() == 1) {
        ui->ComboEmpresa->setCurrentIndex(0);
        // Fecha depois que o exec() começou (fechar dentro do showEvent não encerra o laço modal).
        QTimer::singleShot(0, this, [this] { btnSelecionarClick(); });
    }
}

void TFormSelecionaEmpresa::btnSelecionarClick() {
    if (ui->ComboEmpresa->count() == 0) {
        FDialogos.Informacao(this, TituloPrograma(),
                             QStringLiteral("Nenhuma empresa cadastrada ainda.\nCadastre a primeira em "
                                            "Configurações > Empresa."));
        accept();
        return;
    }
    const QString texto = ui->ComboEmpresa->currentText();
    bool ok = false;
    // O item escolhido (ou cujo texto foi digitado inteiro) traz o id; senão, o número antes do "-".
    const int indice = ui->ComboEmpresa->findText(texto);
    int id = indice >= 0 ? ui->ComboEmpresa->itemData(indice).toInt(&ok) : 0;
    if (!ok)
        id = texto.split(QLatin1Char('-')).first().trimmed().toInt(&ok);
    if (ok)
        empresa = id;
    else
        FDialogos.Erro(this, TituloPrograma(), QStringLiteral("'%1' não é um número de empresa válido.").arg(texto));
    accept();
}

} // namespace quenvar::app
