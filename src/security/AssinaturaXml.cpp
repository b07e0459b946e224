// SPDX-License-Identifier: Apache-2.0
// Assinatura XML envelopada com libxml2 (C14N 1.0) e validação por esquema com cache.
#include "security/AssinaturaXml.h"

#include "dfe/xml/Texto.h"
#include "security/DFeSSL.h"
#include "security/Excecoes.h"
#include "security/XmlLibXml2.h"

#include <algorithm>
#include <filesystem>
#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlsave.h>
#include <libxml/xmlschemas.h>
#include <map>
#include <memory>
#include <mutex>

namespace fs = std::filesystem;

namespace quenvar::security {

namespace {

// URI of inclusive Canonical XML 1.0 without comments. It is written both as
// CanonicalizationMethod and as the second Transform of the reference.
constexpr const char* AlgC14N = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";

using namespace xml;
using SchemaPtr = std::unique_ptr<xmlSchema, LiberarXml<xmlSchemaFree>>;
using SchemaParserPtr = std::unique_ptr<xmlSchemaParserCtxt, LiberarXml<xmlSchemaFreeParserCtxt>>;
using SchemaValidPtr = std::unique_ptr<xmlSchemaValidCtxt, LiberarXml<xmlSchemaFreeValidCtxt>>;
using BufferPtr = std::unique_ptr<xmlBuffer, LiberarXml<xmlBufferFree>>;

// Documentos com DTD (entidades, referências externas) não são nossos: recusados.
void RecusarDTD(xmlDoc* doc) {
    // Here a DTD makes signing throw, while Validar reports the same case through MsgErro and
    // false.
    if (TemDTD(doc))
        throw EFiscalDFeException("Erro: XML com declaração de tipo de documento (DTD) não é aceito");
}

bool EhAssinatura(xmlNode* n) {
    // Matches by local name and namespace URI. "ds:Signature" and an unprefixed Signature in the
    // dsig namespace both count; a Signature in another namespace does not.
    return n && n->type == XML_ELEMENT_NODE && Texto(n->name) == "Signature" && n->ns && Texto(n->ns->href) == NsDsig;
}

// Nome local sem prefixo ("ds:Signature" → "Signature").
std::string SemPrefixo(const std::string& nome) {
    // Example: "ds:Signature" gives "Signature"; a name without ':' comes back unchanged.
    const auto p = nome.find(':');
    return p == std::string::npos ? nome : nome.substr(p + 1);
}

// Uma quebra de linha que sobrasse num texto seria tirada da saída depois de assinada e
// invalidaria o resumo; por isso sai antes de assinar.
void TirarQuebras(xmlNode* n) {
    // Walks the sibling chain and recurses into elements, covering every text and CDATA node below
    // n; attribute values are left as they are.
    for (; n; n = n->next) {
        if ((n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) && n->content) {
            std::string t = Texto(n->content);
            if (t.find_first_of("\r\n") != std::string::npos) {
                // Only CR and LF are dropped, so a text of a line break plus indentation keeps its
                // spaces or tabs.
                t.erase(std::remove_if(t.begin(), t.end(), [](char c) { return c == '\r' || c == '\n'; }), t.end());
                xmlNodeSetContentLen(n, X(t.c_str()), static_cast<int>(t.size()));
            }
        }
        if (n->type == XML_ELEMENT_NODE)
            TirarQuebras(n->children);
    }
}

// Only the first signature found is removed, so re-signing a signed document replaces that
// signature rather than adding a second.
void RemoverAssinatura(xmlDoc* doc, const std::string& infElement) {
    xmlNode* raiz = xmlDocGetRootElement(doc);
    xmlNode* achou = nullptr;
    if (xmlNode* inf = PrimeiroElemento(raiz, SemPrefixo(infElement)); inf && inf->parent) {
        // The search looks first among the siblings after infElement, from the parent's last child
        // backward, then forward from infElement.
        for (xmlNode* c = inf->parent->last; c && c != inf && !achou; c = c->prev)
            if (EhAssinatura(c))
                achou = c;
        for (xmlNode* c = inf->next; c && !achou; c = c->next)
            if (EhAssinatura(c))
                achou = c;
    }
    // Next it tries the root's last child, then the nodes after the root element at document
    // level.
    if (!achou && raiz && EhAssinatura(raiz->last))
        achou = raiz->last;
    for (xmlNode* c = raiz ? raiz->next : nullptr; c && !achou; c = c->next)
        if (EhAssinatura(c))
            achou = c;
    if (achou) {
        xmlUnlinkNode(achou);
        xmlFreeNode(achou);
    }
}

// Replaces the content of the named element under the signature, and throws the given message when
// that element is missing.
void DefinirConteudo(xmlNode* assinatura, const char* nome, const std::string& valor, const std::string& erro) {
    xmlNode* n = PrimeiroElemento(assinatura->children, nome);
    if (!n)
        throw EFiscalDFeException(erro);
    xmlNodeSetContent(n, X(valor.c_str()));
}

std::string Serializar(xmlDoc* doc) {
    BufferPtr buf(xmlBufferCreate());
    // XML_SAVE_NO_EMPTY writes empty elements as start and end tags, the same shape C14N gives
    // them.
    xmlSaveCtxtPtr ctx = buf ? xmlSaveToBuffer(buf.get(), "UTF-8", XML_SAVE_NO_EMPTY) : nullptr;
    if (!ctx)
        throw EFiscalDFeException("Erro ao gravar o XML assinado");
    const long r = xmlSaveDoc(ctx, doc);
    // The save context must be closed before the buffer is read, since closing flushes what it
    // still holds.
    xmlSaveClose(ctx);
    if (r < 0)
        throw EFiscalDFeException("Erro ao gravar o XML assinado");
    return std::string(reinterpret_cast<const char*>(xmlBufferContent(buf.get())),
                       static_cast<size_t>(xmlBufferLength(buf.get())));
}

// ---------------------------------------------------------------- cache de esquemas

struct EsquemaEmCache {
    // Last-write time and size of the file when its schema was parsed. The entry is reused only
    // while both still match.
    fs::file_time_type modificado;
    std::uintmax_t tamanho = 0;
    std::shared_ptr<xmlSchema> esquema;
};

// Function-local statics are built on first use and shared by all threads. Every access to the map
// goes through this mutex.
std::mutex& TravaCache() {
    static std::mutex m;
    return m;
}
std::map<std::string, EsquemaEmCache>& Cache() {
    static std::map<std::string, EsquemaEmCache> c;
    return c;
}

struct ErroColetado {
    int codigo = 0;
    std::string mensagem;
};

// Each call overwrites the previous error, so only the last one reported survives, with trailing
// newlines and spaces trimmed.
void ColetarErro(void* ud, const xmlError* e) {
    auto* c = static_cast<ErroColetado*>(ud);
    if (!e)
        return;
    c->codigo = e->code;
    c->mensagem = e->message ? e->message : "";
    while (!c->mensagem.empty() && (c->mensagem.back() == '\n' || c->mensagem.back() == ' '))
        c->mensagem.pop_back();
}

// O esquema do arquivo, lido uma vez (de novo se o arquivo mudar). Falso com a mensagem se não der.
std::shared_ptr<xmlSchema> Esquema(const std::string& arquivo, std::string& msg) {
    std::error_code ec;
    // Errors from these filesystem calls are ignored. The canonical path is the cache key, so two
    // spellings of one file share an entry.
    const std::string chave = fs::weakly_canonical(arquivo, ec).string();
    const auto modificado = fs::last_write_time(arquivo, ec);
    const auto tamanho = fs::file_size(arquivo, ec);
    {
        std::lock_guard lk(TravaCache());
        auto it = Cache().find(chave);
        if (it != Cache().end() && it->second.modificado == modificado && it->second.tamanho == tamanho)
            return it->second.esquema;
    }
    SchemaParserPtr parser(xmlSchemaNewParserCtxt(chave.c_str()));
    if (!parser) {
        msg = "Error: não foi possivel criar um contexto de validação para o Schema";
        return nullptr;
    }
    ErroColetado erro;
    xmlSchemaSetParserStructuredErrors(parser.get(), reinterpret_cast<xmlStructuredErrorFunc>(ColetarErro), &erro);
    // Held by shared_ptr so a schema in use by a validation stays alive even if its entry is
    // replaced or the cache is cleared.
    std::shared_ptr<xmlSchema> esquema(xmlSchemaParse(parser.get()), xmlSchemaFree);
    if (!esquema) {
        msg = "Erro: Schema inválido";
        return nullptr;
    }
    std::lock_guard lk(TravaCache());
    Cache()[chave] = {modificado, tamanho, esquema};
    return esquema;
}

} // namespace

// ---------------------------------------------------------------- funções de texto

std::string ObterURI(const std::string& xml, const std::string& docElement, const std::string& IdAttr) {
    // Text search, not parsing. It starts at the first "<docElement" (or at the start when that is
    // empty or absent), finds the first "Id=" (or IdAttr=), and returns what lies between the next
    // two double quotes. Example: '<infNFe Id="X1" versao="4.00">' gives "X1".
    const std::string atributo = (IdAttr.empty() ? std::string("Id") : IdAttr) + "=";
    size_t ini = 0;
    if (!docElement.empty()) {
        ini = xml.find("<" + docElement);
        if (ini == std::string::npos)
            ini = 0;
    }
    const auto attr = xml.find(atributo, ini);
    // With no such attribute the URI is empty, and Assinar then hashes the whole canonical
    // document.
    if (attr == std::string::npos)
        return {};
    // The search for the opening quote starts at the '=' itself.
    const auto abre = xml.find('"', attr + atributo.size() - 1);
    if (abre == std::string::npos)
        throw EFiscalDFeException("Não encontrei inicio do URI: aspas inicial");
    const auto fecha = xml.find('"', abre + 1);
    if (fecha == std::string::npos)
        throw EFiscalDFeException("Não encontrei inicio do URI: aspas final");
    return xml.substr(abre + 1, fecha - abre - 1);
}

std::string MontarModeloAssinatura(const std::string& URI, TSSLDgst dgst, const std::string& IdSignature,
                                   bool comCertificado) {
    // SHA-1 is used for any digest other than SHA-256 and SHA-512.
    std::string metodo = "http://www.w3.org/2000/09/xmldsig#rsa-sha1";
    std::string resumo = "http://www.w3.org/2000/09/xmldsig#sha1";
    if (dgst == dgstSHA256) {
        metodo = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256";
        resumo = "http://www.w3.org/2001/04/xmlenc#sha256";
    } else if (dgst == dgstSHA512) {
        metodo = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha512";
        resumo = "http://www.w3.org/2001/04/xmlenc#sha512";
    }
    std::string t;
    // IdSignature is inserted verbatim into the start tag, so it must be empty or start with a
    // space, as in ' Id="Assinatura1"'.
    t += "<Signature xmlns=\"" + std::string(NsDsig) + "\"" + IdSignature + ">";
    t += "<SignedInfo>";
    t += "<CanonicalizationMethod Algorithm=\"" + std::string(AlgC14N) + "\" />";
    t += "<SignatureMethod Algorithm=\"" + metodo + "\" />";
    // An empty URI gives Reference URI="", meaning the whole document; otherwise it is "#" plus
    // the Id.
    t += "<Reference URI=\"" + (URI.empty() ? std::string() : "#" + URI) + "\">";
    t += "<Transforms>";
    t += "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\" />";
    t += "<Transform Algorithm=\"" + std::string(AlgC14N) + "\" />";
    t += "</Transforms>";
    t += "<DigestMethod Algorithm=\"" + resumo + "\" />";
    // DigestValue, SignatureValue and X509Certificate are left empty for Assinar to fill in.
    t += "<DigestValue></DigestValue></Reference></SignedInfo>";
    t += "<SignatureValue></SignatureValue>";
    t += "<KeyInfo>";
    if (comCertificado)
        t += "<X509Data><X509Certificate></X509Certificate></X509Data>";
    t += "</KeyInfo>";
    t += "</Signature>";
    return t;
}

// Makes every schema be parsed again on its next use; schemas held by running validations survive
// through their shared_ptr.
void EsvaziarCacheEsquemas() {
    std::lock_guard lk(TravaCache());
    Cache().clear();
}

// ---------------------------------------------------------------- base

std::string TDFeSSLXmlSignClass::Assinar(const std::string&, const std::string&, const std::string&, const std::string&,
                                         const std::string&, const std::string&, const std::string&) {
    throw EFiscalDFeException(NomeClasse() + ".Assinar, não implementado");
}

bool TDFeSSLXmlSignClass::Validar(const std::string&, const std::string&, std::string&) {
    throw EFiscalDFeException("\"Validar\" não suportado em: " + NomeClasse());
}

bool TDFeSSLXmlSignClass::VerificarAssinatura(const std::string&, std::string&) {
    throw EFiscalDFeException("\"ValidarAssinatura\" não suportado em: " + NomeClasse());
}

// ---------------------------------------------------------------- libxml2

TDFeSSLXmlSignLibXml2::TDFeSSLXmlSignLibXml2(TDFeSSL& ssl) : TDFeSSLXmlSignClass(ssl) {
    IniciarLibXml2();
}

std::string TDFeSSLXmlSignLibXml2::Assinar(const std::string& ConteudoXML, const std::string& docElement,
                                           const std::string& infElement, const std::string&, const std::string&,
                                           const std::string& IdSignature, const std::string& IdAttr) {
    // When dfe::XmlEhUTF8 reports false, any leading declaration is replaced by one declaring
    // UTF-8 before parsing. That declaration is removed from the output again at the end.
    const bool utf8 = dfe::XmlEhUTF8(ConteudoXML);
    std::string entrada = ConteudoXML;
    if (!utf8) {
        if (entrada.rfind("<?xml", 0) == 0)
            entrada = dfe::RemoverDeclaracaoXML(entrada);
        entrada = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + entrada;
    }
    // The Id is read from the text before parsing, so it comes from the input as written.
    const std::string URI = ObterURI(entrada, docElement, IdAttr);

    DocPtr doc = LerXml(entrada);
    if (!doc)
        throw EFiscalDFeException("Erro: Falha ao interpretar o XML \"xmlParseDoc\"");
    RecusarDTD(doc.get());
    xmlNode* raiz = xmlDocGetRootElement(doc.get());
    if (!raiz)
        throw EFiscalDFeException("Erro: Falha ao localizar o nó Raiz");
    // Line breaks are removed and any old signature taken out before the canonical form is built,
    // so neither enters the digest.
    TirarQuebras(raiz);
    RemoverAssinatura(doc.get(), infElement);

    // Forma canônica do elemento assinado.
    std::string canonico;
    if (URI.empty()) {
        canonico = C14N(doc.get());
    } else {
        xmlNode* inf = PrimeiroElemento(raiz, SemPrefixo(infElement));
        if (!inf)
            throw EFiscalDFeException("Erro: Falha ao localizar o nó de Assinatura");
        canonico = C14NElemento(doc.get(), inf);
    }

    // Modelo da assinatura como último filho de docElement.
    xmlNode* destino = PrimeiroElemento(raiz, SemPrefixo(docElement));
    if (!destino)
        throw EFiscalDFeException("Nenhum elemento encontrado");
    // The template is wrapped in "<a>" so it parses as a document. Its first child, the Signature,
    // is deep-copied into doc and appended as the last child of docElement.
    const std::string modelo = "<a>" + MontarModeloAssinatura(URI, FSSL.SSLDgst, IdSignature, true) + "</a>";
    DocPtr docModelo = LerXml(modelo);
    if (!docModelo)
        throw EFiscalDFeException("Nenhum elemento encontrado");
    xmlNode* assinatura = xmlDocCopyNode(xmlDocGetRootElement(docModelo.get())->children, doc.get(), 1);
    if (!assinatura || !xmlAddChild(destino, assinatura)) {
        xmlFreeNode(assinatura);
        throw EFiscalDFeException("Erro ao selecionar os elementos do XML.");
    }

    // DigestValue must be filled before SignedInfo is canonicalized. SignedInfo contains it, and
    // its canonical form is what the call with true turns into the SignatureValue.
    const std::string digest = FSSL.CalcHash(canonico, FSSL.SSLDgst, outBase64, false);
    DefinirConteudo(assinatura, "DigestValue", digest, "Node DigestValue não encontrado");
    xmlNode* signedInfo = PrimeiroElemento(assinatura->children, "SignedInfo");
    if (!signedInfo)
        throw EFiscalDFeException("Node SignedInfo não encontrado");
    const std::string assinado = FSSL.CalcHash(C14NElemento(doc.get(), signedInfo), FSSL.SSLDgst, outBase64, true);
    DefinirConteudo(assinatura, "SignatureValue", assinado, "Node SignatureValue não encontrado");
    DefinirConteudo(assinatura, "X509Certificate", FSSL.DadosCertificado().DERBase64,
                    "Node X509Certificate não encontrado");

    std::string saida = Serializar(doc.get());
    if (!utf8)
        saida = dfe::RemoverDeclaracaoXML(saida);
    // The final output goes through dfe::ChangeLineBreak with an empty replacement; TirarQuebras
    // already ensured that no hashed text depended on line breaks.
    return dfe::ChangeLineBreak(saida, "");
}

bool TDFeSSLXmlSignLibXml2::Validar(const std::string& ConteudoXML, const std::string& ArqSchema,
                                    std::string& MsgErro) {
    // Failures are reported by returning false with a message in MsgErro.
    MsgErro.clear();
    DocPtr doc = LerXml(ConteudoXML);
    if (!doc || !xmlDocGetRootElement(doc.get())) {
        MsgErro = "Erro: Falha ao interpretar o XML \"xmlParseDoc\"";
        return false;
    }
    if (TemDTD(doc.get())) {
        MsgErro = "Erro: XML com declaração de tipo de documento (DTD) não é aceito";
        return false;
    }
    auto esquema = Esquema(ArqSchema, MsgErro);
    if (!esquema)
        return false;
    SchemaValidPtr valid(xmlSchemaNewValidCtxt(esquema.get()));
    if (!valid) {
        MsgErro = "Erro: Não foi possivel criar um contexto para o Schema";
        return false;
    }
    ErroColetado erro;
    xmlSchemaSetValidStructuredErrors(valid.get(), reinterpret_cast<xmlStructuredErrorFunc>(ColetarErro), &erro);
    // A result of 0 means valid. Any other result is reported with the last error the callback
    // kept, as "code - message".
    if (xmlSchemaValidateDoc(valid.get(), doc.get()) == 0)
        return true;
    if (erro.codigo != 0 || !erro.mensagem.empty())
        MsgErro = std::to_string(erro.codigo) + " - " + erro.mensagem;
    else
        MsgErro = "Erro indefinido, ao validar o Documento com o Schema";
    return false;
}

} // namespace quenvar::security
