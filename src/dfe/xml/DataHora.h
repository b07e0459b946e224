// SPDX-License-Identifier: Apache-2.0
// Data e hora locais como aparecem nas mensagens (sem fuso), com a "data zero" 30/12/1899.
#pragma once

#include <chrono>
#include <compare>

namespace quenvar::dfe {

/// Data e hora locais. O valor padrão é a data zero (30/12/1899 00:00:00), que as mensagens
/// tratam como "sem data".
struct TDataHora {
    int Ano = 1899;
    int Mes = 12;
    int Dia = 30;
    int Hora = 0;
    int Minuto = 0;
    int Segundo = 0;
    int Milissegundo = 0;

    /// Verdadeiro quando a parte da data é a data zero.
    bool DataZero() const { return Ano == 1899 && Mes == 12 && Dia == 30; }
    /// Verdadeiro quando a parte da hora é 00:00:00.
    bool HoraZero() const { return Hora == 0 && Minuto == 0 && Segundo == 0; }
    /// Data existente no calendário e hora dentro de 00:00:00..23:59:59.
    bool Valida() const;

    static TDataHora Data(int ano, int mes, int dia) { return {ano, mes, dia, 0, 0, 0, 0}; }
    static TDataHora De(std::chrono::local_seconds t);
    std::chrono::local_seconds ComoLocal() const;

    auto operator<=>(const TDataHora&) const = default;
};

} // namespace quenvar::dfe
