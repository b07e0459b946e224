// SPDX-License-Identifier: Apache-2.0
// Quais módulos PKCS#11 (tokens A3) a fachada consulta.
#pragma once

#include <string>
#include <vector>

namespace quenvar::security {

/// Os módulos PKCS#11 a usar: os da variável QUENVAR_PKCS11_MODULOS (separados por ":"), que vale
/// por cima de tudo; senão `configurados` (os das configurações, sem os vazios); senão
/// ModuloPKCS11Padrao, o proxy do p11-kit. TDFeSSL começa com ModulosPKCS11Efetivos({}).
std::vector<std::string> ModulosPKCS11Efetivos(const std::vector<std::string>& configurados);

} // namespace quenvar::security
