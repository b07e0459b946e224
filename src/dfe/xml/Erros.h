// SPDX-License-Identifier: Apache-2.0
// Erro de conversão de texto (número, data ou campo lido com tipo não suportado).
#pragma once

#include <stdexcept>

namespace quenvar::dfe {

/// Lançado quando um texto não pode ser convertido no tipo pedido (número ilegível, parte de
/// data ou hora não numérica, tipo de campo sem leitura). Os leitores de registros o capturam.
class EConversao : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace quenvar::dfe
