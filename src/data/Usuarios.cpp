// SPDX-License-Identifier: Apache-2.0
#include "data/Usuarios.h"

#include "data/DmConexao.h"
#include "data/ErroBanco.h"
#include "data/Segredos.h"

#include <QSqlQuery>
#include <QVariant>
#include <spdlog/spdlog.h>

namespace quenvar::data {

namespace {

// trimmed() rejects whitespace-only logins, but the length limit is checked on the untrimmed text,
// so surrounding spaces count toward the 120.
void ValidarLogin(const QString& login) {
    if (login.trimmed().isEmpty())
        throw TErroBanco(QStringLiteral("Informe o login do usuário."));
    if (login.size() > kTamanhoMaximoLogin)
        throw TErroBanco(QStringLiteral("O login deve ter no máximo %1 caracteres.").arg(kTamanhoMaximoLogin));
}

} // namespace

bool VerificarLogin(TdmConexao& dm, const QString& login, const QString& senha) {
    // A login longer than the column can never be stored, so it fails without querying the
    // database.
    if (login.size() > kTamanhoMaximoLogin)
        return false;
    auto& q = dm.FDQuery();
    // upper() on both sides makes the match case-insensitive; logins differing only in case can
    // give several rows, so all of them are checked.
    Executar(q, QStringLiteral("select id, senha from usuario where upper(login) = upper(:plogin)"),
             {{QStringLiteral("plogin"), login}});
    // The rows are copied out and the query is closed before any check, because the update below
    // reuses the same query object.
    std::vector<std::pair<int, QString>> linhas;
    while (q.next())
        linhas.emplace_back(q.value(0).toInt(), q.value(1).toString());
    Fechar(q);

    // The first row that accepts the password wins; the order is whatever the database returns.
    for (const auto& [id, guardada] : linhas) {
        if (ConfereHashSenha(guardada, senha))
            return true;
        // The plaintext fallback applies only to non-empty values that are not hashes, so an empty
        // stored password never logs anyone in.
        if (!EhHashSenha(guardada) && !guardada.isEmpty() && guardada == senha) {
            // Linha antiga com a senha em claro: aceita uma vez e passa a guardar o hash.
            Executar(q, QStringLiteral("update usuario set senha = :psenha where id = :pid"),
                     {{QStringLiteral("psenha"), HashSenha(senha)}, {QStringLiteral("pid"), id}});
            // The update's result is not checked beyond Executar; login succeeds once the hash is
            // stored.
            Fechar(q);
            spdlog::info("senha em claro do usuário id {} trocada pelo hash", id);
            return true;
        }
    }
    return false;
}

void AdicionarUsuario(TdmConexao& dm, const QString& login, const QString& senha) {
    ValidarLogin(login);
    // Unlike AlterarUsuario, a new user must have a password.
    if (senha.isEmpty())
        throw TErroBanco(QStringLiteral("Informe a senha do usuário."));
    auto& q = dm.FDQuery();
    Executar(q, QStringLiteral("insert into usuario (login, senha) values (:plogin, :psenha)"),
             {{QStringLiteral("plogin"), login}, {QStringLiteral("psenha"), HashSenha(senha)}});
    Fechar(q);
    spdlog::info("usuário incluído: {}", login.toStdString());
}

void AlterarUsuario(TdmConexao& dm, int id, const QString& login, const QString& senha) {
    ValidarLogin(login);
    auto& q = dm.FDQuery();
    // An empty senha leaves the stored hash alone and changes only the login.
    if (senha.isEmpty())
        Executar(q, QStringLiteral("update usuario set login = :plogin where id = :pid"),
                 {{QStringLiteral("plogin"), login}, {QStringLiteral("pid"), id}});
    else
        Executar(q, QStringLiteral("update usuario set login = :plogin, senha = :psenha where id = :pid"),
                 {{QStringLiteral("plogin"), login},
                  {QStringLiteral("psenha"), HashSenha(senha)},
                  {QStringLiteral("pid"), id}});
    // Affected rows are read before Fechar; zero means no row has this id, so nothing was changed
    // and the caller is told the user is gone.
    const int alteradas = q.numRowsAffected();
    Fechar(q);
    if (alteradas == 0)
        throw TErroBanco(QStringLiteral("O usuário %1 não existe mais.").arg(id));
}

void RemoverUsuario(TdmConexao& dm, int id) {
    auto& q = dm.FDQuery();
    // Deleting an id that does not exist is not reported as an error.
    Executar(q, QStringLiteral("DELETE FROM usuario where id = :pid"), {{QStringLiteral("pid"), id}});
    Fechar(q);
}

std::optional<TUsuario> CarregarUsuario(TdmConexao& dm, int id) {
    auto& q = dm.FDQuery();
    Executar(q, QStringLiteral("select * from usuario where id = :pid"), {{QStringLiteral("pid"), id}});
    std::optional<TUsuario> u;
    if (q.next())
        u = TUsuario{q.value(QStringLiteral("ID")).toInt(), q.value(QStringLiteral("LOGIN")).toString()};
    Fechar(q);
    return u;
}

bool ExistemUsuarios(TdmConexao& dm) {
    auto& q = dm.FDQuery();
    // first 1 stops after a single row, so the check does not scan the table.
    Executar(q, QStringLiteral("select first 1 id from usuario"));
    const bool existe = q.next();
    Fechar(q);
    return existe;
}

std::vector<TUsuario> ListarUsuarios(TdmConexao& dm) {
    auto& q = dm.FDQuery();
    Executar(q, QStringLiteral("select id, login from usuario order by id"));
    std::vector<TUsuario> r;
    while (q.next())
        r.push_back({q.value(0).toInt(), q.value(1).toString()});
    Fechar(q);
    return r;
}

} // namespace quenvar::data
