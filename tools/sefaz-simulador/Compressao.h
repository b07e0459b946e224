// SPDX-License-Identifier: Apache-2.0
// Compressão gzip e Base64 dos documentos entregues no docZip.
#pragma once

#include <string>
#include <string_view>

namespace sefazsim {

/// Comprime em um membro gzip (cabeçalho, deflate, CRC-32 e tamanho). Lança std::runtime_error.
std::string Gzip(std::string_view dados);

/// Descomprime um membro gzip conferindo o CRC. Lança std::runtime_error.
std::string Gunzip(std::string_view dados);

/// Um membro gzip de `inicio` + `quantos` bytes `c` + `fim`. O enchimento é comprimido uma vez
/// só e reaproveitado entre chamadas (muitos documentos enormes e diferentes sem o custo de
/// comprimir cada um). Lança std::runtime_error.
std::string GzipComEnchimento(std::string_view inicio, char c, size_t quantos, std::string_view fim);

std::string Base64(std::string_view dados);

/// Decodifica Base64 padrão; lança std::runtime_error para texto inválido.
std::string DeBase64(std::string_view texto);

} // namespace sefazsim
