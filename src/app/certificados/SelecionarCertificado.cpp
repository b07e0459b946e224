// SPDX-License-Identifier: Apache-2.0
// Janela de escolha e importação de certificados.
#include "app/certificados/SelecionarCertificado.h"

#include "comum/Dialogos.h"
#include "security/DFeSSL.h"
#include "security/Excecoes.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <filesystem>
#include <optional>

namespace quenvar::app {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The operation and the error text are joined with \r separators into one message.
QString MensagemErro(const QString& operacao, const std::exception& e) {
    return QStringLiteral("Ocorreu um erro ao %1\rErro:\r%2").arg(operacao, QString::fromUtf8(e.what()));
}

} // namespace

// The constructor builds the grid and buttons and ends by calling Carregar, so the grid is filled
// before the dialog is shown. A read failure opens an error box while the constructor is still
// running.
TfrSelecionarCertificado::TfrSelecionarCertificado(security::TDFeSSL& ssl, IDialogos& dialogos, QWidget* pai)
    : QDialog(pai), FSSL(ssl), FDialogos(dialogos) {
    setObjectName(QStringLiteral("frSelecionarCertificado"));
    setWindowTitle(QStringLiteral("Selecionar o Certificado"));
    resize(658, 237);

    StringGrid1 = new QTableWidget(this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setColumnCount(5);
    StringGrid1->setHorizontalHeaderLabels({QStringLiteral("Num.Série"), QStringLiteral("Razão Social"),
                                            QStringLiteral("CNPJ"), QStringLiteral("Validade"),
                                            QStringLiteral("Certificadora")});
    // These widths are applied in the same order as the header labels above.
    const int larguras[] = {220, 250, 120, 80, 150};
    for (int i = 0; i < 5; ++i)
        StringGrid1->setColumnWidth(i, larguras[i]);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->verticalHeader()->hide();

    btnImportar = new QPushButton(QStringLiteral("Importar certificado A1 (.pfx)…"), this);
    btnImportar->setObjectName(QStringLiteral("btnImportar"));
    btnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);

    auto* barra = new QHBoxLayout;
    barra->addWidget(btnImportar);
    barra->addStretch();
    barra->addWidget(btnCancelar);
    barra->addWidget(btnOK);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(StringGrid1);
    layout->addLayout(barra);

    // OK, the Enter key (OK is the default button) and a double-click on a row all accept the
    // dialog. The caller reads the choice with LinhaAtual after the dialog closes.
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnImportar, &QPushButton::clicked, this, &TfrSelecionarCertificado::btnImportarClick);
    connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, &QDialog::accept);

    Carregar();
}

TfrSelecionarCertificado::~TfrSelecionarCertificado() = default;

void TfrSelecionarCertificado::Carregar() {
    // Como a grade original: sempre uma primeira linha de dados, vazia se não houver certificado.
    StringGrid1->setRowCount(1);
    for (int c = 0; c < 5; ++c)
        StringGrid1->setItem(0, c, new QTableWidgetItem);
    try {
        FSSL.LerCertificadosStore();
    } catch (const std::exception& e) {
        FDialogos.Erro(this, QStringLiteral("Erro"), MensagemErro(QStringLiteral("ler os certificados"), e));
        return;
    }
    auto& lista = FSSL.ListaCertificados();
    int linha = -1;
    // linha counts only the certificates that are shown: the first reuses row 0 and each later one
    // inserts a row. With three certificates where the second has no CNPJ, the grid gets rows 0
    // and 1.
    for (size_t i = 0; i < lista.Count(); ++i) {
        const auto& d = lista.Objects(i);
        if (d.CNPJ.empty())
            continue; // certificado pessoal ou sem CNPJ: não serve para a empresa
        ++linha;
        if (linha > 0)
            StringGrid1->insertRow(linha);
        const QString textos[] = {Q(d.NumeroSerie), Q(d.RazaoSocial()), Q(d.CNPJ), Q(d.DataVencTexto()),
                                  Q(d.Certificadora())};
        for (int c = 0; c < 5; ++c)
            StringGrid1->setItem(linha, c, new QTableWidgetItem(textos[c]));
    }
    // The first row is selected so that pressing OK without clicking picks it.
    StringGrid1->setCurrentCell(0, 0);
}

// Only the first four columns are returned; Certificadora is left out. With no current row, row 0
// is read, and Carregar always creates that row, possibly with empty texts.
QStringList TfrSelecionarCertificado::LinhaAtual() const {
    QStringList r;
    const int linha = std::max(StringGrid1->currentRow(), 0);
    for (int c = 0; c < 4; ++c) {
        const QTableWidgetItem* item = StringGrid1->item(linha, c);
        r << (item ? item->text() : QString());
    }
    return r;
}

// The steps are: choose a file, type the password, import, reload the grid, then select the
// imported certificate. Cancelling either prompt returns with nothing changed.
void TfrSelecionarCertificado::btnImportarClick() {
    const QString arquivo = FDialogos.AbrirArquivo(this, QStringLiteral("Importar certificado A1"), QString(),
                                                   QStringLiteral("Certificados A1 (*.pfx *.p12);;Todos (*)"));
    if (arquivo.isEmpty())
        return;
    std::optional<QString> senha =
        FDialogos.PedirTexto(this, QStringLiteral("Senha do certificado"),
                             QStringLiteral("Senha do arquivo %1:").arg(QFileInfo(arquivo).fileName()), true);
    if (!senha)
        return;
    security::TDFeSSL::TImportacao r;
    try {
        // The password is converted to UTF-8, and both the QString and the byte copy are
        // overwritten with zeros right after use. The inner catch wipes the bytes before
        // rethrowing, so the same happens when the import throws.
        QByteArray senhaUtf8 = senha->toUtf8();
        senha->fill(QChar(0));
        const std::string_view sv(senhaUtf8.constData(), static_cast<size_t>(senhaUtf8.size()));
        try {
            r = FSSL.ImportarCertificadoA1(std::filesystem::path(arquivo.toStdString()), sv);
        } catch (...) {
            senhaUtf8.fill('\0');
            throw;
        }
        senhaUtf8.fill('\0');
    } catch (const std::exception& e) {
        FDialogos.Erro(this, QStringLiteral("Erro"), MensagemErro(QStringLiteral("importar o certificado!"), e));
        return;
    }
    // The grid is reloaded before the checks so the new certificate appears in it. Carregar hides
    // certificates without a CNPJ, which is why that case gets its own warning.
    Carregar();
    if (r.dados.CNPJ.empty()) {
        FDialogos.Aviso(
            this, QStringLiteral("Aviso"),
            QStringLiteral("O certificado foi importado, mas não tem CNPJ e por isso não aparece na lista."));
        return;
    }
    // This selects the row whose serial number matches the imported one; if several rows match,
    // the last one stays selected.
    for (int l = 0; l < StringGrid1->rowCount(); ++l)
        if (StringGrid1->item(l, 0) && StringGrid1->item(l, 0)->text() == Q(r.dados.NumeroSerie))
            StringGrid1->setCurrentCell(l, 0);
    // An expired certificate is still imported and kept in the list; the user only gets a warning
    // with its expiry date.
    if (r.vencido)
        FDialogos.Aviso(this, QStringLiteral("Aviso"),
                        QStringLiteral("O certificado foi importado, mas está vencido desde %1. Ele não será aceito "
                                       "no envio à autoridade.")
                            .arg(Q(r.dados.DataVencTexto())));
    else
        FDialogos.Informacao(this, QStringLiteral("Informação"), QStringLiteral("Certificado importado com sucesso!"));
}

} // namespace quenvar::app
