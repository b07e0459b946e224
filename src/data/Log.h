// SPDX-License-Identifier: Apache-2.0
// Registro do programa em <PastaAplicacao>/logs/quenvar.log (spdlog, arquivo rotativo).
#pragma once

#include <filesystem>

namespace quenvar::data {

/// Torna o registro rotativo da pasta da aplicação o registro padrão do spdlog (5 arquivos de 2 MB).
/// Sem permissão para criar a pasta de registros, segue só com a saída de erros.
/// Nunca registre senha, PIN, chave privada nem a senha do certificado.
void IniciarLog(const std::filesystem::path& pastaAplicacao, const char* programa);

} // namespace quenvar::data
