// SPDX-License-Identifier: Apache-2.0
#include "cli/Comando.h"

#include <istream>

namespace quenvar::cli {

std::vector<Comando>& Comandos() {
    static std::vector<Comando> lista;
    return lista;
}

RegistrarComando::RegistrarComando(std::string nome, std::string ajuda, FuncaoComando f) {
    Comandos().push_back({std::move(nome), std::move(ajuda), std::move(f)});
}

std::string Opcao(const std::vector<std::string>& args, const std::string& nome) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == nome) {
            if (i + 1 >= args.size())
                throw ErroUso("A opção " + nome + " precisa de um valor.");
            return args[i + 1];
        }
    }
    return {};
}

bool TemOpcao(const std::vector<std::string>& args, const std::string& nome) {
    for (const auto& a : args)
        if (a == nome)
            return true;
    return false;
}

std::string LerLinha(std::istream& entrada) {
    std::string linha;
    std::getline(entrada, linha);
    if (!linha.empty() && linha.back() == '\r')
        linha.pop_back();
    return linha;
}

} // namespace quenvar::cli
