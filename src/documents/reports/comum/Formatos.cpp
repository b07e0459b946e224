// SPDX-License-Identifier: Apache-2.0
#include "documents/reports/comum/Formatos.h"

#include <cmath>
#include <string>

namespace quenvar::documents::relatorios {

namespace {

// Keeps only the ASCII digits, dropping dots, slashes, dashes and spaces.
QString Digitos(std::string_view v) {
    QString r;
    for (char c : v)
        if (c >= '0' && c <= '9')
            r += QLatin1Char(c);
    return r;
}

QString DoisDigitos(int v) {
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

} // namespace

// Montado de trás para frente num buffer e convertido uma vez: o DANFE formata oito valores por
// item, e cada QString intermediária (arg, insert, prepend) era uma alocação.
QString FormatFloatBr(TDecimal4 valor, int casas) {
    // TDecimal4 holds four decimals, so at most 4 places are kept; passo divides away the ones not
    // wanted.
    casas = std::clamp(casas, 0, 4);
    const int64_t e = valor.Escalado();
    const bool negativo = e < 0;
    // The value is negated as unsigned, so even the most negative int64 has a magnitude that can
    // be represented.
    uint64_t a = negativo ? 0 - static_cast<uint64_t>(e) : static_cast<uint64_t>(e);
    uint64_t passo = 1;
    for (int i = casas; i < 4; ++i)
        passo *= 10;
    // Rounding is half up on the magnitude, that is, away from zero: 1234.5678 with 2 places gives
    // 12345678 → (12345678 + 50) / 100 = 123457 → "1.234,57".
    a = (a + passo / 2) / passo; // arredondado para `casas` decimais
    char buf[48];
    char* p = buf + sizeof buf;
    uint64_t resto = a;
    for (int i = 0; i < casas; ++i, resto /= 10)
        *--p = static_cast<char>('0' + resto % 10);
    if (casas > 0)
        *--p = ',';
    // At least one integer digit is always written, giving "0,50" rather than ",50", and a dot
    // goes in before every group of three digits.
    for (int n = 0;; ++n) {
        if (n > 0 && n % 3 == 0)
            *--p = '.';
        *--p = static_cast<char>('0' + resto % 10);
        resto /= 10;
        if (resto == 0)
            break;
    }
    // The sign is left out when the rounded value is zero: -0.00004 with 2 places gives "0,00".
    if (negativo && a != 0)
        *--p = '-';
    return QString::fromLatin1(p, buf + sizeof buf - p);
}

QString FormatFloatBr(double valor, int casas) {
    // Unlike the TDecimal4 overload, up to 10 places are allowed, and NaN or infinity gives an
    // empty string.
    casas = std::clamp(casas, 0, 10);
    if (!std::isfinite(valor))
        return QString();
    const bool negativo = valor < 0;
    // Texto com as casas pedidas (arredondamento do printf), depois os separadores brasileiros.
    const QString t = QString::number(std::fabs(valor), 'f', casas);
    const int ponto = t.indexOf(QLatin1Char('.'));
    QString inteiro = ponto < 0 ? t : t.left(ponto);
    // The dots are put in from the right: "1234567" becomes "1.234.567".
    for (int i = inteiro.size() - 3; i > 0; i -= 3)
        inteiro.insert(i, QLatin1Char('.'));
    QString r = ponto < 0 ? inteiro : inteiro + QLatin1Char(',') + t.mid(ponto + 1);
    // The value is checked after rounding, so -0.001 with 2 places gives "0,00" and not "-0,00".
    bool tudoZero = true;
    for (QChar c : t)
        if (c != QLatin1Char('0') && c != QLatin1Char('.'))
            tudoZero = false;
    if (negativo && !tudoZero)
        r.prepend(QLatin1Char('-'));
    return r;
}

QString FormatFloatBrOuVazio(TDecimal4 valor, int casas) {
    return valor.Zero() ? QString() : FormatFloatBr(valor, casas);
}

QString FormatarCNPJCPF(std::string_view valor) {
    const QString d = Digitos(valor);
    // 14 digits are laid out as a CNPJ and 11 as a CPF; any other count returns the input trimmed,
    // with its punctuation kept.
    if (d.size() == 14)
        return d.left(2) + QLatin1Char('.') + d.mid(2, 3) + QLatin1Char('.') + d.mid(5, 3) + QLatin1Char('/') +
               d.mid(8, 4) + QLatin1Char('-') + d.mid(12);
    if (d.size() == 11)
        return d.left(3) + QLatin1Char('.') + d.mid(3, 3) + QLatin1Char('.') + d.mid(6, 3) + QLatin1Char('-') +
               d.mid(9);
    return QString::fromUtf8(valor.data(), static_cast<qsizetype>(valor.size())).trimmed();
}

QString FormatarCEP(int64_t cep) {
    if (cep <= 0)
        return QString();
    // Zero or a negative value gives an empty string; more than 8 digits is returned unformatted;
    // 1310100 is padded to "01310-100".
    if (cep > 99999999)
        return QString::number(cep);
    const QString d = QStringLiteral("%1").arg(cep, 8, 10, QLatin1Char('0'));
    return d.left(5) + QLatin1Char('-') + d.mid(5);
}

QString FormatarFone(std::string_view fone) {
    QString d = Digitos(fone);
    // Leading zeros are dropped before the length is counted: "011 98765-4321" becomes
    // "11987654321" (11 digits), which gives "(11)98765-4321".
    while (d.startsWith(QLatin1Char('0')))
        d.remove(0, 1);
    switch (d.size()) {
    case 9:
        return d.left(5) + QLatin1Char('-') + d.mid(5);
    case 10:
        return QLatin1Char('(') + d.left(2) + QLatin1Char(')') + d.mid(2, 4) + QLatin1Char('-') + d.mid(6);
    case 11:
        return QLatin1Char('(') + d.left(2) + QLatin1Char(')') + d.mid(2, 5) + QLatin1Char('-') + d.mid(7);
    default:
        // Any other length is returned as bare digits, with no mask.
        return d;
    }
}

QString FormatarData(const TDataHoraFuso& d) {
    if (d.Zero())
        return QString();
    return DoisDigitos(d.Local.Dia) + QLatin1Char('/') + DoisDigitos(d.Local.Mes) + QLatin1Char('/') +
           QStringLiteral("%1").arg(d.Local.Ano, 4, 10, QLatin1Char('0'));
}

QString FormatarHora(const TDataHoraFuso& d) {
    // Midnight counts as no time and gives an empty string, while FormatarDataHora still prints
    // "00:00:00".
    if (d.Local.HoraZero())
        return QString();
    return DoisDigitos(d.Local.Hora) + QLatin1Char(':') + DoisDigitos(d.Local.Minuto) + QLatin1Char(':') +
           DoisDigitos(d.Local.Segundo);
}

QString FormatarDataHora(const TDataHoraFuso& d) {
    if (d.Zero())
        return QString();
    return FormatarData(d) + QLatin1Char(' ') + DoisDigitos(d.Local.Hora) + QLatin1Char(':') +
           DoisDigitos(d.Local.Minuto) + QLatin1Char(':') + DoisDigitos(d.Local.Segundo);
}

QString FormatarChave(std::string_view chave) {
    QString limpa;
    // Spaces and control bytes are removed, then the rest is split into groups of 4: a
    // 44-character key gives 11 groups.
    for (char c : chave)
        if (static_cast<unsigned char>(c) > ' ')
            limpa += QLatin1Char(c);
    QString r;
    for (int i = 0; i < limpa.size(); i += 4) {
        if (i > 0)
            r += QLatin1Char(' ');
        r += limpa.mid(i, 4);
    }
    return r;
}

QString FormatarNumeroNF(int64_t numero) {
    return QStringLiteral("%1").arg(numero, 9, 10, QLatin1Char('0'));
}
QString FormatarSerie(int64_t serie) {
    return QStringLiteral("%1").arg(serie, 3, 10, QLatin1Char('0'));
}

QString FormatarNumeroMilhar9(int64_t numero) {
    // The sign is removed, the number is padded to 9 digits, and dots go in from the right: 317
    // gives "000.000.317"; longer numbers are grouped the same way.
    const QString d = QStringLiteral("%1").arg(numero < 0 ? -numero : numero, 9, 10, QLatin1Char('0'));
    QString r;
    for (int i = 0; i < d.size(); ++i) {
        if (i > 0 && (d.size() - i) % 3 == 0)
            r += QLatin1Char('.');
        r += d[i];
    }
    return numero < 0 ? QLatin1Char('-') + r : r;
}

} // namespace quenvar::documents::relatorios
