// SPDX-License-Identifier: Apache-2.0
#include "documents/comum/Decimal.h"

#include "dfe/xml/Texto.h"

#include <limits>

namespace quenvar::documents {

namespace {

// The echoed value is cut to 40 characters plus "..." so a huge field keeps the message short. An
// empty campo gives a generic subject instead of a field name.
[[noreturn]] void ForaDaFaixa(std::string_view texto, std::string_view campo) {
    std::string valor(texto.substr(0, 40));
    if (texto.size() > 40)
        valor += "...";
    throw EValorForaDaFaixa((campo.empty() ? std::string("Um valor") : "O campo " + std::string(campo)) +
                            " tem o valor \"" + valor +
                            "\", fora da faixa aceita (até 922.337.203.685.477,5807 em valor absoluto).");
}

} // namespace

// Either '.' or ',' separates the decimals. Rounding works on the magnitude before the sign is
// applied, so it goes away from zero: "-12,34567" gives 12 * 10000 + 3456 + 1 = 123457, returned
// as -12.3457.
TDecimal4 TDecimal4::Ler(std::string_view texto, bool* valido, std::string_view campo) {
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
    // A lone sign or blank text is a failure, not zero with success.
    if (t.empty())
        return falha();
    // A parte inteira é acumulada sem estourar: passou do que cabe escalado, o valor é
    // anotado como fora da faixa, mas o texto ainda é conferido até o fim (ilegível vence).
    constexpr int64_t maxInteiro = std::numeric_limits<int64_t>::max() / Escala;
    int64_t inteiro = 0;
    bool grande = false;
    size_t i = 0;
    bool algumDigito = false;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
        algumDigito = true;
        if (grande)
            continue;
        inteiro = inteiro * 10 + (t[i] - '0');
        // Accumulation stops once the value exceeds maxInteiro. Before each step inteiro is at
        // most maxInteiro, so inteiro * 10 + 9 stays inside int64.
        grande = inteiro > maxInteiro;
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
                // Only the fifth decimal decides the rounding; later digits are still checked but
                // ignored.
                arredonda = t[i] >= '5';
                ++casas;
            }
        }
    }
    // A text with no digit at all, such as ".", or with any trailing character, is a failure. "5."
    // is accepted as 5.
    if (!algumDigito || i != t.size())
        return falha();
    // Pads the fraction to four places: "0.5" has casas = 1 and fracao 5, which becomes 5000.
    for (int c = casas; c < 4; ++c)
        fracao *= 10;
    int64_t v = 0;
    // The scaled integer, the added fraction and the rounding unit are each checked for overflow.
    // When this throws, *valido is left untouched.
    if (grande || __builtin_mul_overflow(inteiro, Escala, &v) || __builtin_add_overflow(v, fracao, &v) ||
        __builtin_add_overflow(v, arredonda ? 1 : 0, &v))
        ForaDaFaixa(dfe::Aparar(texto), campo);
    if (valido)
        *valido = true;
    // v is non-negative here, so its negation cannot overflow, and "-0" yields zero.
    return DeEscalado(negativo ? -v : v);
}

std::string TDecimal4::Texto() const {
    const bool negativo = FValor < 0;
    // Sem abs(): o menor int64 não tem oposto.
    const uint64_t a = negativo ? 0 - static_cast<uint64_t>(FValor) : static_cast<uint64_t>(FValor);
    // a / Escala and a % Escala split the magnitude. The fraction is padded to four digits, so raw
    // -123400 prints "-12.3400" and raw 5 prints "0.0005".
    std::string r = (negativo ? "-" : "") + std::to_string(a / Escala) + ".";
    std::string f = std::to_string(a % Escala);
    return r + std::string(4 - f.size(), '0') + f;
}

} // namespace quenvar::documents
