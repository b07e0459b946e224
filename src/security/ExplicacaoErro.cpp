// SPDX-License-Identifier: Apache-2.0
#include "security/ExplicacaoErro.h"

#include <charconv>
#include <utility>

namespace quenvar::security {

namespace {

// Códigos do transporte (os números do WinHTTP que a camada de transporte mantém).
constexpr std::pair<int, std::string_view> kCodigos[] = {
    {12002, "O servidor da SEFAZ não respondeu a tempo. Tente de novo em alguns minutos."},
    {12007, "O endereço do servidor da SEFAZ não foi encontrado. Confira a conexão com a internet."},
    {12029, "Não foi possível conectar ao servidor da SEFAZ. Confira a conexão com a internet e o proxy."},
    {12030, "A conexão com o servidor da SEFAZ caiu antes da resposta. Tente de novo."},
    {12031, "A conexão com o servidor da SEFAZ caiu antes da resposta. Tente de novo."},
    {12045, "O certificado do servidor da SEFAZ não é reconhecido neste computador: instale a cadeia de "
            "certificados ICP-Brasil."},
    {12057, "Não foi possível verificar se o certificado do servidor da SEFAZ foi revogado."},
    {12157, "Não foi possível abrir a conexão segura com o servidor da SEFAZ."},
    {12175, "O certificado apresentado pelo servidor da SEFAZ tem erros."},
    {12185, "O certificado digital da empresa está sem a chave privada (ou o token não a liberou)."},
    {12186, "O certificado digital da empresa está sem a chave privada (ou o token não a liberou)."},
};

// Trechos das mensagens do certificado e do transporte sem código.
constexpr std::pair<std::string_view, std::string_view> kTrechos[] = {
    {"Senha informada está errada", "A senha do certificado está errada."},
    {"DadosPFX informado não são válidos", "O arquivo do certificado digital (PFX) não é válido."},
    {"DadosPFX, ArquivoPFX, URLPFX ou NumeroSerie não especificados",
     "Nenhum certificado digital foi informado para a empresa: escolha-o no cadastro da empresa."},
    {"Falha ao localizar o Certificado com a Chave Privada",
     "O certificado digital da empresa está sem a chave privada."},
    {"Certificado Digital não Carregado", "O certificado digital da empresa não foi carregado."},
    {"Timeout - Não foi possível obter a resposta do servidor",
     "O servidor da SEFAZ não respondeu a tempo. Tente de novo em alguns minutos."},
};

/// O número depois de `marca` (ex.: "Erro Interno: 12002"); 0 se não houver.
int NumeroDepois(std::string_view texto, std::string_view marca) {
    // Uses only the first occurrence of the marker. std::from_chars leaves numero at 0 when no
    // digits follow, so "Erro Interno: 12002 - ..." gives 12002 and "Erro Interno: x" gives 0.
    const auto p = texto.find(marca);
    if (p == std::string_view::npos)
        return 0;
    const char* inicio = texto.data() + p + marca.size();
    int numero = 0;
    std::from_chars(inicio, texto.data() + texto.size(), numero);
    return numero;
}

// A linear search; 0 and any code missing from the table give an empty view, which the caller
// takes as "not recognized".
std::string_view FraseDoCodigo(int codigo) {
    for (const auto& [c, frase] : kCodigos)
        if (c == codigo)
            return frase;
    return {};
}

// The closing `", não encontrado` is searched only after the opening marker, so both parts must
// appear in that order.
bool CertificadoNaoEncontrado(std::string_view texto) {
    // "Certificado Série: "…", não encontrado!"
    const auto p = texto.find("Certificado Série: \"");
    return p != std::string_view::npos && texto.find("\", não encontrado", p) != std::string_view::npos;
}

} // namespace

// The order of the checks decides which phrase wins: a known transport code, then an HTTP status,
// then the fixed fragments, then a missing certificate. "Erro Interno: " is tried before "Erro: ".
std::string FraseDoErro(std::string_view texto) {
    // A cabeça do transporte ("Erro Interno: N") e a descrição ("Erro: N - …") trazem o mesmo código.
    for (const std::string_view marca : {"Erro Interno: ", "Erro: "})
        if (const std::string_view frase = FraseDoCodigo(NumeroDepois(texto, marca)); !frase.empty())
            return std::string(frase);
    // The HTTP phrase applies only when "Erro Interno: " carries no number, and only for statuses
    // of 300 or more. For example, "Erro HTTP: 503" gives the phrase with "HTTP 503", while "Erro
    // HTTP: 200" falls through to the fragments.
    if (NumeroDepois(texto, "Erro Interno: ") == 0) {
        const int http = NumeroDepois(texto, "Erro HTTP: ");
        if (http >= 300)
            return "O servidor da SEFAZ recusou o pedido ou está fora do ar (HTTP " + std::to_string(http) +
                   "). Tente de novo mais tarde.";
    }
    // The first fragment that matches, in table order, wins.
    for (const auto& [trecho, frase] : kTrechos)
        if (texto.find(trecho) != std::string_view::npos)
            return std::string(frase);
    if (CertificadoNaoEncontrado(texto))
        return "O certificado digital da empresa não foi encontrado neste computador: importe o certificado A1 "
               "ou conecte o token.";
    return {};
}

std::string ComFraseDoErro(std::string_view texto, std::string_view separador) {
    const std::string frase = FraseDoErro(texto);
    // Returning the text unchanged when it already starts with the phrase makes the call
    // repeatable. If a first call gives "frase\ntexto", a second call sees that it starts with
    // "frase" and returns it as is.
    if (frase.empty() || texto.substr(0, frase.size()) == frase)
        return std::string(texto);
    std::string resultado = frase;
    resultado += separador;
    resultado += texto;
    return resultado;
}

} // namespace quenvar::security
