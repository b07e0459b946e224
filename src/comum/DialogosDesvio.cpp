// SPDX-License-Identifier: Apache-2.0
#include "comum/DialogosDesvio.h"

namespace quenvar::app {

// With a destination set, only the text reaches it, and the parent and title are dropped;
// otherwise the call goes to the wrapped boxes. Informacao, Aviso and Erro follow the same rule.
void TDialogosDesvio::Mensagem(QWidget* pai, const QString& titulo, const QString& texto) {
    if (FDestino)
        FDestino(texto);
    else
        FCaixas.Mensagem(pai, titulo, texto);
}

void TDialogosDesvio::Informacao(QWidget* pai, const QString& titulo, const QString& texto) {
    if (FDestino)
        FDestino(texto);
    else
        FCaixas.Informacao(pai, titulo, texto);
}

void TDialogosDesvio::Aviso(QWidget* pai, const QString& titulo, const QString& texto) {
    if (FDestino)
        FDestino(texto);
    else
        FCaixas.Aviso(pai, titulo, texto);
}

void TDialogosDesvio::Erro(QWidget* pai, const QString& titulo, const QString& texto) {
    if (FDestino)
        FDestino(texto);
    else
        FCaixas.Erro(pai, titulo, texto);
}

// A diverted question records its text and always answers false, so the caller takes its "no"
// path.
bool TDialogosDesvio::Pergunta(QWidget* pai, const QString& titulo, const QString& texto) {
    if (!FDestino)
        return FCaixas.Pergunta(pai, titulo, texto);
    FDestino(texto);
    return false;
}

} // namespace quenvar::app
