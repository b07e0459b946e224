// SPDX-License-Identifier: Apache-2.0
// Logotipo do Quenvar desenhado em código (janela principal, login e ícone das janelas).
#pragma once

#include <QPixmap>

namespace quenvar::app {

/// O logotipo num quadrado de `lado` pixels, fundo transparente.
QPixmap LogoQuenvar(int lado);

} // namespace quenvar::app
