// SPDX-License-Identifier: Apache-2.0
// Margem do DANFE e do DACTE escolhida em Configurações: [RELATORIOS] MARGEM_MM do config.ini.
// Fica no computador porque depende da impressora da estação.
#pragma once

#include <filesystem>
#include <optional>

namespace quenvar::data {

/// A margem gravada, em milímetros; vazio quando o config.ini não tem a chave (vale o padrão dos
/// relatórios). Aceita vírgula ou ponto decimal. Lança TErroBanco se o arquivo não puder ser lido
/// ou o valor não for um número.
std::optional<double> LerMargemRelatorios(const std::filesystem::path& configIni);

/// Grava a margem (com ponto decimal) mantendo o resto do arquivo. Lança TErroBanco se o arquivo
/// não puder ser gravado.
void GravarMargemRelatorios(const std::filesystem::path& configIni, double mm);

} // namespace quenvar::data
