// SPDX-License-Identifier: Apache-2.0
// Globais do processo que as janelas compartilham: a empresa selecionada e o sinal de login.
#pragma once

#include <QString>

namespace quenvar::app {

/// id da empresa selecionada (tabela certificado); 0 = nenhuma.
extern int empresa;
/// "S" depois de um login aceito (ou pulado por argumento de linha de comando).
extern QString token;

} // namespace quenvar::app
