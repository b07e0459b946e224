// SPDX-License-Identifier: Apache-2.0
// A decodificação dos docZip como era antes da tabela de Base64 e da libdeflate (caractere a
// caractere e só zlib), guardada para conferir que a rápida dá os mesmos resultados e mensagens.
#pragma once

#include "dfe/xml/Erros.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <zlib.h>

namespace teste::referencia {

using quenvar::dfe::EFiscalDFeException;

inline int ValorBase64(unsigned char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

struct FimInflate {
    void operator()(z_stream* z) const {
        inflateEnd(z);
        delete z;
    }
};

[[noreturn]] inline void PassouDoTeto(size_t teto) {
    throw EFiscalDFeException("docZip descompactado passa do tamanho máximo de " +
                              std::to_string(teto / (1024 * 1024)) + " MB.");
}

/// Deflate cru a partir de `dados`, até o fim do fluxo; passar do teto é erro. `previsto` é o
/// tamanho esperado (do final do gzip), usado só para reservar memória.
inline std::string InflarCru(std::string_view dados, size_t teto, size_t previsto = 0) {
    std::unique_ptr<z_stream, FimInflate> z;
    {
        auto novo = std::make_unique<z_stream>();
        if (inflateInit2(novo.get(), -MAX_WBITS) != Z_OK)
            throw EFiscalDFeException("Falha ao iniciar a descompactação do docZip.");
        z.reset(novo.release());
    }
    z->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(dados.data()));
    z->avail_in = static_cast<uInt>(dados.size());
    // Infla direto no texto de saída, que cresce até o teto (e nunca além dele).
    std::string saida;
    size_t usado = 0;
    saida.resize(std::min(teto, std::max<size_t>(previsto + 1, std::min<size_t>(dados.size() * 4 + 1024, teto))));
    for (;;) {
        if (usado == saida.size()) {
            if (saida.size() >= teto)
                PassouDoTeto(teto);
            saida.resize(std::min(teto, saida.size() * 2));
        }
        z->next_out = reinterpret_cast<Bytef*>(saida.data() + usado);
        z->avail_out = static_cast<uInt>(saida.size() - usado);
        const int r = inflate(z.get(), Z_NO_FLUSH);
        usado = saida.size() - z->avail_out;
        if (r == Z_STREAM_END) {
            saida.resize(usado);
            return saida;
        }
        if (r == Z_OK)
            continue;
        if (r == Z_BUF_ERROR && z->avail_out == 0)
            continue; // só faltou espaço
        if (r == Z_BUF_ERROR && z->avail_in == 0)
            throw EFiscalDFeException("docZip incompleto: os dados compactados terminam antes do fim.");
        throw EFiscalDFeException("docZip corrompido: os dados compactados não são válidos.");
    }
}

inline uint16_t Le16(std::string_view d, size_t p) {
    return static_cast<uint16_t>(static_cast<unsigned char>(d[p]) | (static_cast<unsigned char>(d[p + 1]) << 8));
}

inline uint32_t Le32(std::string_view d, size_t p) {
    return static_cast<uint32_t>(Le16(d, p)) | (static_cast<uint32_t>(Le16(d, p + 2)) << 16);
}

[[noreturn]] inline void Truncado() {
    throw EFiscalDFeException("docZip incompleto: o cabeçalho da compactação está cortado.");
}

inline std::string Gzip(std::string_view d, size_t teto) {
    if (d.size() < 10)
        Truncado();
    const unsigned flags = static_cast<unsigned char>(d[3]);
    size_t p = 10;
    if (flags & 0x04) { // FEXTRA
        if (d.size() < p + 2)
            Truncado();
        p += 2 + Le16(d, p);
    }
    for (unsigned bit : {0x08u, 0x10u}) { // FNAME, FCOMMENT: terminados em zero
        if (flags & bit) {
            const size_t z = d.find('\0', p);
            if (z == std::string_view::npos)
                Truncado();
            p = z + 1;
        }
    }
    if (flags & 0x02) // FHCRC
        p += 2;
    if (p > d.size())
        Truncado();
    // O CRC-32 e o tamanho do final não são conferidos: a autoridade já mandou documentos com
    // CRC errado e o texto inflado é o que importa. O tamanho só serve de reserva.
    const size_t previsto = d.size() >= p + 8 ? Le32(d, d.size() - 4) : 0;
    return InflarCru(d.substr(p), teto, std::min<size_t>(previsto, teto));
}

inline std::string Zip(std::string_view d, size_t teto) {
    if (d.size() < 30)
        Truncado();
    const uint16_t metodo = Le16(d, 8);
    const uint32_t compactado = Le32(d, 18);
    const size_t inicio = 30 + static_cast<size_t>(Le16(d, 26)) + Le16(d, 28);
    if (inicio > d.size())
        Truncado();
    const std::string_view dados = d.substr(inicio);
    if (metodo == 0) {
        if (compactado > dados.size())
            throw EFiscalDFeException("docZip incompleto: a entrada do ZIP está cortada.");
        if (compactado > teto)
            PassouDoTeto(teto);
        return std::string(dados.substr(0, compactado));
    }
    if (metodo == 8)
        return InflarCru(dados, teto);
    throw EFiscalDFeException("docZip em ZIP com método de compactação não suportado (" + std::to_string(metodo) +
                              ").");
}

inline std::string DecodificarBase64(std::string_view texto) {
    std::string saida;
    saida.reserve(texto.size() / 4 * 3);
    uint32_t acumulado = 0;
    int bits = 0;
    size_t simbolos = 0, preenchimento = 0;
    for (char ch : texto) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        if (c == '=') {
            ++preenchimento;
            ++simbolos;
            continue;
        }
        const int v = ValorBase64(c);
        if (v < 0 || preenchimento > 0)
            throw EFiscalDFeException("docZip com conteúdo Base64 inválido.");
        acumulado = (acumulado << 6) | static_cast<uint32_t>(v);
        bits += 6;
        ++simbolos;
        if (bits >= 8) {
            bits -= 8;
            saida += static_cast<char>((acumulado >> bits) & 0xFF);
        }
    }
    if (simbolos % 4 != 0 || preenchimento > 2)
        throw EFiscalDFeException("docZip com conteúdo Base64 truncado.");
    return saida;
}

inline std::string Descompactar(std::string_view d, size_t teto = 32u * 1024u * 1024u) {
    if (d.empty())
        throw EFiscalDFeException("docZip vazio.");
    const auto b = [&](size_t i) { return i < d.size() ? static_cast<unsigned char>(d[i]) : 0u; };
    if (b(0) == 0x1F && b(1) == 0x8B && b(2) == 0x08)
        return Gzip(d, teto);
    // Cabeçalho zlib: método deflate (78 = janela de 32 KB) e soma de conferência múltipla de 31
    // (78 9C é o mais comum; 78 01 e 78 DA também aparecem).
    if (b(0) == 0x78 && ((b(0) << 8) | b(1)) % 31 == 0)
        return InflarCru(d.substr(2), teto);
    if (b(0) == 'P' && b(1) == 'K' && b(2) == 0x03 && b(3) == 0x04)
        return Zip(d, teto);
    return InflarCru(d, teto);
}

inline std::string DescompactarDocZip(std::string_view base64, size_t teto = 32u * 1024u * 1024u) {
    return Descompactar(DecodificarBase64(base64), teto);
}

} // namespace teste::referencia
