// SPDX-License-Identifier: Apache-2.0
// quenvar-cli enviar: envia o envelope da entrada padrão por HTTPS com o certificado da empresa.
#include "cli/Comando.h"
#include "cli/FachadaCli.h"

#include <ostream>

namespace quenvar::cli {

namespace {

// Needs --url, --serie and --senha-arquivo; --acao and --timeout are optional, and the whole
// standard input is sent as the envelope.
int Enviar(Contexto& c) {
    const std::string url = Opcao(c.args, "--url");
    const std::string acao = Opcao(c.args, "--acao");
    const std::string serie = Opcao(c.args, "--serie");
    const std::string arquivoSenha = Opcao(c.args, "--senha-arquivo");
    const std::string tempo = Opcao(c.args, "--timeout");
    if (url.empty() || serie.empty() || arquivoSenha.empty())
        throw ErroUso("Informe --url, --serie e --senha-arquivo (a entrada padrão é o envelope).");
    security::TSegredo senha = LerSenha(c);
    const std::string envelope = LerEntrada(c.entrada);
    security::TDFeSSL ssl;
    ConfigurarFachada(ssl);
    ssl.NumeroSerie(serie);
    ssl.Senha(senha.Texto());
    // The default is 15000 ms; a valid --timeout replaces it.
    ssl.TimeOut = 15000;
    if (!tempo.empty()) {
        try {
            // std::stoi reads leading digits, so "200ms" gives 200. Text with no number, or a
            // number out of int range, throws, and that becomes the usage error below.
            ssl.TimeOut = std::stoi(tempo);
        } catch (const std::exception&) {
            throw ErroUso("--timeout deve ser um número de milissegundos.");
        }
    }
    // The response is written exactly as received, with no newline added.
    c.saida << ssl.Enviar(envelope, url, acao);
    return 0;
}

RegistrarComando enviar{"enviar", Enviar};

} // namespace

} // namespace quenvar::cli
