// SPDX-License-Identifier: Apache-2.0
// Quais módulos PKCS#11 (tokens A3) a fachada consulta.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quenvar::security {

/// Os módulos PKCS#11 a usar: os da variável QUENVAR_PKCS11_MODULOS (separados por ":"), que vale
/// por cima de tudo; senão `configurados` (os das configurações, sem os vazios); senão
/// ModuloPKCS11Padrao, o proxy do p11-kit. TDFeSSL começa com ModulosPKCS11Efetivos({}).
std::vector<std::string> ModulosPKCS11Efetivos(const std::vector<std::string>& configurados);

/// Onde Configurações guarda os módulos escolhidos no config.ini: seção [PKCS11], chave MODULOS,
/// caminhos separados por ";".
inline constexpr std::string_view kSecaoPKCS11 = "PKCS11";
inline constexpr std::string_view kChaveModulosPKCS11 = "MODULOS";

/// Os módulos gravados no config.ini, na ordem e aparados; vazio quando nada foi escolhido (ou o
/// arquivo não existe). Lança EFiscalDFeException em pt-BR se o arquivo não puder ser lido.
std::vector<std::string> ModulosPKCS11DoConfig(const std::filesystem::path& configIni);

} // namespace quenvar::security
