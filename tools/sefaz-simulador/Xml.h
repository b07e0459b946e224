// SPDX-License-Identifier: Apache-2.0
// Posse dos documentos libxml2, leitura segura, XPath e montagem de elementos.
#pragma once

#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sefazsim {

inline constexpr const char* kNsNFe = "http://www.portalfiscal.inf.br/nfe";
inline constexpr const char* kNsCTe = "http://www.portalfiscal.inf.br/cte";
inline constexpr const char* kNsSoap12 = "http://www.w3.org/2003/05/soap-envelope";
inline constexpr const char* kNsDsig = "http://www.w3.org/2000/09/xmldsig#";
inline constexpr const char* kNsXsi = "http://www.w3.org/2001/XMLSchema-instance";
inline constexpr const char* kNsXsd = "http://www.w3.org/2001/XMLSchema";

struct ErroXml : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct LiberaDoc {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using Doc = std::unique_ptr<xmlDoc, LiberaDoc>;

/// Converte texto UTF-8 para o tipo de caractere da libxml2.
inline const xmlChar* X(const char* s) {
    return reinterpret_cast<const xmlChar*>(s);
}
inline const xmlChar* X(const std::string& s) {
    return reinterpret_cast<const xmlChar*>(s.c_str());
}

/// Lê XML vindo de fora: sem rede, sem substituição de entidades, sem DTD. Lança ErroXml.
Doc LerXml(std::string_view texto);

/// Cópia de um elemento (com os seus descendentes) como raiz de um documento novo.
Doc CopiarComoDocumento(xmlNode* no);

/// Acrescenta a `pai` uma cópia de `origem` (de outro documento), mantendo as declarações de
/// namespace como estão (sem prefixos inventados, que mudariam a forma canônica de assinaturas).
xmlNode* Enxertar(xmlNode* pai, xmlNode* origem);

/// Documento inteiro em UTF-8, com ou sem a declaração XML.
std::string Serializar(xmlDoc* doc, bool declaracao = true);

/// Texto de um nó (conteúdo dos descendentes).
std::string Texto(const xmlNode* no);

/// Valor de atributo sem namespace ("" quando ausente).
std::string Atributo(const xmlNode* no, const char* nome);

/// Nome local e namespace do elemento.
std::string Nome(const xmlNode* no);
std::string Namespace(const xmlNode* no);

/// Primeiro filho elemento (qualquer nome), ou nullptr.
xmlNode* PrimeiroFilho(xmlNode* no);

/// XPath com os prefixos nfe, cte, s12 e ds registrados.
class Consulta {
public:
    explicit Consulta(xmlDoc* doc);
    std::vector<xmlNode*> Nos(const char* xpath, xmlNode* contexto = nullptr) const;
    xmlNode* No(const char* xpath, xmlNode* contexto = nullptr) const;
    std::string Valor(const char* xpath, xmlNode* contexto = nullptr) const;

private:
    struct Libera {
        void operator()(xmlXPathContext* c) const { xmlXPathFreeContext(c); }
    };
    std::unique_ptr<xmlXPathContext, Libera> ctx_;
};

/// Montagem: novo elemento filho com texto (no mesmo namespace do pai).
xmlNode* Filho(xmlNode* pai, const char* nome, std::string_view texto);
xmlNode* Filho(xmlNode* pai, const char* nome);
void DefinirAtributo(xmlNode* no, const char* nome, std::string_view valor);

/// Documento novo com raiz `nome` no namespace padrão `ns` (e atributo versao quando dado).
Doc NovoDocumento(const char* nome, const char* ns, const char* versao = nullptr);

} // namespace sefazsim
