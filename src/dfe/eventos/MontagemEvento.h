// SPDX-License-Identifier: Apache-2.0
// Peças de texto das chamadas de evento: corte do lote em eventos, detalhe isolado para a
// validação e o documento de evento processado (procEventoNFe / procEventoCTe).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quenvar::dfe {

/// O item-ésimo (a partir de 1) elemento `nome` do texto, inteiro (tag de início com atributos
/// até a tag de fim); vazio quando não há.
std::string ElementoInteiro(std::string_view texto, std::string_view nome, int item = 1);

/// Corta o texto em pedaços que vão do começo (ou do fim do anterior) até cada `fim`, inclusive.
/// O que sobra depois do último `fim` é descartado.
std::vector<std::string> CortarEventos(std::string_view texto, std::string_view fim);

/// O detalhe de um evento de NF-e para o esquema do tipo: o conteúdo de detEvento dentro de um
/// detEvento com versao e xmlns (nessa ordem).
std::string DetalheEventoNFe(std::string_view eventoSemAssinatura, std::string_view versao);

/// O detalhe de um evento de CT-e: o conteúdo do grupo (por exemplo evPrestDesacordo) dentro do
/// primeiro detEvento, aparado, num elemento do grupo com o xmlns do CT-e e a declaração UTF-8.
std::string DetalheEventoCTe(std::string_view eventoAssinado, std::string_view grupo);

/// procEventoNFe: o i-ésimo infEvento e a i-ésima assinatura do pedido assinado com o j-ésimo
/// infEvento da resposta.
std::string MontarProcEventoNFe(std::string_view versao, std::string_view pedidoAssinado, int i,
                                std::string_view resposta, int j);
/// procEventoCTe: como o da NF-e, com eventoCTe e retEventoCTe.
std::string MontarProcEventoCTe(std::string_view versao, std::string_view pedidoAssinado, int i,
                                std::string_view resposta, int j);

} // namespace quenvar::dfe
