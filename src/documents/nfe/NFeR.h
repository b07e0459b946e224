// SPDX-License-Identifier: Apache-2.0
// Leitor do XML da NF-e para o modelo TNFe.
#pragma once

#include "documents/nfe/NFe.h"

#include <string>
#include <string_view>

namespace quenvar::documents::nfe {

/// Troca as referências de entidade do leiaute pelos caracteres numa passada só: o caractere que
/// uma troca produz nunca começa outra referência ("&amp;lt;" fica "&lt;"). Outras referências
/// ficam no texto.
std::string DecodificarEntidadesNFe(std::string_view texto);

/// Tira as declarações xmlns com o namespace do leiaute nacional (e o branco antes delas).
std::string RemoverNamespaceNFe(std::string_view texto);

class TNFeR {
public:
    explicit TNFeR(TNFe& nfe) : FNFe(nfe) {}
    /// Lê o texto (já decodificado e sem o namespace) no modelo. Lança std::runtime_error
    /// "Não encontrei o atributo: Id" / "Não encontrei o atributo: versao" e, num nItem não
    /// numérico, "'X' não é um valor inteiro válido".
    bool LerXml(std::string_view texto);

private:
    TNFe& FNFe;
};

} // namespace quenvar::documents::nfe
