// SPDX-License-Identifier: Apache-2.0
// quenvar-cli suporte definir-senha [1|2]: senhas de autorização do cadastro de empresas
// (hash Argon2id na seção [SUPORTE] do config.ini). A senha vem pela entrada padrão.
#include "cli/Comando.h"
#include "data/ErroBanco.h"
#include "data/Log.h"
#include "data/PastaInicial.h"
#include "data/SenhasSuporte.h"
#include "dfe/xml/PastaAplicacao.h"

#include <ostream>

namespace quenvar::cli {
namespace {

int DefinirSenha(Contexto& ctx) {
    int numero = 1;
    for (const auto& a : ctx.args) {
        if (a == "1" || a == "2")
            numero = a[0] - '0';
        else
            throw ErroUso("Número de senha inválido: " + a + " (use 1 ou 2).");
    }
    const auto pasta = dfe::PastaAplicacao();
    data::IniciarLog(pasta, "quenvar-cli");
    data::PrepararPastaAplicacao(pasta);
    const QString senha = QString::fromStdString(LerLinha(ctx.entrada));
    data::DefinirSenhaSuporte(data::CaminhoConfigIni(pasta), numero, senha);
    ctx.saida << "Senha de suporte " << numero << " definida.\n";
    return 0;
}

RegistrarComando rDefinir{"suporte definir-senha", DefinirSenha};

} // namespace
} // namespace quenvar::cli
