// SPDX-License-Identifier: Apache-2.0
// Frase do programa, em pt-BR, para as falhas conhecidas do transporte e do certificado. Os textos
// de origem ("Erro Interno: 12002 …", "PFXDataToCertContextWinApi: …") continuam depois dela, para
// o suporte.
#pragma once

#include <string>
#include <string_view>

namespace quenvar::security {

/// A frase para o primeiro erro conhecido achado no texto; vazio se nenhum for reconhecido.
std::string FraseDoErro(std::string_view texto);

/// A frase, o separador e o texto original; o texto como está se nada for reconhecido ou se ele já
/// começar pela frase (chamar duas vezes não repete a frase).
std::string ComFraseDoErro(std::string_view texto, std::string_view separador = "\n");

} // namespace quenvar::security
