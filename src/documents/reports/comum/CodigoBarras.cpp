// SPDX-License-Identifier: Apache-2.0
#include "documents/reports/comum/CodigoBarras.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <zint.h>

namespace quenvar::documents::relatorios {

namespace {

// The deleter frees the zint symbol on every exit, including the throws below.
struct TLiberaSimbolo {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};
using TSimbolo = std::unique_ptr<zint_symbol, TLiberaSimbolo>;

TCodigoBarras Codificar(int simbologia, std::string_view dados, int* modulos) {
    TSimbolo s(ZBarcode_Create());
    if (!s)
        throw std::runtime_error("Não foi possível criar o código de barras.");
    s->symbology = simbologia;
    s->show_hrt = 0;
    s->whitespace_width = 0;
    s->border_width = 0;
    if (simbologia == BARCODE_QRCODE)
        s->option_1 = 2; // nível M
    const int r = ZBarcode_Encode_and_Buffer_Vector(s.get(), reinterpret_cast<const unsigned char*>(dados.data()),
                                                    static_cast<int>(dados.size()), 0);
    // Warnings (returns below ZINT_ERROR) are accepted; an error, or an encode that gave no
    // vector, throws with zint's own message.
    if (r >= ZINT_ERROR || !s->vector)
        throw std::runtime_error("Código de barras recusado: " + std::string(s->errtxt));
    TCodigoBarras c;
    c.Dados = QString::fromUtf8(dados.data(), static_cast<qsizetype>(dados.size()));
    // Each rectangle is divided by the vector's size, so bars come out as fractions from 0 to 1 of
    // the symbol box: a bar at x = 10 in a 200-wide vector gets 0.05.
    const double w = s->vector->width, h = s->vector->height;
    for (const zint_vector_rect* q = s->vector->rectangles; q; q = q->next)
        c.Barras.emplace_back(q->x / w, q->y / h, q->width / w, q->height / h);
    if (modulos)
        *modulos = s->width;
    return c;
}

} // namespace

TCodigoBarras Code128(std::string_view dados, int* Modulos) {
    return Codificar(BARCODE_CODE128, dados, Modulos);
}

TCodigoBarras CodigoQR(std::string_view dados) {
    return Codificar(BARCODE_QRCODE, dados, nullptr);
}

} // namespace quenvar::documents::relatorios
