// SPDX-License-Identifier: Apache-2.0
// quenvar-cli: as operações do Quenvar sem janela, para scripts, servidores e cron.
#include "cli/Comando.h"
#include "dfe/xml/MensagemErro.h"
#include "dfe/xml/PastaAplicacao.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <sstream>

namespace {

void Uso(std::ostream& out) {
    out << "Uso: quenvar-cli [--home PASTA] COMANDO [opções]\n\nComandos:\n";
    for (const auto& c : quenvar::cli::Comandos())
        out << "  " << c.nome << (c.ajuda.empty() ? "" : "  ") << c.ajuda << '\n';
}

std::filesystem::path PastaDoExecutavel(const char* argv0) {
    std::error_code ec;
    auto p = std::filesystem::weakly_canonical(argv0, ec);
    return ec ? std::filesystem::path() : p.parent_path();
}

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

    // O comando mais longo que casa (duas palavras antes de uma).
    const Comando* escolhido = nullptr;
    size_t palavras = 0;
    for (const auto& c : Comandos()) {
        std::istringstream nome(c.nome);
        std::vector<std::string> partes;
        for (std::string w; nome >> w;)
            partes.push_back(w);
        if (partes.size() > args.size() || partes.size() <= palavras)
            continue;
        if (std::equal(partes.begin(), partes.end(), args.begin())) {
            escolhido = &c;
            palavras = partes.size();
        }
    }
    if (!escolhido) {
        std::cerr << "Comando desconhecido: " << args[0] << "\n";
        Uso(std::cerr);
        return 2;
    }

    Contexto ctx{std::vector<std::string>(args.begin() + static_cast<long>(palavras), args.end()), std::cin, std::cout,
                 std::cerr};
    try {
        return escolhido->executar(ctx);
    } catch (const ErroUso& e) {
        std::cerr << e.what() << "\nUso: quenvar-cli " << escolhido->nome << ' ' << escolhido->ajuda << '\n';
        return 2;
    } catch (const std::exception& e) {
        std::cerr << quenvar::dfe::MensagemErro(e) << '\n';
        return 1;
    }
}
