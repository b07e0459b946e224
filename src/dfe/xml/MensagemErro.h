// SPDX-License-Identifier: Apache-2.0
// Mensagens em pt-BR para as falhas que chegam da biblioteca padrão e do sistema operacional.
#pragma once

#include <exception>
#include <string>

namespace quenvar::dfe {

/// Texto em pt-BR de um código errno, seguido do código: "Não há espaço livre no disco (errno 28)".
std::string TextoErroSistema(int codigo);

/// A mensagem que o usuário vê para uma exceção: a nossa como está; falta de memória, falhas de
/// arquivo e de sistema traduzidas, mantendo o código original.
std::string MensagemErro(const std::exception& e);

} // namespace quenvar::dfe
