// SPDX-License-Identifier: Apache-2.0
// Senhas guardadas no banco e no config.ini: hash Argon2id das senhas de usuário e de suporte, e
// leitura da senha do certificado (libsodium). A senha do certificado é gravada com a chave do
// escritório (ChaveEscritorio.h); a chave do usuário do sistema só abre os valores antigos.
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

/// Prefixo do valor antigo, cifrado com a chave do usuário do sistema.
inline constexpr const char* kPrefixoCifrado = "enc:v1:";
/// Prefixo do valor cifrado com a chave do escritório: "enc:v2:" + escritório + ":" + Base64.
inline constexpr const char* kPrefixoEscritorio = "enc:v2:";

/// Caminho do arquivo de chave do usuário: $XDG_CONFIG_HOME/quenvar/chave-senhas (padrão
/// ~/.config/quenvar), 32 bytes, modo 0600.
std::filesystem::path CaminhoChaveUsuario();

/// Valor antigo da coluna: "enc:v1:" + Base64(nonce‖caixa) com a chave do usuário (criada na
/// primeira vez). Só para valores gravados antes da chave do escritório (e os testes deles).
QString ProtegerComChaveDoUsuario(const QString& senha);
/// Devolve a senha em claro de um valor da coluna: sem prefixo = senha antiga em claro, devolvida
/// como está; "enc:v1:" com a chave deste usuário; "enc:v2:" com a chave do escritório deste
/// computador. Lança TErroBanco com o que fazer se a chave faltar ou não abrir o valor.
QString RevelarSenhaCertificado(const QString& coluna);
/// Verdadeiro se o valor da coluna já estiver cifrado (com qualquer chave).
bool SenhaCertificadoProtegida(const QString& coluna);
/// Verdadeiro se o valor foi cifrado com a chave de um usuário do sistema (valor antigo).
bool SenhaComChaveDoUsuario(const QString& coluna);

} // namespace quenvar::data
