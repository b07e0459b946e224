// SPDX-License-Identifier: Apache-2.0
// Leitura segura, serialização e XPath sobre a libxml2.
#include "Xml.h"

#include <climits>
#include <libxml/parser.h>
#include <libxml/xpathInternals.h>

namespace sefazsim {

namespace {

struct LiberaXmlChar {
    void operator()(xmlChar* p) const { xmlFree(p); }
};

struct LiberaXPathObj {
    void operator()(xmlXPathObject* o) const { xmlXPathFreeObject(o); }
};

} // namespace

// xmlReadMemory takes an int length, hence the INT_MAX guard. NOERROR and NOWARNING keep libxml2
// from printing, yet the message is still read back through xmlGetLastError. NOENT is not set, so
// entities are left unexpanded.
Doc LerXml(std::string_view texto) {
    if (texto.size() > INT_MAX)
        throw ErroXml("XML grande demais");
    const int opcoes = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    Doc doc(xmlReadMemory(texto.data(), static_cast<int>(texto.size()), nullptr, nullptr, opcoes));
    if (!doc) {
        const xmlError* e = xmlGetLastError();
        std::string msg = e && e->message ? e->message : "XML mal formado";
        // Trailing newlines and spaces are trimmed so the libxml2 message can be embedded inside a
        // longer sentence, for example in the SOAP fault text.
        while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' '))
            msg.pop_back();
        throw ErroXml(msg);
    }
    // Any document with an internal or external DTD subset is refused, even if it is well formed.
    if (doc->intSubset || doc->extSubset)
        throw ErroXml("DTD não é aceita");
    if (!xmlDocGetRootElement(doc.get()))
        throw ErroXml("documento sem elemento raiz");
    return doc;
}

Doc CopiarComoDocumento(xmlNode* no) {
    // O texto do elemento relido como documento próprio: é assim que o emissor o assinou, e a forma
    // canônica não pode ganhar declarações novas. Se o elemento usar prefixos declarados só nos
    // ancestrais, o texto isolado não é bem formado; aí a cópia DOM declara o que faltar.
    xmlBufferPtr buf = xmlBufferCreate();
    // The node is dumped with level 0 and format 0, so its whitespace stays exactly as it was in
    // the source.
    xmlNodeDump(buf, no->doc, no, 0, 0);
    const std::string texto(reinterpret_cast<const char*>(xmlBufferContent(buf)),
                            static_cast<size_t>(xmlBufferLength(buf)));
    xmlBufferFree(buf);
    try {
        // A parse error or a namespace mismatch both fall through to the DOM clone below.
        Doc doc = LerXml(texto);
        // Um namespace padrão herdado do ancestral some no texto isolado: aí vale a cópia DOM.
        if (Namespace(xmlDocGetRootElement(doc.get())) == Namespace(no))
            return doc;
    } catch (const ErroXml&) {
    }
    Doc doc(xmlNewDoc(X("1.0")));
    xmlNode* copia = nullptr;
    // The deep clone (deep=1) has no destination parent and is then set as the root of the new
    // document.
    if (xmlDOMWrapCloneNode(nullptr, no->doc, no, &copia, doc.get(), nullptr, 1, 0) != 0 || !copia)
        throw ErroXml("falha ao copiar o elemento");
    xmlDocSetRootElement(doc.get(), copia);
    return doc;
}

// The clone is made with pai's document and pai as its destination parent, so the namespace
// references in the copy are resolved against pai before the copy is attached. The returned node
// is the one that was added under pai.
xmlNode* Enxertar(xmlNode* pai, xmlNode* origem) {
    xmlNode* copia = nullptr;
    if (xmlDOMWrapCloneNode(nullptr, origem->doc, origem, &copia, pai->doc, pai, 1, 0) != 0 || !copia)
        throw ErroXml("falha ao copiar o elemento");
    return xmlAddChild(pai, copia);
}

std::string Serializar(xmlDoc* doc, bool declaracao) {
    // Each top-level node is dumped in turn, including comments or processing instructions beside
    // the root, with no indentation and no XML declaration.
    if (!declaracao) {
        std::string saida;
        xmlBufferPtr buf = xmlBufferCreate();
        for (xmlNode* n = doc->children; n; n = n->next)
            xmlNodeDump(buf, doc, n, 0, 0);
        saida.assign(reinterpret_cast<const char*>(xmlBufferContent(buf)), static_cast<size_t>(xmlBufferLength(buf)));
        xmlBufferFree(buf);
        return saida;
    }
    xmlChar* mem = nullptr;
    int tamanho = 0;
    // xmlDocDumpMemoryEnc allocates mem; the unique_ptr frees it after the bytes have been copied
    // into saida.
    xmlDocDumpMemoryEnc(doc, &mem, &tamanho, "UTF-8");
    std::unique_ptr<xmlChar, LiberaXmlChar> dono(mem);
    std::string saida(reinterpret_cast<const char*>(mem), static_cast<size_t>(tamanho));
    // A libxml2 termina com quebra de linha; os serviços respondem sem ela.
    while (!saida.empty() && saida.back() == '\n')
        saida.pop_back();
    return saida;
}

// A null node gives "". Otherwise the result is the concatenated text of all descendants, so
// nested elements contribute their own text too.
std::string Texto(const xmlNode* no) {
    if (!no)
        return {};
    std::unique_ptr<xmlChar, LiberaXmlChar> c(xmlNodeGetContent(no));
    return c ? reinterpret_cast<const char*>(c.get()) : "";
}

// xmlGetNoNsProp ignores attributes that carry a namespace. An absent attribute and an empty one
// both come back as "".
std::string Atributo(const xmlNode* no, const char* nome) {
    if (!no)
        return {};
    std::unique_ptr<xmlChar, LiberaXmlChar> c(xmlGetNoNsProp(no, X(nome)));
    return c ? reinterpret_cast<const char*>(c.get()) : "";
}

std::string Nome(const xmlNode* no) {
    return no && no->name ? reinterpret_cast<const char*>(no->name) : "";
}

std::string Namespace(const xmlNode* no) {
    return no && no->ns && no->ns->href ? reinterpret_cast<const char*>(no->ns->href) : "";
}

// Text, comment and other non-element children are skipped.
xmlNode* PrimeiroFilho(xmlNode* no) {
    for (xmlNode* c = no ? no->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            return c;
    return nullptr;
}

// The XPath context refers to doc, which must outlive this Consulta along with every node pointer
// it returns.
Consulta::Consulta(xmlDoc* doc) : ctx_(xmlXPathNewContext(doc)) {
    if (!ctx_)
        throw ErroXml("falha ao criar o contexto XPath");
    xmlXPathRegisterNs(ctx_.get(), X("nfe"), X(kNsNFe));
    xmlXPathRegisterNs(ctx_.get(), X("cte"), X(kNsCTe));
    xmlXPathRegisterNs(ctx_.get(), X("s12"), X(kNsSoap12));
    xmlXPathRegisterNs(ctx_.get(), X("ds"), X(kNsDsig));
}

std::vector<xmlNode*> Consulta::Nos(const char* xpath, xmlNode* contexto) const {
    // Every call overwrites the one shared context node, so calls on the same Consulta overwrite
    // each other's evaluation state. A null contexto means the document root.
    ctx_->node = contexto ? contexto : xmlDocGetRootElement(ctx_->doc);
    std::unique_ptr<xmlXPathObject, LiberaXPathObj> r(xmlXPathEvalExpression(X(xpath), ctx_.get()));
    std::vector<xmlNode*> nos;
    // An invalid expression, or one that does not yield a node set (such as count()), gives an
    // empty vector rather than an error.
    if (r && r->type == XPATH_NODESET && r->nodesetval)
        for (int i = 0; i < r->nodesetval->nodeNr; ++i)
            nos.push_back(r->nodesetval->nodeTab[i]);
    return nos;
}

xmlNode* Consulta::No(const char* xpath, xmlNode* contexto) const {
    auto nos = Nos(xpath, contexto);
    return nos.empty() ? nullptr : nos.front();
}

// Gives "" both when nothing matches and when the matched node is empty.
std::string Consulta::Valor(const char* xpath, xmlNode* contexto) const {
    return Texto(No(xpath, contexto));
}

xmlNode* Filho(xmlNode* pai, const char* nome, std::string_view texto) {
    // The new element takes pai->ns, so it shares the parent's namespace whether that binding is a
    // default or a prefixed one.
    xmlNode* no = xmlNewChild(pai, pai->ns, X(nome), nullptr);
    // xmlNodeAddContentLen escapa o texto; xmlNewChild com conteúdo não escaparia "&".
    xmlNodeAddContentLen(no, reinterpret_cast<const xmlChar*>(texto.data()), static_cast<int>(texto.size()));
    return no;
}

xmlNode* Filho(xmlNode* pai, const char* nome) {
    return xmlNewChild(pai, pai->ns, X(nome), nullptr);
}

void DefinirAtributo(xmlNode* no, const char* nome, std::string_view valor) {
    // The copy into std::string supplies the terminating NUL that a string_view may lack.
    // xmlSetProp replaces any existing value.
    xmlSetProp(no, X(nome), X(std::string(valor)));
}

Doc NovoDocumento(const char* nome, const char* ns, const char* versao) {
    Doc doc(xmlNewDoc(X("1.0")));
    xmlNode* raiz = xmlNewDocNode(doc.get(), nullptr, X(nome), nullptr);
    xmlDocSetRootElement(doc.get(), raiz);
    // With ns null, the root has no namespace; otherwise ns is declared on the root as its default
    // namespace.
    if (ns)
        xmlSetNs(raiz, xmlNewNs(raiz, X(ns), nullptr));
    if (versao)
        DefinirAtributo(raiz, "versao", versao);
    return doc;
}

} // namespace sefazsim
