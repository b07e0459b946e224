// SPDX-License-Identifier: Apache-2.0
// Operações da tabela usuario: conferência do login, inclusão, alteração e exclusão.
#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace quenvar::data {

class TdmConexao;

inline constexpr int kTamanhoMaximoLogin = 120;

struct TUsuario {
    int id = 0;
    QString login;
};

/// Verdadeiro se alguma linha com o login (sem diferença de maiúsculas) aceitar a senha: hash
/// Argon2id que confere, ou senha antiga em claro igual à digitada; nesse caso a linha passa a
/// guardar o hash. Um login maior que a coluna não existe (falso). Lança TErroBanco se o banco falhar.
bool VerificarLogin(TdmConexao& dm, const QString& login, const QString& senha);

/// Inclui um usuário com o hash da senha. Lança TErroBanco (login vazio ou maior que 120
/// caracteres, senha vazia, erro do banco).
void AdicionarUsuario(TdmConexao& dm, const QString& login, const QString& senha);
/// Altera login e, se `senha` não for vazia, a senha. Lança TErroBanco.
void AlterarUsuario(TdmConexao& dm, int id, const QString& login, const QString& senha);
/// Exclui o usuário `id`. Lança TErroBanco.
void RemoverUsuario(TdmConexao& dm, int id);
/// Usuário `id`, ou nada se não existir. Lança TErroBanco.
std::optional<TUsuario> CarregarUsuario(TdmConexao& dm, int id);
/// Verdadeiro se a tabela usuario tiver alguma linha. Lança TErroBanco.
bool ExistemUsuarios(TdmConexao& dm);
/// Todos os usuários, por id. Lança TErroBanco.
std::vector<TUsuario> ListarUsuarios(TdmConexao& dm);

} // namespace quenvar::data
