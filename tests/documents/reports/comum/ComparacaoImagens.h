// SPDX-License-Identifier: Apache-2.0
// Comparação de imagens de página com as de referência revisadas. A suavização das bordas muda
// uns poucos pixels espalhados; uma linha deslocada, cortada ou pintada por cima muda dezenas
// deles juntos. Por isso conta-se, além da fração da página, o pior bloco de 16 x 16 pixels.
#pragma once

#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <vector>

namespace quenvar::testes {

struct TDiferencaImagem {
    double Fracao = 1.0; ///< pixels diferentes / pixels da página
    int PiorBloco = 0;   ///< pixels diferentes no bloco de 16 x 16 que mais mudou
};

/// Pixels cujo cinza muda mais de 64 níveis (de 255).
inline TDiferencaImagem CompararImagens(const QImage& obtida, const QImage& referencia) {
    TDiferencaImagem r;
    if (obtida.size() != referencia.size()) {
        r.PiorBloco = 16 * 16;
        return r;
    }
    const QImage a = obtida.convertToFormat(QImage::Format_Grayscale8);
    const QImage b = referencia.convertToFormat(QImage::Format_Grayscale8);
    constexpr int lado = 16;
    const int colunas = (a.width() + lado - 1) / lado;
    std::vector<int> blocos(static_cast<size_t>(colunas * ((a.height() + lado - 1) / lado)), 0);
    long long diferentes = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar* la = a.constScanLine(y);
        const uchar* lb = b.constScanLine(y);
        for (int x = 0; x < a.width(); ++x)
            if (std::abs(int(la[x]) - int(lb[x])) > 64) {
                ++diferentes;
                ++blocos[static_cast<size_t>((y / lado) * colunas + x / lado)];
            }
    }
    r.Fracao = static_cast<double>(diferentes) / (static_cast<double>(a.width()) * a.height());
    r.PiorBloco = blocos.empty() ? 0 : *std::max_element(blocos.begin(), blocos.end());
    return r;
}

/// Limites: uma linha de texto deslocada um pixel da imagem já passa deles.
inline constexpr double CFracaoMaxima = 0.0003;
inline constexpr int CPiorBlocoMaximo = 6;

inline bool ImagensIguais(const TDiferencaImagem& d) {
    return d.Fracao <= CFracaoMaxima && d.PiorBloco <= CPiorBlocoMaximo;
}

} // namespace quenvar::testes
