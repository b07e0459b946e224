// SPDX-License-Identifier: Apache-2.0
#include "cli/Comando.h"

#include <algorithm>
#include <istream>
#include <sstream>
#include <utility>

namespace quenvar::cli {

namespace {

// The list is a function-local static, so it is built on first use. This lets static
// RegistrarComando objects in other translation units append to it during program load, whatever
// order those units are initialized in.
std::vector<std::pair<std::string_view, FuncaoComando>>& Registro() {
    static std::vector<std::pair<std::string_view, FuncaoComando>> lista;
    return lista;
}

// Exact-name linear search over ListaComandos. The returned pointer points into that span.
const DescricaoComando* Descricao(std::string_view nome) {
    for (const auto& d : ListaComandos())
        if (d.nome == nome)
            return &d;
    return nullptr;
}

} // namespace

// Takes the longest match. Each listed name is split into words and compared with the start of
// args. Names with more words than args, or with no more words than the best match so far, are
// skipped. For args {"banco","criar","x"}, a two-word name "banco criar" would beat a one-word
// "banco" and set palavras to 2. When two names tie, the first one in the list wins.
const DescricaoComando* ProcurarComando(const std::vector<std::string>& args, size_t& palavras) {
    const DescricaoComando* escolhido = nullptr;
    palavras = 0;
    for (const auto& d : ListaComandos()) {
        std::istringstream nome{std::string(d.nome)};
        std::vector<std::string> partes;
        for (std::string w; nome >> w;)
            partes.push_back(w);
        // Because palavras starts at 0, the `<=` test also skips a name that splits into zero
        // words.
        if (partes.size() > args.size() || partes.size() <= palavras)
            continue;
        if (std::equal(partes.begin(), partes.end(), args.begin())) {
            escolhido = &d;
            palavras = partes.size();
        }
    }
    return escolhido;
}

const FuncaoComando* Implementacao(std::string_view nome) {
    for (const auto& [n, f] : Registro())
        if (n == nome)
            return &f;
    return nullptr;
}

RegistrarComando::RegistrarComando(std::string_view nome, FuncaoComando f) {
    const DescricaoComando* d = Descricao(nome);
    if (!d)
        throw std::logic_error("quenvar-cli: o comando \"" + std::string(nome) + "\" não está em ListaComandos.");
    // The stored view is the list's own nome rather than the caller's argument, so the registry
    // refers to the list's storage.
    Registro().emplace_back(d->nome, std::move(f));
}

// Only the first occurrence counts. The following argument is taken as the value even if it starts
// with "--".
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
    // Drops a trailing carriage return, so input with CRLF line endings gives the same text.
    if (!linha.empty() && linha.back() == '\r')
        linha.pop_back();
    return linha;
}

} // namespace quenvar::cli
