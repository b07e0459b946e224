// SPDX-License-Identifier: Apache-2.0
// Apoio interno: decodificação de UTF-8 e a faixa Windows-1252 das letras acentuadas.
#include "dfe/xml/Utf8.h"

#include <array>

namespace quenvar::dfe::utf8 {

// Requires pos < texto.size(), because texto[pos] is read before any bounds check. The lead byte
// fixes the length and the payload bits: for C3 A9 it gives n = 2 and v = 0x03, then (0x03 << 6) |
// 0x29 = 0xE9.
int Decodificar(std::string_view texto, size_t pos, int32_t& cp) {
    const auto b0 = static_cast<unsigned char>(texto[pos]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    int n = 0;
    int32_t v = 0;
    int32_t minimo = 0;
    if ((b0 & 0xE0) == 0xC0) {
        n = 2;
        v = b0 & 0x1F;
        minimo = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3;
        v = b0 & 0x0F;
        minimo = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4;
        v = b0 & 0x07;
        minimo = 0x10000;
    } else {
        cp = -1;
        return 1;
    }
    // A sequence cut off by the end of the text fails here. Every failure consumes one byte, so
    // the caller resumes at the next byte.
    if (pos + static_cast<size_t>(n) > texto.size()) {
        cp = -1;
        return 1;
    }
    for (int i = 1; i < n; ++i) {
        const auto b = static_cast<unsigned char>(texto[pos + static_cast<size_t>(i)]);
        if ((b & 0xC0) != 0x80) {
            cp = -1;
            return 1;
        }
        v = (v << 6) | (b & 0x3F);
    }
    // Formas longas, substitutos e códigos além do Unicode não são UTF-8 válido.
    if (v < minimo || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
        cp = -1;
        return 1;
    }
    cp = v;
    return n;
}

// Picks the byte count from the range of cp, so 0xE9 becomes C3 A9. It expects a value from 0 to
// 0x10FFFF, as Decodificar and DeCp1252 produce.
void Acrescentar(std::string& destino, int32_t cp) {
    if (cp < 0x80) {
        destino += static_cast<char>(cp);
    } else if (cp < 0x800) {
        destino += static_cast<char>(0xC0 | (cp >> 6));
        destino += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        destino += static_cast<char>(0xE0 | (cp >> 12));
        destino += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        destino += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        destino += static_cast<char>(0xF0 | (cp >> 18));
        destino += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        destino += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        destino += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Empty text is valid. Each step advances at least one byte, so the loop always ends, and the
// first bad sequence returns false.
bool Valido(std::string_view texto) {
    for (size_t i = 0; i < texto.size();) {
        int32_t cp;
        i += static_cast<size_t>(Decodificar(texto, i, cp));
        if (cp < 0)
            return false;
    }
    return true;
}

int32_t DeCp1252(unsigned char b) {
    // 0x80..0x9F: os únicos bytes em que Windows-1252 difere de Latin-1.
    static constexpr std::array<int32_t, 32> kFaixa{0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                                    0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    // b - 0x80 indexes 0..31, the 32 entries. Bytes outside that range map to the code point of
    // the same value.
    if (b >= 0x80 && b <= 0x9F)
        return kFaixa[b - 0x80];
    return b;
}

// Every byte maps to some code point, so this never fails. Each input byte yields at most three
// output bytes, so the reserve is only a lower bound.
std::string Cp1252ParaUtf8(std::string_view texto) {
    std::string r;
    r.reserve(texto.size());
    for (char c : texto)
        Acrescentar(r, DeCp1252(static_cast<unsigned char>(c)));
    return r;
}

} // namespace quenvar::dfe::utf8
