// SPDX-License-Identifier: Apache-2.0
// A coluna "ASSINATURA" das grades de documentos: figura e texto do resultado da conferência de
// autenticidade, com o motivo na dica.
#pragma once

#include <QPixmap>
#include <QVariant>

namespace quenvar::data {
class TConsultaLista;
}

namespace quenvar::workspace {

/// Escudo verde com visto (válida), vermelho com X (inválida), cinza com "?" (não verificada ou só
/// o resumo); 16 x 16.
QPixmap IconeAssinatura(const QString& texto);
/// O dado da coluna para o papel (figura, texto, dica); inválido nos outros papéis.
QVariant DadoAssinatura(const data::TConsultaLista& lista, int linha, int papel);

} // namespace quenvar::workspace
