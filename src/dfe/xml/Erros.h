// SPDX-License-Identifier: Apache-2.0
// Exceções das camadas mais baixas: conversão de texto e a falha fiscal de que as outras derivam.
#pragma once

#include <stdexcept>

namespace quenvar::dfe {

/// Lançado quando um texto não pode ser convertido no tipo pedido (número ilegível, parte de
/// data ou hora não numérica, tipo de campo sem leitura). Os leitores de registros o capturam.
class EConversao : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Falha das operações DF-e (certificado, transporte, assinatura, tabela de serviços, chamadas),
/// com mensagem em pt-BR mostrada ao usuário. Mora aqui porque segurança e DF-e a compartilham.
class EFiscalDFeException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace quenvar::dfe
