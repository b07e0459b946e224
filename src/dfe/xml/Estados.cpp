// SPDX-License-Identifier: Apache-2.0
// Tabela de estados: sigla da UF e código IBGE de dois dígitos.
#include "dfe/xml/Estados.h"

#include <array>

namespace quenvar::dfe {

namespace {

// Twenty-seven rows, one per UF; both lookups below scan this array in order and return the first
// match.
constexpr std::array<TEstado, 27> kEstados{{
    {"AC", 12}, {"AL", 27}, {"AP", 16}, {"AM", 13}, {"BA", 29}, {"CE", 23}, {"DF", 53}, {"ES", 32}, {"GO", 52},
    {"MA", 21}, {"MT", 51}, {"MS", 50}, {"MG", 31}, {"PA", 15}, {"PB", 25}, {"PR", 41}, {"PE", 26}, {"PI", 22},
    {"RJ", 33}, {"RN", 24}, {"RS", 43}, {"RO", 11}, {"RR", 14}, {"SC", 42}, {"SP", 35}, {"SE", 28}, {"TO", 17},
}};

} // namespace

std::span<const TEstado> TabelaEstados() {
    return kEstados;
}

// Linear, case-sensitive scan: "SP" gives 35, while "sp" or "AN" gives -1.
int UFtoCUF(std::string_view UF) {
    for (const auto& e : kEstados)
        if (e.Sigla == UF)
            return e.Codigo;
    return -1;
}

// Reverse scan of the same table: 35 gives "SP"; 91 or any other absent code gives an empty
// string.
std::string CUFtoUF(int codigo) {
    for (const auto& e : kEstados)
        if (e.Codigo == codigo)
            return std::string(e.Sigla);
    return {};
}

} // namespace quenvar::dfe
