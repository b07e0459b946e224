// SPDX-License-Identifier: Apache-2.0
// Tipos de campo das mensagens e o valor de um campo.
#include "dfe/xml/TipoCampo.h"

#include "dfe/xml/Texto.h"

#include <charconv>
#include <cmath>

namespace quenvar::dfe {

// Maps field types to their number of decimal places, and converts a field value held in the
// variant FDados into text, integer, decimal, date-time or boolean. Each accessor except DataHora
// passes an overload set built with Visitante to std::visit, which runs the lambda for the
// alternative currently held. Text is parsed on demand. An alternative that has no sensible
// conversion gives a neutral value (empty text, 0, false or a default TDataHora).
int CasasDecimais(TTipoCampo tipo) {
    switch (tipo) {
    case tcDe2:
        return 2;
    case tcDe3:
        return 3;
    case tcDe4:
        return 4;
    case tcDe5:
        return 5;
    case tcDe6:
        return 6;
    case tcDe7:
        return 7;
    case tcDe8:
        return 8;
    case tcDe10:
        return 10;
    default:
        return 0;
    }
}

namespace {

// Inherits every lambda it is given and brings all their call operators into scope, so std::visit
// resolves to the one whose parameter matches the held alternative; the braced list in each
// accessor deduces F.
template <class... F> struct Visitante : F... { using F::operator()...; };

// Trims bytes up to space at both ends and removes one leading '+', which std::from_chars does not
// accept. The whole remainder must then parse: " +42 " gives 42, while "42a" or blank text fails.
bool LerInteiro(std::string_view s, int64_t& v) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    if (s.starts_with('+'))
        s.remove_prefix(1);
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && ec == std::errc() && p == s.data() + s.size();
}

} // namespace

std::string TValorCampo::Texto() const {
    return std::visit(Visitante{
                          [](std::monostate) { return std::string(); },
                          [](const std::string& s) { return s; },
                          [](int64_t i) { return std::to_string(i); },
                          [](double d) { return FloatToString(d); },
                          [](bool b) { return std::string(b ? "True" : "False"); },
                          [](const TDataHora& d) { return DateTimeTodh(d); },
                      },
                      FDados);
}

int64_t TValorCampo::Inteiro() const {
    return std::visit(Visitante{
                          [](std::monostate) -> int64_t { return 0; },
                          [](const std::string& s) -> int64_t {
                              int64_t v = 0;
                              return LerInteiro(s, v) ? v : 0;
                          },
                          [](int64_t i) -> int64_t { return i; },
                          [](double d) -> int64_t {
                              // Only finite, whole doubles convert: 3.0 gives 3, and 3.5 or NaN
                              // give 0. The 9.2e18 bound lies below 2^63 (about 9.22e18), so the
                              // cast cannot overflow.
                              if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18)
                                  return static_cast<int64_t>(d);
                              return 0;
                          },
                          [](bool) -> int64_t { return 0; },
                          [](const TDataHora&) -> int64_t { return 0; },
                      },
                      FDados);
}

double TValorCampo::Decimal() const {
    return std::visit(Visitante{
                          [](std::monostate) { return 0.0; },
                          [](const std::string& s) { return StringToFloatDef(s, 0); },
                          [](int64_t i) { return static_cast<double>(i); },
                          [](double d) { return std::isfinite(d) ? d : 0.0; },
                          [](bool) { return 0.0; },
                          [](const TDataHora&) { return 0.0; },
                      },
                      FDados);
}

TDataHora TValorCampo::DataHora() const {
    if (const auto* d = std::get_if<TDataHora>(&FDados))
        return *d;
    return {};
}

bool TValorCampo::Logico() const {
    return std::visit(Visitante{
                          [](std::monostate) { return false; },
                          [](const std::string& s) {
                              // Drops every byte up to space, inner ones included, and lowercases
                              // ASCII letters, so " Sim " and "S I M" both become "sim".
                              std::string t;
                              for (char c : s)
                                  if (static_cast<unsigned char>(c) > ' ')
                                      t += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
                              return t == "true" || t == "1" || t == "s" || t == "sim";
                          },
                          [](int64_t i) { return i != 0; },
                          [](double d) { return d != 0; },
                          [](bool b) { return b; },
                          [](const TDataHora&) { return false; },
                      },
                      FDados);
}

} // namespace quenvar::dfe
