// SPDX-License-Identifier: Apache-2.0
// A decodificação rápida dos docZip (tabela de Base64, libdeflate) contra a de antes, caractere a
// caractere e só com zlib: mesmos bytes e mesmas mensagens em entradas ruins e aleatórias.
#include "Compactar.h"
#include "DocZipReferencia.h"
#include "dfe/distribuicao/DocZip.h"

#include <gtest/gtest.h>
#include <random>

using namespace quenvar::dfe;
using namespace teste;

namespace {

/// O resultado de uma decodificação: os bytes ou a mensagem do erro.
template <class F> std::string Resultado(F&& f) {
    try {
        return "ok:" + f();
    } catch (const std::exception& e) {
        return std::string("erro:") + e.what();
    }
}

void ConferirBase64(const std::string& texto, const std::string& nome) {
    EXPECT_EQ(Resultado([&] { return DecodificarBase64(texto); }),
              Resultado([&] { return referencia::DecodificarBase64(texto); }))
        << nome;
}

void ConferirInflar(const std::string& dados, size_t teto, const std::string& nome) {
    EXPECT_EQ(Resultado([&] { return Descompactar(dados, teto); }),
              Resultado([&] { return referencia::Descompactar(dados, teto); }))
        << nome;
}

TEST(DocZipComparacao, Base64RuimComOsMesmosResultadosEMensagens) {
    const std::string b = Base64("documento de teste com acentuação");
    const std::pair<const char*, std::string> casos[] = {
        {"limpo", b},
        {"vazio", ""},
        {"só brancos", " \t\r\n"},
        {"brancos entre os símbolos", " " + b.substr(0, 5) + "\t" + b.substr(5, 7) + " \r\n" + b.substr(12)},
        {"quebras de linha a cada 76", b.substr(0, 3) + "\n" + b.substr(3, 8) + "\r\n" + b.substr(11)},
        {"preenchimento no meio", "QUJD=REVG"},
        {"preenchimento e depois grupo", "QQ==QUJD"},
        {"preenchimento com branco antes do fim", "QQ= =\n"},
        {"três de preenchimento", "Q==="},
        {"quatro de preenchimento", "QUJD===="},
        {"só preenchimento", "===="},
        {"caractere fora do alfabeto", "QU$D"},
        {"fora do alfabeto no fim", b + "*"},
        {"fora do alfabeto depois do preenchimento", "QQ==*"},
        {"byte alto", "QUJ\xC3\xA7"},
        {"zero no meio", std::string("QU\0D", 4)},
        {"url-safe", "QU-_"},
        {"grupo truncado", "QUJDR"},
        {"grupo truncado de dois", "QUJDRE"},
        {"truncado e inválido", "QU$"},
        {"bits sobrando no fim", "QR=="},
        {"bits sobrando em três", "QUK="},
    };
    for (const auto& [nome, texto] : casos)
        ConferirBase64(texto, nome);
}

TEST(DocZipComparacao, Base64AleatorioComOsMesmosResultados) {
    std::mt19937 g(20261215);
    // Do alfabeto com algum ruído: brancos, '=', e de vez em quando um caractere qualquer.
    const std::string alfabeto = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int rodada = 0; rodada < 4000; ++rodada) {
        std::string t;
        const size_t n = g() % 40;
        for (size_t i = 0; i < n; ++i) {
            const unsigned r = g() % 100;
            t += r < 85   ? alfabeto[g() % 64]
                 : r < 92 ? " \t\r\n"[g() % 4]
                 : r < 98 ? '='
                          : static_cast<char>(g() % 256);
        }
        ConferirBase64(t, "aleatório: " + t);
        // E grupos válidos com um só defeito, onde o caminho por grupos e o por caractere se encontram.
        std::string valido = Base64(t);
        if (!valido.empty()) {
            valido.insert(g() % valido.size(), 1, "= \n$"[g() % 4]);
            ConferirBase64(valido, "um defeito: " + valido);
        }
    }
}

TEST(DocZipComparacao, GzipRuimComOsMesmosResultadosEMensagens) {
    const std::string doc = "<resNFe><xNome>teste</xNome>" + std::string(3000, 'x') + "</resNFe>";
    const std::string gz = Compactar(doc, 31);
    auto comTamanho = [&](uint32_t tamanho) {
        std::string s = gz;
        s.resize(s.size() - 4);
        Poe32(s, tamanho);
        return s;
    };
    std::string crcErrado = gz;
    crcErrado[crcErrado.size() - 6] ^= 0x55;
    std::string meioCorrompido = gz;
    meioCorrompido[gz.size() / 2] ^= 0x7F;
    const std::string outro = Compactar("<resEvento>segundo</resEvento>", 31);
    const std::pair<const char*, std::string> casos[] = {
        {"certo", gz},
        {"tamanho do final menor", comTamanho(static_cast<uint32_t>(doc.size() - 1))},
        {"tamanho do final maior", comTamanho(static_cast<uint32_t>(doc.size() + 100))},
        {"tamanho do final zero", comTamanho(0)},
        {"tamanho do final enorme", comTamanho(0xFFFFFFFFu)},
        {"CRC errado", crcErrado},
        {"dados corrompidos no meio", meioCorrompido},
        {"cortado no meio", gz.substr(0, gz.size() / 2)},
        {"sem o final", gz.substr(0, gz.size() - 8)},
        {"final pela metade", gz.substr(0, gz.size() - 3)},
        {"dois membros", gz + outro},
        {"membro e lixo", gz + "lixo depois"},
        {"cabeçalho cortado", gz.substr(0, 9)},
        {"campos opcionais", GzipCompleto(doc)},
        {"zlib", Compactar(doc, 15)},
        {"deflate cru", Compactar(doc, -15)},
        {"ZIP", Zip(doc)},
        {"lixo", "isto não é compactado"},
    };
    for (const auto& [nome, dados] : casos) {
        ConferirInflar(dados, CTamanhoMaximoDocZip, nome);
        ConferirInflar(dados, doc.size(), std::string(nome) + " (teto justo)");
        ConferirInflar(dados, doc.size() - 1, std::string(nome) + " (teto abaixo)");
    }
}

TEST(DocZipComparacao, BombaParaNoTetoComAMesmaMensagem) {
    // 64 MB de zeros viram ~64 KB; o final diz o tamanho verdadeiro, e depois um que cabe no teto.
    const std::string bomba = Compactar(std::string(64u * 1024 * 1024, '\0'), 31, Z_BEST_SPEED);
    ConferirInflar(bomba, CTamanhoMaximoDocZip, "bomba");
    std::string mentirosa = bomba;
    mentirosa.resize(mentirosa.size() - 4);
    Poe32(mentirosa, 1024);
    ConferirInflar(mentirosa, CTamanhoMaximoDocZip, "bomba com tamanho pequeno no final");
    EXPECT_THROW(Descompactar(mentirosa), EDocZipGrande);
}

TEST(DocZipComparacao, GzipAleatorioComOsMesmosResultados) {
    std::mt19937 g(7);
    const std::string base = Compactar("<procEventoNFe>" + std::string(500, 'a') + "</procEventoNFe>", 31);
    for (int rodada = 0; rodada < 3000; ++rodada) {
        std::string d = base;
        // Alguns bytes trocados ou o texto cortado; às vezes bytes quaisquer depois do cabeçalho.
        const int trocas = 1 + static_cast<int>(g() % 4);
        for (int i = 0; i < trocas; ++i)
            d[10 + g() % (d.size() - 10)] = static_cast<char>(g() % 256);
        if (g() % 4 == 0)
            d.resize(10 + g() % (d.size() - 10));
        const std::string novo = Resultado([&] { return Descompactar(d, 2000); });
        const std::string antigo = Resultado([&] { return referencia::Descompactar(d, 2000); });
        if (novo == antigo)
            continue;
        // A única diferença admitida: um fluxo com tabela de Huffman que o zlib recusa e a
        // libdeflate aceita, cujo texto confere com o CRC-32 e o tamanho do final do gzip (o
        // documento compactado, intacto).
        ASSERT_TRUE(antigo.starts_with("erro:") && novo.starts_with("ok:")) << "rodada " << rodada << "\n" << novo;
        const std::string texto = novo.substr(3);
        const auto crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(texto.data()), static_cast<uInt>(texto.size())));
        std::string final;
        Poe32(final, crc);
        Poe32(final, static_cast<uint32_t>(texto.size()));
        EXPECT_TRUE(d.ends_with(final)) << "rodada " << rodada;
    }
}

} // namespace
