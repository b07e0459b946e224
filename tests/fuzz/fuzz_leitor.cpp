// SPDX-License-Identifier: Apache-2.0
// libFuzzer: TLeitor com texto qualquer. Nada pode travar, estourar memória ou ler fora do texto;
// só EConversao (partes de data não numéricas, tipo sem leitura) é esperada.
#include "dfe/xml/Leitor.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace quenvar::dfe;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    if (tamanho < 2)
        return 0;
    // Os dois primeiros bytes escolhem tags e tipos; o resto é o texto.
    static const char* const kTags[] = {"a", "docZip", "retDistDFeInt", "infEvento", "cStat", "x", "ns2:a", ""};
    const std::string texto(reinterpret_cast<const char*>(dados) + 2, tamanho - 2);
    const char* tag1 = kTags[dados[0] % 8];
    const char* tag2 = kTags[(dados[0] >> 3) % 8];
    const auto tipo = static_cast<TTipoCampo>(dados[1] % (tcInt64 + 1));
    const int item = 1 + (dados[1] >> 5);

    TLeitor l;
    l.Arquivo(texto);
    for (int nivel = 1; nivel <= 3; ++nivel) {
        for (int i = 1; i <= item && !l.rExtrai(nivel, tag1, "", i).empty(); ++i) {
            try {
                (void)l.rCampo(tipo, tag2);
                (void)l.rCampo(tipo, tag2, tag1);
            } catch (const EConversao&) {
            }
            (void)l.rAtributo("NSU");
            (void)l.rAtributo("versao", tag2);
            (void)l.rCampoCNPJCPF();
            for (const TElemento& e : l.rElementos(tag2)) {
                (void)e.Atributo("NSU");
                (void)e.Atributo("schema");
            }
            l.GroupStore();
        }
        l.GroupRestore(nivel % 2 == 0);
    }
    l.Grupo(texto);
    for (const TElemento& e : l.rElementos(tag1))
        (void)e.Atributo(tag2);
    try {
        (void)l.rCampo(tipo, tag1);
    } catch (const EConversao&) {
    }
    return 0;
}
