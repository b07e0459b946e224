// SPDX-License-Identifier: Apache-2.0
#include "documents/comum/Decimal.h"

#include "dfe/xml/Texto.h"

#include <limits>

namespace quenvar::documents {

TDecimal4 TDecimal4::Ler(std::string_view texto, bool* valido) {
    auto falha = [&] {
        if (valido)
            *valido = false;
        return TDecimal4{};
    };
    std::string_view t = dfe::Aparar(texto);
    bool negativo = false;
    if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
        negativo = t.front() == '-';
        t.remove_prefix(1);
    }
    if (t.empty())
        return falha();
    // Parte inteira limitada para que o valor escalado caiba em 64 bits.
    constexpr int64_t limite = std::numeric_limits<int64_t>::max() / Escala / 10;
    int64_t inteiro = 0;
    size_t i = 0;
    bool algumDigito = false;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
        if (inteiro > limite)
            return falha();
        inteiro = inteiro * 10 + (t[i] - '0');
        algumDigito = true;
    }
    int64_t fracao = 0;
    int casas = 0;
    bool arredonda = false;
    if (i < t.size() && (t[i] == '.' || t[i] == ',')) {
        for (++i; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
            algumDigito = true;
            if (casas < 4) {
                fracao = fracao * 10 + (t[i] - '0');
                ++casas;
            } else if (casas == 4) {
                arredonda = t[i] >= '5';
                ++casas;
            }
        }
    }
    if (!algumDigito || i != t.size())
        return falha();
    for (int c = casas; c < 4; ++c)
        fracao *= 10;
    int64_t v = inteiro * Escala + fracao + (arredonda ? 1 : 0);
    if (valido)
        *valido = true;
    return DeEscalado(negativo ? -v : v);
}

std::string TDecimal4::Texto() const {
    const bool negativo = FValor < 0;
    // Sem abs(): o menor int64 não tem oposto.
    const uint64_t a = negativo ? 0 - static_cast<uint64_t>(FValor) : static_cast<uint64_t>(FValor);
    std::string r = (negativo ? "-" : "") + std::to_string(a / Escala) + ".";
    std::string f = std::to_string(a % Escala);
    return r + std::string(4 - f.size(), '0') + f;
}

} // namespace quenvar::documents
