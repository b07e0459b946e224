// SPDX-License-Identifier: Apache-2.0
// Arquivo INI em memória que guarda a ordem das sessões e das chaves.
#include "dfe/xml/IniMemoria.h"

#include "dfe/xml/Texto.h"

namespace quenvar::dfe {

namespace {

// Lowers ASCII only; bytes outside A–Z, including UTF-8 sequences, must match exactly.
char Minuscula(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

// Names of different lengths can never match, so they are rejected before the byte loop.
bool TIniMemoria::MesmoNome(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Minuscula(a[i]) != Minuscula(b[i]))
            return false;
    return true;
}

void TIniMemoria::Carregar(std::string_view texto) {
    // Previous content is discarded first, so loading twice does not merge.
    FSecoes.clear();
    // A leading UTF-8 byte-order mark is dropped so it does not become part of the first line.
    if (texto.starts_with("\xEF\xBB\xBF"))
        texto.remove_prefix(3);
    TSecao* atual = nullptr;
    while (!texto.empty()) {
        const auto fim = texto.find('\n');
        std::string_view linha = Aparar(texto.substr(0, fim));
        texto = fim == std::string_view::npos ? std::string_view() : texto.substr(fim + 1);
        if (linha.empty() || linha.front() == ';')
            continue;
        if (linha.front() == '[') {
            const auto fecha = linha.find(']');
            // The name runs to the first ']' or, without one, to the end of the line; "[ Emitente
            // ]" yields "Emitente".
            const std::string_view nome =
                Aparar(linha.substr(1, fecha == std::string_view::npos ? linha.size() - 1 : fecha - 1));
            atual = nullptr;
            // A repeated section reuses the earlier entry. atual points into FSecoes, which grows
            // only through the push_back below, and atual is reset to the new back right after it.
            for (auto& s : FSecoes)
                if (MesmoNome(s.Nome, nome))
                    atual = &s;
            if (!atual) {
                FSecoes.push_back({std::string(nome), {}});
                atual = &FSecoes.back();
            }
            continue;
        }
        const auto igual = linha.find('=');
        if (!atual || igual == std::string_view::npos)
            continue; // linha sem sessão ou sem "=": não é uma entrada
        // Splits at the first '=', so "a=b=c" stores key "a" with value "b=c"; repeated keys are
        // all kept, and lines before any section are dropped.
        atual->Entradas.emplace_back(std::string(Aparar(linha.substr(0, igual))),
                                     std::string(Aparar(linha.substr(igual + 1))));
    }
}

const TIniMemoria::TSecao* TIniMemoria::Achar(std::string_view secao) const {
    for (const auto& s : FSecoes)
        if (MesmoNome(s.Nome, secao))
            return &s;
    return nullptr;
}

bool TIniMemoria::ExisteSecao(std::string_view secao) const {
    return Achar(secao) != nullptr;
}

std::string TIniMemoria::LerTexto(std::string_view secao, std::string_view chave, std::string_view padrao) const {
    if (const auto* s = Achar(secao))
        for (const auto& [k, v] : s->Entradas)
            if (MesmoNome(k, chave))
                return v;
    return std::string(padrao);
}

std::vector<std::string> TIniMemoria::Secoes() const {
    std::vector<std::string> r;
    for (const auto& s : FSecoes)
        r.push_back(s.Nome);
    return r;
}

const std::vector<TIniMemoria::TEntrada>& TIniMemoria::Entradas(std::string_view secao) const {
    // The static empty vector lets a reference be returned for a missing section; references into
    // FSecoes last until Carregar or Limpar.
    static const std::vector<TEntrada> kVazia;
    const auto* s = Achar(secao);
    return s ? s->Entradas : kVazia;
}

} // namespace quenvar::dfe
