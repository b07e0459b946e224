// SPDX-License-Identifier: Apache-2.0
// Valor de ponto fixo com quatro casas (dinheiro, alíquotas e quantidades dos documentos).
#pragma once

#include <compare>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quenvar::documents {

/// Valor do documento além do que quatro casas em 64 bits guardam (nenhum leiaute fiscal chega
/// lá): o documento não é lido, em vez de mostrar um valor errado.
class EValorForaDaFaixa : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Número com quatro casas decimais guardado como inteiro escalado por 10.000: somas de totais
/// nunca passam por double.
class TDecimal4 {
public:
    static constexpr int64_t Escala = 10000;

    constexpr TDecimal4() = default;
    static constexpr TDecimal4 DeEscalado(int64_t v) {
        TDecimal4 d;
        d.FValor = v;
        return d;
    }
    static constexpr TDecimal4 DeInteiro(int64_t v) { return DeEscalado(v * Escala); }
    /// Lê o texto do XML ("1234.5678", "-0.5", "10"): casas além da quarta são arredondadas
    /// (metade para longe do zero). Texto vazio ou ilegível: zero e `*valido` falso. Valor além
    /// de ±922.337.203.685.477,5807: EValorForaDaFaixa com o nome do `campo`.
    static TDecimal4 Ler(std::string_view texto, bool* valido = nullptr, std::string_view campo = {});

    constexpr int64_t Escalado() const { return FValor; }
    double ComoDouble() const { return static_cast<double>(FValor) / Escala; }
    constexpr bool Zero() const { return FValor == 0; }

    constexpr TDecimal4 operator+(TDecimal4 o) const { return DeEscalado(FValor + o.FValor); }
    constexpr TDecimal4 operator-(TDecimal4 o) const { return DeEscalado(FValor - o.FValor); }
    constexpr TDecimal4& operator+=(TDecimal4 o) {
        FValor += o.FValor;
        return *this;
    }
    constexpr auto operator<=>(const TDecimal4&) const = default;

    /// Texto com ponto e exatamente quatro casas ("-12.3400").
    std::string Texto() const;

private:
    int64_t FValor = 0;
};

} // namespace quenvar::documents
