// SPDX-License-Identifier: Apache-2.0
// Data e hora locais como aparecem nas mensagens (sem fuso), com a "data zero" 30/12/1899.
#include "dfe/xml/DataHora.h"

namespace quenvar::dfe {

using namespace std::chrono;

// The calendar check rejects impossible dates, such as 29/02/2023, and accepts 29/02/2024. The
// remaining checks bound the time to 00:00:00.000–23:59:59.999.
bool TDataHora::Valida() const {
    const year_month_day ymd{year{Ano}, month{static_cast<unsigned>(Mes)}, day{static_cast<unsigned>(Dia)}};
    return Mes >= 1 && Dia >= 1 && ymd.ok() && Hora >= 0 && Hora < 24 && Minuto >= 0 && Minuto < 60 && Segundo >= 0 &&
           Segundo < 60 && Milissegundo >= 0 && Milissegundo < 1000;
}

// floor<days> splits the value into a day and a non-negative time of day, even before the epoch.
// Milliseconds are always 0 because the input has one-second resolution.
TDataHora TDataHora::De(local_seconds t) {
    const auto dia = floor<days>(t);
    const year_month_day ymd{dia};
    const hh_mm_ss hms{t - dia};
    return {static_cast<int>(ymd.year()),
            static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day())),
            static_cast<int>(hms.hours().count()),
            static_cast<int>(hms.minutes().count()),
            static_cast<int>(hms.seconds().count()),
            0};
}

// Milliseconds are dropped. For a valid value this is the inverse of De, so 30/12/1899 00:00:00
// maps back to the start of that day.
local_seconds TDataHora::ComoLocal() const {
    const year_month_day ymd{year{Ano}, month{static_cast<unsigned>(Mes)}, day{static_cast<unsigned>(Dia)}};
    return local_days{ymd} + hours{Hora} + minutes{Minuto} + seconds{Segundo};
}

} // namespace quenvar::dfe
