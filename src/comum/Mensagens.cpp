// SPDX-License-Identifier: Apache-2.0
#include "comum/Mensagens.h"

namespace quenvar::app {

QString MensagemErro(const QString& inicio, const QString& erro) {
    // Example: inicio "Ocorreu um erro ao gravar" and erro "timeout" give "Ocorreu um erro ao
    // gravar\nErro:\ntimeout"; when FraseDoErro finds a phrase, it goes before that, followed by a
    // blank line.
    const QString mensagem = inicio + QStringLiteral("\nErro:\n") + erro;
    const QString frase = QString::fromStdString(security::FraseDoErro(erro.toStdString()));
    return frase.isEmpty() ? mensagem : frase + QStringLiteral("\n\n") + mensagem;
}

QString TituloPrograma() {
    return QStringLiteral("Quenvar");
}

} // namespace quenvar::app
