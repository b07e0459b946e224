// SPDX-License-Identifier: Apache-2.0
// libFuzzer: as duas leituras de uma resposta da distribuição com os limites. Nada pode travar,
// estourar memória ou lançar outra coisa que EFiscalDFeException, e todo docZip da segunda leitura
// termina aceito ou recusado (nenhum some).
#include "../dfe/Compactar.h"
#include "dfe/distribuicao/RetDistDFeInt.h"
#include "dfe/xml/Leitor.h"
#include "dfe/xml/Texto.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

using namespace quenvar::dfe;

namespace {

/// Uma resposta com o texto dado como docZip (já em Base64, em Base64 ou compactado e em Base64).
std::string Embrulhar(const std::string& docZip, const std::string& schema) {
    return "<retDistDFeInt versao=\"1.01\"><tpAmb>1</tpAmb><verAplic>a&lt;cStat&gt;1&lt;/cStat&gt;</verAplic>"
           "<cStat>138</cStat><xMotivo>x</xMotivo><ultNSU>000000000000001</ultNSU><loteDistDFeInt>"
           "<docZip NSU=\"000000000000001\" schema=\"" +
           schema + "\">" + docZip + "</docZip><docZip NSU=\"000000000000002\" schema=\"" + schema + "\">" + docZip +
           "</docZip></loteDistDFeInt></retDistDFeInt>";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    if (tamanho < 1)
        return 0;
    static const char* const kSchemas[] = {"resNFe_v1.01.xsd", "procNFe_v4.00.xsd", "resEvento_v1.01.xsd",
                                           "procEventoNFe_v1.00.xsd"};
    const std::string resto(reinterpret_cast<const char*>(dados) + 1, tamanho - 1);
    const uint8_t modo = dados[0];
    std::string texto;
    switch (modo % 4) {
    case 0: // a resposta como veio
        texto = resto;
        break;
    case 1: // dados compactados quaisquer
        texto = Embrulhar(teste::Base64(resto), kSchemas[(modo >> 2) % 4]);
        break;
    default: // um documento qualquer, compactado
        texto = Embrulhar(teste::Base64(teste::Compactar(resto, modo % 4 == 2 ? 31 : 15)), kSchemas[(modo >> 2) % 4]);
        break;
    }
    auto ret = std::make_unique<TRetDistDFeInt>((modo & 0x80) ? "CTe" : "NFe");
    try {
        LerRespostaDistribuicao(ret, texto);
    } catch (const EFiscalDFeException&) {
        return 0;
    }
    TLeitor l;
    l.Arquivo(ParseText(texto));
    const size_t elementos = l.rExtrai(1, "retDistDFeInt").empty() ? 0 : l.rElementos("docZip").size();
    if (ret->docZip.size() + ret->Rejeitados.size() != elementos)
        __builtin_trap();
    size_t total = 0;
    for (const auto& item : ret->docZip)
        total += item.XML.size();
    if (total > CTamanhoMaximoDescompactado + ret->docZip.size() * 64)
        __builtin_trap();
    return 0;
}
