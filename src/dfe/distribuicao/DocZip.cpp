// SPDX-License-Identifier: Apache-2.0
// Decodificação dos docZip: Base64, depois gzip, zlib, ZIP (primeira entrada) ou deflate cru.
#include "dfe/distribuicao/DocZip.h"

#include "dfe/xml/Erros.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <libdeflate.h>
#include <memory>
#include <new>
#include <zlib.h>

namespace quenvar::dfe {

namespace {

// Valor de cada byte no Base64: 0 a 63 para o alfabeto, e marcas para branco, '=' e o resto.
constexpr uint8_t CBranco = 0x40, CIgual = 0x41, CInvalido = 0x80;
constexpr std::array<uint8_t, 256> CValoresBase64 = [] {
    std::array<uint8_t, 256> t{};
    t.fill(CInvalido);
    const char* alfabeto = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (uint8_t i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(alfabeto[i])] = i;
    for (unsigned char c : {' ', '\t', '\r', '\n'})
        t[c] = CBranco;
    t['='] = CIgual;
    return t;
}();

struct FimInflate {
    void operator()(z_stream* z) const {
        inflateEnd(z);
        delete z;
    }
};

[[noreturn]] void PassouDoTeto(size_t teto) {
    throw EDocZipGrande("docZip descompactado passa do tamanho máximo de " + std::to_string(teto / (1024 * 1024)) +
                        " MB.");
}

/// Deflate cru a partir de `dados`, até o fim do fluxo; passar do teto é erro. `previsto` é o
/// tamanho esperado (do final do gzip), usado só para reservar memória.
std::string InflarCru(std::string_view dados, size_t teto, size_t previsto = 0) {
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

struct FimLibdeflate {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

/// Um descompactador por thread: criá-lo custa mais que inflar um resumo.
libdeflate_decompressor* Descompactador() {
    thread_local const std::unique_ptr<libdeflate_decompressor, FimLibdeflate> d(libdeflate_alloc_decompressor());
    if (!d)
        throw std::bad_alloc();
    return d.get();
}

uint16_t Le16(std::string_view d, size_t p) {
    return static_cast<uint16_t>(static_cast<unsigned char>(d[p]) | (static_cast<unsigned char>(d[p + 1]) << 8));
}

uint32_t Le32(std::string_view d, size_t p) {
    return static_cast<uint32_t>(Le16(d, p)) | (static_cast<uint32_t>(Le16(d, p + 2)) << 16);
}

[[noreturn]] void Truncado() {
    throw EFiscalDFeException("docZip incompleto: o cabeçalho da compactação está cortado.");
}

std::string Gzip(std::string_view d, size_t teto) {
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
    // O CRC-32 e o tamanho do final não são exigidos: a autoridade já mandou documentos com CRC
    // errado e o texto inflado é o que importa (o zlib infla sem olhar o final). Mas um membro cujo
    // final confere, e cujo tamanho cabe no teto, é inflado de uma vez só num texto do tamanho
    // certo pela libdeflate, bem mais rápida. O final conferido garante que o fluxo é o que foi
    // compactado: num fluxo corrompido a libdeflate aceita às vezes o que o zlib recusa. Em
    // qualquer outro caso o zlib refaz o trabalho e dá o resultado e a mensagem de sempre,
    // crescendo só até o teto.
    const size_t previsto = d.size() >= p + 8 ? Le32(d, d.size() - 4) : 0;
    if (previsto > 0 && previsto <= teto) {
        std::string saida(previsto, '\0');
        size_t lidos = 0, escritos = 0;
        if (libdeflate_deflate_decompress_ex(Descompactador(), d.data() + p, d.size() - p, saida.data(), saida.size(),
                                             &lidos, &escritos) == LIBDEFLATE_SUCCESS &&
            d.size() - p - lidos >= 8 && Le32(d, p + lidos) == libdeflate_crc32(0, saida.data(), escritos) &&
            Le32(d, p + lidos + 4) == static_cast<uint32_t>(escritos)) {
            saida.resize(escritos);
            return saida;
        }
    }
    return InflarCru(d.substr(p), teto, std::min<size_t>(previsto, teto));
}

std::string Zip(std::string_view d, size_t teto) {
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

} // namespace

std::string DecodificarBase64(std::string_view texto) {
    // Grupos de quatro símbolos do alfabeto viram três bytes com uma só conferência por grupo (o
    // caso de todo docZip, uma linha só). Brancos, '=' e o resto seguem caractere a caractere,
    // com as mesmas regras e mensagens, até um grupo voltar a começar limpo.
    std::string saida(texto.size() / 4 * 3 + 3, '\0');
    auto* o = reinterpret_cast<unsigned char*>(saida.data());
    const auto* t = reinterpret_cast<const unsigned char*>(texto.data());
    const size_t n = texto.size();
    const auto& v = CValoresBase64;
    uint32_t acumulado = 0;
    int bits = 0;
    size_t simbolos = 0, preenchimento = 0, i = 0;
    while (i < n) {
        if (bits == 0 && preenchimento == 0) {
            for (; i + 4 <= n; i += 4) {
                const uint32_t a = v[t[i]], b = v[t[i + 1]], c = v[t[i + 2]], d = v[t[i + 3]];
                if ((a | b | c | d) & 0xC0)
                    break;
                const uint32_t x = (a << 18) | (b << 12) | (c << 6) | d;
                o[0] = static_cast<unsigned char>(x >> 16);
                o[1] = static_cast<unsigned char>(x >> 8);
                o[2] = static_cast<unsigned char>(x);
                o += 3;
                simbolos += 4;
            }
            if (i >= n)
                break;
        }
        const uint8_t c = v[t[i++]];
        if (c == CBranco)
            continue;
        if (c == CIgual) {
            ++preenchimento;
            ++simbolos;
            continue;
        }
        if ((c & CInvalido) || preenchimento > 0)
            throw EFiscalDFeException("docZip com conteúdo Base64 inválido.");
        acumulado = (acumulado << 6) | c;
        bits += 6;
        ++simbolos;
        if (bits >= 8) {
            bits -= 8;
            *o++ = static_cast<unsigned char>(acumulado >> bits);
        }
    }
    if (simbolos % 4 != 0 || preenchimento > 2)
        throw EFiscalDFeException("docZip com conteúdo Base64 truncado.");
    saida.resize(static_cast<size_t>(o - reinterpret_cast<unsigned char*>(saida.data())));
    return saida;
}

std::string Descompactar(std::string_view d, size_t teto) {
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

std::string DescompactarDocZip(std::string_view base64, size_t teto) {
    return Descompactar(DecodificarBase64(base64), teto);
}

} // namespace quenvar::dfe
