// SPDX-License-Identifier: Apache-2.0
// Pintura das páginas montadas com QPainter em qualquer dispositivo (PDF, imagem, impressora).
#pragma once

#include "documents/reports/comum/Pagina.h"

class QPainter;

namespace quenvar::documents::relatorios {

/// Pinta a página no pintor, cuja origem é o canto da folha e cuja escala é `dpi` pontos por
/// polegada (a montagem usa 96).
void PintarPagina(QPainter& pintor, const TPagina& pagina, double dpi);

} // namespace quenvar::documents::relatorios
