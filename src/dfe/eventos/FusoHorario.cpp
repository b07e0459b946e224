// SPDX-License-Identifier: Apache-2.0
// GetUTC e as regras do horário de verão brasileiro (Páscoa, carnaval, domingos de início e fim).
#include "dfe/eventos/FusoHorario.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace quenvar::dfe {

namespace {

using namespace std::chrono;

// Guards the shared clock, since DefinirRelogioFuso and DeslocamentoRelogioLocal may run on
// different threads.
std::mutex& Trava() {
    static std::mutex m;
    return m;
}
// A function-local static; while the std::function is empty, the system clock is used.
TRelogioFuso& Relogio() {
    static TRelogioFuso r;
    return r;
}

// Converts a calendar day to a TDataHora holding only the date, that is midnight.
TDataHora DeDias(sys_days d) {
    const year_month_day ymd{d};
    return TDataHora::Data(static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
                           static_cast<int>(static_cast<unsigned>(ymd.day())));
}

sys_days Dias(int ano, int mes, int dia) {
    return sys_days{year{ano} / month{static_cast<unsigned>(mes)} / day{static_cast<unsigned>(dia)}};
}

// N-ésimo domingo do mês (1 = o primeiro).
sys_days Domingo(int ano, int mes, unsigned n) {
    // Sunday[n] selects the n-th Sunday of the month. For example, Domingo(2017, 10, 3) gives 15
    // October 2017, because 1 October was a Sunday.
    return sys_days{year{ano} / month{static_cast<unsigned>(mes)} / Sunday[n]};
}

bool Uma(std::string_view uf, std::initializer_list<std::string_view> lista) {
    for (auto u : lista)
        if (u == uf)
            return true;
    return false;
}

} // namespace

void DefinirRelogioFuso(TRelogioFuso relogio) {
    std::lock_guard t(Trava());
    Relogio() = std::move(relogio);
}

// The replaced clock is read and returned while the lock is held. The system path runs after the
// lock is released.
int DeslocamentoRelogioLocal() {
    {
        std::lock_guard t(Trava());
        if (Relogio())
            return Relogio()();
    }
    const std::time_t agora = std::time(nullptr);
    std::tm local{};
    // If localtime_r fails the offset is 0, which formats as "+00:00".
    if (!localtime_r(&agora, &local))
        return 0;
    // tm_gmtoff is in seconds east of UTC; for example, -10800 becomes -180 minutes.
    return static_cast<int>(local.tm_gmtoff / 60);
}

std::string FormatarDeslocamentoUTC(int minutos) {
    const char sinal = minutos < 0 ? '-' : '+';
    // The sign is kept apart and the magnitude is split into hours and minutes. For example, -180
    // gives "-03:00" and -90 gives "-01:30".
    const int m = minutos < 0 ? -minutos : minutos;
    char b[16];
    std::snprintf(b, sizeof b, "%c%02d:%02d", sinal, m / 60, m % 60);
    return b;
}

TDataHora GetDataDaPascoa(int ano) {
    // Worked example for 2019: a = (19*5+24)%30 = 29 and b = (6+12+174+5)%7 = 1. Since a+b = 30,
    // the result is April 30-9 = 21.
    const int a = (19 * (ano % 19) + 24) % 30;
    const int b = (2 * (ano % 4) + 4 * (ano % 7) + 6 * a + 5) % 7;
    // Sums below 10 fall in March (22 + a + b); otherwise the date is April (a + b - 9).
    if (a + b < 10)
        return TDataHora::Data(ano, 3, 22 + a + b);
    return TDataHora::Data(ano, 4, a + b - 9);
}

TDataHora GetDataDoCarnaval(int ano) {
    const TDataHora p = GetDataDaPascoa(ano);
    // Going through sys_days lets the 47-day subtraction cross month boundaries. For example,
    // Easter on 21 April 2019 gives 5 March 2019.
    return DeDias(Dias(p.Ano, p.Mes, p.Dia) - days{47});
}

TDataHora GetInicioDoHorarioDeVerao(int ano) {
    // Up to 2017 the start is the third Sunday of October, and in 2018 the first Sunday of
    // November. Later years return the zero date.
    if (ano <= 2017)
        return DeDias(Domingo(ano, 10, 3));
    if (ano == 2018)
        return DeDias(Domingo(ano, 11, 1));
    return TDataHora{};
}

TDataHora GetFimDoHorarioDeVerao(int ano) {
    if (ano > 2019)
        return TDataHora{};
    // The end defaults to the third Sunday of February and is pushed a week when that is carnival
    // Sunday. In 2012 carnival Tuesday was 21 February, so the 19th moves to the 26th.
    sys_days fim = Domingo(ano, 2, 3);
    const TDataHora c = GetDataDoCarnaval(ano);
    // Domingo de carnaval: dois dias antes da terça.
    if (fim == Dias(c.Ano, c.Mes, c.Dia) - days{2})
        fim += days{7};
    return DeDias(fim);
}

bool IsHorarioDeVerao(std::string_view UF, const TDataHora& dataHora) {
    if (!Uma(UF, {"MT", "MS", "GO", "MG", "ES", "RJ", "SP", "PR", "SC", "RS", "DF"}))
        return false;
    const int y = dataHora.Ano;
    // Months up to September belong to the season that began the previous year. For example,
    // February 2019 uses the 2018 start and the 2019 end.
    const int inicioAno = dataHora.Mes <= 9 ? y - 1 : y;
    const TDataHora inicio = GetInicioDoHorarioDeVerao(inicioAno);
    const TDataHora fim = GetFimDoHorarioDeVerao(inicioAno + 1);
    // Both bounds are inclusive.
    return dataHora >= inicio && dataHora <= fim;
}

std::string GetUTC(std::string_view UF, const TDataHora& dataHora) {
    const TTimeZoneConf fuso = TimeZoneProcesso();
    // tzManual and tzSistema return at once; only tzUF goes on to the UF table below.
    switch (fuso.ModoDeteccao()) {
    case tzManual:
        return fuso.TimeZoneStr();
    case tzSistema:
        return FormatarDeslocamentoUTC(DeslocamentoRelogioLocal());
    case tzUF:
        break;
    }
    std::string_view uf = UF;
    if (uf.empty() || uf == "90" || uf == "91")
        uf = "DF";
    const bool verao = IsHorarioDeVerao(uf, dataHora);
    // AM, RR and RO are not in the summer-time list, so they stay at -04:00; only MT and MS in
    // this group can move to -03:00.
    if (Uma(uf, {"AM", "RR", "RO", "MT", "MS"}))
        return verao ? "-03:00" : "-04:00";
    if (Uma(uf, {"AP", "PA", "MA", "PI", "TO", "GO", "CE", "RN", "PB", "PE", "AL",
                 "SE", "BA", "MG", "ES", "RJ", "SP", "PR", "SC", "RS", "DF"}))
        return verao ? "-02:00" : "-03:00";
    // AC, and any UF not listed at all, get fixed offsets that ignore summer time.
    if (uf == "AC")
        return "-05:00";
    return "-03:00";
}

} // namespace quenvar::dfe
