// SPDX-License-Identifier: Apache-2.0
// Textos comuns das caixas das janelas.
#pragma once

#include <QString>

namespace quenvar::app {

/// "Ocorreu um erro ao ..." + quebra + "Erro:" + quebra + texto do erro.
QString MensagemErro(const QString& inicio, const QString& erro);

/// Título das caixas de erro, informação e aviso do programa.
QString TituloPrograma();

} // namespace quenvar::app
