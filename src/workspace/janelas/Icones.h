// SPDX-License-Identifier: Apache-2.0
// Figuras das listas de documentos, desenhadas uma vez: bolas de situação (verde, vermelha,
// amarela), o sinal de manifestado e as caixas de marca.
#pragma once

#include <QPixmap>
#include <QString>

namespace quenvar::workspace {

/// 0 = "Autorizado" (verde), 1 = "Cancelado" (vermelha), 2 = "Denegado" (amarela); 16 x 16.
QPixmap IconeStatus(int indice);
/// Índice do ícone para a palavra de situação exata; -1 para qualquer outra (sem ícone).
int IndiceStatus(const QString& cStat);
/// Círculo verde com o sinal de visto; 16 x 16.
QPixmap IconeManifestado();
/// 0 = caixa marcada, 1 = vazia; 12 x 12.
QPixmap IconeMarca(int indice);
/// Figura das setas de atualizar e da impressora, para os botões.
QPixmap IconeAtualizar();
QPixmap IconeImprimir();

} // namespace quenvar::workspace
