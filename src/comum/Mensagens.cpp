// SPDX-License-Identifier: Apache-2.0
#include "comum/Mensagens.h"

#include "security/ExplicacaoErro.h"

namespace quenvar::app {

QString MensagemErro(const QString& inicio, const QString& erro) {
    const QString mensagem = inicio + QStringLiteral("\nErro:\n") + erro;
    const QString frase = QString::fromStdString(security::FraseDoErro(erro.toStdString()));
    return frase.isEmpty() ? mensagem : frase + QStringLiteral("\n\n") + mensagem;
}

QString ComFraseDoErro(const QString& texto, const QString& separador) {
    return QString::fromStdString(security::ComFraseDoErro(texto.toStdString(), separador.toStdString()));
}

QString TituloPrograma() {
    return QStringLiteral("Quenvar");
}

} // namespace quenvar::app
