// SPDX-License-Identifier: Apache-2.0
// TDistDFeInt: o pedido distDFeInt (último NSU, um NSU ou uma chave) dentro do grupo da mensagem.
#pragma once

#include "dfe/TiposDFe.h"
#include "dfe/xml/Gerador.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quenvar::dfe {

class TDistDFeInt {
public:
    std::string Versao;      ///< versão do serviço, "0.00"
    std::string NameSpace;   ///< atributo de namespace inteiro: xmlns="..."
    std::string tagGrupoMsg; ///< "nfeDadosMsg" / "cteDadosMsg"
    std::string tagconsChDFe = "consChNFe";
    std::string tagchDFe = "chNFe";
    bool GerarcUFAutor = true;
    TTipoAmbiente tpAmb = taHomologacao;
    int cUFAutor = 0;
    std::string CNPJCPF, ultNSU, NSU, Chave;
    TGerador Gerador;

    /// Monta o texto em Gerador.ArquivoFormatoXML. Verdadeiro quando não houve alerta.
    bool GerarXML();
};

/// NSU como número sem sinal de 64 bits, com até 15 dígitos; vazio quando o texto não é tal número.
std::optional<uint64_t> LerNSU(std::string_view texto);
/// NSU com 15 dígitos (0 para texto que não é um NSU).
std::string NSUComQuinzeDigitos(std::string_view texto);

} // namespace quenvar::dfe
