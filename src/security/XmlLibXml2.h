// SPDX-License-Identifier: Apache-2.0
// Peças de libxml2 usadas pela assinatura e pela conferência de assinaturas (uso interno da camada):
// leitura segura, procura de elementos e forma canônica C14N 1.0.
#pragma once

#include <libxml/tree.h>
#include <memory>
#include <string>

namespace quenvar::security::xml {

template <auto F> struct LiberarXml {
    template <typename T> void operator()(T* p) const { F(p); }
};
using DocPtr = std::unique_ptr<xmlDoc, LiberarXml<xmlFreeDoc>>;

inline const xmlChar* X(const char* s) {
    return reinterpret_cast<const xmlChar*>(s);
}
inline std::string Texto(const xmlChar* s) {
    return s ? reinterpret_cast<const char*>(s) : "";
}

inline constexpr const char* NsDsig = "http://www.w3.org/2000/09/xmldsig#";

/// Inicialização global da libxml2, uma vez por processo: nada de rede ao carregar esquemas.
void IniciarLibXml2();
/// Lê XML sem substituição de entidades, sem DTD externa e sem rede; nulo se não for XML.
DocPtr LerXml(const std::string& xml);
/// Verdadeiro se o documento declara um tipo de documento (DTD): XML de fora com DTD é recusado.
bool TemDTD(const xmlDoc* doc);
/// Primeiro elemento com o nome local, em profundidade, a partir de n e dos irmãos seguintes.
xmlNode* PrimeiroElemento(xmlNode* n, const std::string& nome);
/// Primeiro filho elemento de pai com o nome local; nulo se não houver.
xmlNode* Filho(xmlNode* pai, const std::string& nome);
/// Conteúdo de texto do elemento (vazio para nulo).
std::string Conteudo(xmlNode* n);
/// C14N 1.0 inclusiva, sem comentários, do documento inteiro. Lança EFiscalDFeException.
std::string C14N(xmlDoc* doc);
/// C14N do elemento como raiz de um documento próprio, com os namespaces em escopo declarados.
std::string C14NElemento(xmlDoc* doc, xmlNode* no);
/// C14N 1.0 inclusiva da subárvore de `no` no próprio documento (sem copiar), deixando de fora a
/// subárvore `excluir` (a assinatura envelopada), se houver. Lança EFiscalDFeException.
std::string C14NSubarvore(xmlDoc* doc, xmlNode* no, xmlNode* excluir = nullptr);

} // namespace quenvar::security::xml
