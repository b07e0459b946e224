// SPDX-License-Identifier: Apache-2.0
#include "documents/reports/comum/DialogoVisualizacao.h"

#include "comum/DialogoArquivo.h"
#include "documents/reports/comum/Saidas.h"

#include <QDir>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

namespace quenvar::documents::relatorios {

TDialogoVisualizacao::TDialogoVisualizacao(QWidget* pai, const QString& titulo,
                                           std::vector<TDocumentoRelatorio> documentos)
    : QDialog(pai), FDocumentos(std::move(documentos)), FImpressora(QPrinter::HighResolution) {
    setWindowTitle(titulo);
    setModal(true);
    setObjectName(QStringLiteral("DialogoVisualizacao"));
    // A4 with full page makes the painter's origin the corner of the sheet rather than of the
    // printable area, so the report's own margins decide where things go.
    FImpressora.setPageSize(QPageSize(QPageSize::A4));
    FImpressora.setFullPage(true);
    if (!FDocumentos.empty())
        FImpressora.setDocName(FDocumentos.front().Titulo);

    FPrevia = new QPrintPreviewWidget(&FImpressora, this);
    FPrevia->setObjectName(QStringLiteral("Previa"));
    // Each time the preview asks for pages, every document is painted again into the printer it
    // passes.
    connect(FPrevia, &QPrintPreviewWidget::paintRequested, this,
            [this](QPrinter* impressora) { ImprimirPaginas(FDocumentos, *impressora); });

    FImprimir = new QPushButton(QStringLiteral("&Imprimir"), this);
    FImprimir->setObjectName(QStringLiteral("btnImprimir"));
    FSalvarPDF = new QPushButton(QStringLiteral("Salvar PDF"), this);
    FSalvarPDF->setObjectName(QStringLiteral("btnSalvarPDF"));
    auto* fechar = new QPushButton(QStringLiteral("&Fechar"), this);
    fechar->setObjectName(QStringLiteral("btnFechar"));
    // Save PDF is the default button, so Enter saves; autoDefault is off on the others so focusing
    // them does not take Enter away.
    FSalvarPDF->setDefault(true);
    FSalvarPDF->setAutoDefault(true);
    FImprimir->setAutoDefault(false);
    fechar->setAutoDefault(false);

    auto* zoomMais = new QPushButton(QStringLiteral("Ampliar"), this);
    auto* zoomMenos = new QPushButton(QStringLiteral("Reduzir"), this);
    auto* largura = new QPushButton(QStringLiteral("Ajustar à largura"), this);
    for (QPushButton* b : {zoomMais, zoomMenos, largura})
        b->setAutoDefault(false);
    connect(zoomMais, &QPushButton::clicked, FPrevia, [this] { FPrevia->zoomIn(); });
    connect(zoomMenos, &QPushButton::clicked, FPrevia, [this] { FPrevia->zoomOut(); });
    connect(largura, &QPushButton::clicked, FPrevia, [this] { FPrevia->fitToWidth(); });

    connect(FSalvarPDF, &QPushButton::clicked, this, [this] { SalvarPDF(); });
    connect(FImprimir, &QPushButton::clicked, this, [this] { Imprimir(); });
    connect(fechar, &QPushButton::clicked, this, &QDialog::accept);

    auto* botoes = new QHBoxLayout;
    botoes->addWidget(zoomMenos);
    botoes->addWidget(zoomMais);
    botoes->addWidget(largura);
    botoes->addStretch();
    botoes->addWidget(FImprimir);
    botoes->addWidget(FSalvarPDF);
    botoes->addWidget(fechar);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FPrevia, 1);
    layout->addLayout(botoes);
    // The size is set before fitToWidth so the zoom fits the final width of the window.
    AjustarATela();
    FPrevia->fitToWidth();

    // The hooks are given their defaults only here; SalvarPDF and Imprimir call them later, so
    // they can be replaced after construction.
    EscolherArquivoPDF = [](QWidget* janela, const QString& sugestao) {
        return app::EscolherArquivo(janela, app::TEscolhaArquivo::Salvar, QStringLiteral("Salvar PDF"), sugestao,
                                    QStringLiteral("Arquivos PDF (*.pdf)"));
    };
    Avisar = [](QWidget* janela, const QString& tituloAviso, const QString& texto) {
        QMessageBox::warning(janela, tituloAviso, texto);
    };
    Informar = [](QWidget* janela, const QString& tituloAviso, const QString& texto) {
        QMessageBox::information(janela, tituloAviso, texto);
    };
}

void TDialogoVisualizacao::AjustarATela() {
    // 900 x 1000 no máximo, dentro da área livre da tela (sem a barra de tarefas): numa tela de
    // 768 ou 600 pixels os botões de baixo continuam à vista.
    const QScreen* tela = (parentWidget() && parentWidget()->screen()) ? parentWidget()->screen() : screen();
    if (!tela) {
        resize(900, 1000);
        return;
    }
    const QRect livre = tela->availableGeometry();
    // A moldura da janela fica fora do tamanho pedido.
    const int largura = std::min(900, livre.width() - 16);
    const int altura = std::min(1000, livre.height() - 40);
    resize(largura, altura);
    move(livre.x() + (livre.width() - largura) / 2, livre.y() + std::max(0, (livre.height() - altura - 30) / 2));
}

QString TDialogoVisualizacao::NomeSugerido(const QString& titulo) {
    // "CT-e: 000.000.317" não é nome de arquivo em todo sistema: sem dois-pontos, barras e afins.
    QString nome = titulo;
    // Each run of forbidden characters, plus the spaces after it, becomes one space: "CT-e:
    // 000.000.317" becomes "CT-e 000.000.317".
    nome.replace(QRegularExpression(QStringLiteral("[:/\\\\*?\"<>|]+\\s*")), QStringLiteral(" "));
    nome = nome.simplified();
    // A title made only of forbidden characters or spaces falls back to "relatorio".
    return nome.isEmpty() ? QStringLiteral("relatorio") : nome;
}

TDialogoVisualizacao::~TDialogoVisualizacao() = default;

bool TDialogoVisualizacao::SalvarPDF() {
    const QString titulo = FDocumentos.empty() ? QStringLiteral("relatorio") : NomeSugerido(FDocumentos.front().Titulo);
    // The suggestion points into the home directory; an empty answer means the user cancelled.
    QString caminho = EscolherArquivoPDF(this, QDir::home().filePath(titulo + QStringLiteral(".pdf")));
    if (caminho.isEmpty())
        return false;
    // The check ignores case, so "Nota.PDF" is kept as it is and not given a second extension.
    if (!caminho.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        caminho += QStringLiteral(".pdf");
    // A failure while writing is shown through Avisar instead of escaping the button's slot.
    try {
        GravarPDF(FDocumentos, caminho);
        Informar(this, QStringLiteral("Salvar PDF"),
                 QStringLiteral("PDF gravado em %1").arg(QDir::toNativeSeparators(caminho)));
        return true;
    } catch (const std::exception& e) {
        Avisar(this, QStringLiteral("Aviso"), QString::fromUtf8(e.what()));
        return false;
    }
}

void TDialogoVisualizacao::Imprimir() {
    // Printing uses its own printer, separate from FImpressora, so choices made in the print
    // dialog do not change the preview.
    QPrinter impressora(QPrinter::HighResolution);
    QPrintDialog dialogo(&impressora, this);
    dialogo.setWindowTitle(QStringLiteral("Imprimir"));
    if (dialogo.exec() != QDialog::Accepted)
        return;
    try {
        ImprimirPaginas(FDocumentos, impressora);
    } catch (const std::exception& e) {
        Avisar(this, QStringLiteral("Aviso"), QString::fromUtf8(e.what()));
    }
}

} // namespace quenvar::documents::relatorios
