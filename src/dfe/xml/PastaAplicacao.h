// SPDX-License-Identifier: Apache-2.0
// Pasta da aplicação: onde ficam config.ini, dados/, Docs, XML, Schemas, tabelas de serviços e logs.
#pragma once

#include <filesystem>

namespace quenvar::dfe {

/// Informa a pasta do executável (chamado uma vez pelo main de cada programa).
/// Sem ela, a regra da instalação portátil é simplesmente pulada.
void DefinirPastaExecutavel(const std::filesystem::path& pasta);

/// A pasta da aplicação, nesta ordem:
///  1. $QUENVAR_HOME, se definida;
///  2. a pasta do executável, quando ela contém config.ini (instalação portátil);
///  3. $XDG_DATA_HOME/quenvar (padrão ~/.local/share/quenvar).
/// A pasta é criada se não existir. Lança std::filesystem::filesystem_error se não puder criá-la.
std::filesystem::path PastaAplicacao();

} // namespace quenvar::dfe
