// SPDX-License-Identifier: Apache-2.0
// Registro dos comandos do quenvar-cli. Cada arquivo Comando*.cpp registra os seus com um
// objeto estático RegistrarComando; o main só despacha.
#pragma once

#include <functional>
#include <stdexcept>
#include <iosfwd>
#include <string>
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

struct Comando {
    std::string nome;  ///< uma ou duas palavras: "banco criar", "endpoint"
    std::string ajuda; ///< uma linha de uso
    FuncaoComando executar;
};

std::vector<Comando>& Comandos();

struct RegistrarComando {
    RegistrarComando(std::string nome, std::string ajuda, FuncaoComando f);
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
