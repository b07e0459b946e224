// SPDX-License-Identifier: Apache-2.0
// Colocação de um documento recebido na pasta de documentos da empresa, sem sobrescrever.
#pragma once

#include <QString>
#include <filesystem>

namespace quenvar::workspace {

/// Copia `origem` para `destino` só se `destino` ainda não existir (criado com O_EXCL, sem
/// corrida), com fsync antes de fechar. A pasta de destino nunca é criada. Falha (origem ausente,
/// destino existente, pasta inexistente, disco cheio) devolve falso com o motivo em `erro` e não
/// deixa arquivo pela metade.
bool ColocarArquivo(const std::filesystem::path& origem, const std::filesystem::path& destino, QString* erro = nullptr);

} // namespace quenvar::workspace
