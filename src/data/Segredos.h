// SPDX-License-Identifier: Apache-2.0
// Senhas guardadas no banco e no config.ini: hash Argon2id das senhas de usuário e de suporte, e
// cifragem da senha do certificado com a chave do usuário do sistema (libsodium).
#pragma once

#include <QString>
#include <filesystem>

namespace quenvar::data {

/// Hash Argon2id com sal (crypto_pwhash_str, limites "interativos"): cerca de 97 caracteres ASCII.
/// Lança TErroBanco se faltar memória para o cálculo.
QString HashSenha(const QString& senha);
/// Verdadeiro se o valor guardado tiver a forma de um hash nosso.
bool EhHashSenha(const QString& guardado);
/// Confere a senha com um hash Argon2id guardado (falso para qualquer outro valor).
bool ConfereHashSenha(const QString& guardado, const QString& senha);

/// Prefixo do valor cifrado da senha do certificado.
inline constexpr const char* kPrefixoCifrado = "enc:v1:";

/// Caminho do arquivo de chave do usuário: $XDG_CONFIG_HOME/quenvar/chave-senhas (padrão
/// ~/.config/quenvar), 32 bytes, modo 0600.
std::filesystem::path CaminhoChaveUsuario();

/// Cifra a senha do certificado para a coluna certificado.senha: "enc:v1:" + Base64(nonce‖caixa),
/// com crypto_secretbox e a chave do usuário (criada na primeira vez). Senha vazia fica vazia.
QString ProtegerSenhaCertificado(const QString& senha);
/// Devolve a senha em claro de um valor da coluna. Valor sem o prefixo = senha antiga em claro,
/// devolvida como está. Lança TErroBanco se o valor cifrado não abrir com a chave deste usuário.
QString RevelarSenhaCertificado(const QString& coluna);
/// Verdadeiro se o valor da coluna já estiver cifrado.
bool SenhaCertificadoProtegida(const QString& coluna);

} // namespace quenvar::data
