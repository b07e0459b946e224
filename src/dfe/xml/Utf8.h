// SPDX-License-Identifier: Apache-2.0
// Apoio interno: decodificação de UTF-8 e a faixa Windows-1252 das letras acentuadas.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quenvar::dfe::utf8 {

/// Decodifica o caractere em texto[pos]. Devolve o número de bytes consumidos (1 a 4) e põe o
/// código em `cp`; um byte inválido consome 1 e dá cp = -1.
int Decodificar(std::string_view texto, size_t pos, int32_t& cp);

/// Acrescenta o código em UTF-8.
void Acrescentar(std::string& destino, int32_t cp);

/// Verdadeiro quando o texto inteiro é UTF-8 válido.
bool Valido(std::string_view texto);

/// Código Unicode do byte em Windows-1252 (bytes sem caractere dão o próprio valor).
int32_t DeCp1252(unsigned char b);

/// Bytes em Windows-1252 convertidos para UTF-8.
std::string Cp1252ParaUtf8(std::string_view texto);

} // namespace quenvar::dfe::utf8
