// SPDX-License-Identifier: Apache-2.0
#include "security/XmlLibXml2.h"

#include "security/Excecoes.h"

#include <cstdint>
#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <mutex>

namespace quenvar::security::xml {

// std::call_once runs this setup a single time, even when several threads call at once. The loader
// installed here refuses external resources that would have to come over the network.
void IniciarLibXml2() {
    static std::once_flag uma;
    std::call_once(uma, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader);
    });
}

DocPtr LerXml(const std::string& xml) {
    // xmlCtxtReadMemory takes the length as an int. A larger input could not survive the cast, so
    // it is reported as null, the same as text that is not XML.
    if (xml.size() > static_cast<size_t>(INT32_MAX))
        return nullptr;
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt)
        return nullptr;
    DocPtr doc(xmlCtxtReadMemory(ctxt, xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                                 XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    // Only the parser context is freed here; the document it built is owned by the returned
    // DocPtr.
    xmlFreeParserCtxt(ctxt);
    return doc;
}

bool TemDTD(const xmlDoc* doc) {
    return doc->intSubset || doc->extSubset;
}

// Depth first: each element is tested before its children, and its children before its next
// siblings. Starting at <a><b/></a><b/>, the b inside a is returned. n->name is the local name
// without prefix.
xmlNode* PrimeiroElemento(xmlNode* n, const std::string& nome) {
    for (; n; n = n->next) {
        if (n->type == XML_ELEMENT_NODE) {
            if (Texto(n->name) == nome)
                return n;
            if (xmlNode* f = PrimeiroElemento(n->children, nome))
                return f;
        }
    }
    return nullptr;
}

xmlNode* Filho(xmlNode* pai, const std::string& nome) {
    for (xmlNode* c = pai ? pai->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && Texto(c->name) == nome)
            return c;
    return nullptr;
}

std::string Conteudo(xmlNode* n) {
    if (!n)
        return {};
    // xmlNodeGetContent joins the text of every descendant; the library buffer is copied and then
    // released.
    xmlChar* c = xmlNodeGetContent(n);
    std::string r = Texto(c);
    xmlFree(c);
    return r;
}

std::string C14N(xmlDoc* doc) {
    xmlChar* saida = nullptr;
    // No node set, no inclusive prefix list, and with_comments 0, so comments are dropped. n is
    // the byte length of the output.
    const int n = xmlC14NDocDumpMemory(doc, nullptr, XML_C14N_1_0, nullptr, 0, &saida);
    if (n <= 0 || !saida) {
        xmlFree(saida);
        throw EFiscalDFeException("Erro ao aplicar transformação C14N");
    }
    std::string r(reinterpret_cast<char*>(saida), static_cast<size_t>(n));
    xmlFree(saida);
    return r;
}

std::string C14NElemento(xmlDoc* doc, xmlNode* no) {
    if (no == xmlDocGetRootElement(doc))
        return C14N(doc);
    // The copy loses the namespace declarations it inherited from its ancestors. The loop below
    // redeclares on the copy each in-scope namespace whose prefix is not yet declared there. The
    // default namespace has a null prefix, which Texto compares as "".
    DocPtr novo(xmlNewDoc(X("1.0")));
    xmlNode* copia = novo ? xmlDocCopyNode(no, novo.get(), 1) : nullptr;
    if (!copia)
        throw EFiscalDFeException("Erro ao selecionar os elementos do XML.");
    xmlDocSetRootElement(novo.get(), copia);
    if (xmlNs** lista = xmlGetNsList(doc, no)) {
        for (xmlNs** ns = lista; *ns; ++ns) {
            bool declarado = false;
            for (xmlNs* d = copia->nsDef; d; d = d->next)
                if (Texto(d->prefix) == Texto((*ns)->prefix))
                    declarado = true;
            if (!declarado)
                xmlNewNs(copia, (*ns)->href, (*ns)->prefix);
        }
        xmlFree(lista);
    }
    return C14N(novo.get());
}

namespace {

struct Subarvore {
    xmlNode* raiz;
    xmlNode* excluir;
};

// Um nó entra na forma canônica quando está na subárvore e fora da excluída. Para os nós de
// namespace a libxml2 passa o elemento dono em `pai`.
int Visivel(void* dados, xmlNodePtr no, xmlNodePtr pai) {
    // Namespace nodes are judged by the element that owns them.
    const auto* s = static_cast<const Subarvore*>(dados);
    xmlNode* n = (no && no->type == XML_NAMESPACE_DECL) ? pai : no;
    // The first ancestor that matches decides. The excluded node is tested before the root, so an
    // excluded subtree inside raiz stays hidden. A node outside raiz walks up to null and is left
    // out.
    for (; n; n = n->parent) {
        if (n == s->excluir)
            return 0;
        if (n == s->raiz)
            return 1;
    }
    return 0;
}

int Escrever(void* destino, const char* bytes, int n) {
    static_cast<std::string*>(destino)->append(bytes, static_cast<size_t>(n));
    // Returning n tells libxml2 that every byte was taken.
    return n;
}

} // namespace

std::string C14NSubarvore(xmlDoc* doc, xmlNode* no, xmlNode* excluir) {
    std::string r;
    Subarvore s{no, excluir};
    xmlOutputBufferPtr saida = xmlOutputBufferCreateIO(Escrever, nullptr, &r, nullptr);
    if (!saida)
        throw EFiscalDFeException("Erro ao aplicar transformação C14N");
    const int ok = xmlC14NExecute(doc, Visivel, &s, XML_C14N_1_0, nullptr, 0, saida);
    // The buffer is closed before r is checked, so its pending bytes are flushed into r first.
    // Empty output counts as failure.
    const int fechou = xmlOutputBufferClose(saida);
    if (ok < 0 || fechou < 0 || r.empty())
        throw EFiscalDFeException("Erro ao aplicar transformação C14N");
    return r;
}

} // namespace quenvar::security::xml
