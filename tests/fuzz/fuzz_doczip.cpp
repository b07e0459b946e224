// SPDX-License-Identifier: Apache-2.0
// libFuzzer: a decodificação dos docZip (Base64 por tabela, libdeflate, zlib) contra a de antes,
// caractere a caractere e só com zlib. Qualquer diferença de bytes ou de mensagem é um erro, salvo
// a admitida: um fluxo que o zlib recusa e a libdeflate aceita com o final do gzip conferido.
#include "../dfe/DocZipReferencia.h"
#include "dfe/distribuicao/DocZip.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <zlib.h>

using namespace quenvar::dfe;

namespace {

template <class F> std::string Resultado(F&& f) {
    try {
        return "ok:" + f();
    } catch (const EFiscalDFeException& e) {
        return std::string("erro:") + e.what();
    }
}

bool FinalConfere(const std::string& dados, const std::string& texto) {
    if (dados.size() < 8)
        return false;
    const auto crc =
        static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(texto.data()), static_cast<uInt>(texto.size())));
    auto le32 = [&](size_t p) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = v << 8 | static_cast<unsigned char>(dados[p + static_cast<size_t>(i)]);
        return v;
    };
    return le32(dados.size() - 8) == crc && le32(dados.size() - 4) == static_cast<uint32_t>(texto.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    if (tamanho < 1)
        return 0;
    // O primeiro byte escolhe o teto; o resto é, ao mesmo tempo, Base64 e dados compactados.
    static const size_t kTetos[] = {0, 1, 64, 4096, 1u << 20, CTamanhoMaximoDocZip};
    const size_t teto = kTetos[dados[0] % 6];
    const std::string d(reinterpret_cast<const char*>(dados) + 1, tamanho - 1);

    if (Resultado([&] { return DecodificarBase64(d); }) !=
        Resultado([&] { return teste::referencia::DecodificarBase64(d); }))
        __builtin_trap();
    const std::string novo = Resultado([&] { return Descompactar(d, teto); });
    const std::string antigo = Resultado([&] { return teste::referencia::Descompactar(d, teto); });
    if (novo != antigo && !(antigo.starts_with("erro:") && novo.starts_with("ok:") && FinalConfere(d, novo.substr(3))))
        __builtin_trap();
    return 0;
}
