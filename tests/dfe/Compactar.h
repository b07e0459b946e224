// SPDX-License-Identifier: Apache-2.0
// Apoio aos testes da distribuição: compactação (gzip, zlib, deflate cru, ZIP) e Base64 para
// montar docZip e respostas retDistDFeInt sintéticas.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <zlib.h>

namespace teste {

/// Compacta com deflate; janela 31 = gzip, 15 = zlib, -15 = cru.
inline std::string Compactar(const std::string& dados, int janela, int nivel = Z_DEFAULT_COMPRESSION) {
    // The z_stream is zero-initialised, so zlib falls back to its default allocator. Only the
    // window and the level vary between callers.
    z_stream z{};
    if (deflateInit2(&z, nivel, Z_DEFLATED, janela, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // deflateBound gives the worst-case compressed size, and the extra 64 bytes let the single
    // Z_FINISH call below finish the whole stream in one pass. If the buffer were still short,
    // deflate would stop before Z_STREAM_END and the function would throw.
    std::string saida(deflateBound(&z, static_cast<uLong>(dados.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(dados.data()));
    z.avail_in = static_cast<uInt>(dados.size());
    z.next_out = reinterpret_cast<Bytef*>(saida.data());
    z.avail_out = static_cast<uInt>(saida.size());
    const int r = deflate(&z, Z_FINISH);
    // total_out is the number of bytes actually produced, so the buffer shrinks from the bound to
    // the real stream length.
    saida.resize(z.total_out);
    deflateEnd(&z);
    // The result is checked only after deflateEnd, so the zlib state is released even when the
    // function throws.
    if (r != Z_STREAM_END)
        throw std::runtime_error("deflate");
    return saida;
}

// Appends v as four bytes, least significant first, which is the order gzip trailers and ZIP
// headers use; for example, 0x01020304 appends 04 03 02 01.
inline void Poe32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

/// gzip com os campos opcionais do cabeçalho (extra, nome, comentário, CRC do cabeçalho).
inline std::string GzipCompleto(const std::string& dados, bool crcErrado = false) {
    // This is the fixed ten-byte gzip header. Its flag byte must agree with the optional fields
    // appended below, in the order extra, name, comment, header CRC.
    std::string s = {'\x1f', '\x8b', '\x08', '\x1e', 0, 0, 0, 0, 0, '\x03'};
    s += std::string("\x04\x00"
                     "abcd",
                     6); // FEXTRA de 4 bytes
    // The explicit + '\0' is needed because std::string("...") stops at the literal's own
    // terminator, and a reader finds the end of the name and comment by that zero byte.
    s += std::string("doc.xml") + '\0';
    s += std::string("comentario") + '\0';
    s += std::string("\x12\x34", 2); // FHCRC (não conferido)
    // The body is raw deflate with no zlib wrapper, because gzip supplies its own header and
    // trailer.
    s += Compactar(dados, -15);
    const uint32_t crc =
        static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(dados.data()), static_cast<uInt>(dados.size())));
    // With crcErrado every bit of the checksum is flipped, so the trailer never matches; the
    // DocZip tests still expect the document to decode.
    Poe32(s, crcErrado ? ~crc : crc);
    // The size field is the input length cut to 32 bits, which is the gzip rule of length modulo
    // 2^32.
    Poe32(s, static_cast<uint32_t>(dados.size()));
    return s;
}

/// ZIP com uma só entrada (método 8 deflate ou 0 armazenado).
inline std::string Zip(const std::string& dados, bool armazenado = false) {
    // For a stored entry the body is the raw data, so the compressed and uncompressed sizes
    // written below come out equal.
    const std::string corpo = armazenado ? dados : Compactar(dados, -15);
    // Only a local file header and the data are written, with no central directory; the DocZip
    // tests expect DescompactarDocZip to recover the document from this alone.
    std::string s = "PK\x03\x04";
    s += std::string("\x14\x00\x00\x00", 4);
    s += armazenado ? std::string("\x00\x00", 2) : std::string("\x08\x00", 2);
    s += std::string(4, '\0'); // hora e data
    // The CRC-32 is taken over the uncompressed data. It is followed by the compressed size and
    // then the uncompressed size, all little-endian through Poe32.
    Poe32(s, static_cast<uint32_t>(
                 crc32(0, reinterpret_cast<const Bytef*>(dados.data()), static_cast<uInt>(dados.size()))));
    Poe32(s, static_cast<uint32_t>(corpo.size()));
    Poe32(s, static_cast<uint32_t>(dados.size()));
    s += std::string("\x07\x00\x00\x00", 4); // nome de 7 bytes, sem extra
    s += "doc.xml";
    s += corpo;
    return s;
}

// Encodes without line breaks and pads the last group with '=', so the output length is always a
// multiple of 4; empty input returns an empty string.
inline std::string Base64(const std::string& dados) {
    static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string r;
    size_t i = 0;
    // The test i + 2 < size stays correct for sizes 0 and 1, because nothing is subtracted from an
    // unsigned value.
    for (; i + 2 < dados.size(); i += 3) {
        // Each byte is cast to unsigned char before shifting, so a byte such as 0xFF cannot
        // sign-extend into the upper bits of the 24-bit group.
        const uint32_t v = (static_cast<unsigned char>(dados[i]) << 16) |
                           (static_cast<unsigned char>(dados[i + 1]) << 8) | static_cast<unsigned char>(dados[i + 2]);
        r += t[v >> 18];
        r += t[(v >> 12) & 63];
        r += t[(v >> 6) & 63];
        r += t[v & 63];
    }
    // With one byte left, 8 bits give two characters plus two '=' signs; for example, "M" becomes
    // "TQ==".
    if (i + 1 == dados.size()) {
        const uint32_t v = static_cast<unsigned char>(dados[i]) << 16;
        r += t[v >> 18];
        r += t[(v >> 12) & 63];
        r += "==";
    } else if (i + 2 == dados.size()) {
        // With two bytes left, 16 bits give three characters plus one '='; for example, "Ma"
        // becomes "TWE=".
        const uint32_t v =
            (static_cast<unsigned char>(dados[i]) << 16) | (static_cast<unsigned char>(dados[i + 1]) << 8);
        r += t[v >> 18];
        r += t[(v >> 12) & 63];
        r += t[(v >> 6) & 63];
        r += '=';
    }
    return r;
}

/// Um docZip gzip com o documento.
inline std::string DocZip(const std::string& nsu, const std::string& schema, const std::string& xml,
                          int nivel = Z_DEFAULT_COMPRESSION) {
    // The XML is gzip-compressed (window 31) and then Base64-encoded. nsu and schema are placed
    // into the attributes unescaped. nivel lets the large tests use Z_BEST_SPEED to keep run time
    // down.
    return "<docZip NSU=\"" + nsu + "\" schema=\"" + schema + "\">" + Base64(Compactar(xml, 31, nivel)) + "</docZip>";
}

/// Resposta SOAP da distribuição da NF-e com os docZip dados.
inline std::string RespostaDist(const std::string& docZips, const std::string& cStat = "138",
                                const std::string& xMotivo = "Documento(s) localizado(s)",
                                const std::string& ult = "000000000000002") {
    // ult fills both ultNSU and maxNSU. An empty docZips drops the loteDistDFeInt wrapper
    // entirely. The fixed dhResp is the value the reading tests compare against.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/"
           "soap-envelope\"><soap:Body><nfeDistDFeInteresseResponse xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/"
           "NFeDistribuicaoDFe\"><nfeDistDFeInteresseResult><retDistDFeInt versao=\"1.01\" "
           "xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>1</tpAmb><verAplic>1.7.6</verAplic><cStat>" +
           cStat + "</cStat><xMotivo>" + xMotivo + "</xMotivo><dhResp>2024-03-05T10:20:30-03:00</dhResp><ultNSU>" +
           ult + "</ultNSU><maxNSU>" + ult + "</maxNSU>" +
           (docZips.empty() ? "" : "<loteDistDFeInt>" + docZips + "</loteDistDFeInt>") +
           "</retDistDFeInt></nfeDistDFeInteresseResult></nfeDistDFeInteresseResponse></soap:Body></soap:Envelope>";
}

} // namespace teste
