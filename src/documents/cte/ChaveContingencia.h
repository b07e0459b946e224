// SPDX-License-Identifier: Apache-2.0
// Chave do DACTE impresso em contingência (formulário de segurança), que vai no segundo código
// de barras quando o CT-e ainda não tem protocolo.
#pragma once

#include "documents/cte/CTe.h"

#include <string>

namespace quenvar::documents::cte {

/// 36 dígitos: UF (2), tipo de emissão (1), CNPJ/CPF do emitente (14), valor da prestação em
/// centavos (14), ICMS próprio (1: "1" com valor, senão "2"), ICMS ST (1: idem), dia da
/// emissão (2) e o dígito verificador módulo 11. Valores fora da faixa ficam no maior número.
std::string GerarChaveContingencia(const TCTe& c);

} // namespace quenvar::documents::cte
