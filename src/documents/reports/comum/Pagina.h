// SPDX-License-Identifier: Apache-2.0
// Página montada de um relatório: a lista de elementos (caixas, textos, linhas, códigos de
// barras, imagens) em unidades de 1/96 de polegada, que a pintura desenha em qualquer
// dispositivo. Os testes leem a página montada; as imagens conferem o resto.
#pragma once

#include "documents/reports/comum/Fonte.h"

#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <variant>
#include <vector>

namespace quenvar::documents::relatorios {

/// Milímetros em unidades de página (1/96 de polegada).
constexpr double Mm(double mm) {
    return mm * 96.0 / 25.4;
}

/// A4 retrato em unidades de página.
inline constexpr double CLarguraA4 = Mm(210.0);
inline constexpr double CAlturaA4 = Mm(297.0);

struct TRetangulo {
    QRectF Area;
    double Espessura = 1.0;
    bool Preenchido = false; ///< fundo cinza claro (faixas de destaque)
    unsigned Cor = 0xE5E5E5; ///< cor do fundo quando Preenchido
};

struct TLinha {
    QPointF De, Ate;
    double Espessura = 1.0;
    bool Tracejada = false;
};

/// Texto já quebrado em linhas pela montagem (a pintura não quebra nada): o que o teste lê é o
/// que sai na página.
struct TTexto {
    QRectF Area;
    QStringList Linhas;
    TFonte Fonte;
    Qt::Alignment Alinhamento = Qt::AlignLeft | Qt::AlignTop;
    unsigned Cor = 0x000000;
    QString Nome; ///< identificação opcional para os testes ("chave", "folha"...)

    QString Conteudo() const { return Linhas.join(QLatin1Char('\n')); }
};

/// Barras de um código já codificado, em coordenadas relativas (0 a 1) da área.
struct TCodigoBarras {
    QRectF Area;
    std::vector<QRectF> Barras;
    QString Dados;
};

/// Como a imagem ocupa a sua área: inteira e proporcional (centrada), esticada até as bordas,
/// ou no tamanho natural (1 pixel = 1 unidade de página, centrada e cortada pela área).
enum class TAjusteImagem { Proporcional, Esticada, Natural };

struct TImagem {
    QRectF Area;
    QImage Imagem;
    TAjusteImagem Ajuste = TAjusteImagem::Proporcional;
    QString Nome; ///< identificação opcional para os testes ("logo", "marcadagua")
};

using TElemento = std::variant<TRetangulo, TLinha, TTexto, TCodigoBarras, TImagem>;

/// Uma página: tamanho e elementos na ordem de pintura.
class TPagina {
public:
    explicit TPagina(QSizeF tamanho = {CLarguraA4, CAlturaA4}) : FTamanho(tamanho) {}

    QSizeF Tamanho() const { return FTamanho; }
    const std::vector<TElemento>& Elementos() const { return FElementos; }

    void Retangulo(const QRectF& area, double espessura = 1.0);
    void Faixa(const QRectF& area, unsigned cor = 0xE5E5E5);
    void Linha(QPointF de, QPointF ate, double espessura = 1.0, bool tracejada = false);
    /// Texto em uma área; quebra em linhas pela largura (com QuebrarLinhas) quando `quebrar`,
    /// senão uma linha por "\n". Devolve o elemento para ajustes.
    TTexto& Texto(const QRectF& area, const QString& texto, const TFonte& fonte,
                  Qt::Alignment alinhamento = Qt::AlignLeft | Qt::AlignTop, bool quebrar = false);
    void CodigoBarras(const QRectF& area, const TCodigoBarras& codigo);
    TImagem& Imagem(const QRectF& area, const QImage& imagem, TAjusteImagem ajuste = TAjusteImagem::Proporcional);

    /// Caixa de campo: borda, título pequeno no alto e o conteúdo embaixo, com a fonte do
    /// conteúdo reduzida ponto a ponto (até `minimo`) para caber na largura; o que ainda não
    /// couber quebra em linhas dentro da caixa (reduzindo mais meio ponto por vez até as linhas
    /// caberem na altura), nunca invade a caixa vizinha.
    void Caixa(const QRectF& area, const QString& titulo, const QString& conteudo, const TFonte& fonteTitulo,
               const TFonte& fonteConteudo, Qt::Alignment alinhamento = Qt::AlignLeft, double minimo = 5.0);

    /// Textos da página, na ordem (para testes e extração).
    std::vector<const TTexto*> Textos() const;
    /// O primeiro texto com esse Nome, ou nulo.
    const TTexto* TextoNomeado(const QString& nome) const;
    /// O mesmo, para completar depois da montagem (a folha "n/N" só se sabe no fim).
    TTexto* TextoNomeado(const QString& nome);
    /// A primeira imagem com esse Nome, ou nula.
    const TImagem* ImagemNomeada(const QString& nome) const;

private:
    QSizeF FTamanho;
    std::vector<TElemento> FElementos;
};

/// Um documento montado: título (o da prévia e do PDF) e as páginas, numeradas a partir de 1.
struct TDocumentoRelatorio {
    QString Titulo;
    std::vector<TPagina> Paginas;
};

} // namespace quenvar::documents::relatorios
