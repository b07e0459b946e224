// SPDX-License-Identifier: Apache-2.0
#include "documents/reports/comum/Pagina.h"

#include "documents/reports/comum/Medidor.h"

namespace quenvar::documents::relatorios {

void TPagina::Retangulo(const QRectF& area, double espessura) {
    FElementos.emplace_back(TRetangulo{area, espessura});
}

void TPagina::Faixa(const QRectF& area, unsigned cor) {
    FElementos.emplace_back(TRetangulo{area, 0.0, true, cor});
}

void TPagina::Linha(QPointF de, QPointF ate, double espessura, bool tracejada) {
    FElementos.emplace_back(TLinha{de, ate, espessura, tracejada});
}

TTexto& TPagina::Texto(const QRectF& area, const QString& texto, const TFonte& fonte, Qt::Alignment alinhamento,
                       bool quebrar) {
    TTexto t;
    t.Area = area;
    t.Fonte = fonte;
    t.Alinhamento = alinhamento;
    t.Linhas = quebrar ? QuebrarLinhas(texto, fonte, area.width()) : texto.split(QLatin1Char('\n'));
    FElementos.emplace_back(std::move(t));
    // The returned reference points into FElementos and is valid only until the next element is
    // added, since the vector may reallocate.
    return std::get<TTexto>(FElementos.back());
}

void TPagina::CodigoBarras(const QRectF& area, const TCodigoBarras& codigo) {
    TCodigoBarras c = codigo;
    c.Area = area;
    FElementos.emplace_back(std::move(c));
}

TImagem& TPagina::Imagem(const QRectF& area, const QImage& imagem, TAjusteImagem ajuste) {
    FElementos.emplace_back(TImagem{area, imagem, ajuste, {}});
    return std::get<TImagem>(FElementos.back());
}

// Draws the border first, then places the title and content inside it with a 2-unit margin on each
// side; with an empty title the content starts right at the top.
void TPagina::Caixa(const QRectF& area, const QString& titulo, const QString& conteudo, const TFonte& fonteTitulo,
                    const TFonte& fonteConteudo, Qt::Alignment alinhamento, double minimo) {
    Retangulo(area);
    const double folga = 2.0;
    const double alturaTitulo = titulo.isEmpty() ? 0.0 : AlturaLinha(fonteTitulo);
    if (!titulo.isEmpty()) {
        const QRectF at(area.left() + folga, area.top() + 1.0, area.width() - 2 * folga, alturaTitulo);
        // The title may shrink down to 3 points and is only broken into lines when it still does
        // not fit at that size.
        const TFonte ft = AjustarFonte(titulo, fonteTitulo, at.width(), 3.0);
        Texto(at, titulo, ft, Qt::AlignLeft | Qt::AlignTop, LarguraTexto(titulo, ft) > at.width());
    }
    if (conteudo.isEmpty())
        return;
    // The content area sits below the title and is 2 units shorter: 1 unit above and 1 below,
    // matching the title's top offset.
    const QRectF ac(area.left() + folga, area.top() + 1.0 + alturaTitulo, area.width() - 2 * folga,
                    area.height() - alturaTitulo - 2.0);
    TFonte fc = AjustarFonte(conteudo, fonteConteudo, ac.width(), minimo);
    // Content is broken into lines when it is still too wide at the shrunk size, or when it
    // already has "\n".
    const bool quebrar = LarguraTexto(conteudo, fc) > ac.width() || conteudo.contains(QLatin1Char('\n'));
    if (!quebrar) {
        Texto(ac, conteudo, fc, alinhamento | Qt::AlignVCenter, false);
        return;
    }
    // Quebrado, começa do tamanho original: duas linhas legíveis valem mais que uma miúda.
    fc = fonteConteudo;
    // Each half-point step re-breaks the text at the new size, e.g. three lines of 12 units (36)
    // in a 30-unit area shrink until they fit or reach CPontosMinimosQuebra.
    QStringList linhas = QuebrarLinhas(conteudo, fc, ac.width());
    while (fc.Pontos > CPontosMinimosQuebra && linhas.size() * AlturaLinha(fc) > ac.height()) {
        fc.Pontos -= 0.5;
        linhas = QuebrarLinhas(conteudo, fc, ac.width());
    }
    // Passing an empty text and then assigning Linhas keeps exactly the lines tested in the loop,
    // without breaking the text a second time.
    TTexto& t = Texto(ac, QString(), fc, alinhamento | Qt::AlignVCenter);
    t.Linhas = linhas;
}

// The pointers stay valid only while no element is added to the page.
std::vector<const TTexto*> TPagina::Textos() const {
    std::vector<const TTexto*> r;
    for (const TElemento& e : FElementos)
        if (const auto* t = std::get_if<TTexto>(&e))
            r.push_back(t);
    return r;
}

// Linear search in painting order, so the earliest text with the name wins.
const TTexto* TPagina::TextoNomeado(const QString& nome) const {
    for (const TElemento& e : FElementos)
        if (const auto* t = std::get_if<TTexto>(&e); t && t->Nome == nome)
            return t;
    return nullptr;
}

TTexto* TPagina::TextoNomeado(const QString& nome) {
    for (TElemento& e : FElementos)
        if (auto* t = std::get_if<TTexto>(&e); t && t->Nome == nome)
            return t;
    return nullptr;
}

const TImagem* TPagina::ImagemNomeada(const QString& nome) const {
    for (const TElemento& e : FElementos)
        if (const auto* i = std::get_if<TImagem>(&e); i && i->Nome == nome)
            return i;
    return nullptr;
}

} // namespace quenvar::documents::relatorios
