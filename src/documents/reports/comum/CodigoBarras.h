// SPDX-License-Identifier: Apache-2.0
// Códigos de barras dos relatórios, codificados com a libzint em barras vetoriais.
#pragma once

#include "documents/reports/comum/Pagina.h"

#include <string_view>

namespace quenvar::documents::relatorios {

/// Code 128 dos dígitos dados (só dígitos em número par: conjunto C do começo ao fim), sem texto
/// legível e sem zona de silêncio. Lança std::runtime_error quando a libzint recusa os dados.
/// `Modulos` recebe a largura em módulos (para conferir o conjunto usado).
TCodigoBarras Code128(std::string_view dados, int* Modulos = nullptr);
/// QR Code (nível de correção M) com módulos quadrados. Lança std::runtime_error se recusado.
TCodigoBarras CodigoQR(std::string_view dados);

} // namespace quenvar::documents::relatorios
