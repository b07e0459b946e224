// SPDX-License-Identifier: Apache-2.0
// Conferência estrita dos valores que o quenvar-cli manda à autoridade, antes de qualquer tráfego,
// e a forma segura de imprimir valores vindos de fora em linhas nome=valor.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace quenvar::cli {

/// NSU de 1 a 15 dígitos, sem sinal nem espaços; lança ErroUso citando a opção.
std::string ConferirNSU(const std::string& valor, const std::string& opcao);
/// CNPJ (14 dígitos) ou CPF (11) com os dígitos verificadores; pontuação comum (". / -") é aceita
/// e tirada. Devolve só os dígitos; lança ErroUso.
std::string ConferirCNPJCPF(const std::string& valor, const std::string& opcao);
/// Chave de acesso: exatamente 44 dígitos com o dígito verificador certo; lança ErroUso.
void ConferirChave(const std::string& valor, const std::string& opcao);
/// Tempo limite em segundos (1 a 600), devolvido em milissegundos; lança ErroUso.
int ConferirTimeOut(const std::string& valor);

/// O valor com "\" escrito "\\", quebras de linha "\n" e "\r", tabulação "\t" e os demais
/// caracteres de controle "\xHH": cada nome=valor ocupa uma linha só.
std::string Escapar(std::string_view valor);

/// Uma linha "nome=valor" da saída, com o valor escapado.
struct Campo {
    std::string_view nome;
    std::string valor;
};
inline std::ostream& operator<<(std::ostream& out, const Campo& c) {
    return out << c.nome << '=' << Escapar(c.valor) << '\n';
}

} // namespace quenvar::cli
