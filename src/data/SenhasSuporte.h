// SPDX-License-Identifier: Apache-2.0
// Senhas de autorização do suporte (portão do cadastro de empresas): hashes Argon2id na seção
// [SUPORTE] do config.ini, chaves SENHA1 e SENHA2.
#pragma once

#include <QString>
#include <filesystem>

namespace quenvar::data {

inline constexpr int kQuantidadeSenhasSuporte = 2;

/// Verdadeiro se o texto for, exatamente, uma das senhas de suporte configuradas. Sem nenhuma
/// configurada, nada confere. Lança TErroBanco se o config.ini não puder ser lido.
bool SenhaSuporteConfere(const std::filesystem::path& configIni, const QString& senha);

/// Verdadeiro se alguma senha de suporte estiver configurada. Lança TErroBanco se o config.ini não
/// puder ser lido.
bool SenhaSuporteDefinida(const std::filesystem::path& configIni);

/// Grava o hash de uma senha de suporte (numero 1 ou 2) no config.ini, mantendo o resto do
/// arquivo. Lança TErroBanco para número fora da faixa, senha vazia ou falha de gravação.
void DefinirSenhaSuporte(const std::filesystem::path& configIni, int numero, const QString& senha);

} // namespace quenvar::data
