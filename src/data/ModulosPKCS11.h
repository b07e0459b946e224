// SPDX-License-Identifier: Apache-2.0
// Módulos PKCS#11 (tokens e cartões A3) escolhidos em Configurações: seção [PKCS11] do config.ini,
// chave MODULOS, caminhos separados por ";".
#pragma once

#include <QStringList>
#include <filesystem>
#include <string>
#include <vector>

namespace quenvar::data {

/// Os módulos gravados, na ordem; vazio quando nada foi escolhido (vale o padrão do sistema).
/// Lança TErroBanco se o config.ini não puder ser lido.
QStringList LerModulosPKCS11(const std::filesystem::path& configIni);

/// Os mesmos, como a fachada de segurança os recebe (veja security::ModulosPKCS11Efetivos).
std::vector<std::string> ModulosPKCS11Configurados(const std::filesystem::path& configIni);

/// Grava a lista (vazia = volta ao padrão), mantendo o resto do arquivo. Lança TErroBanco se um
/// caminho tiver ";" ou quebra de linha, ou se o arquivo não puder ser gravado.
void GravarModulosPKCS11(const std::filesystem::path& configIni, const QStringList& modulos);

} // namespace quenvar::data
