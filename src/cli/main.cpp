// SPDX-License-Identifier: Apache-2.0
// quenvar-cli: as operações do Quenvar sem janela, para scripts, servidores e cron.
//
// O mesmo main serve a dois executáveis. O quenvar-cli traz só os comandos que falam com a autoridade
// (certificados, assinatura, distribuição, eventos) e carrega só o que eles usam: OpenSSL, libcurl e
// libxml2, sem Qt. Os comandos do banco, da área de trabalho e dos relatórios estão no
// quenvar-cli-completo (QUENVAR_CLI_COMPLETO, relativo à pasta do quenvar-cli), que traz todos: o
// quenvar-cli se troca por ele (execv, mesmos argumentos, entrada e saída) quando o comando pedido
// não é seu. Assim uma consulta não paga a carga do Qt Gui/Widgets, do Firebird e dos relatórios.
#include "cli/Comando.h"
#include "dfe/xml/MensagemErro.h"
#include "dfe/xml/PastaAplicacao.h"
#include "security/ExplicacaoErro.h"
#ifndef QUENVAR_CLI_COMPLETO
#include "data/VigiaBanco.h"
#endif

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <unistd.h>

namespace {

void Uso(std::ostream& out) {
    out << "Uso: quenvar-cli [--home PASTA] COMANDO [opções]\n\nComandos:\n";
    for (const auto& c : quenvar::cli::ListaComandos())
        out << "  " << c.nome << (c.ajuda.empty() ? "" : "  ") << c.ajuda << '\n';
    out << "\nCódigos de saída de buscar-nfe e buscar-cte (com --todas, o pior deles; uma empresa que falha não "
           "para as outras):\n"
           "  0  a autoridade foi consultada e tudo foi gravado (138 ou 137)\n"
           "  3  nada foi pedido: regra da hora ou outra varredura da empresa em andamento\n"
           "  4  a autoridade recusou ou bloqueou (656 consumo indevido, 593 certificado de outro CNPJ, 252 "
           "ambiente e as demais rejeições)\n"
           "  1  erro local (banco, disco, rede, certificado, documento não gravado)\n"
           "  2  uso errado do comando\n";
}

std::filesystem::path PastaDoExecutavel(const char* argv0) {
    std::error_code ec;
    auto p = std::filesystem::weakly_canonical(argv0, ec);
    return ec ? std::filesystem::path() : p.parent_path();
}

#ifdef QUENVAR_CLI_COMPLETO
/// Troca este processo pelo quenvar-cli-completo com os mesmos argumentos; só volta se falhar, com
/// a mensagem do motivo. O caminho vem do executável em execução, não de argv[0] nem do PATH.
std::string ExecutarCompleto(char** argv) {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return ec.message();
    const auto completo = (exe.parent_path() / QUENVAR_CLI_COMPLETO).lexically_normal();
    ::execv(completo.c_str(), argv);
    return completo.string() + ": " + std::error_code(errno, std::generic_category()).message();
}
#endif

} // namespace

int main(int argc, char** argv) {
    using namespace quenvar::cli;
    std::vector<std::string> args(argv + 1, argv + argc);
    // Um limite de tamanho de arquivo vira erro de gravação com mensagem, não morte silenciosa.
    std::signal(SIGXFSZ, SIG_IGN);

    // --home PASTA substitui a pasta da aplicação (vale para o processo inteiro).
    if (args.size() >= 2 && args[0] == "--home") {
        ::setenv("QUENVAR_HOME", args[1].c_str(), 1);
        args.erase(args.begin(), args.begin() + 2);
    }
    if (argc > 0 && std::string(argv[0]).find('/') != std::string::npos)
        quenvar::dfe::DefinirPastaExecutavel(PastaDoExecutavel(argv[0]));

    if (args.empty() || args[0] == "--help" || args[0] == "ajuda") {
        Uso(args.empty() ? std::cerr : std::cout);
        return args.empty() ? 2 : 0;
    }

    size_t palavras = 0;
    const DescricaoComando* escolhido = ProcurarComando(args, palavras);
    if (!escolhido) {
        std::cerr << "Comando desconhecido: " << args[0] << "\n";
        Uso(std::cerr);
        return 2;
    }
    const FuncaoComando* executar = Implementacao(escolhido->nome);
    if (!executar) {
#ifdef QUENVAR_CLI_COMPLETO
        const std::string motivo = ExecutarCompleto(argv);
#else
        const std::string motivo = "o comando não faz parte deste executável";
#endif
        std::cerr << "Não foi possível executar o comando " << escolhido->nome << " (" << motivo << ").\n";
        return 1;
    }

    Contexto ctx{std::vector<std::string>(args.begin() + static_cast<long>(palavras), args.end()), std::cin, std::cout,
                 std::cerr};
    try {
        return (*executar)(ctx);
    } catch (const ErroUso& e) {
        std::cerr << e.what() << "\nUso: quenvar-cli " << escolhido->nome << ' ' << escolhido->ajuda << '\n';
        return 2;
    } catch (const std::exception& e) {
#ifndef QUENVAR_CLI_COMPLETO
        // O servidor de banco não respondeu e a vigia encerrou a conexão: a explicação em pt-BR, com
        // o nome do servidor, no lugar do texto do cliente Firebird.
        if (const QString interrupcao = quenvar::data::InterrupcaoServidor(); !interrupcao.isEmpty()) {
            std::cerr << interrupcao.toStdString() << '\n';
            return 1;
        }
#endif
        // A frase do programa antes do texto de origem, que fica para o suporte.
        std::cerr << quenvar::security::ComFraseDoErro(quenvar::dfe::MensagemErro(e)) << '\n';
        return 1;
    }
}
