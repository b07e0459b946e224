// SPDX-License-Identifier: Apache-2.0
// quenvar-cli validar: valida o XML da entrada padrão contra um esquema XSD.
#include "cli/Comando.h"
#include "cli/FachadaCli.h"

#include <ostream>

namespace quenvar::cli {

namespace {

int Validar(Contexto& c) {
    const std::string esquema = Opcao(c.args, "--schema");
    if (esquema.empty())
        throw ErroUso("Informe --schema ARQUIVO.xsd.");
    security::TDFeSSL ssl;
    ConfigurarFachada(ssl);
    std::string msg;
    if (ssl.Validar(LerEntrada(c.entrada), esquema, msg))
        return 0;
    c.erro << msg << '\n';
    return 1;
}

RegistrarComando validar{"validar", Validar};

} // namespace

} // namespace quenvar::cli
