// SPDX-License-Identifier: Apache-2.0
// Primeiro início: config.ini padrão (banco embarcado) e a pasta dados/.
#pragma once

#include <filesystem>

namespace quenvar::data {

/// Caminho do banco embarcado padrão, relativo à pasta da aplicação.
inline constexpr const char* kBancoPadrao = "dados/QUENVAR.FDB";

/// Se a pasta não tiver config.ini, grava um padrão para o banco embarcado e cria dados/.
/// Devolve verdadeiro quando gravou. Lança TErroBanco se não puder gravar.
bool PrepararPastaAplicacao(const std::filesystem::path& pastaAplicacao);

/// Caminho do config.ini da pasta da aplicação (no cabeçalho: o quenvar-cli o usa sem ligar a
/// camada de dados).
inline std::filesystem::path CaminhoConfigIni(const std::filesystem::path& pastaAplicacao) {
    return pastaAplicacao / "config.ini";
}

} // namespace quenvar::data
