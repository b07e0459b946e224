// SPDX-License-Identifier: Apache-2.0
// libFuzzer: SeparaDados e as outras rotinas de texto sobre respostas SOAP quaisquer.
#include "dfe/xml/Texto.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace quenvar::dfe;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    if (tamanho < 1)
        return 0;
    static const char* const kNomes[] = {"nfeResultMsg", "retDistDFeInt", "Body", "a", "ns2:a", "x", "", "<"};
    const std::string texto(reinterpret_cast<const char*>(dados) + 1, tamanho - 1);
    const uint8_t f = dados[0];
    const std::string separado = SeparaDados(texto, kNomes[f % 8], f & 8, f & 16, f & 32);
    // Sem diferença de maiúsculas é o mesmo que procurar nas maiúsculas dos dois textos.
    if ((f & 32) && !(f & 16) &&
        MaiusculasASCII(separado) !=
            SeparaDados(MaiusculasASCII(texto), MaiusculasASCII(kNomes[f % 8]), f & 8, false, false))
        __builtin_trap();
    (void)SeparaDadosArray({kNomes[(f >> 1) % 8], kNomes[(f >> 4) % 8]}, texto, f & 64);
    (void)RetornarConteudoEntre(texto, "<", ">", f & 128);
    (void)ReverterFiltroTextoXML(texto);
    (void)FiltrarTextoXML(true, texto, true, "|", true);
    (void)ParseText(texto, true, f & 1);
    (void)TiraAcentos(texto);
    (void)ConverteXMLtoUTF8(texto);
    (void)StringToFloatDef(texto, 0);
    (void)ValidarChave(texto);
    return 0;
}
