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
#include <QTransform>
#include <algorithm>
#include <stdexcept>
#include <type_traits>

namespace quenvar::documents::relatorios {

namespace {

constexpr int CResolucaoPDF = 1200;

std::runtime_error Falha(const QString& texto) {
    return std::runtime_error(texto.toStdString());
}

// A folha do tamanho da página (A4 em pé, A5 deitado...): com uma folha A4 fixa, uma página A5
// sairia no alto de uma A4. O tamanho é procurado entre os padrões, para a impressora reconhecer
// a folha; deitada quando mais larga que alta.
QPageLayout LayoutDaPagina(const TPagina& p) {
    const QSizeF pontos = p.Tamanho() * (72.0 / 96.0);
    const bool deitada = pontos.width() > pontos.height();
    const QPageSize tamanho(deitada ? pontos.transposed() : pontos, QPageSize::Point, QString(), QPageSize::FuzzyMatch);
    return QPageLayout(tamanho, deitada ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

// Área ocupada pelos elementos da página (unidades de página).
QRectF Ocupado(const TPagina& p) {
    QRectF r;
    for (const TElemento& e : p.Elementos())
        std::visit(
            [&](const auto& el) {
                if constexpr (std::is_same_v<std::decay_t<decltype(el)>, TLinha>)
                    r |= QRectF(el.De, el.Ate).normalized().adjusted(-0.5, -0.5, 0.5, 0.5);
                else
                    r |= el.Area;
            },
            e);
    return r;
}

// Numa impressora cuja borda não imprimível passa das margens do relatório, a página inteira é
// reduzida (e centrada) até o que ela ocupa caber na área que a impressora imprime: o leiaute se
// ajusta à impressora, nada sai cortado. Sem essa borda (PDF, imagens) nada muda.
QTransform AjusteAreaImprimivel(const TPagina& p, const QPageLayout& layout, double dpi) {
    QPageLayout emPontos = layout;
    emPontos.setUnits(QPageLayout::Point);
    const QMarginsF minimas = emPontos.minimumMargins();
    if (minimas.isNull())
        return {};
    constexpr double fator = 96.0 / 72.0; // pontos → unidades de página
    const QRectF imprimivel = QRectF(QPointF(0, 0), p.Tamanho())
                                  .adjusted(minimas.left() * fator, minimas.top() * fator, -minimas.right() * fator,
                                            -minimas.bottom() * fator);
    const QRectF ocupado = Ocupado(p);
    if (ocupado.isEmpty() || imprimivel.contains(ocupado))
        return {};
    const double escala = std::min({1.0, imprimivel.width() / ocupado.width(), imprimivel.height() / ocupado.height()});
    const QPointF centro = imprimivel.center();
    QTransform t;
    const double k = dpi / 96.0;
    t.translate(centro.x() * k, centro.y() * k);
    t.scale(escala, escala);
    t.translate(-ocupado.center().x() * k, -ocupado.center().y() * k);
    return t;
}

// Todas as páginas, na ordem, num dispositivo paginado (PDF ou impressora), uma folha por página.
void PintarPaginas(const std::vector<TDocumentoRelatorio>& documentos, QPagedPaintDevice& dispositivo, double dpi,
                   const QString& falha, bool ajustarImprimivel = false) {
    const TPagina* primeiraPagina = nullptr;
    for (const TDocumentoRelatorio& d : documentos)
        if (!d.Paginas.empty() && !primeiraPagina)
            primeiraPagina = &d.Paginas.front();
    if (primeiraPagina)
        dispositivo.setPageLayout(LayoutDaPagina(*primeiraPagina));
    QPainter pintor;
    if (!pintor.begin(&dispositivo))
        throw Falha(falha);
    bool primeira = true;
    for (const TDocumentoRelatorio& d : documentos)
        for (const TPagina& p : d.Paginas) {
            if (!primeira) {
                // Vale para a folha que newPage abre.
                dispositivo.setPageLayout(LayoutDaPagina(p));
                dispositivo.newPage();
            }
            primeira = false;
            pintor.save();
            if (ajustarImprimivel)
                pintor.setTransform(AjusteAreaImprimivel(p, dispositivo.pageLayout(), dpi), true);
            PintarPagina(pintor, p, dpi);
            pintor.restore();
        }
    pintor.end();
}

void EscreverPDF(const std::vector<TDocumentoRelatorio>& documentos, QIODevice& destino) {
    QPdfWriter pdf(&destino);
    pdf.setResolution(CResolucaoPDF);
    pdf.setCreator(QStringLiteral("Quenvar"));
    if (!documentos.empty())
        pdf.setTitle(documentos.front().Titulo);
    PintarPaginas(documentos, pdf, CResolucaoPDF, QStringLiteral("Não foi possível iniciar o PDF."));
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
    impressora.setFullPage(true);
    PintarPaginas(documentos, impressora, impressora.logicalDpiY(),
                  QStringLiteral("Não foi possível iniciar a impressão."), true);
}

} // namespace quenvar::documents::relatorios
