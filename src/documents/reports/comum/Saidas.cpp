// SPDX-License-Identifier: Apache-2.0
#include "documents/reports/comum/Saidas.h"

#include "documents/reports/comum/Pintura.h"

#include <QBuffer>
#include <QDir>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <stdexcept>

namespace quenvar::documents::relatorios {

namespace {

constexpr int CResolucaoPDF = 1200;

std::runtime_error Falha(const QString& texto) {
    return std::runtime_error(texto.toStdString());
}

void EscreverPDF(const std::vector<TDocumentoRelatorio>& documentos, QIODevice& destino) {
    QPdfWriter pdf(&destino);
    pdf.setResolution(CResolucaoPDF);
    pdf.setCreator(QStringLiteral("Quenvar"));
    if (!documentos.empty())
        pdf.setTitle(documentos.front().Titulo);
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QPainter pintor;
    if (!pintor.begin(&pdf))
        throw Falha(QStringLiteral("Não foi possível iniciar o PDF."));
    bool primeira = true;
    for (const TDocumentoRelatorio& d : documentos)
        for (const TPagina& p : d.Paginas) {
            if (!primeira)
                pdf.newPage();
            primeira = false;
            PintarPagina(pintor, p, CResolucaoPDF);
        }
    pintor.end();
}

} // namespace

int TotalPaginas(const std::vector<TDocumentoRelatorio>& documentos) {
    int n = 0;
    for (const auto& d : documentos)
        n += static_cast<int>(d.Paginas.size());
    return n;
}

QByteArray GerarPDF(const std::vector<TDocumentoRelatorio>& documentos) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EscreverPDF(documentos, buffer);
    buffer.close();
    return bytes;
}

void GravarPDF(const std::vector<TDocumentoRelatorio>& documentos, const QString& caminho) {
    if (TotalPaginas(documentos) == 0)
        throw Falha(QStringLiteral("Nenhuma página para gravar em \"%1\".").arg(caminho));
    QSaveFile arquivo(caminho);
    if (!arquivo.open(QIODevice::WriteOnly))
        throw Falha(QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2").arg(caminho, arquivo.errorString()));
    EscreverPDF(documentos, arquivo);
    if (!arquivo.commit())
        throw Falha(QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2").arg(caminho, arquivo.errorString()));
}

QImage ImagemPagina(const TPagina& pagina, double dpi) {
    const QSize tam(qRound(pagina.Tamanho().width() * dpi / 96.0), qRound(pagina.Tamanho().height() * dpi / 96.0));
    QImage img(tam, QImage::Format_RGB32);
    img.setDotsPerMeterX(qRound(dpi / 0.0254));
    img.setDotsPerMeterY(qRound(dpi / 0.0254));
    img.fill(Qt::white);
    QPainter pintor(&img);
    PintarPagina(pintor, pagina, dpi);
    pintor.end();
    return img;
}

QStringList GravarPNG(const std::vector<TDocumentoRelatorio>& documentos, const QString& pasta, double dpi) {
    if (!QDir().mkpath(pasta))
        throw Falha(QStringLiteral("Não foi possível criar a pasta \"%1\".").arg(pasta));
    QStringList caminhos;
    int n = 0;
    for (const TDocumentoRelatorio& d : documentos)
        for (const TPagina& p : d.Paginas) {
            const QString caminho =
                QDir(pasta).filePath(QStringLiteral("pagina-%1.png").arg(++n, 3, 10, QLatin1Char('0')));
            QSaveFile arquivo(caminho);
            if (!arquivo.open(QIODevice::WriteOnly) || !ImagemPagina(p, dpi).save(&arquivo, "PNG") || !arquivo.commit())
                throw Falha(QStringLiteral("Não foi possível gravar o arquivo \"%1\".").arg(caminho));
            caminhos << caminho;
        }
    return caminhos;
}

void ImprimirPaginas(const std::vector<TDocumentoRelatorio>& documentos, QPrinter& impressora) {
    impressora.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    impressora.setFullPage(true);
    QPainter pintor;
    if (!pintor.begin(&impressora))
        throw Falha(QStringLiteral("Não foi possível iniciar a impressão."));
    const double dpi = impressora.logicalDpiY();
    bool primeira = true;
    for (const TDocumentoRelatorio& d : documentos)
        for (const TPagina& p : d.Paginas) {
            if (!primeira)
                impressora.newPage();
            primeira = false;
            PintarPagina(pintor, p, dpi);
        }
    pintor.end();
}

} // namespace quenvar::documents::relatorios
