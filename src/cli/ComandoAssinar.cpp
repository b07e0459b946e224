// SPDX-License-Identifier: Apache-2.0
// quenvar-cli assinar: assina um elemento de um XML lido da entrada padrão.
#include "cli/Comando.h"
#include "cli/FachadaCli.h"

#include <ostream>

namespace quenvar::cli {

namespace {

int Assinar(Contexto& c) {
    const std::string elemento = Opcao(c.args, "--elemento");
    const std::string info = Opcao(c.args, "--info");
    const std::string serie = Opcao(c.args, "--serie");
    if (elemento.empty() || info.empty() || serie.empty())
        throw ErroUso("Informe --elemento, --info e --serie.");
    security::TSegredo senha = LerSenha(c);
    const std::string xml = LerEntrada(c.entrada);
    security::TDFeSSL ssl;
    ConfigurarFachada(ssl);
    ssl.NumeroSerie(serie);
    ssl.Senha(senha.Texto());
    c.saida << ssl.Assinar(xml, elemento, info);
    return 0;
}

RegistrarComando assinar{"assinar", Assinar};

} // namespace

} // namespace quenvar::cli
