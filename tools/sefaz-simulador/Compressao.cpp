// SPDX-License-Identifier: Apache-2.0
// Compressão gzip (zlib) e Base64 (OpenSSL).
#include "Compressao.h"

#include <cstdint>
#include <mutex>
#include <openssl/evp.h>
#include <stdexcept>
#include <zlib.h>

namespace sefazsim {

namespace {

// zlib's next_in field is a non-const pointer, while deflate and inflate only read through it, so
// the const is cast away here and the view's bytes are never written.
Bytef* Entrada(std::string_view dados) {
    return reinterpret_cast<Bytef*>(const_cast<char*>(dados.data()));
}

/// Deflate cru de `dados`; com Z_FULL_FLUSH o trecho termina alinhado em byte, sem bloco final e
/// sem referência ao que veio antes, e pode ser emendado a outros trechos assim.
std::string DeflateTrecho(std::string_view dados, int fim) {
    // Window bits -15 select raw deflate with no header or trailer, so trechos can be concatenated
    // under one hand-written gzip header and trailer.
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("gzip: falha ao iniciar a compressão");
    // The whole input goes through a single deflate call, so the buffer is sized from deflateBound
    // plus a margin for the flush marker.
    std::string saida(deflateBound(&z, static_cast<uLong>(dados.size())) + 64, '\0');
    z.next_in = Entrada(dados);
    z.avail_in = static_cast<uInt>(dados.size());
    z.next_out = reinterpret_cast<Bytef*>(saida.data());
    z.avail_out = static_cast<uInt>(saida.size());
    // A single call must finish the job: with Z_FINISH success is Z_STREAM_END, and with a flush
    // it is Z_OK. Any other code throws after deflateEnd has freed the stream.
    const int rc = deflate(&z, fim);
    // total_out is read before deflateEnd releases the stream state.
    const auto total = z.total_out;
    deflateEnd(&z);
    if (rc != (fim == Z_FINISH ? Z_STREAM_END : Z_OK))
        throw std::runtime_error("gzip: falha na compressão");
    saida.resize(total);
    return saida;
}

// Appends little-endian, as the gzip trailer fields are stored; for example 0x01020304 appends the
// bytes 04 03 02 01.
void Escreve32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

} // namespace

// One static cache keeps only the last (c, quantos) pair compressed. A call with a different pair
// recompresses it and replaces the cache, so alternating sizes pay the full cost each time.
std::string GzipComEnchimento(std::string_view inicio, char c, size_t quantos, std::string_view fim) {
    struct Enchimento {
        char c = 0;
        size_t quantos = 0;
        std::string deflate;
        uLong crc = 0;
    };
    static std::mutex trava;
    static Enchimento cache;
    std::string meio;
    uLong crcMeio = 0;
    {
        std::lock_guard t(trava);
        if (cache.deflate.empty() || cache.c != c || cache.quantos != quantos) {
            const std::string bytes(quantos, c);
            cache = {c, quantos, DeflateTrecho(bytes, Z_FULL_FLUSH),
                     crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()))};
        }
        // The compressed padding and its CRC are copied under the lock, so a later call that
        // replaces the cache cannot change this result.
        meio = cache.deflate;
        crcMeio = cache.crc;
    }
    // The CRC of the whole member is built without touching the padding bytes. crc32_combine joins
    // the CRC of inicio with the cached CRC of the quantos padding bytes, and crc32 then continues
    // over fim. For example, "ab" + 1000 'A' + "c" gets the same CRC as the concatenated buffer.
    uLong crc = crc32(0, Entrada(inicio), static_cast<uInt>(inicio.size()));
    crc = crc32_combine(crc, crcMeio, static_cast<z_off_t>(quantos));
    crc = crc32(crc, Entrada(fim), static_cast<uInt>(fim.size()));
    // A fixed 10-byte header is followed by three trechos. Only the last trecho uses Z_FINISH, so
    // only it carries the final deflate block.
    std::string saida("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    saida += DeflateTrecho(inicio, Z_FULL_FLUSH);
    saida += meio;
    saida += DeflateTrecho(fim, Z_FINISH);
    Escreve32(saida, static_cast<uint32_t>(crc));
    // ISIZE is the total uncompressed length, truncated to 32 bits by the cast, as gzip stores it
    // modulo 2^32.
    Escreve32(saida, static_cast<uint32_t>(inicio.size() + quantos + fim.size()));
    return saida;
}

std::string Gzip(std::string_view dados) {
    z_stream z{};
    // 15 + 16: janela máxima com cabeçalho e rodapé gzip.
    if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("gzip: falha ao iniciar a compressão");
    // The buffer is sized from deflateBound plus a margin, so that one Z_FINISH call is enough.
    std::string saida(deflateBound(&z, static_cast<uLong>(dados.size())) + 32, '\0');
    z.next_in = Entrada(dados);
    z.avail_in = static_cast<uInt>(dados.size());
    z.next_out = reinterpret_cast<Bytef*>(saida.data());
    z.avail_out = static_cast<uInt>(saida.size());
    const int rc = deflate(&z, Z_FINISH);
    const auto total = z.total_out;
    deflateEnd(&z);
    if (rc != Z_STREAM_END)
        throw std::runtime_error("gzip: falha na compressão");
    saida.resize(total);
    // A base guarda milhares destes: sem sobra da estimativa de tamanho do deflate.
    saida.shrink_to_fit();
    return saida;
}

// Inflates in 16 KiB blocks, appending each block's output, until Z_STREAM_END. Input left after
// the first member is ignored.
std::string Gunzip(std::string_view dados) {
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK)
        throw std::runtime_error("gzip: falha ao iniciar a descompressão");
    z.next_in = Entrada(dados);
    z.avail_in = static_cast<uInt>(dados.size());
    std::string saida;
    char bloco[16384];
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        z.next_out = reinterpret_cast<Bytef*>(bloco);
        z.avail_out = sizeof bloco;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&z);
            throw std::runtime_error("gzip: dados corrompidos");
        }
        saida.append(bloco, sizeof bloco - z.avail_out);
        // Z_OK with all input consumed and output space still free means the stream needs bytes
        // that will never come. This reports that case as truncation. Otherwise the next inflate
        // call would fail with Z_BUF_ERROR and be reported as corruption.
        if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
            inflateEnd(&z);
            throw std::runtime_error("gzip: dados truncados");
        }
    }
    inflateEnd(&z);
    return saida;
}

std::string Base64(std::string_view dados) {
    // The buffer holds 4 characters per 3 bytes, rounded up, plus the NUL that EVP_EncodeBlock
    // writes. For example, 5 bytes gives 8 characters in a buffer of 9, resized to n = 8. No line
    // breaks are produced.
    std::string saida(4 * ((dados.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(saida.data()),
                                  reinterpret_cast<const unsigned char*>(dados.data()), static_cast<int>(dados.size()));
    saida.resize(static_cast<size_t>(n));
    return saida;
}

std::string DeBase64(std::string_view texto) {
    std::string limpo;
    limpo.reserve(texto.size());
    for (char c : texto)
        if (c != '\n' && c != '\r' && c != ' ' && c != '\t')
            limpo.push_back(c);
    // Whitespace is stripped first. Unpadded input, whose length is not a multiple of 4, is
    // rejected.
    if (limpo.size() % 4 != 0)
        throw std::runtime_error("base64: tamanho inválido");
    std::string saida(limpo.size() / 4 * 3 + 1, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(saida.data()),
                                  reinterpret_cast<const unsigned char*>(limpo.data()), static_cast<int>(limpo.size()));
    if (n < 0)
        throw std::runtime_error("base64: texto inválido");
    size_t tamanho = static_cast<size_t>(n);
    // EVP_DecodeBlock não desconta o preenchimento "=".
    if (!limpo.empty() && limpo.back() == '=')
        --tamanho;
    if (limpo.size() > 1 && limpo[limpo.size() - 2] == '=')
        --tamanho;
    saida.resize(tamanho);
    return saida;
}

} // namespace sefazsim
