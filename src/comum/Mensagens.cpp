// SPDX-License-Identifier: Apache-2.0
#include "comum/Mensagens.h"

namespace quenvar::app {

QString MensagemErro(const QString& inicio, const QString& erro) {
    return inicio + QStringLiteral("\nErro:\n") + erro;
}

QString TituloPrograma() {
    return QStringLiteral("Quenvar");
}

} // namespace quenvar::app
