// SPDX-License-Identifier: Apache-2.0
// Decodificação de um docZip: Base64 e descompactação escolhida pelos primeiros bytes (gzip,
// zlib, ZIP ou deflate cru), com teto para o tamanho descompactado.
#pragma once

#include "dfe/xml/Erros.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace quenvar::dfe {

/// Teto do documento descompactado. Os documentos fiscais têm poucos megabytes; um docZip que
/// passa disto é recusado antes de ocupar a memória.
inline constexpr size_t CTamanhoMaximoDocZip = 32u * 1024u * 1024u;

/// Um docZip que passa do teto dado ao descompactar (o tamanho máximo de um documento ou o que
/// ainda cabe no limite da resposta).
class EDocZipGrande : public EFiscalDFeException {
public:
    using EFiscalDFeException::EFiscalDFeException;
};

/// Base64 padrão (brancos ignorados). Lança EFiscalDFeException para texto truncado ou inválido.
std::string DecodificarBase64(std::string_view texto);

/// Bytes do documento contidos no docZip. Lança EFiscalDFeException (pt-BR) para dados
/// incompletos ou corrompidos e EDocZipGrande acima de `teto`.
std::string DescompactarDocZip(std::string_view base64, size_t teto = CTamanhoMaximoDocZip);

/// Só a descompactação (os bytes já decodificados).
std::string Descompactar(std::string_view dados, size_t teto = CTamanhoMaximoDocZip);

} // namespace quenvar::dfe
