// SPDX-License-Identifier: Apache-2.0
#include "app/FormCadCertificado.h"

#include "app/certificados/SelecionarCertificado.h"
#include "comum/Dialogos.h"
#include "comum/Mensagens.h"
#include "data/CienciaAutomatica.h"
#include "data/DmConexao.h"
#include "data/Empresas.h"
#include "data/ErroBanco.h"
#include "data/ModulosPKCS11.h"
#include "data/PastaInicial.h"
#include "data/Segredos.h"
#include "dfe/nfe/FiscalNFe.h"
#include "security/DFeSSL.h"
#include "security/ModulosPKCS11.h"
#include "ui_FormCadCertificado.h"

#include <QDir>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>

namespace quenvar::app {

TFormCadCertificado::TFormCadCertificado(data::TdmConexao& dm, IDialogos& dialogos, QWidget* pai)
    : QWidget(pai, Qt::Window), ui(std::make_unique<Ui::TFormCadCertificado>()), FDm(dm), FDialogos(dialogos) {
    // With WA_DeleteOnClose, Qt deletes the form when it closes, so no one may use a pointer to it
    // after close.
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    ui->EditUF->addItems(data::UFsCadastro());
    // Index -1 leaves the UF empty until the user picks one. Gravar stores that case as an empty
    // string.
    ui->EditUF->setCurrentIndex(-1);
    // The hidden ID field carries the record id from EditarCertificado to Gravar. In include mode
    // it is empty, and toInt gives 0.
    ui->EditID->setVisible(false);
    // The form starts in include mode. EditarCertificado swaps Salvar for Editar.
    ui->btnEditar->setVisible(false);
    connect(ui->btnSalvar, &QPushButton::clicked, this, [this] { btnSalvarClick(); });
    connect(ui->btnEditar, &QPushButton::clicked, this, [this] { btnEditarClick(); });
    connect(ui->btnFechar, &QPushButton::clicked, this, [this] { close(); });
    connect(ui->btnPasta, &QToolButton::clicked, this, [this] { btnPastaClick(); });
    connect(ui->btnSelecionarCertificado, &QToolButton::clicked, this, [this] { btnSelecionarCertificadoClick(); });
    // A mensagem da conferência fica logo abaixo dos campos, em vermelho, até o próximo "Salvar".
    FLabelValidacao = new QLabel(this);
    FLabelValidacao->setObjectName(QStringLiteral("LabelValidacao"));
    FLabelValidacao->setWordWrap(true);
    // Até três linhas sem ser espremida pelos campos (o rótulo que quebra linha não pede a altura).
    FLabelValidacao->setMinimumHeight(FLabelValidacao->fontMetrics().lineSpacing() * 3 + 4);
    FLabelValidacao->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FLabelValidacao->setStyleSheet(QStringLiteral("color: #b00020; font-weight: bold;"));
    FLabelValidacao->hide();
    // If the top layout is not a QVBoxLayout, the label stays parented to the form but is never
    // placed in a layout.
    if (auto* layout = qobject_cast<QVBoxLayout*>(this->layout()))
        layout->insertWidget(1, FLabelValidacao);
    // Gravar passes this lookup to ValidarEmpresa. Because it is a stored callable, it can be
    // replaced after construction.
    ProcurarCertificado = [this](const QString& serie) { return ProcurarNoRepositorio(serie); };
}

QString TFormCadCertificado::MensagemValidacao() const {
    return FLabelValidacao->isHidden() ? QString() : FLabelValidacao->text();
}

// First it clears the red border from every child that carries the quenvarInvalido property, so at
// most one field is marked at a time. If no child has the object name given in problema->campo,
// only the label shows the message.
void TFormCadCertificado::MostrarProblema(const std::optional<TCampoInvalido>& problema) {
    for (auto* campo : findChildren<QWidget*>())
        if (campo->property("quenvarInvalido").toBool()) {
            campo->setProperty("quenvarInvalido", false);
            campo->setStyleSheet(QString());
        }
    if (!problema) {
        FLabelValidacao->clear();
        FLabelValidacao->hide();
        return;
    }
    FLabelValidacao->setText(problema->mensagem);
    FLabelValidacao->show();
    if (auto* campo = findChild<QWidget*>(problema->campo)) {
        campo->setProperty("quenvarInvalido", true);
        campo->setStyleSheet(QStringLiteral("border: 1px solid #b00020;"));
        campo->setToolTip(problema->mensagem);
        campo->setFocus();
    }
}

// Assigns the configured module list, taken from config.ini in the application folder and passed
// through ModulosPKCS11Efetivos, to the SSL component on each call.
void TFormCadCertificado::ConfigurarModulos() {
    auto& ssl = FDm.FiscalNFe1().SSL();
    ssl.ModulosPKCS11 =
        security::ModulosPKCS11Efetivos(data::ModulosPKCS11Configurados(data::CaminhoConfigIni(FDm.PastaAplicacao())));
}

// Reloads the store on each call and scans it in order, comparing serials without regard to case,
// so "0a1b" matches "0A1B". The first match returns its CNPJ and its expiry in whole seconds.
// Errors from ConfigurarModulos are not caught here.
std::optional<TCertificadoCadastro> TFormCadCertificado::ProcurarNoRepositorio(const QString& numeroSerie) {
    ConfigurarModulos();
    auto& ssl = FDm.FiscalNFe1().SSL();
    ssl.LerCertificadosStore();
    auto& lista = ssl.ListaCertificados();
    for (size_t i = 0; i < lista.Count(); ++i) {
        const auto& d = lista.Objects(i);
        if (QString::fromStdString(d.NumeroSerie).compare(numeroSerie, Qt::CaseInsensitive) != 0)
            continue;
        TCertificadoCadastro c;
        c.CNPJ = QString::fromStdString(d.CNPJ);
        c.validade = QDateTime::fromSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::seconds>(d.DataVenc.time_since_epoch()).count());
        return c;
    }
    return std::nullopt;
}

// Defined here, where ui_FormCadCertificado.h is included, so the unique_ptr deletes a complete Ui
// type.
TFormCadCertificado::~TFormCadCertificado() = default;

// If loading fails, the method returns before any field is touched.
void TFormCadCertificado::EditarCertificado(int id) {
    data::TEmpresa e;
    try {
        e = data::CarregarEmpresa(FDm, id, false);
    } catch (const data::TErroBanco& erro) {
        FDialogos.Erro(this, TituloPrograma(), erro.Texto());
        return;
    }
    // Cleared so an unreadable password from a previously edited record does not carry over.
    FSenhaIlegivel.clear();
    try {
        e.senha = data::RevelarSenhaCertificado(e.senhaGuardada);
    } catch (const data::TErroBanco& erro) {
        // Os outros campos continuam editáveis; a senha guardada fica até que outra seja digitada.
        FSenhaIlegivel = e.senhaGuardada;
        FDialogos.Erro(this, TituloPrograma(), erro.Texto());
    }
    ui->EditCNPJ->setText(e.CNPJ);
    ui->EditNome->setText(e.nome);
    ui->EditNumSerie->setText(e.numserie);
    ui->EditSenha->setText(e.senha);
    // Reset after filling the field, so isModified in Gravar means only that the user typed a new
    // password.
    ui->EditSenha->setModified(false);
    ui->EditUtlimoNsu->setText(e.ultimonsu);
    ui->EditEmail->setText(e.email);
    ui->EditEmpresa->setText(e.empresa);
    ui->EditPasta->setText(e.pasta);
    ui->EditID->setText(QString::number(e.id));
    ui->EditValidade->setText(e.validade);
    // findText gives -1 when the stored UF is not in the list, and that leaves the combo empty.
    ui->EditUF->setCurrentIndex(ui->EditUF->findText(e.UF));
    try {
        ui->CheckCienciaAutomatica->setChecked(data::LerCienciaAutomatica(FDm, e.id));
    } catch (const data::TErroBanco& erro) {
        FDialogos.Erro(this, TituloPrograma(), erro.Texto());
    }
    ui->btnSalvar->setVisible(false);
    ui->btnEditar->setVisible(true);
}

bool TFormCadCertificado::Gravar(bool incluir) {
    data::TEmpresa e;
    e.id = ui->EditID->text().toInt();
    e.CNPJ = ui->EditCNPJ->text();
    e.nome = ui->EditNome->text();
    e.UF = ui->EditUF->currentIndex() >= 0 ? ui->EditUF->currentText() : QString();
    e.senha = ui->EditSenha->text();
    // Applies only in edit mode, only when decryption failed, and only when the user did not touch
    // the password field.
    if (!incluir && !FSenhaIlegivel.isEmpty() && !ui->EditSenha->isModified()) {
        e.senhaGuardada = FSenhaIlegivel;
        e.manterSenhaGuardada = true;
    }
    e.ultimonsu = ui->EditUtlimoNsu->text();
    e.email = ui->EditEmail->text();
    e.numserie = ui->EditNumSerie->text();
    e.empresa = ui->EditEmpresa->text();
    e.pasta = ui->EditPasta->text();
    e.validade = ui->EditValidade->text();
    // Conferido antes de gravar: um cadastro vazio ou com o certificado de outra empresa só
    // apareceria como erro na primeira consulta, horas depois.
    const auto problema = ValidarEmpresa(e, ProcurarCertificado, FDm.Agora());
    MostrarProblema(problema);
    if (problema)
        return false;
    // The CNPJ is reduced to digits only after validation, so ValidarEmpresa sees it as it was
    // typed.
    e.CNPJ = SoDigitosDocumento(e.CNPJ);
    try {
        if (incluir)
            data::IncluirEmpresa(FDm, e);
        else
            data::AlterarEmpresa(FDm, e);
        // A newly inserted company has no id in EditID, so its id comes from
        // UltimaEmpresaIncluida.
        data::GravarCienciaAutomatica(FDm, incluir ? data::UltimaEmpresaIncluida(FDm) : e.id,
                                      ui->CheckCienciaAutomatica->isChecked());
    } catch (const data::TErroBanco& erro) {
        FDialogos.Erro(this, TituloPrograma(),
                       MensagemErro(incluir ? QStringLiteral("Ocorreu um erro ao adicionar o certificado!")
                                            : QStringLiteral("Ocorreu um erro ao alterar o certificado!"),
                                    erro.Texto()));
        return false;
    }
    FDialogos.Informacao(this, TituloPrograma(),
                         incluir ? QStringLiteral("Certificado incluído com sucesso!")
                                 : QStringLiteral("Certificado Alterado com sucesso!"));
    // A failure to refresh the list is only reported. The save has already succeeded and the
    // method still returns true.
    try {
        FDm.FDQueryCertificados().Atualizar();
    } catch (const data::TErroBanco& erro) {
        FDialogos.Erro(this, TituloPrograma(), erro.Texto());
    }
    // Closing is deferred until the click handler returns, because WA_DeleteOnClose would
    // otherwise delete the form while its own method is still running.
    QTimer::singleShot(0, this, [this] { close(); });
    return true;
}

void TFormCadCertificado::btnSalvarClick() {
    Gravar(true);
}

void TFormCadCertificado::btnEditarClick() {
    Gravar(false);
}

void TFormCadCertificado::btnSelecionarCertificadoClick() {
    // O repositório é o do componente NF-e do módulo de dados (A1 importados e tokens A3); os
    // módulos PKCS#11 são relidos do config.ini, que a janela de configurações pode ter mudado.
    auto& ssl = FDm.FiscalNFe1().SSL();
    try {
        ConfigurarModulos();
    } catch (const data::TErroBanco& e) {
        FDialogos.Erro(this, TituloPrograma(), e.Texto());
        return;
    }
    TfrSelecionarCertificado seletor(ssl, FDialogos, this);
    if (seletor.exec() != QDialog::Accepted)
        return;
    // The columns are serial, company, CNPJ and validity. QStringList::value gives an empty string
    // for any missing column.
    const QStringList linha = seletor.LinhaAtual();
    ui->EditNumSerie->setText(linha.value(0));
    ui->EditEmpresa->setText(linha.value(1));
    ui->EditCNPJ->setText(linha.value(2));
    ui->EditValidade->setText(linha.value(3));
}

void TFormCadCertificado::btnPastaClick() {
    // Starts from the current folder, or from the application folder when the field is empty.
    // Cancelling returns an empty string and leaves the field unchanged.
    const QString inicial =
        ui->EditPasta->text().isEmpty() ? QString::fromStdString(FDm.PastaAplicacao().string()) : ui->EditPasta->text();
    const QString escolhida = FDialogos.EscolherPasta(this, QStringLiteral("Pasta Personalizada"), inicial);
    if (!escolhida.isEmpty())
        ui->EditPasta->setText(QDir::fromNativeSeparators(escolhida));
}

} // namespace quenvar::app
