// SPDX-License-Identifier: Apache-2.0
// Buscas do leitor de XML em trechos de texto: próximo caractere, comparação de tags, fim de tag
// e de valor de atributo. Uso interno do leitor (Leitor.cpp e Elementos.cpp). Os trechos são
// curtos (tags) ou longos e com poucos alvos (Base64 entre tags): blocos de 16 bytes comparados
// de uma vez, e memchr só para distâncias longas.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quenvar::dfe::busca {

constexpr size_t npos = std::string_view::npos;

inline bool EhBranco(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

inline char Minuscula(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Em g[q] (um '<') está "<" + nome + ">" (ou "</" + nome + ">" com `fim`), sem diferença de
// maiúsculas (ASCII) no nome. Comparado por partes, sem montar a tag.
inline bool TagSemCaixa(std::string_view g, size_t q, std::string_view nome, bool fim) {
    size_t i = q + 1;
    if (fim) {
        if (i >= g.size() || g[i] != '/')
            return false;
        ++i;
    }
    // O '>' logo depois do nome decide a maioria dos casos sem comparar o nome.
    if (g.size() - i < nome.size() + 1 || g[i + nome.size()] != '>')
        return false;
    for (size_t k = 0; k < nome.size(); ++k, ++i)
        if (g[i] != nome[k] && Minuscula(g[i]) != Minuscula(nome[k]))
            return false;
    return true;
}

// Próximo `c` em [pos, limite), ou npos. Numa resposta os '<' (e as aspas das tags) vêm ora
// juntos, ora separados por milhares de bytes (conteúdo em Base64): os 16 bytes seguintes são
// olhados aqui mesmo, e só uma distância maior vai para memchr, que é rápido em trechos longos
// mas caro de chamar.
inline size_t ProximoCaractere(std::string_view t, size_t pos, char c, size_t limite) {
    if (pos >= limite)
        return npos;
#if defined(__SSE2__)
    if (limite - pos >= 16) {
        const __m128i bloco = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data() + pos));
        const auto mascara = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bloco, _mm_set1_epi8(c))));
        if (mascara != 0)
            return pos + static_cast<size_t>(std::countr_zero(mascara));
        pos += 16;
        if (pos == limite)
            return npos;
    }
#endif
    const void* p = std::memchr(t.data() + pos, c, limite - pos);
    return p ? static_cast<size_t>(static_cast<const char*>(p) - t.data()) : npos;
}

inline size_t ProximoMenor(std::string_view t, size_t pos) {
    return ProximoCaractere(t, pos, '<', t.size());
}

// O '>' de fim de tag desde `i`, caractere a caractere, começando dentro do valor fechado por
// `aspa` (0: fora de valor): o fim de FimDaTag, depois dos blocos de 16 bytes.
inline size_t FimDaTagDesde(std::string_view g, size_t i, size_t limite, char aspa) {
    for (; i < limite; ++i) {
        const char c = g[i];
        if (aspa) {
            if (c == aspa)
                aspa = 0;
        } else if (c == '>') {
            return i;
        } else if (c == '<') {
            return npos;
        } else if (c == '"' || c == '\'') {
            aspa = c;
        }
    }
    return npos;
}

// Posição do '>' que fecha a tag que começa em `lt` (aspas respeitadas), antes de `limite`; npos
// quando antes dele vem um '<' fora de aspas ou uma aspa sem fim. Um valor entre aspas é pulado
// inteiro (até a aspa igual que o fecha). Os blocos de 16 bytes são lidos uma vez só: as posições
// de '>', '<', '"' e '\'' saem em máscaras e as aspas são seguidas nelas, sem voltar ao texto
// (as tags são curtas e memchr custaria mais que a leitura).
inline size_t FimDaTag(std::string_view g, size_t lt, size_t limite) {
    char aspa = 0; // dentro de um valor: a aspa que o fecha
    size_t i = lt + 1;
#if defined(__SSE2__)
    for (; i < limite && limite - i >= 16; i += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g.data() + i));
        auto mascara = [&b](char c) {
            return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, _mm_set1_epi8(c))));
        };
        const unsigned dupla = mascara('"'), simples = mascara('\'');
        const unsigned fim = mascara('>') | mascara('<');
        if (simples == 0 && aspa != '\'') {
            // Só aspas duplas (o comum): o que está dentro de aspas sai da paridade das aspas
            // até cada posição, sem seguir aspa por aspa.
            unsigned dentro = dupla;
            dentro ^= dentro << 1;
            dentro ^= dentro << 2;
            dentro ^= dentro << 4;
            dentro ^= dentro << 8;
            dentro = (aspa ? ~dentro : dentro) & 0xFFFFu;
            if (const unsigned fora = fim & ~dentro; fora != 0) {
                const auto k = static_cast<unsigned>(std::countr_zero(fora));
                return g[i + k] == '>' ? i + k : npos;
            }
            aspa = (dentro & 0x8000u) ? '"' : 0; // a paridade ao fim do bloco
            continue;
        }
        unsigned resta = 0xFFFFu; // bits do bloco ainda não percorridos
        for (;;) {
            const unsigned alvo = (aspa == '"' ? dupla : aspa ? simples : fim | dupla | simples) & resta;
            if (alvo == 0)
                break;
            const auto k = static_cast<unsigned>(std::countr_zero(alvo));
            const char c = g[i + k];
            if (aspa)
                aspa = 0;
            else if (c == '>')
                return i + k;
            else if (c == '<')
                return npos;
            else
                aspa = c;
            resta &= ~((2u << k) - 1);
        }
    }
#endif
    return FimDaTagDesde(g, i, limite, aspa);
}

// Posição da primeira `aspa` desde `i` (o fim do valor de um atributo), ou o tamanho do texto;
// `decodificar` diz se antes dela há '&' ou '<' (entidades a decodificar). 16 bytes por vez.
inline size_t FimDoValor(std::string_view g, size_t i, char aspa, bool& decodificar) {
    decodificar = false;
#if defined(__SSE2__)
    for (; g.size() - i >= 16; i += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g.data() + i));
        const auto aspas = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, _mm_set1_epi8(aspa))));
        const auto especial = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8('&')), _mm_cmpeq_epi8(b, _mm_set1_epi8('<')))));
        if (aspas != 0) {
            const auto k = static_cast<unsigned>(std::countr_zero(aspas));
            decodificar |= (especial & ((1u << k) - 1)) != 0;
            return i + k;
        }
        decodificar |= especial != 0;
    }
#endif
    for (; i < g.size() && g[i] != aspa; ++i)
        decodificar |= g[i] == '&' || g[i] == '<';
    return i;
}

// Igualdade de textos curtos (nomes de tag) sem chamar memcmp, que custa mais que a comparação:
// de 8 em 8 bytes, ou por duas metades de 4 que se sobrepõem.
inline bool Iguais(std::string_view a, std::string_view b) {
    const size_t n = a.size();
    if (n != b.size())
        return false;
    auto palavra = [](const char* p, auto tipo) {
        decltype(tipo) v;
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    if (n >= 8) {
        for (size_t i = 0; i + 8 <= n; i += 8)
            if (palavra(a.data() + i, uint64_t{}) != palavra(b.data() + i, uint64_t{}))
                return false;
        return palavra(a.data() + n - 8, uint64_t{}) == palavra(b.data() + n - 8, uint64_t{});
    }
    if (n >= 4)
        return palavra(a.data(), uint32_t{}) == palavra(b.data(), uint32_t{}) &&
               palavra(a.data() + n - 4, uint32_t{}) == palavra(b.data() + n - 4, uint32_t{});
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// O mesmo que t.find(agulha, de), para textos curtos (uma tag) e agulhas de dois ou mais
// caracteres: o primeiro e o segundo caractere são comparados em 16 posições por vez, sem
// chamar memchr, e só as posições em que os dois batem são conferidas.
inline size_t ProcurarCurto(std::string_view t, std::string_view agulha, size_t de) {
    const size_t n = agulha.size();
    if (n == 0 || t.size() < n)
        return npos;
    const size_t ultimo = t.size() - n; // última posição em que a agulha cabe
#if defined(__SSE2__)
    if (n >= 2) {
        const __m128i a0 = _mm_set1_epi8(agulha[0]), a1 = _mm_set1_epi8(agulha[1]);
        // Com n >= 2, um bloco de posições que cabem lê no máximo até o fim do texto.
        for (; de + 16 <= ultimo + 1; de += 16) {
            const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data() + de));
            const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data() + de + 1));
            auto m =
                static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(b0, a0), _mm_cmpeq_epi8(b1, a1))));
            for (; m != 0; m &= m - 1) {
                const size_t p = de + static_cast<size_t>(std::countr_zero(m));
                if (Iguais(t.substr(p, n), agulha))
                    return p;
            }
        }
    }
#endif
    for (; de <= ultimo; ++de)
        if (t[de] == agulha[0] && Iguais(t.substr(de, n), agulha))
            return de;
    return npos;
}

// Igualdade sem diferença de maiúsculas (ASCII), caractere a caractere.
inline bool IguaisSemCaixa(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Minuscula(a[i]) != Minuscula(b[i]))
            return false;
    return true;
}

// O mesmo que t.find(agulha, de) para agulhas curtas (não vazias): memchr pelo primeiro
// caractere e comparação direta do resto. Com `semCaixa`, o mesmo que procurar nas maiúsculas
// (ASCII) dos dois textos, sem montá-las; o primeiro caractere da agulha (que não deve ser
// letra) é procurado como está.
inline size_t Procurar(std::string_view t, std::string_view agulha, size_t de, bool semCaixa = false) {
    const size_t n = agulha.size();
    while (de < t.size() && t.size() - de >= n) {
        const size_t q = ProximoCaractere(t, de, agulha[0], t.size() - n + 1);
        if (q == npos)
            return npos;
        const std::string_view resto = t.substr(q + 1, n - 1);
        if (semCaixa ? IguaisSemCaixa(resto, agulha.substr(1)) : Iguais(resto, agulha.substr(1)))
            return q;
        de = q + 1;
    }
    return npos;
}

} // namespace quenvar::dfe::busca
