// SPDX-License-Identifier: Apache-2.0
// GetUTC nos três modos, Páscoa, carnaval e as datas do horário de verão.
#include "dfe/eventos/FusoHorario.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

using namespace quenvar::dfe;

namespace {

// Tests the UTC offset text from GetUTC in its three detection modes (by state and date, by system
// clock, by manual text) and the calendar helpers the state mode uses: Easter, Carnival Tuesday
// and the start and end of daylight saving time. DefinirTimeZoneProcesso installs process-wide
// configuration and DefinirRelogioFuso injects the clock's offset in minutes. TearDown therefore
// resets both to empty defaults, so one test's settings never reach the next. Modo builds and
// installs a TTimeZoneConf, setting the manual text only when one is given.
class Fuso : public ::testing::Test {
protected:
    void TearDown() override {
        DefinirRelogioFuso({});
        DefinirTimeZoneProcesso({});
    }
    static void Modo(TTimeZoneModoDeteccao m, std::string s = {}) {
        TTimeZoneConf conf;
        conf.ModoDeteccao(m);
        if (!s.empty())
            conf.TimeZoneStr(s);
        DefinirTimeZoneProcesso(conf);
    }
};

// Shorthand for a TDataHora at a whole hour; minutes, seconds and the last field are zero.
TDataHora D(int a, int m, int d, int h = 0) {
    return {a, m, d, h, 0, 0, 0};
}

} // namespace

// 2008 takes the branch where Easter falls in March. In 2015 the end of daylight saving is 22/02
// instead of the third Sunday, which is Carnival Sunday; 2019 ends on 17/02. An empty TDataHora
// means no daylight saving change that year: no end from 2020 and no start from 2019.
TEST_F(Fuso, PascoaCarnavalEFimDoVeraoAdiadoPeloCarnaval) {
    EXPECT_EQ(GetDataDaPascoa(2019), TDataHora::Data(2019, 4, 21));
    EXPECT_EQ(GetDataDaPascoa(2015), TDataHora::Data(2015, 4, 5));
    EXPECT_EQ(GetDataDaPascoa(2008), TDataHora::Data(2008, 3, 23)); // ramo de março
    // Terça de carnaval 2015: 17/02; o domingo (15/02) é o terceiro de fevereiro.
    EXPECT_EQ(GetDataDoCarnaval(2015), TDataHora::Data(2015, 2, 17));
    EXPECT_EQ(GetFimDoHorarioDeVerao(2015), TDataHora::Data(2015, 2, 22));
    EXPECT_EQ(GetFimDoHorarioDeVerao(2019), TDataHora::Data(2019, 2, 17));
    EXPECT_EQ(GetFimDoHorarioDeVerao(2020), TDataHora{});
    EXPECT_EQ(GetInicioDoHorarioDeVerao(2014), TDataHora::Data(2014, 10, 19));
    EXPECT_EQ(GetInicioDoHorarioDeVerao(2018), TDataHora::Data(2018, 11, 4));
    EXPECT_EQ(GetInicioDoHorarioDeVerao(2019), TDataHora{});
}

// Code 91 behaves as DF, and an unknown code gets -03:00 even in a summer-time month. The 2015
// rows bracket the end moved by Carnival: 21/02 at 23h still gives -02:00, and 22/02 at 01h does
// not. The 2018 rows bracket the start on 04/11. BA, MT, AM and AC keep their standard offset in
// January 2016.
TEST_F(Fuso, ModoUFPorEstadoEData) {
    Modo(tzUF);
    struct Caso {
        const char* uf;
        TDataHora data;
        const char* esperado;
    };
    const Caso casos[] = {
        {"SP", D(2019, 1, 10, 12), "-02:00"},
        {"91", D(2019, 1, 10, 12), "-02:00"}, // órgão nacional vale DF
        {"", D(2026, 12, 15, 12), "-03:00"},
        {"91", D(2026, 1, 15, 12), "-03:00"},
        {"SP", D(2015, 2, 21, 23), "-02:00"}, // véspera do fim adiado
        {"SP", D(2015, 2, 22, 1), "-03:00"},
        {"SP", D(2018, 11, 3, 12), "-03:00"},
        {"SP", D(2018, 11, 4, 12), "-02:00"},
        {"SP", D(2019, 10, 20, 12), "-03:00"}, // sem horário de verão depois de 2019
        {"BA", D(2016, 1, 10), "-03:00"},      // sem horário de verão na BA
        {"MT", D(2016, 1, 10), "-03:00"},
        {"AM", D(2016, 1, 10), "-04:00"},
        {"AC", D(2016, 1, 10), "-05:00"},
        {"XX", D(2016, 1, 10), "-03:00"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(GetUTC(c.uf, c.data), c.esperado) << c.uf << " " << c.data.Ano << "-" << c.data.Mes;
}

// In tzSistema the event date is ignored and the injected minutes decide: -180 gives -03:00, 330
// gives +05:30, -210 gives -03:30 with the sign on the hours, and 0 gives +00:00; tzManual returns
// the configured text.
TEST_F(Fuso, ModoSistemaUsaORelogioNoMomentoEModoManualOTexto) {
    Modo(tzSistema);
    DefinirRelogioFuso([] { return -180; });
    // A data do evento não importa: vale o relógio agora.
    EXPECT_EQ(GetUTC("SP", D(2019, 1, 10)), "-03:00");
    DefinirRelogioFuso([] { return 330; });
    EXPECT_EQ(GetUTC("SP", D(2019, 1, 10)), "+05:30");
    DefinirRelogioFuso([] { return -210; });
    EXPECT_EQ(GetUTC("SP", D(2019, 1, 10)), "-03:30");
    DefinirRelogioFuso([] { return 0; });
    EXPECT_EQ(GetUTC("SP", D(2019, 1, 10)), "+00:00");
    Modo(tzManual, "+01:00");
    EXPECT_EQ(GetUTC("SP", D(2019, 1, 10)), "+01:00");
}

// With no injected clock, tzSistema reads the process time zone. The POSIX TZ string sets a fixed
// zone three hours behind UTC, and the old TZ is restored and tzset called again so later tests
// see the original zone.
TEST_F(Fuso, RelogioDoSistemaTresHorasAtrasDeUTC) {
    const char* antigo = std::getenv("TZ");
    const std::string guardado = antigo ? antigo : "";
    setenv("TZ", "<-03>3", 1);
    tzset();
    Modo(tzSistema);
    EXPECT_EQ(GetUTC("91", D(2026, 7, 1)), "-03:00");
    if (antigo)
        setenv("TZ", guardado.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}
