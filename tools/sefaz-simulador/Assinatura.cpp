// SPDX-License-Identifier: Apache-2.0
// Verificação com xmlsec-openssl: padrão da assinatura, resumo, valor e cadeia do certificado.
#include "Assinatura.h"

#include "Identificacao.h"
#include "Xml.h"

#include <fstream>
#include <libxml/parser.h>
#include <memory>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>
#include <sstream>
#include <stdexcept>
#include <xmlsec/crypto.h>
#include <xmlsec/openssl/app.h>
#include <xmlsec/openssl/x509.h>
#include <xmlsec/templates.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

namespace sefazsim {

namespace {

// Algorithm URIs the verifier requires in a signature. The signer produces the same algorithms
// through xmlsec's transform ids.
constexpr const char* kC14N = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
constexpr const char* kEnveloped = "http://www.w3.org/2000/09/xmldsig#enveloped-signature";
constexpr const char* kRsaSha1 = "http://www.w3.org/2000/09/xmldsig#rsa-sha1";
constexpr const char* kSha1 = "http://www.w3.org/2000/09/xmldsig#sha1";

// Converts the untyped stored pointer back into the xmlsec key manager type.
xmlSecKeysMngrPtr Mngr(void* p) {
    return static_cast<xmlSecKeysMngrPtr>(p);
}

} // namespace

// Runs the libxml2 and xmlsec initialisation once, through a function-local static, in this order:
// parser, xmlsec, version check, OpenSSL crypto app, crypto. Every constructor below calls it
// before touching xmlsec. If a step throws, the static is left uninitialised and the next call
// tries again.
void IniciarBibliotecasXml() {
    static const bool iniciado = [] {
        xmlInitParser();
        if (xmlSecInit() < 0)
            throw std::runtime_error("xmlsec: falha ao iniciar");
        if (xmlSecCheckVersion() != 1)
            throw std::runtime_error("xmlsec: versão incompatível");
        if (xmlSecCryptoAppInit(nullptr) < 0)
            throw std::runtime_error("xmlsec: falha ao iniciar o OpenSSL");
        if (xmlSecCryptoInit() < 0)
            throw std::runtime_error("xmlsec: falha ao iniciar a criptografia");
        return true;
    }();
    (void)iniciado;
}

// Loads every PEM certificate block found in the file into a new xmlsec key manager. Self-issued
// certificates become trusted anchors and the rest are untrusted chain helpers. It throws if the
// file cannot be read, xmlsec rejects a certificate, or no block was loaded.
VerificadorAssinatura::VerificadorAssinatura(const std::string& acClientes) {
    IniciarBibliotecasXml();
    xmlSecKeysMngrPtr m = xmlSecKeysMngrCreate();
    if (!m || xmlSecCryptoAppDefaultKeysMngrInit(m) < 0)
        throw std::runtime_error("xmlsec: gerenciador de chaves");
    gerenciador_ = m;
    std::ifstream f(acClientes);
    if (!f)
        throw std::runtime_error("não foi possível ler " + acClientes);
    std::stringstream s;
    s << f.rdbuf();
    const std::string pem = s.str();
    const std::string fim = "-----END CERTIFICATE-----";
    size_t pos = 0;
    int carregados = 0;
    // Each iteration takes one BEGIN...END block. A BEGIN with no END after it stops the scan.
    while ((pos = pem.find("-----BEGIN CERTIFICATE-----", pos)) != std::string::npos) {
        const size_t f2 = pem.find(fim, pos);
        if (f2 == std::string::npos)
            break;
        const std::string um = pem.substr(pos, f2 + fim.size() - pos);
        // The next search starts at this block's END marker, which cannot match BEGIN, so the same
        // block is never read twice.
        pos = f2;
        // Autoassinada vira âncora; as demais só ajudam a montar a cadeia.
        BIO* bio = BIO_new_mem_buf(um.data(), static_cast<int>(um.size()));
        X509* x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        // Blocks that OpenSSL cannot parse are skipped and not counted.
        if (!x)
            continue;
        // A certificate whose issuer matches its own subject is self-issued and is loaded as a
        // trust anchor.
        const bool raiz = X509_check_issued(x, x) == X509_V_OK;
        X509_free(x);
        if (xmlSecCryptoAppKeysMngrCertLoadMemory(m, reinterpret_cast<const xmlSecByte*>(um.data()),
                                                  static_cast<xmlSecSize>(um.size()), xmlSecKeyDataFormatPem,
                                                  raiz ? xmlSecKeyDataTypeTrusted : xmlSecKeyDataTypeNone) < 0)
            throw std::runtime_error("xmlsec: certificado de AC recusado em " + acClientes);
        ++carregados;
    }
    if (carregados == 0)
        throw std::runtime_error("nenhum certificado em " + acClientes);
}

VerificadorAssinatura::~VerificadorAssinatura() {
    if (gerenciador_)
        xmlSecKeysMngrDestroy(Mngr(gerenciador_));
}

// Finds the infEvento child and the ds:Signature and checks the signature's shape. It then
// registers the Id and runs xmlsec verification, mapping the outcome to situacao. When it returns
// early, situacao keeps its default value and only detalhe is set.
ResultadoAssinatura VerificadorAssinatura::Verificar(xmlDoc* doc, xmlNode* raiz) {
    ResultadoAssinatura r;
    Consulta q(doc);
    xmlNode* inf = PrimeiroFilho(raiz);
    // Walks the element siblings from the first child until it reaches infEvento. If there is
    // none, inf ends as null.
    while (inf && Nome(inf) != "infEvento")
        inf = xmlNextElementSibling(inf);
    xmlNode* sig = q.No("ds:Signature", raiz);
    if (!inf || !sig) {
        r.detalhe = "evento sem assinatura";
        return r;
    }
    const std::string id = Atributo(inf, "Id");
    const auto refs = q.Nos("ds:SignedInfo/ds:Reference", sig);
    // Transforms are read only when there is exactly one Reference. Otherwise the empty vector
    // makes padrao false.
    const auto transf = refs.size() == 1 ? q.Nos("ds:Transforms/ds:Transform", refs[0]) : std::vector<xmlNode*>{};
    // Accepts only this shape: a non-empty Id, one Reference to "#Id", C14N canonicalisation,
    // RSA-SHA1, SHA1 digest, exactly two transforms (enveloped then C14N, in that order), and an
    // embedded X509Certificate.
    const bool padrao = !id.empty() && refs.size() == 1 && Atributo(refs[0], "URI") == "#" + id &&
                        Atributo(q.No("ds:SignedInfo/ds:CanonicalizationMethod", sig), "Algorithm") == kC14N &&
                        Atributo(q.No("ds:SignedInfo/ds:SignatureMethod", sig), "Algorithm") == kRsaSha1 &&
                        Atributo(q.No("ds:DigestMethod", refs[0]), "Algorithm") == kSha1 && transf.size() == 2 &&
                        Atributo(transf[0], "Algorithm") == kEnveloped && Atributo(transf[1], "Algorithm") == kC14N &&
                        q.No("ds:KeyInfo/ds:X509Data/ds:X509Certificate", sig);
    if (!padrao) {
        r.detalhe = "assinatura fora do padrão (envelopada, C14N, RSA-SHA1, referência ao Id)";
        return r;
    }
    // Sem DTD, o atributo Id só vira ID quando registrado.
    xmlAttr* attr = xmlHasProp(inf, X("Id"));
    // Registers the Id so xmlsec can resolve "#Id" by ID lookup. It is skipped when the value is
    // already registered.
    if (!xmlGetID(doc, X(id)))
        xmlAddID(nullptr, doc, X(id), attr);

    // Held until the function returns, so verifications through this object run one at a time on
    // the shared key manager.
    std::lock_guard trava(trava_);
    xmlSecDSigCtxPtr ctx = xmlSecDSigCtxCreate(Mngr(gerenciador_));
    if (!ctx)
        throw std::runtime_error("xmlsec: contexto de assinatura");
    // References may point only inside the same document.
    ctx->enabledReferenceUris = xmlSecTransformUriTypeSameDocument;
    const int rc = xmlSecDSigCtxVerify(ctx, sig);
    // A negative rc means processing failed. A status other than succeeded means the digests or
    // the signature value did not match.
    if (rc < 0) {
        // Falha ao processar: em geral o certificado não chega a uma AC confiável.
        r.situacao = ResultadoAssinatura::CertificadoInvalido;
        r.detalhe = "certificado da assinatura não confiável ou assinatura ilegível";
    } else if (ctx->status != xmlSecDSigStatusSucceeded) {
        r.situacao = ResultadoAssinatura::Difere;
        r.detalhe = "assinatura não confere com o conteúdo";
    } else {
        r.situacao = ResultadoAssinatura::Valida;
        // The CNPJ is read from the signing certificate only for a valid signature. If no key or
        // X509 data is available, it keeps its default.
        if (ctx->signKey) {
            xmlSecKeyDataPtr dados = xmlSecKeyGetData(ctx->signKey, xmlSecOpenSSLKeyDataX509GetKlass());
            if (dados)
                r.cnpjCertificado = CnpjDoCertificado(xmlSecOpenSSLKeyDataX509GetKeyCert(dados));
        }
    }
    xmlSecDSigCtxDestroy(ctx);
    return r;
}

} // namespace sefazsim

namespace sefazsim {

// Loads the signing key and attaches its certificate, so signing fills KeyInfo/X509Certificate
// from it. The key is destroyed if the certificate cannot be loaded.
AssinadorDocumentos::AssinadorDocumentos(const std::string& chavePem, const std::string& certificadoPem) {
    IniciarBibliotecasXml();
    xmlSecKeyPtr k = xmlSecCryptoAppKeyLoad(chavePem.c_str(), xmlSecKeyDataFormatPem, nullptr, nullptr, nullptr);
    if (!k)
        throw std::runtime_error("não foi possível ler a chave de assinatura " + chavePem);
    if (xmlSecCryptoAppKeyCertLoad(k, certificadoPem.c_str(), xmlSecKeyDataFormatPem) < 0) {
        xmlSecKeyDestroy(k);
        throw std::runtime_error("não foi possível ler o certificado de assinatura " + certificadoPem);
    }
    chave_ = k;
}

// Generates a 2048-bit RSA key and a self-signed certificate. Both are written to PEM in memory
// and loaded through the same xmlsec path as the file-based constructor.
AssinadorDocumentos::AssinadorDocumentos() {
    IniciarBibliotecasXml();
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> chave(EVP_RSA_gen(2048), EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
    if (!chave || !cert)
        throw std::runtime_error("não foi possível gerar a chave do emitente simulado");
    // X.509 versions count from zero, so 2 means v3.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    // The certificate is valid from one day before now (-86400 s) until 3650 days after.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -86400);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3650L * 86400);
    X509_NAME* nome = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(nome, "C", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("BR"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(nome, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("EMITENTE SIMULADO"),
                               -1, -1, 0);
    // Issuer equals subject, and the certificate is signed with its own key, so it is self-signed.
    X509_set_issuer_name(cert.get(), nome);
    X509_set_pubkey(cert.get(), chave.get());
    if (X509_sign(cert.get(), chave.get(), EVP_sha256()) <= 0)
        throw std::runtime_error("não foi possível gerar o certificado do emitente simulado");

    // Writes through the given callback into a memory BIO and copies the buffer into a string. It
    // throws if the callback does not return 1.
    const auto pem = [](auto escrever) {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
        if (!bio || escrever(bio.get()) != 1)
            throw std::runtime_error("não foi possível preparar a chave do emitente simulado");
        char* dados = nullptr;
        const long n = BIO_get_mem_data(bio.get(), &dados);
        return std::string(dados, static_cast<size_t>(n));
    };
    const std::string chavePem =
        pem([&](BIO* b) { return PEM_write_bio_PrivateKey(b, chave.get(), nullptr, nullptr, 0, nullptr, nullptr); });
    const std::string certPem = pem([&](BIO* b) { return PEM_write_bio_X509(b, cert.get()); });
    const auto bytes = [](const std::string& t) { return reinterpret_cast<const xmlSecByte*>(t.data()); };
    xmlSecKeyPtr k = xmlSecCryptoAppKeyLoadMemory(bytes(chavePem), chavePem.size(), xmlSecKeyDataFormatPem, nullptr,
                                                  nullptr, nullptr);
    if (!k)
        throw std::runtime_error("não foi possível ler a chave do emitente simulado");
    if (xmlSecCryptoAppKeyCertLoadMemory(k, bytes(certPem), certPem.size(), xmlSecKeyDataFormatPem) < 0) {
        xmlSecKeyDestroy(k);
        throw std::runtime_error("não foi possível ler o certificado do emitente simulado");
    }
    chave_ = k;
}

AssinadorDocumentos::~AssinadorDocumentos() {
    if (chave_)
        xmlSecKeyDestroy(static_cast<xmlSecKeyPtr>(chave_));
}

// Builds a signature template under pai with the same algorithms Verificar demands: a "#Id"
// reference with enveloped and C14N transforms, and an X509Data certificate slot. It then
// registers the Id and signs with a copy of the key.
void AssinadorDocumentos::Assinar(xmlDoc* doc, xmlNode* assinado, xmlNode* pai) {
    const std::string id = Atributo(assinado, "Id");
    xmlNode* sig = xmlSecTmplSignatureCreate(doc, xmlSecTransformInclC14NId, xmlSecTransformRsaSha1Id, nullptr);
    if (!sig)
        throw std::runtime_error("xmlsec: modelo de assinatura");
    // The template has to be in the tree before signing. The enveloped transform strips this
    // Signature out of the digested content when it sits inside the signed element.
    xmlAddChild(pai, sig);
    xmlNode* ref = xmlSecTmplSignatureAddReference(sig, xmlSecTransformSha1Id, nullptr, X("#" + id), nullptr);
    if (!ref || !xmlSecTmplReferenceAddTransform(ref, xmlSecTransformEnvelopedId) ||
        !xmlSecTmplReferenceAddTransform(ref, xmlSecTransformInclC14NId))
        throw std::runtime_error("xmlsec: referência da assinatura");
    xmlNode* ki = xmlSecTmplSignatureEnsureKeyInfo(sig, nullptr);
    xmlNode* x509 = ki ? xmlSecTmplKeyInfoAddX509Data(ki) : nullptr;
    if (!x509 || !xmlSecTmplX509DataAddCertificate(x509))
        throw std::runtime_error("xmlsec: KeyInfo da assinatura");
    if (!xmlGetID(doc, X(id)))
        xmlAddID(nullptr, doc, X(id), xmlHasProp(assinado, X("Id")));

    std::lock_guard trava(trava_);
    xmlSecDSigCtxPtr ctx = xmlSecDSigCtxCreate(nullptr);
    if (!ctx)
        throw std::runtime_error("xmlsec: contexto de assinatura");
    // xmlSecDSigCtxDestroy destroys signKey, so a duplicate is passed and chave_ stays owned by
    // this object. If duplication fails, rc becomes -1 and takes the same error path as a failed
    // signing.
    ctx->signKey = xmlSecKeyDuplicate(static_cast<xmlSecKeyPtr>(chave_));
    const int rc = ctx->signKey ? xmlSecDSigCtxSign(ctx, sig) : -1;
    xmlSecDSigCtxDestroy(ctx);
    if (rc < 0)
        throw std::runtime_error("xmlsec: falha ao assinar o documento " + id);
}

} // namespace sefazsim
