// SPDX-License-Identifier: Apache-2.0
// Pedido da distribuição DF-e (distDFeInt).
#include "dfe/distribuicao/DistDFeInt.h"

#include "dfe/xml/Texto.h"

#include <limits>

namespace quenvar::dfe {

namespace {
// Largest value that fits in fifteen decimal digits. LerNSU refuses anything above it, so
// NSUComQuinzeDigitos never needs a sixteenth digit.
constexpr uint64_t CMaiorNSU = 999'999'999'999'999ULL; // 15 dígitos
}

std::optional<uint64_t> LerNSU(std::string_view texto) {
    // O serviço numera com até 15 dígitos: o número inteiro vai em 64 bits sem sinal (nunca em
    // 32, o que zeraria todo NSU acima de 2147483647 e recomeçaria a varredura do início).
    if (texto.empty())
        return std::nullopt;
    uint64_t v = 0;
    for (char c : texto) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // Stops before v * 10 + 9 could wrap. Once v exceeds (max - 9) / 10, one more digit might
        // overflow 64 bits, so such a text is refused instead of giving a wrapped number.
        if (v > (std::numeric_limits<uint64_t>::max() - 9) / 10)
            return std::nullopt;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > CMaiorNSU)
        return std::nullopt;
    return v;
}

std::string NSUComQuinzeDigitos(std::string_view texto) {
    // Any text LerNSU refuses, empty included, becomes fifteen zeros, and "123" becomes
    // "000000000000123". The int64 cast loses nothing because the value is at most fifteen nines.
    return IntToStrZero(static_cast<int64_t>(LerNSU(texto).value_or(0)), 15);
}

bool TDistDFeInt::GerarXML() {
    Gerador.ArquivoFormatoXML.clear();
    Gerador.ListaDeAlertas.clear();
    Gerador.wGrupo(tagGrupoMsg);
    Gerador.wGrupo("distDFeInt " + NameSpace + " versao=\"" + Versao + "\"");
    Gerador.wCampo(tcStr, "A03", "tpAmb", 1, 1, 1, tpAmb == taProducao ? "1" : "2", "Identificação do Ambiente");
    if (GerarcUFAutor && cUFAutor != 0)
        Gerador.wCampo(tcInt, "A04", "cUFAutor", 2, 2, 1, cUFAutor, "Código da UF do Autor");
    Gerador.wCampoCNPJCPF("A05", "A06", CNPJCPF);
    // The criteria are exclusive and tried in this order: an NSU wins over a key, and a key over
    // the last NSU. With none set, distNSU is still written, with ultNSU as fifteen zeros. An
    // invalid NSU only adds an alert, and the group is still written.
    if (!NSU.empty()) {
        if (!LerNSU(NSU))
            Gerador.wAlerta("A10", "NSU", "NSU inválido", "Número Sequencial Único");
        Gerador.wGrupo("consNSU");
        Gerador.wCampo(tcStr, "A11", "NSU", 15, 15, 1, NSUComQuinzeDigitos(NSU), "Número Sequencial Único");
        Gerador.wGrupo("/consNSU");
    } else if (!Chave.empty()) {
        Gerador.wGrupo(tagconsChDFe);
        Gerador.wCampo(tcStr, "A13", tagchDFe, 44, 44, 1, Chave, "Chave do DFe");
        if (!ValidarChave(Chave))
            Gerador.wAlerta("A13", tagchDFe, "Chave do DFe inválida", "Chave do DFe");
        Gerador.wGrupo("/" + tagconsChDFe);
    } else {
        if (!ultNSU.empty() && !LerNSU(ultNSU))
            Gerador.wAlerta("A08", "ultNSU", "NSU inválido", "Último NSU recebido");
        Gerador.wGrupo("distNSU");
        Gerador.wCampo(tcStr, "A09", "ultNSU", 15, 15, 1, NSUComQuinzeDigitos(ultNSU), "Último NSU recebido");
        Gerador.wGrupo("/distNSU");
    }
    Gerador.wGrupo("/distDFeInt");
    Gerador.wGrupo("/" + tagGrupoMsg);
    return Gerador.SemAlertas();
}

} // namespace quenvar::dfe
