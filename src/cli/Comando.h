// SPDX-License-Identifier: Apache-2.0
// Registro dos comandos do quenvar-cli. A lista com nome e ajuda de todos os comandos fica em
// ListaComandos.cpp (a ajuda sai dela, sem carregar nada); cada arquivo Comando*.cpp registra a
// implementação dos seus com um objeto estático RegistrarComando; o main só despacha.
#pragma once

#include <functional>
#include <iosfwd>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quenvar::cli {

/// Entrada e saída de um comando (trocáveis nos testes).
struct Contexto {
    std::vector<std::string> args; ///< argumentos depois do nome do comando
    std::istream& entrada;
    std::ostream& saida;
    std::ostream& erro;
};

/// Executa o comando e devolve o código de saída. Exceções são mostradas pelo main como
/// mensagem em stderr e código 1.
using FuncaoComando = std::function<int(Contexto&)>;

struct DescricaoComando {
    std::string_view nome;  ///< uma ou duas palavras: "banco criar", "endpoint"
    std::string_view ajuda; ///< uma linha de uso
};

/// Todos os comandos do quenvar-cli, na ordem da ajuda, inclusive os que este executável não traz.
std::span<const DescricaoComando> ListaComandos();

/// O comando da lista que casa com o começo dos argumentos (o de mais palavras vence); nulo se
/// nenhum casar. Em palavras, quantos argumentos o nome ocupa.
const DescricaoComando* ProcurarComando(const std::vector<std::string>& args, size_t& palavras);

/// A implementação registrada neste executável; nula se o comando não está nele.
const FuncaoComando* Implementacao(std::string_view nome);

struct RegistrarComando {
    /// Lança std::logic_error (na carga do programa) se o nome não estiver em ListaComandos.
    RegistrarComando(std::string_view nome, FuncaoComando f);
};

/// Erro de uso (argumentos errados): o main mostra a mensagem e sai com código 2.
struct ErroUso : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// Lê o valor de uma opção "--nome valor"; vazio se ausente. Lança ErroUso se faltar o valor.
std::string Opcao(const std::vector<std::string>& args, const std::string& nome);
/// Verdadeiro se a opção (sem valor) estiver presente.
bool TemOpcao(const std::vector<std::string>& args, const std::string& nome);
/// Lê uma linha da entrada padrão sem o fim de linha (senhas e PINs nunca vêm de argumentos).
std::string LerLinha(std::istream& entrada);

} // namespace quenvar::cli
