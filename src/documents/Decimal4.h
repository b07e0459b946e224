// SPDX-License-Identifier: Apache-2.0
// Valor decimal com quatro casas em ponto fixo (inteiro escalado por 10.000), para valores,
// alíquotas e quantidades dos documentos: somas exatas, sem o arredondamento de double.
#pragma once

#include <cmath>
#include <compare>
#include <cstdint>
#include <limits>

namespace quenvar::documents {

class TDecimal4 {
public:
    static constexpr int64_t Escala = 10000;
    /// Maior valor absoluto representável (o resto do int64 fica para as somas).
    static constexpr int64_t Limite = std::numeric_limits<int64_t>::max() / Escala / 10 * Escala;

    constexpr TDecimal4() = default;

    /// O valor arredondado a quatro casas (metade para longe do zero); fora da faixa fica no
    /// limite, e NaN vira zero, para que um número absurdo no arquivo não estoure as contas.
    static TDecimal4 DeDouble(double v) {
        TDecimal4 d;
        if (std::isnan(v))
            return d;
        const double escalado = std::round(v * static_cast<double>(Escala));
        if (escalado >= static_cast<double>(Limite))
            d.FBruto = Limite;
        else if (escalado <= -static_cast<double>(Limite))
            d.FBruto = -Limite;
        else
            d.FBruto = static_cast<int64_t>(escalado);
        return d;
    }
    static constexpr TDecimal4 DeBruto(int64_t bruto) {
        TDecimal4 d;
        d.FBruto = bruto;
        return d;
    }

    constexpr int64_t Bruto() const { return FBruto; }
    double ComoDouble() const { return static_cast<double>(FBruto) / static_cast<double>(Escala); }
    constexpr bool Zero() const { return FBruto == 0; }

    /// Produto e soma ficam no limite em vez de estourar.
    constexpr TDecimal4 operator*(int64_t fator) const {
        int64_t r = 0;
        if (__builtin_mul_overflow(FBruto, fator, &r) || r > Limite || r < -Limite)
            return DeBruto(((FBruto < 0) != (fator < 0)) ? -Limite : Limite);
        return DeBruto(r);
    }
    constexpr TDecimal4 operator+(TDecimal4 o) const {
        const int64_t r = FBruto + o.FBruto; // cada parcela está dentro do limite: não estoura
        return DeBruto(r > Limite ? Limite : r < -Limite ? -Limite : r);
    }
    constexpr auto operator<=>(const TDecimal4&) const = default;

private:
    int64_t FBruto = 0;
};

} // namespace quenvar::documents
