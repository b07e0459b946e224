// SPDX-License-Identifier: Apache-2.0
// Envelopes SOAP 1.2: leitura do pedido e montagem da resposta e das falhas.
#pragma once

#include "Xml.h"

#include <string>

namespace sefazsim {

/// Falha SOAP a devolver ao cliente (Sender: HTTP 400; Receiver: HTTP 500).
struct FalhaSoap : std::runtime_error {
    FalhaSoap(bool remetente, const std::string& motivo) : std::runtime_error(motivo), doRemetente(remetente) {}
    bool doRemetente;
};

struct PedidoSoap {
    Doc doc;
    xmlNode* operacao = nullptr;  // primeiro filho do Body
    xmlNode* cabecalho = nullptr; // primeiro filho do Header, se houver
};

/// Lê o envelope; lança FalhaSoap para XML mal formado, envelope que não é SOAP 1.2 ou Body vazio.
PedidoSoap LerEnvelope(const std::string& corpo);

/// Envelope de resposta "soap:" com `resposta` (elemento no namespace `nsServico`) contendo
/// `resultado` (elemento filho) e, dentro dele, a raiz de `mensagem`. Se `resposta` for vazio,
/// `resultado` fica direto no Body.
std::string MontarResposta(const char* resposta, const char* resultado, const char* nsServico, xmlDoc* mensagem);

std::string MontarFalha(bool remetente, const std::string& motivo);

} // namespace sefazsim
