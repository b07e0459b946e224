// SPDX-License-Identifier: Apache-2.0
// Tipos de campo das mensagens e o valor de um campo (texto, número, data, lógico).
#pragma once

#include "dfe/xml/DataHora.h"

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace quenvar::dfe {

/// Tipo de um campo: decide a formatação ao escrever e a conversão ao ler.
enum TTipoCampo {
    tcStr,
    tcInt,
    tcDat,
    tcDatHor,
    tcEsp,
    tcDe2,
    tcDe3,
    tcDe4,
    tcDe5,
    tcDe6,
    tcDe7,
    tcDe8,
    tcDe10,
    tcHor,
    tcDatCFe,
    tcHorCFe,
    tcDatVcto,
    tcDatHorCFe,
    tcBoolStr,
    tcStrOrig,
    tcNumStr,
    tcInt64,
};

/// Casas decimais dos tipos tcDe2..tcDe10; 0 para os outros.
int CasasDecimais(TTipoCampo tipo);

/// Valor de um campo: nulo, texto (UTF-8), inteiro, decimal, lógico ou data e hora.
class TValorCampo {
public:
    using TDados = std::variant<std::monostate, std::string, int64_t, double, bool, TDataHora>;

    TValorCampo() = default;
    TValorCampo(const char* v) : FDados(std::string(v ? v : "")) {}
    TValorCampo(std::string v) : FDados(std::move(v)) {}
    TValorCampo(std::string_view v) : FDados(std::string(v)) {}
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) TValorCampo(T v) : FDados(static_cast<int64_t>(v)) {}
    TValorCampo(double v) : FDados(v) {}
    TValorCampo(bool v) : FDados(v) {}
    TValorCampo(const TDataHora& v) : FDados(v) {}

    const TDados& Dados() const { return FDados; }
    bool Nulo() const { return std::holds_alternative<std::monostate>(FDados); }

    /// O valor como texto (números em decimal com ".", lógico "True"/"False", data AAAA-MM-DDThh:mm:ss).
    std::string Texto() const;
    /// Inteiro do valor; 0 quando não é um inteiro.
    int64_t Inteiro() const;
    /// Número do valor; 0 quando não é um número.
    double Decimal() const;
    /// Data e hora do valor; a data zero quando não é uma data.
    TDataHora DataHora() const;
    /// Lógico do valor (texto "true", "1", "S" ou número diferente de zero são verdadeiros).
    bool Logico() const;

    bool operator==(const TValorCampo&) const = default;

private:
    TDados FDados;
};

} // namespace quenvar::dfe
