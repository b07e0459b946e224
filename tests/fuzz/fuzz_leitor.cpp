// SPDX-License-Identifier: Apache-2.0
// libFuzzer: TLeitor com texto qualquer. Nada pode travar, estourar memória ou ler fora do texto;
// só EConversao (partes de data não numéricas, tipo sem leitura) é esperada.
#include "dfe/xml/BuscaTexto.h"
#include "dfe/xml/Leitor.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace quenvar::dfe;

namespace {

// O fim de tag escrito à parte, sem nada do leitor: um valor entre aspas é pulado até a aspa igual.
size_t FimDaTagReferencia(std::string_view t, size_t lt) {
    for (size_t i = lt + 1; i < t.size(); ++i) {
        if (t[i] == '>')
            return i;
        if (t[i] == '<')
            return std::string_view::npos;
        if (t[i] == '"' || t[i] == '\'') {
            i = t.find(t[i], i + 1);
            if (i == std::string_view::npos)
                return i;
        }
    }
    return std::string_view::npos;
}

// As buscas em blocos de 16 bytes conferidas com as feitas caractere a caractere: qualquer
// diferença é um erro.
void ConferirBuscas(std::string_view t, std::string_view agulha) {
    for (size_t lt = t.find('<'); lt != std::string_view::npos; lt = t.find('<', lt + 1))
        if (busca::FimDaTag(t, lt, t.size()) != FimDaTagReferencia(t, lt))
            __builtin_trap();
    if (!agulha.empty() && busca::ProcurarCurto(t, agulha, 0) != t.find(agulha))
        __builtin_trap();
    bool decodificar = false;
    const size_t f = busca::FimDoValor(t, 0, '"', decodificar);
    const size_t esperado = std::min(t.find('"'), t.size());
    if (f != esperado || decodificar != (t.substr(0, esperado).find_first_of("&<") != std::string_view::npos))
        __builtin_trap();
    if (t.size() >= 2 && busca::Iguais(t.substr(0, t.size() / 2), t.substr(t.size() / 2, t.size() / 2)) !=
                             (t.substr(0, t.size() / 2) == t.substr(t.size() / 2, t.size() / 2)))
        __builtin_trap();
}

} // namespace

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

    ConferirBuscas(texto, tag2);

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
