// SPDX-License-Identifier: Apache-2.0
#include "documents/comum/DataHoraFuso.h"

#include "dfe/xml/Texto.h"

namespace quenvar::documents {

namespace {

// Lê n dígitos a partir de p; -1 quando algum não é dígito.
int Digitos(std::string_view t, size_t p, size_t n) {
    // Bounds are checked first, so a short text gives -1 instead of reading past the end; "07" at
    // p gives 7.
    if (p + n > t.size())
        return -1;
    int v = 0;
    for (size_t i = p; i < p + n; ++i) {
        if (t[i] < '0' || t[i] > '9')
            return -1;
        v = v * 10 + (t[i] - '0');
    }
    return v;
}

// hh:mm[:ss[.fff]] a partir de p; devolve a posição depois da hora ou npos.
size_t LerHora(std::string_view t, size_t p, dfe::TDataHora& d) {
    // The order of the || tests matters: t[p + 2] is read only after both digit pairs succeed, and
    // that proves p + 5 fits in t.
    const int h = Digitos(t, p, 2), m = Digitos(t, p + 3, 2);
    if (h < 0 || m < 0 || t[p + 2] != ':')
        return std::string_view::npos;
    d.Hora = h;
    d.Minuto = m;
    p += 5;
    if (p < t.size() && t[p] == ':') {
        const int s = Digitos(t, p + 1, 2);
        if (s < 0)
            return std::string_view::npos;
        d.Segundo = s;
        p += 3;
        // Fraction digits are skipped without being stored; any count is accepted, even none after
        // the dot.
        if (p < t.size() && t[p] == '.') {
            ++p;
            while (p < t.size() && t[p] >= '0' && t[p] <= '9')
                ++p;
        }
    }
    return p;
}

} // namespace

TDataHoraFuso TDataHoraFuso::Ler(std::string_view texto) {
    const std::string_view t = dfe::Aparar(texto);
    TDataHoraFuso r;
    dfe::TDataHora d;
    size_t p = 0;
    // The time-only form is told apart by a ':' at index 2. It sets only the time in Local and
    // never sets an offset.
    if (t.size() >= 8 && t[2] == ':') {
        // Só a hora (hSaiEnt da versão 2.00): fica na data zero.
        if (LerHora(t, 0, d) == std::string_view::npos)
            return r;
        r.Local = d;
        return r;
    }
    const int ano = Digitos(t, 0, 4), mes = Digitos(t, 5, 2), dia = Digitos(t, 8, 2);
    // t[4] and t[7] are read only after the day digits at 8..9 have proved the text has at least
    // 10 characters.
    if (ano < 0 || mes < 0 || dia < 0 || t[4] != '-' || t[7] != '-')
        return r;
    d.Ano = ano;
    d.Mes = mes;
    d.Dia = dia;
    p = 10;
    // Without a 'T' or a space, the date stands alone and the time keeps its defaults.
    if (p < t.size() && (t[p] == 'T' || t[p] == ' ')) {
        p = LerHora(t, p + 1, d);
        if (p == std::string_view::npos)
            return r;
    }
    std::optional<int> desloc;
    if (p < t.size() && (t[p] == 'Z' || t[p] == 'z')) {
        desloc = 0;
    } else if (p < t.size() && (t[p] == '-' || t[p] == '+')) {
        // For "-03:00", h = 3 and m = 0 give -1 * 180 = -180. A malformed offset leaves the value
        // empty and does not fail.
        const int h = Digitos(t, p + 1, 2), m = Digitos(t, p + 4, 2);
        if (h >= 0 && m >= 0 && p + 3 < t.size() && t[p + 3] == ':')
            desloc = (t[p] == '-' ? -1 : 1) * (h * 60 + m);
    }
    // A date that fails Valida discards everything, the offset included, and the zero result is
    // returned.
    if (!d.Valida())
        return r;
    r.Local = d;
    r.DeslocamentoMinutos = desloc;
    return r;
}

} // namespace quenvar::documents
