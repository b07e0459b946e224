// SPDX-License-Identifier: Apache-2.0
// Programas sem janela (quenvar-cli) que usam o QtSql precisam de um QCoreApplication.
#pragma once

namespace quenvar::data {

/// Cria o QCoreApplication do processo se ainda não houver um.
void GarantirAplicacaoQt();

} // namespace quenvar::data
