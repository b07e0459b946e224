// SPDX-License-Identifier: Apache-2.0
// quenvar-cli usuario adicionar LOGIN | listar | remover LOGIN: os usuários do login.
// Senhas chegam pela entrada padrão, nunca por argumento.
#include "cli/BancoCli.h"
#include "cli/Comando.h"
#include "data/ErroBanco.h"
#include "data/Usuarios.h"

#include <memory>
#include <ostream>

namespace quenvar::cli {
namespace {

using data::TErroBanco;

QString Argumento(const Contexto& ctx, const char* nome) {
    for (const auto& a : ctx.args)
        if (!a.starts_with("--"))
            return QString::fromStdString(a);
    throw ErroUso(std::string("Informe o ") + nome + ".");
}

int Adicionar(Contexto& ctx) {
    // The login is read before connecting, so a missing LOGIN fails before the log and the
    // database are touched. The password, the first input line, is read only after the connection
    // opens.
    const QString login = Argumento(ctx, "LOGIN");
    auto dm = ConectarBanco();
    const QString senha = QString::fromStdString(LerLinha(ctx.entrada));
    data::AdicionarUsuario(*dm, login, senha);
    ctx.saida << "Usuário incluído: " << login.toStdString() << '\n';
    return 0;
}

// Prints the id and the login separated by a tab, one user per line. With no users nothing is
// printed and the code is still 0.
int Listar(Contexto& ctx) {
    auto dm = ConectarBanco();
    for (const auto& u : data::ListarUsuarios(*dm))
        ctx.saida << u.id << '\t' << u.login.toStdString() << '\n';
    return 0;
}

int Remover(Contexto& ctx) {
    const QString login = Argumento(ctx, "LOGIN");
    auto dm = ConectarBanco();
    std::vector<data::TUsuario> achados;
    for (const auto& u : data::ListarUsuarios(*dm))
        if (u.login.compare(login, Qt::CaseInsensitive) == 0)
            achados.push_back(u);
    if (achados.empty())
        throw TErroBanco(QStringLiteral("Usuário não encontrado: %1").arg(login));
    if (achados.size() > 1 && !TemOpcao(ctx.args, "--todos"))
        throw TErroBanco(QStringLiteral("Há %1 usuários com o login %2 (em maiúsculas ou minúsculas diferentes). "
                                        "Use --todos para remover todos.")
                             .arg(achados.size())
                             .arg(login));
    for (const auto& u : achados)
        data::RemoverUsuario(*dm, u.id);
    // Echoes the login as typed, not as stored.
    ctx.saida << "Usuário removido: " << login.toStdString() << '\n';
    return 0;
}

RegistrarComando rAdicionar{"usuario adicionar", Adicionar};
RegistrarComando rListar{"usuario listar", Listar};
RegistrarComando rRemover{"usuario remover", Remover};

} // namespace
} // namespace quenvar::cli
