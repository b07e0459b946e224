// SPDX-License-Identifier: Apache-2.0
#include "cli/Entradas.h"

#include "cli/Comando.h"
#include "dfe/xml/Texto.h"

#include <cstdio>

namespace quenvar::cli {

namespace {

// True only for a non-empty run of ASCII digits, so an empty value, a sign or a space all fail.
bool SoDigitos(std::string_view v) {
    return !v.empty() && v.find_first_not_of("0123456789") == std::string_view::npos;
}

} // namespace

std::string ConferirNSU(const std::string& valor, const std::string& opcao) {
    // Leading zeros are kept because the text is returned unchanged, so "000000000000123" passes
    // as 15 digits.
    if (!SoDigitos(valor) || valor.size() > 15)
        throw ErroUso(opcao + " deve ter de 1 a 15 dígitos, sem sinal nem outros caracteres (recebido: \"" +
                      Escapar(valor) + "\").");
    return valor;
}

std::string ConferirCNPJCPF(const std::string& valor, const std::string& opcao) {
    // Only digits, '.', '/', '-' and space pass the first check. After OnlyNumber, the digit count
    // alone picks the rule: 14 means CNPJ and 11 means CPF. So "123.456.789-09" is checked as a
    // CPF, and any other count is refused with that count in the message.
    if (valor.find_first_not_of("0123456789./- ") != std::string::npos)
        throw ErroUso(opcao + " deve conter só dígitos (e, se quiser, a pontuação . / -): \"" + Escapar(valor) + "\".");
    const std::string n = dfe::OnlyNumber(valor);
    if (n.size() == 14) {
        if (!dfe::ValidarCNPJ(n))
            throw ErroUso(opcao + ": CNPJ " + n + " com dígito verificador errado.");
    } else if (n.size() == 11) {
        if (!dfe::ValidarCPF(n))
            throw ErroUso(opcao + ": CPF " + n + " com dígito verificador errado.");
    } else {
        throw ErroUso(opcao + " deve ter 14 dígitos (CNPJ) ou 11 (CPF); recebido com " + std::to_string(n.size()) +
                      ".");
    }
    return n;
}

void ConferirChave(const std::string& valor, const std::string& opcao) {
    if (!SoDigitos(valor) || valor.size() != 44)
        throw ErroUso(opcao + " deve ter exatamente 44 dígitos (recebido: \"" + Escapar(valor) + "\").");
    // The check digit is computed over the first 43 digits and compared with the 44th.
    int dv = 0;
    if (!dfe::GerarDigito(dv, std::string_view(valor).substr(0, 43)) || dv != valor[43] - '0')
        throw ErroUso(opcao + ": chave de acesso com dígito verificador errado (o certo seria " + std::to_string(dv) +
                      ").");
}

int ConferirTimeOut(const std::string& valor) {
    // The three-digit limit is tested before stoi, so long inputs never reach it. For example,
    // "30" becomes 30000 ms, while "0" and "601" are refused.
    if (!SoDigitos(valor) || valor.size() > 3 || std::stoi(valor) < 1 || std::stoi(valor) > 600)
        throw ErroUso("--timeout deve ser um número de segundos de 1 a 600.");
    return std::stoi(valor) * 1000;
}

std::string Escapar(std::string_view valor) {
    std::string r;
    r.reserve(valor.size());
    for (const char c : valor) {
        switch (c) {
        case '\\':
            r += "\\\\";
            break;
        case '\n':
            r += "\\n";
            break;
        case '\r':
            r += "\\r";
            break;
        case '\t':
            r += "\\t";
            break;
        default:
            // Bytes from 0x80 up pass unchanged because c is compared as unsigned, so UTF-8 text
            // survives. Other control bytes and DEL become \xHH: byte 0x1B gives "\x1B", four
            // characters that fit b with the terminator.
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                char b[5];
                std::snprintf(b, sizeof b, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
                r += b;
            } else {
                r += c;
            }
        }
    }
    return r;
}

} // namespace quenvar::cli
