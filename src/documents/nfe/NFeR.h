// SPDX-License-Identifier: Apache-2.0
// Leitor do XML da NF-e para o modelo TNFe.
#pragma once

#include "documents/nfe/NFe.h"

#include <string>
#include <string_view>

namespace quenvar::documents::nfe {

/// "&lt;" e "&gt;" de um valor viram estes caracteres de uso privado, e não "<" e ">": um texto
/// como "&lt;/det&gt;" no infCpl ou no xProd não pode fechar um grupo na leitura (criava itens
/// que a nota não tem). Os valores lidos voltam a ter "<" e ">" (RestaurarMarcasNFe).
inline constexpr std::string_view CMenorNoTexto = "\xEE\x80\x80"; // U+E000
inline constexpr std::string_view CMaiorNoTexto = "\xEE\x80\x81"; // U+E001

/// Troca as referências de entidade do leiaute pelos caracteres numa passada só: o caractere que
/// uma troca produz nunca começa outra referência ("&amp;lt;" fica "&lt;"). Outras referências
/// ficam no texto.
std::string DecodificarEntidadesNFe(std::string_view texto);
/// Os marcadores de CMenorNoTexto e CMaiorNoTexto de volta a "<" e ">".
std::string RestaurarMarcasNFe(std::string texto);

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
