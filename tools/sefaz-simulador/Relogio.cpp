// SPDX-License-Identifier: Apache-2.0
// Formatação e leitura de datas no formato dos documentos fiscais.
#include "Relogio.h"

#include <cstdio>
#include <stdexcept>

namespace sefazsim {

std::string DataHoraBrasilia(Instante t) {
    using namespace std::chrono;
    // Whole seconds are shifted back three hours, so the UTC calendar fields read as Brasília
    // time; 13:20:30 UTC becomes 10:20:30.
    const auto local = floor<seconds>(t) - hours(3);
    // Flooring to days keeps the date correct across midnight: 01:00 UTC on the 31st becomes 22:00
    // on the 30th.
    const auto dia = floor<days>(local);
    const year_month_day ymd{dia};
    const hh_mm_ss hms{local - dia};
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02ld:%02ld:%02ld-03:00", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<long>(hms.hours().count()), static_cast<long>(hms.minutes().count()),
                  static_cast<long>(hms.seconds().count()));
    return buf;
}

Instante LerDataHora(const std::string& texto) {
    using namespace std::chrono;
    int a = 0, m = 0, d = 0, h = 0, mi = 0, s = 0;
    // Each field is capped at its width, but shorter fields are also accepted; any text that does
    // not yield all six numbers throws.
    if (std::sscanf(texto.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &a, &m, &d, &h, &mi, &s) != 6)
        throw std::runtime_error("data e hora inválida: " + texto);
    const year_month_day ymd{year{a}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
    if (!ymd.ok())
        throw std::runtime_error("data inválida: " + texto);
    auto t = sys_days{ymd} + hours(h) + minutes(mi) + seconds(s);
    // An offset is read only when the text has at least 25 characters and a sign at position 19;
    // "Z" or a missing offset leaves the time as UTC.
    if (texto.size() >= 25 && (texto[19] == '-' || texto[19] == '+')) {
        const int oh = std::stoi(texto.substr(20, 2)), om = std::stoi(texto.substr(23, 2));
        const auto desloc = hours(oh) + minutes(om);
        // A negative offset is added back to reach UTC: 10:20:30-03:00 becomes 13:20:30 UTC.
        t = texto[19] == '-' ? t + desloc : t - desloc;
    }
    return time_point_cast<system_clock::duration>(t);
}

} // namespace sefazsim
