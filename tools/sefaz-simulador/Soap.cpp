// SPDX-License-Identifier: Apache-2.0
// Envelopes no formato dos serviços: prefixo "soap", declarações xsi e xsd.
#include "Soap.h"

namespace sefazsim {

// Every rejection here is a sender fault, so the client gets HTTP 400. The root must be an
// Envelope in the SOAP 1.2 namespace. Its children may only be Header elements followed by exactly
// one Body, all in that namespace. A second Header before the Body replaces the first one. Any
// element after the Body, including a second Body, is rejected.
PedidoSoap LerEnvelope(const std::string& corpo) {
    PedidoSoap p;
    try {
        p.doc = LerXml(corpo);
    } catch (const ErroXml& e) {
        // Parse errors from LerXml, including the DTD and missing-root checks, reach the client as
        // a sender fault carrying the parser's message.
        throw FalhaSoap(true, std::string("XML mal formado: ") + e.what());
    }
    xmlNode* env = xmlDocGetRootElement(p.doc.get());
    if (Nome(env) != "Envelope")
        throw FalhaSoap(true, "O corpo da requisição não é um envelope SOAP");
    if (Namespace(env) != kNsSoap12)
        throw FalhaSoap(true, "VersionMismatch: somente SOAP 1.2 é aceito");
    xmlNode* body = nullptr;
    for (xmlNode* c = PrimeiroFilho(env); c; c = xmlNextElementSibling(c)) {
        if (Namespace(c) != kNsSoap12)
            throw FalhaSoap(true, "Elemento inesperado no envelope: " + Nome(c));
        if (Nome(c) == "Header" && !body)
            p.cabecalho = PrimeiroFilho(c);
        else if (Nome(c) == "Body" && !body)
            body = c;
        else
            throw FalhaSoap(true, "Elemento inesperado no envelope: " + Nome(c));
    }
    if (!body)
        throw FalhaSoap(true, "Envelope sem Body");
    // Text and comment nodes inside the Body are skipped; only the first element child becomes the
    // operation, and any further siblings are ignored.
    p.operacao = PrimeiroFilho(body);
    if (!p.operacao)
        throw FalhaSoap(true, "Body vazio");
    return p;
}

namespace {

struct Envelope {
    Doc doc;
    xmlNode* body;
};

// The new document declares the soap, xsi and xsd prefixes on the Envelope, and both Envelope and
// Body are bound to the soap prefix.
Envelope NovoEnvelope() {
    Doc doc(xmlNewDoc(X("1.0")));
    xmlNode* env = xmlNewDocNode(doc.get(), nullptr, X("Envelope"), nullptr);
    xmlDocSetRootElement(doc.get(), env);
    xmlNs* soap = xmlNewNs(env, X(kNsSoap12), X("soap"));
    xmlNewNs(env, X(kNsXsi), X("xsi"));
    xmlNewNs(env, X(kNsXsd), X("xsd"));
    xmlSetNs(env, soap);
    xmlNode* body = xmlNewChild(env, soap, X("Body"), nullptr);
    return {std::move(doc), body};
}

} // namespace

// If resposta is "", resultado goes straight into the Body. For example, resposta "" and resultado
// "r" give Body/r xmlns=nsServico, with the message root inside r.
std::string MontarResposta(const char* resposta, const char* resultado, const char* nsServico, xmlDoc* mensagem) {
    Envelope e = NovoEnvelope();
    xmlNode* pai = e.body;
    xmlNode* r = xmlNewChild(pai, nullptr, X(resposta && *resposta ? resposta : resultado), nullptr);
    // The service namespace is a default declaration on r itself, so the resultado child made by
    // Filho, which copies pai->ns, lands in the same namespace.
    xmlSetNs(r, xmlNewNs(r, X(nsServico), nullptr));
    if (resposta && *resposta)
        r = Filho(r, resultado);
    Enxertar(r, xmlDocGetRootElement(mensagem));
    return Serializar(e.doc.get());
}

std::string MontarFalha(bool remetente, const std::string& motivo) {
    Envelope e = NovoEnvelope();
    xmlNs* soap = e.body->ns;
    xmlNode* falha = xmlNewChild(e.body, soap, X("Fault"), nullptr);
    xmlNode* code = xmlNewChild(falha, soap, X("Code"), nullptr);
    // The fault code is the QName text soap:Sender or soap:Receiver, which resolves through the
    // soap prefix declared on the Envelope.
    xmlNewChild(code, soap, X("Value"), X(remetente ? "soap:Sender" : "soap:Receiver"));
    xmlNode* reason = xmlNewChild(falha, soap, X("Reason"), nullptr);
    xmlNode* text = xmlNewChild(reason, soap, X("Text"), nullptr);
    // xmlNodeAddContent escapes the reason text, so characters such as "<" or "&" inside motivo
    // stay as text.
    xmlNodeAddContent(text, X(motivo));
    xmlNodeSetLang(text, X("pt-BR"));
    return Serializar(e.doc.get());
}

} // namespace sefazsim
