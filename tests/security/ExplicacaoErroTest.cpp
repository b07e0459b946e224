// SPDX-License-Identifier: Apache-2.0
// A frase do programa antes dos textos de origem do transporte e do certificado.
#include "security/ExplicacaoErro.h"

#include "security/Transporte.h"

#include <gtest/gtest.h>
#include <string>

using namespace quenvar::security;

namespace {

/// O texto da falha do transporte, como TDFeSSLHttpClass::Enviar o monta.
std::string FalhaTransporte(int codigo, int http = 0) {
    // Builds the text as CRLF-ended lines: internal code, HTTP status, a fixed loopback URL and
    // the library's own description of the code. FalhaTransporte(0, 503) has no internal code, so
    // only the status can select a sentence.
    return "Erro Interno: " + std::to_string(codigo) + "\r\nErro HTTP: " + std::to_string(http) +
           "\r\nURL: https://127.0.0.1:8443/ws\r\n" + DescricaoErroInterno(codigo) + "\r\n";
}

// One case pairs an input text with the exact sentence FraseDoErro must return for it.
struct Caso {
    std::string texto;
    std::string frase;
};

// Several inputs share one sentence. 12030 and 12031 both give caiu, and 12185 and 12186 both give
// semChave. The timeout text and a transport text behind a prefix give the same sentence as plain
// 12002.
TEST(ExplicacaoErro, CodigosETextosConhecidosGanhamAFraseAntesDoOriginal) {
    const std::string semResposta = "O servidor da SEFAZ não respondeu a tempo. Tente de novo em alguns minutos.";
    const std::string semChave =
        "O certificado digital da empresa está sem a chave privada (ou o token não a liberou).";
    const std::string caiu = "A conexão com o servidor da SEFAZ caiu antes da resposta. Tente de novo.";
    const Caso casos[] = {
        {FalhaTransporte(12002), semResposta},
        {FalhaTransporte(12007),
         "O endereço do servidor da SEFAZ não foi encontrado. Confira a conexão com a internet."},
        {FalhaTransporte(12029),
         "Não foi possível conectar ao servidor da SEFAZ. Confira a conexão com a internet e o proxy."},
        {FalhaTransporte(12030), caiu},
        {FalhaTransporte(12031), caiu},
        {FalhaTransporte(12045), "O certificado do servidor da SEFAZ não é reconhecido neste computador: instale a "
                                 "cadeia de certificados ICP-Brasil."},
        {FalhaTransporte(12057), "Não foi possível verificar se o certificado do servidor da SEFAZ foi revogado."},
        {FalhaTransporte(12157), "Não foi possível abrir a conexão segura com o servidor da SEFAZ."},
        {FalhaTransporte(12175), "O certificado apresentado pelo servidor da SEFAZ tem erros."},
        {FalhaTransporte(12185), semChave},
        {FalhaTransporte(12186), semChave},
        {"Erro na thread de envio: " + FalhaTransporte(12002), semResposta},
        {"Timeout - Não foi possível obter a resposta do servidor", semResposta},
        {FalhaTransporte(0, 503), "O servidor da SEFAZ recusou o pedido ou está fora do ar (HTTP 503). Tente de novo "
                                  "mais tarde."},
        {"PFXDataToCertContextWinApi: Senha informada está errada", "A senha do certificado está errada."},
        {"PFXDataToCertContextWinApi: DadosPFX informado não são válidos",
         "O arquivo do certificado digital (PFX) não é válido."},
        {"PFXDataToCertContextWinApi: Falha ao localizar o Certificado com a Chave Privada.",
         "O certificado digital da empresa está sem a chave privada."},
        {"DadosPFX, ArquivoPFX, URLPFX ou NumeroSerie não especificados !",
         "Nenhum certificado digital foi informado para a empresa: escolha-o no cadastro da empresa."},
        {"Certificado Série: \"1A2B\", não encontrado!", "O certificado digital da empresa não foi encontrado neste "
                                                         "computador: importe o certificado A1 ou conecte o token."},
        {"Certificado Digital não Carregado!", "O certificado digital da empresa não foi carregado."},
    };
    // Each case is checked three ways: the bare sentence, the sentence joined to the untouched
    // source by the default newline, and no repeated sentence when a custom separator is applied
    // twice.
    for (const auto& c : casos) {
        // Failures are labelled with the input text, so the output names the broken case.
        SCOPED_TRACE(c.texto);
        EXPECT_EQ(FraseDoErro(c.texto), c.frase);
        // O texto de origem fica inteiro depois da frase, para o suporte.
        EXPECT_EQ(ComFraseDoErro(c.texto), c.frase + "\n" + c.texto);
        // Uma segunda passada (caixa que recebe texto já explicado) não repete a frase.
        EXPECT_EQ(ComFraseDoErro(ComFraseDoErro(c.texto, "\r\r"), "\r\r"), c.frase + "\r\r" + c.texto);
    }
}

// The inputs are empty text, a rejection text, a successful HTTP 200 with code 0, an unlisted
// internal code, and a listed code number outside the transport format. FraseDoErro gives an empty
// sentence for each, and ComFraseDoErro returns the input with no separator added.
TEST(ExplicacaoErro, TextoSemErroConhecidoFicaComoEsta) {
    for (const std::string texto :
         {std::string(), std::string("Rejeição: Certificado Transmissor inválido"),
          std::string("Erro: XML com declaração de tipo de documento (DTD) não é aceito"), FalhaTransporte(0, 200),
          std::string("Erro Interno: 99999\r\nErro HTTP: 0"), std::string("Nota 12002 recebida")}) {
        SCOPED_TRACE(texto);
        EXPECT_EQ(FraseDoErro(texto), "");
        EXPECT_EQ(ComFraseDoErro(texto), texto);
    }
}

} // namespace
