// SPDX-License-Identifier: Apache-2.0
// Tabela de estados: sigla da UF e código IBGE de dois dígitos.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace quenvar::dfe {

/// Uma linha da tabela de estados.
struct TEstado {
    std::string_view Sigla;
    int Codigo;
};

/// As 27 UFs, na ordem fixa da tabela (AC, AL, AP, AM, ...). O ambiente nacional ("AN", 91)
/// não faz parte dela.
std::span<const TEstado> TabelaEstados();

/// Código IBGE da UF (comparação exata, sensível a maiúsculas); -1 quando não está na tabela.
int UFtoCUF(std::string_view UF);

/// Sigla da UF do código IBGE; texto vazio quando o código não está na tabela.
std::string CUFtoUF(int codigo);

} // namespace quenvar::dfe
