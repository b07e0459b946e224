// SPDX-License-Identifier: Apache-2.0
#include "security/VerificacaoAutenticidade.h"

#include "security/ArvoreXmlSimples.h"
#include "security/Confiaveis.h"
#include "security/DadosCertificado.h"
#include "security/LeituraCertificado.h"
#include "security/OpenSSLComum.h"
#include "security/XmlLibXml2.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <sstream>

namespace fs = std::filesystem;

namespace quenvar::security {

using namespace xml;

// Maps each status to the one-letter code that SituacaoDaLetra reads back: 'V' valid, 'I' invalid,
// 'R' not verifiable, and 'N' for not verified or any value outside the enum.
char LetraSituacao(TSituacaoAssinatura s) {
    switch (s) {
    case TSituacaoAssinatura::saValida:
        return 'V';
    case TSituacaoAssinatura::saInvalida:
        return 'I';
    case TSituacaoAssinatura::saNaoVerificavel:
        return 'R';
    case TSituacaoAssinatura::saNaoVerificada:
        break;
    }
    return 'N';
}

// Reverses LetraSituacao. Only the exact one-character strings "V", "I" and "R" map to a verdict;
// anything else, including "N", an empty string or lowercase letters, becomes not verified.
TSituacaoAssinatura SituacaoDaLetra(std::string_view letra) {
    if (letra == "V")
        return TSituacaoAssinatura::saValida;
    if (letra == "I")
        return TSituacaoAssinatura::saInvalida;
    if (letra == "R")
        return TSituacaoAssinatura::saNaoVerificavel;
    return TSituacaoAssinatura::saNaoVerificada;
}

// Returns the lowercase pt-BR word for a status. Values outside the four listed fall through to
// "não verificada".
std::string TextoSituacao(TSituacaoAssinatura s) {
    switch (s) {
    case TSituacaoAssinatura::saValida:
        return "válida";
    case TSituacaoAssinatura::saInvalida:
        return "inválida";
    case TSituacaoAssinatura::saNaoVerificavel:
        return "não verificável";
    case TSituacaoAssinatura::saNaoVerificada:
        break;
    }
    return "não verificada";
}

// Accepts only "YYYY-MM-DD" or "YYYY-MM-DDThh:mm:ss" followed by nothing, "Z" or a "±hh:mm"
// offset. It returns nullopt for any other shape. The month must be 1–12 and the day 1–31, but the
// day is not checked against the month.
std::optional<std::chrono::system_clock::time_point> InstanteEmissao(std::string_view t) {
    // Reads n decimal digits starting at ini into v. It fails when the range runs past the end or
    // holds a non-digit, so every later index access guarded by it stays in bounds.
    const auto digitos = [&](size_t ini, size_t n, int& v) {
        if (ini + n > t.size())
            return false;
        v = 0;
        for (size_t i = ini; i < ini + n; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(t[i])))
                return false;
            v = v * 10 + (t[i] - '0');
        }
        return true;
    };
    std::tm tm{};
    // When the text has no time, noon is assumed. When it has no offset, −180 minutes (UTC−3) is
    // assumed, so a bare date still resolves to one definite instant.
    int ano, mes, dia, hora = 12, minuto = 0, segundo = 0, fusoMin = -180;
    // The size check comes before t[4] and t[7] are read, so short strings fail safely.
    if (!digitos(0, 4, ano) || t.size() < 10 || t[4] != '-' || !digitos(5, 2, mes) || t[7] != '-' ||
        !digitos(8, 2, dia) || mes < 1 || mes > 12 || dia < 1 || dia > 31)
        return std::nullopt;
    if (t.size() > 10) {
        // The size is checked only after hora is read, but digitos already guards its own range;
        // the check must still come before t[13], t[16] and the offset substring.
        if (t[10] != 'T' || !digitos(11, 2, hora) || t.size() < 19 || t[13] != ':' || !digitos(14, 2, minuto) ||
            t[16] != ':' || !digitos(17, 2, segundo))
            return std::nullopt;
        // Everything from index 19 onward is the offset. The size is at least 19 here, so substr
        // never throws.
        const std::string_view fuso = t.substr(19);
        int fh = 0, fm = 0;
        if (fuso.empty()) {
            // Sem fuso: hora de Brasília, como o documento foi emitido.
        } else if (fuso == "Z") {
            fusoMin = 0;
        } else if (fuso.size() == 6 && (fuso[0] == '+' || fuso[0] == '-') && digitos(20, 2, fh) && fuso[3] == ':' &&
                   digitos(23, 2, fm)) {
            // The offset digits are read by absolute position in t: fuso[1..2] is t[20..21] and
            // fuso[4..5] is t[23..24]. A "-03:00" suffix gives −180.
            fusoMin = (fuso[0] == '-' ? -1 : 1) * (fh * 60 + fm);
        } else {
            return std::nullopt;
        }
    }
    tm.tm_year = ano - 1900;
    tm.tm_mon = mes - 1;
    tm.tm_mday = dia;
    tm.tm_hour = hora;
    tm.tm_min = minuto;
    tm.tm_sec = segundo;
    // timegm treats the fields as UTC, and subtracting the offset turns local time into UTC. For
    // example, 10:00:00 at −03:00 gives 10:00 + 180 min = 13:00 UTC.
    const std::time_t utc = ::timegm(&tm) - static_cast<std::time_t>(fusoMin) * 60;
    return std::chrono::system_clock::from_time_t(utc);
}

namespace {

// Onde estão as partes em cada tipo de documento completo.
struct TTipoDocumento {
    // Root element name that selects this row; Conferir matches it exactly against the document's
    // root.
    const char* raiz;
    // Element that holds inf and the Signature. It is used only when protocolo is set; otherwise
    // the root itself plays this role.
    const char* documento;
    const char* inf;
    // Rows without a protocol still get their signature checked, but Conferir then ends with
    // invalid, because step 4 requires the authorization protocol.
    const char* protocolo; ///< nulo: documento sem protocolo
    const char* tagChave;
    // Prefix stripped from the Id attribute to get the access key; "NFe" followed by the key
    // digits yields just the digits.
    const char* prefixoId;
};
// Each root name appears once, so the lookup loop in Conferir finds at most one row. CT-e OS and
// GTV-e share the infCte, protCTe and chCTe names with CT-e.
constexpr TTipoDocumento kTipos[] = {
    {"nfeProc", "NFe", "infNFe", "protNFe", "chNFe", "NFe"},
    {"cteProc", "CTe", "infCte", "protCTe", "chCTe", "CTe"},
    {"cteOSProc", "CTeOS", "infCte", "protCTe", "chCTe", "CTe"},
    {"GTVeProc", "GTVe", "infCte", "protCTe", "chCTe", "CTe"},
    {"NFe", "NFe", "infNFe", nullptr, "chNFe", "NFe"},
    {"CTe", "CTe", "infCte", nullptr, "chCTe", "CTe"},
    {"CTeOS", "CTeOS", "infCte", nullptr, "chCTe", "CTe"},
    {"GTVe", "GTVe", "infCte", nullptr, "chCTe", "CTe"},
};
// Roots that carry only a summary or an event. Conferir reports them as not verifiable before
// looking for any signature.
constexpr const char* kResumos[] = {"resNFe", "resCTe", "resEvento", "procEventoNFe", "procEventoCTe"};

// Only inclusive C14N 1.0, with or without comments, is accepted as the SignedInfo
// canonicalization. Exclusive or 1.1 URIs are rejected.
constexpr const char* kC14N = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
constexpr const char* kC14NComentarios = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315#WithComments";
// The enveloped-signature and plain C14N transforms are the only ones a Reference may list.
constexpr const char* kEnvelopada = "http://www.w3.org/2000/09/xmldsig#enveloped-signature";

// Builds a result with only the status and reason set; every other field keeps its default.
TResultadoAutenticidade Resultado(TSituacaoAssinatura s, std::string motivo) {
    TResultadoAutenticidade r;
    r.Situacao = s;
    r.Motivo = std::move(motivo);
    return r;
}
TResultadoAutenticidade Invalida(std::string motivo) {
    return Resultado(TSituacaoAssinatura::saInvalida, std::move(motivo));
}
TResultadoAutenticidade NaoVerificada(std::string motivo) {
    return Resultado(TSituacaoAssinatura::saNaoVerificada, std::move(motivo));
}

// Os brancos de isspace no locale "C", sem consultar o locale a cada caractere.
constexpr auto Branco = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
// Trims from both ends using the Branco set, so the result does not depend on the process locale.
std::string Aparar(std::string s) {
    s.erase(s.begin(), std::find_if_not(s.begin(), s.end(), Branco));
    s.erase(std::find_if_not(s.rbegin(), s.rend(), Branco).base(), s.end());
    return s;
}
// The any_of test skips the erase/remove pass in the usual case where the text has no whitespace.
std::string SemBrancos(std::string s) {
    if (std::any_of(s.begin(), s.end(), Branco))
        s.erase(std::remove_if(s.begin(), s.end(), Branco), s.end());
    return s;
}

// Base64 sem brancos; vazio se não decodificar.
std::string DeBase64(const std::string& texto) {
    // EVP_DecodeBlock rejects embedded whitespace, so base64 split across lines in the XML is
    // joined first. Lengths that are not a multiple of 4 are refused up front.
    const std::string t = SemBrancos(texto);
    if (t.empty() || t.size() % 4 != 0)
        return {};
    // Each 4 input characters give at most 3 bytes, which is exactly the size EVP_DecodeBlock
    // writes.
    std::string r(t.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(r.data()),
                                  reinterpret_cast<const unsigned char*>(t.data()), static_cast<int>(t.size()));
    if (n < 0)
        return {};
    // EVP_DecodeBlock counts padding as zero bytes, so one byte is dropped per trailing '='. For
    // example, "QQ==" decodes to 3 bytes and ends at 1.
    size_t tam = static_cast<size_t>(n);
    if (t.size() >= 1 && t[t.size() - 1] == '=')
        --tam;
    if (t.size() >= 2 && t[t.size() - 2] == '=')
        --tam;
    r.resize(tam);
    return r;
}

// Maps DigestMethod URIs. Only SHA-1 and SHA-256 are known; a null return makes Conferir reject
// the document.
const EVP_MD* Resumo(const std::string& algoritmo) {
    if (algoritmo == "http://www.w3.org/2000/09/xmldsig#sha1")
        return EVP_sha1();
    if (algoritmo == "http://www.w3.org/2001/04/xmlenc#sha256")
        return EVP_sha256();
    return nullptr;
}
// Maps SignatureMethod URIs to the hash used with the RSA key. Only rsa-sha1 and rsa-sha256 are
// known, and any other URI gives null.
const EVP_MD* MetodoAssinatura(const std::string& algoritmo) {
    if (algoritmo == "http://www.w3.org/2000/09/xmldsig#rsa-sha1")
        return EVP_sha1();
    if (algoritmo == "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256")
        return EVP_sha256();
    return nullptr;
}

// Returns the raw digest bytes, or an empty string if OpenSSL fails. Conferir treats empty as a
// mismatch, never as a match.
std::string Calcular(const EVP_MD* md, const std::string& dados) {
    unsigned char saida[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_Digest(dados.data(), dados.size(), saida, &n, md, nullptr) != 1)
        return {};
    return std::string(reinterpret_cast<char*>(saida), n);
}

// Converts certificate validity bounds to UTC seconds. A null time or a parse failure yields 0,
// the epoch.
std::time_t Instante(const ASN1_TIME* t) {
    std::tm tm{};
    if (!t || ASN1_TIME_to_tm(t, &tm) != 1)
        return 0;
    return ::timegm(&tm);
}

std::string Data(std::time_t t) {
    return FormatarData(std::chrono::system_clock::from_time_t(t));
}

// Takes the text after "CN=" up to the next ", " in the X.500 string. Without a CN, the whole name
// is returned so error messages still show something.
std::string NomeComum(const X509_NAME* nome) {
    const std::string x500 = NomeX500(nome);
    const auto p = x500.find("CN=");
    if (p == std::string::npos)
        return x500;
    const auto fim = x500.find(", ", p);
    // The length is measured from the character after "CN=". When there is no following ", ", npos
    // makes substr take the rest of the string.
    return x500.substr(p + 3, fim == std::string::npos ? std::string::npos : fim - p - 3);
}

// Formats 14 digits as AA.BBB.CCC/DDDD-EE and 11 digits as AAA.BBB.CCC-DD. Any other length comes
// back unchanged.
std::string FormatarDocumento(const std::string& n) {
    if (n.size() == 14)
        return n.substr(0, 2) + "." + n.substr(2, 3) + "." + n.substr(5, 3) + "/" + n.substr(8, 4) + "-" +
               n.substr(12, 2);
    if (n.size() == 11)
        return n.substr(0, 3) + "." + n.substr(3, 3) + "." + n.substr(6, 3) + "-" + n.substr(9, 2);
    return n;
}

// Resultado da cadeia de um certificado, sem a data: a janela em que toda a cadeia vale.
struct TCadeia {
    // Starts as valid; Montar overwrites it only when the chain cannot be prepared or built.
    TSituacaoAssinatura situacao = TSituacaoAssinatura::saValida;
    std::string motivo;
    // Validity of the signing certificate alone. Conferir checks it separately so it can say
    // whether the certificate or the chain was out of date.
    std::time_t inicioTitular = 0, fimTitular = 0;
    // The intersection of the validity windows of every certificate in the built chain. It stays
    // 0..0 when the chain fails.
    std::time_t inicioCadeia = 0, fimCadeia = 0;
};

using StorePtr = std::unique_ptr<X509_STORE, ossl::Liberar<X509_STORE_free>>;
using StoreCtxPtr = std::unique_ptr<X509_STORE_CTX, ossl::Liberar<X509_STORE_CTX_free>>;

// Decides whether a certificate from the folder goes into the root store or into the untrusted
// intermediates.
bool Autoassinado(X509* c) {
    return X509_check_issued(c, c) == X509_V_OK;
}

// O documento lido pela libxml2: qualquer XML que ela aceite.
struct TVisaoLibXml2 {
    using No = xmlNode*;
    // Not owned; Verificar keeps the DocPtr alive while Conferir runs.
    xmlDoc* doc;

    No Raiz() const { return xmlDocGetRootElement(doc); }
    static std::string Nome(No n) { return Texto(n->name); }
    static bool EhDsig(No n, const char* nome) {
        // A match needs an element node with the local name and the namespace href equal to
        // NsDsig. A prefix alone is not enough.
        return n && n->type == XML_ELEMENT_NODE && Texto(n->name) == nome && n->ns && Texto(n->ns->href) == NsDsig;
    }
    static No Filho(No pai, const char* nome) { return xml::Filho(pai, nome); }
    static No FilhoDsig(No pai, const char* nome) { return pai ? Dsig(pai->children, nome) : nullptr; }
    // Searches only later siblings, so a loop over repeated elements resumes after the current
    // one.
    static No ProximoDsig(No n, const char* nome) { return Dsig(n->next, nome); }
    static No Dsig(No n, const char* nome) {
        for (; n; n = n->next)
            if (EhDsig(n, nome))
                return n;
        return nullptr;
    }
    static std::string Atributo(No n, const char* nome) {
        // A null node gives null without calling libxml2. The xmlGetProp result is freed after
        // being copied into a std::string.
        xmlChar* v = n ? xmlGetProp(n, X(nome)) : nullptr;
        std::string r = Texto(v);
        xmlFree(v);
        return r;
    }
    static std::string Conteudo(No n) { return xml::Conteudo(n); }
    // The subtree passed as excluir is left out of the canonical form. This is how the enveloped
    // Signature is removed when it sits inside the signed element.
    std::string Canonica(No n, No excluir) const { return C14NSubarvore(doc, n, excluir); }
};

// O documento na forma simples (a de quase todo documento fiscal), lido numa passada só.
struct TVisaoSimples {
    using No = const TArvoreSimples::TNo*;
    // Borrowed tree, which must outlive this view; Verificar builds the view from a tree it holds
    // for the call.
    const TArvoreSimples& a;

    No Raiz() const { return a.Raiz(); }
    static std::string Nome(No n) { return std::string(n->nome); }
    // Matches on the name only, ignoring the namespace. Fiscal elements such as emit or infProt
    // are found this way.
    No Filho(No pai, const char* nome) const {
        No c = a.PrimeiroFilho(pai);
        while (c && c->nome != nome)
            c = a.Proximo(c);
        return c;
    }
    // When the first child with this name is not in the dsig namespace, the search continues
    // through later siblings that are.
    No FilhoDsig(No pai, const char* nome) const {
        No c = Filho(pai, nome);
        return c && c->ns != NsDsig ? ProximoDsig(c, nome) : c;
    }
    No ProximoDsig(No n, const char* nome) const {
        No c = a.Proximo(n);
        while (c && (c->nome != nome || c->ns != NsDsig))
            c = a.Proximo(c);
        return c;
    }
    // A missing attribute reads as an empty string, the same as in the libxml2 view, so both views
    // produce the same reasons.
    std::string Atributo(No n, const char* nome) const { return a.Atributo(n, nome).value_or(""); }
    std::string Conteudo(No n) const { return a.Conteudo(n); }
    // A assinatura envelopada é irmã do elemento assinado, nunca está dentro dele: nada a excluir.
    std::string Canonica(No n, No) const { return a.Canonica(n); }
};

// Certificados do KeyInfo de um documento, decodificados uma vez para todos os documentos que
// trazem exatamente os mesmos (o mesmo emitente): o titular, o CNPJ/CPF dele e o resultado da
// cadeia. Nada do documento fica aqui: resumo, assinatura, emitente e protocolo são conferidos em
// cada um.
struct TCertificados {
    // Certificates whose base64 or DER did not decode are dropped silently. Only the first one is
    // ever used as the signer.
    std::vector<ossl::X509Ptr> lista; ///< os que decodificaram, na ordem do KeyInfo
    std::string documentoTitular;     ///< CNPJ ou CPF do primeiro (o que assina)
    // Filled lazily by Cadeia and read and written only while holding TDados::trava, because
    // cached entries are shared across threads.
    std::optional<TCadeia> cadeia;    ///< sob a trava do verificador
    // Compared with TDados::geracao; a mismatch means the folder changed and the cached chain must
    // be rebuilt.
    unsigned geracao = 0;             ///< da pasta de certificados em que a cadeia foi montada
};

} // namespace

struct TVerificadorAutenticidade::TDados {
    // Folder of trusted certificates. It is set once by the constructor and reread by Atualizar.
    fs::path pasta;
    TConfiaveis confiaveis;
    // Guards lista, raizes, intermediarias, geracao, conhecidos and each cached
    // TCertificados::cadeia.
    std::mutex trava;
    // Time of the last folder check; starting at zero together with a null lista forces the first
    // read.
    std::chrono::steady_clock::time_point lidaEm{};
    // The same pointer is returned while the folder is unchanged, so pointer equality is how
    // Atualizar detects "no change".
    std::shared_ptr<const TConfiaveis::Lista> lista;
    StorePtr raizes;
    ossl::PilhaX509Ptr intermediarias;
    unsigned geracao = 0; ///< muda a cada pasta de certificados diferente
    /// Pelos textos base64 exatos dos certificados do KeyInfo (sem brancos, um por linha).
    std::map<std::string, std::shared_ptr<TCertificados>, std::less<>> conhecidos;

    // Pasta relida no máximo a cada poucos segundos: olhar 300 arquivos a cada documento custaria
    // mais que a própria conferência.
    void Atualizar() {
        // Must be called with trava held; Cadeia is the only caller.
        const auto agora = std::chrono::steady_clock::now();
        if (lista && agora - lidaEm < std::chrono::seconds(5))
            return;
        lidaEm = agora;
        // Runs at most once every 5 seconds. A folder that yields the same list leaves the stores
        // and generation untouched.
        auto nova = confiaveis.Da(pasta);
        if (nova == lista)
            return;
        lista = std::move(nova);
        // Bumping the generation invalidates every cached chain at once, without walking
        // conhecidos.
        ++geracao;
        // Rebuilt from scratch so that certificates removed from the folder stop being trusted.
        raizes.reset(X509_STORE_new());
        intermediarias.reset(sk_X509_new_null());
        for (const auto& c : *lista) {
            if (Autoassinado(c.get()))
                X509_STORE_add_cert(raizes.get(), c.get());
            else
                sk_X509_push(intermediarias.get(), ossl::Copiar(c.get()).release());
        }
        // Clears OpenSSL errors queued while filling the stores, so they do not leak into a later
        // error message.
        ERR_clear_error();
    }

    // Uses the folder's intermediates plus every certificate the document carried, the signer
    // included, as untrusted helpers. Only self-signed folder certificates act as trust anchors.
    TCadeia Montar(X509* titular, const std::vector<ossl::X509Ptr>& doDocumento) {
        TCadeia r;
        r.inicioTitular = Instante(X509_get0_notBefore(titular));
        r.fimTitular = Instante(X509_get0_notAfter(titular));
        // Each call builds a fresh stack so the document's certificates never enter the shared
        // intermediates.
        ossl::PilhaX509Ptr apoio(sk_X509_new_null());
        for (int i = 0; i < sk_X509_num(intermediarias.get()); ++i)
            sk_X509_push(apoio.get(), ossl::Copiar(sk_X509_value(intermediarias.get(), i)).release());
        for (const auto& c : doDocumento)
            sk_X509_push(apoio.get(), ossl::Copiar(c.get()).release());
        StoreCtxPtr ctx(X509_STORE_CTX_new());
        // A null store or context yields "not verified" rather than "invalid": nothing has been
        // learned about the certificate.
        if (!ctx || X509_STORE_CTX_init(ctx.get(), raizes.get(), titular, apoio.get()) != 1) {
            r.situacao = TSituacaoAssinatura::saNaoVerificada;
            r.motivo = "Não foi possível preparar a conferência da cadeia do certificado: " + ossl::UltimoErro();
            return r;
        }
        // A data decide depois, pela emissão de cada documento: a cadeia é montada sem ela.
        X509_STORE_CTX_set_flags(ctx.get(), X509_V_FLAG_NO_CHECK_TIME);
        const bool ok = X509_verify_cert(ctx.get()) == 1;
        const int erro = X509_STORE_CTX_get_error(ctx.get());
        ERR_clear_error();
        if (!ok) {
            X509* problema = X509_STORE_CTX_get_current_cert(ctx.get());
            // The issuer of the certificate where verification stopped is named; when OpenSSL
            // reports none, the signer's issuer is used.
            const std::string emissor = NomeComum(X509_get_issuer_name(problema ? problema : titular));
            switch (erro) {
            // A missing issuer means the folder lacks that authority. The document might be fine,
            // so the status is "not verified", not "invalid".
            case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
            case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
                r.situacao = TSituacaoAssinatura::saNaoVerificada;
                r.motivo = "Não foi possível montar a cadeia do certificado: falta o certificado da autoridade \"" +
                           emissor + "\" na pasta certs";
                break;
            // A self-signed signer, or a chain ending in a self-signed root absent from the
            // folder, is treated as a chain outside the trusted roots.
            case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
                r.situacao = TSituacaoAssinatura::saInvalida;
                r.motivo = "Certificado autoassinado: não foi emitido por uma autoridade da ICP-Brasil";
                break;
            case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
                r.situacao = TSituacaoAssinatura::saInvalida;
                r.motivo = "A cadeia do certificado termina numa raiz que não é da ICP-Brasil (\"" + emissor + "\")";
                break;
            default:
                r.situacao = TSituacaoAssinatura::saInvalida;
                r.motivo = std::string("Cadeia do certificado inválida: ") + X509_verify_cert_error_string(erro);
                break;
            }
            return r;
        }
        // For example, a signer valid over [A,B] with an intermediate valid over [C,D] gives the
        // window [max(A,C), min(B,D)].
        r.inicioCadeia = r.inicioTitular;
        r.fimCadeia = r.fimTitular;
        STACK_OF(X509)* cadeia = X509_STORE_CTX_get0_chain(ctx.get());
        for (int i = 0; i < sk_X509_num(cadeia); ++i) {
            X509* c = sk_X509_value(cadeia, i);
            r.inicioCadeia = std::max(r.inicioCadeia, Instante(X509_get0_notBefore(c)));
            r.fimCadeia = std::min(r.fimCadeia, Instante(X509_get0_notAfter(c)));
        }
        return r;
    }

    // Decodificar um certificado (e ler o CNPJ dele) custa mais que conferir a assinatura: cada
    // conjunto de textos é decodificado uma vez. A chave é o próprio texto, não um resumo dele.
    std::shared_ptr<TCertificados> Certificados(const std::string& textos) {
        {
            std::lock_guard lk(trava);
            if (auto it = conhecidos.find(textos); it != conhecidos.end())
                return it->second;
        }
        auto novo = std::make_shared<TCertificados>();
        // The key is one base64 text per line, each ending in '\n', so find always hits and the
        // walk ends exactly at size. An empty key makes an entry with no certificates.
        for (size_t ini = 0; ini < textos.size();) {
            const size_t fim = textos.find('\n', ini);
            const std::string der = DeBase64(textos.substr(ini, fim - ini));
            ini = fim + 1;
            const auto* p = reinterpret_cast<const unsigned char*>(der.data());
            // d2i_X509 advances p. Empty or malformed DER simply skips that certificate.
            if (X509* x = d2i_X509(nullptr, &p, static_cast<long>(der.size())))
                novo->lista.emplace_back(x);
        }
        ERR_clear_error();
        // The CNPJ or CPF comes from the first certificate only, matching the signer chosen in
        // Conferir.
        if (!novo->lista.empty()) {
            TDadosCertificado dados;
            LerDadosX509(novo->lista.front().get(), dados);
            novo->documentoTitular = dados.CNPJ;
        }
        std::lock_guard lk(trava);
        // The cache is dropped whole past 2000 entries. Entries already handed out survive through
        // their shared_ptr.
        if (conhecidos.size() > 2000)
            conhecidos.clear();
        return conhecidos.emplace(textos, std::move(novo)).first->second;
    }

    // Precondition: c.lista is not empty; Conferir returns earlier when it is.
    TCadeia Cadeia(TCertificados& c) {
        std::lock_guard lk(trava);
        Atualizar();
        // Rebuilt when never built or when the folder generation moved. The result is returned by
        // copy so callers never read the shared field outside the lock.
        if (!c.cadeia || c.geracao != geracao) {
            c.cadeia = Montar(c.lista.front().get(), c.lista);
            c.geracao = geracao;
        }
        return *c.cadeia;
    }

    template <class Visao> TResultadoAutenticidade Conferir(const Visao& v);
};

// Runs the checks in a fixed order: document type, signature structure, digest, signature value,
// signer matches issuer, protocol matches, then chain and validity at the emission time. The first
// failure decides the status and reason.
template <class Visao> TResultadoAutenticidade TVerificadorAutenticidade::TDados::Conferir(const Visao& v) {
    using No = typename Visao::No;
    const No raiz = v.Raiz();
    const std::string nomeRaiz = v.Nome(raiz);
    for (const char* resumo : kResumos)
        if (nomeRaiz == resumo)
            return Resultado(TSituacaoAssinatura::saNaoVerificavel,
                             "Só o resumo do documento: a assinatura é conferida quando o XML completo chegar");
    const TTipoDocumento* tipo = nullptr;
    for (const auto& t : kTipos)
        if (nomeRaiz == t.raiz)
            tipo = &t;
    if (!tipo)
        return Resultado(TSituacaoAssinatura::saNaoVerificavel,
                         "Não é um documento fiscal conhecido (elemento " + nomeRaiz + ")");

    // In a "Proc" wrapper the signed document is a child of the root; a bare document is the root
    // itself.
    const No documento = tipo->protocolo ? v.Filho(raiz, tipo->documento) : raiz;
    const No inf = v.Filho(documento, tipo->inf);
    // An absent document element passes null to Filho, and a null inf is reported here.
    if (!inf)
        return Invalida(std::string("Documento sem o grupo ") + tipo->inf);
    const std::string id = v.Atributo(inf, "Id");
    TResultadoAutenticidade r;
    // The key is kept only when the Id starts with the expected prefix. Otherwise it stays empty,
    // and the protocol key comparison later fails.
    if (id.rfind(tipo->prefixoId, 0) == 0)
        r.Chave = id.substr(std::string_view(tipo->prefixoId).size());
    // Failures return r, so the key and, once set, CNPJTitular still reach the caller.
    const auto falha = [&](TSituacaoAssinatura s, std::string motivo) {
        r.Situacao = s;
        r.Motivo = std::move(motivo);
        return r;
    };

    // A assinatura e o que ela diz assinar.
    const No assinatura = v.FilhoDsig(documento, "Signature");
    if (!assinatura)
        return falha(TSituacaoAssinatura::saInvalida, "Documento sem assinatura digital");
    const No signedInfo = v.FilhoDsig(assinatura, "SignedInfo");
    const No referencia = v.FilhoDsig(signedInfo, "Reference");
    // Checking SignatureValue here stops a later empty decode from being mistaken for a wrong key.
    if (!signedInfo || !referencia || !v.FilhoDsig(assinatura, "SignatureValue"))
        return falha(TSituacaoAssinatura::saInvalida,
                     "Assinatura incompleta (SignedInfo, Reference ou SignatureValue)");
    const std::string c14n = v.Atributo(v.FilhoDsig(signedInfo, "CanonicalizationMethod"), "Algorithm");
    if (c14n != kC14N && c14n != kC14NComentarios)
        return falha(TSituacaoAssinatura::saInvalida, "Canonicalização da assinatura não aceita: " + c14n);
    const EVP_MD* mdAssinatura = MetodoAssinatura(v.Atributo(v.FilhoDsig(signedInfo, "SignatureMethod"), "Algorithm"));
    if (!mdAssinatura)
        return falha(TSituacaoAssinatura::saInvalida, "Algoritmo de assinatura não aceito");
    // The signature must reference exactly this inf by Id. An empty Id is rejected even if the URI
    // is "#".
    if (id.empty() || v.Atributo(referencia, "URI") != "#" + id)
        return falha(TSituacaoAssinatura::saInvalida, "A assinatura não se refere ao documento (referência \"" +
                                                          v.Atributo(referencia, "URI") + "\", documento \"" + id +
                                                          "\")");
    // No Transforms element means the loop runs zero times and nothing is rejected.
    for (No t = v.FilhoDsig(v.FilhoDsig(referencia, "Transforms"), "Transform"); t; t = v.ProximoDsig(t, "Transform")) {
        const std::string alg = v.Atributo(t, "Algorithm");
        if (alg != kEnvelopada && alg != kC14N)
            return falha(TSituacaoAssinatura::saInvalida, "Transformação da assinatura não aceita: " + alg);
    }
    const EVP_MD* mdResumo = Resumo(v.Atributo(v.FilhoDsig(referencia, "DigestMethod"), "Algorithm"));
    if (!mdResumo)
        return falha(TSituacaoAssinatura::saInvalida, "Algoritmo de resumo não aceito");
    // Kept without whitespace because it is compared both with the computed digest and with the
    // protocol's digVal.
    const std::string digestValue = SemBrancos(v.Conteudo(v.FilhoDsig(referencia, "DigestValue")));

    // 1. O resumo do documento.
    std::string resumo;
    try {
        // Canonicalization failures throw, and such a document is reported as not verified, not
        // invalid.
        resumo = Calcular(mdResumo, v.Canonica(inf, assinatura));
    } catch (const std::exception& e) {
        return falha(TSituacaoAssinatura::saNaoVerificada, e.what());
    }
    // An empty or undecodable DigestValue never matches, because the computed digest is always
    // non-empty on success.
    if (resumo.empty() || resumo != DeBase64(digestValue))
        return falha(TSituacaoAssinatura::saInvalida,
                     "O conteúdo do documento foi alterado depois de assinado (o resumo não confere)");

    // 2. O valor da assinatura, com a chave do certificado do documento.
    std::string textos;
    // Every certificate text in every X509Data of KeyInfo, in document order, becomes the cache
    // key and the source of the certificate list.
    for (No d = v.FilhoDsig(v.FilhoDsig(assinatura, "KeyInfo"), "X509Data"); d; d = v.ProximoDsig(d, "X509Data"))
        for (No c = v.FilhoDsig(d, "X509Certificate"); c; c = v.ProximoDsig(c, "X509Certificate"))
            textos += SemBrancos(v.Conteudo(c)) + '\n';
    const std::shared_ptr<TCertificados> certificados = Certificados(textos);
    if (certificados->lista.empty())
        return falha(TSituacaoAssinatura::saInvalida, "Documento sem o certificado do emitente na assinatura");
    X509* titular = certificados->lista.front().get();
    // Whitespace is removed inside DeBase64; an empty result later makes confere false.
    const std::string valor = DeBase64(v.Conteudo(v.FilhoDsig(assinatura, "SignatureValue")));
    bool confere = false;
    try {
        const std::string canonicoSignedInfo = v.Canonica(signedInfo, nullptr);
        // get0 borrows the key from the certificate, so nothing is freed here.
        EVP_PKEY* chave = X509_get0_pubkey(titular);
        ossl::EVP_MD_CTXPtr ctx(EVP_MD_CTX_new());
        // Verifies the raw signature over the canonical SignedInfo, not over inf. The digest step
        // above ties inf to SignedInfo.
        confere = chave && ctx && !valor.empty() &&
                  EVP_DigestVerifyInit(ctx.get(), nullptr, mdAssinatura, nullptr, chave) == 1 &&
                  EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(valor.data()), valor.size(),
                                   reinterpret_cast<const unsigned char*>(canonicoSignedInfo.data()),
                                   canonicoSignedInfo.size()) == 1;
    } catch (const std::exception& e) {
        return falha(TSituacaoAssinatura::saNaoVerificada, e.what());
    }
    // A failed verify leaves errors queued in OpenSSL; they are cleared so they do not surface in
    // later messages.
    ERR_clear_error();
    if (!confere)
        return falha(TSituacaoAssinatura::saInvalida, "A assinatura não confere com o certificado do documento");

    // 3. O certificado é do emitente: mesma raiz de CNPJ, ou o mesmo CPF.
    const std::string& doTitular = certificados->documentoTitular;
    r.CNPJTitular = doTitular;
    const No emit = v.Filho(inf, "emit");
    const std::string cnpjEmit = Aparar(v.Conteudo(v.Filho(emit, "CNPJ")));
    const std::string cpfEmit = Aparar(v.Conteudo(v.Filho(emit, "CPF")));
    if (doTitular.empty())
        return falha(TSituacaoAssinatura::saInvalida, "O certificado não traz o CNPJ nem o CPF do titular");
    // For a CNPJ only the first 8 digits, the company root, must match, so any branch may sign. A
    // CPF must match in full.
    const bool doEmitente =
        (doTitular.size() == 14 && cnpjEmit.size() == 14 && doTitular.compare(0, 8, cnpjEmit, 0, 8) == 0) ||
        (doTitular.size() == 11 && doTitular == cpfEmit);
    if (!doEmitente)
        return falha(
            TSituacaoAssinatura::saInvalida,
            "O certificado é de " + std::string(doTitular.size() == 11 ? "CPF " : "CNPJ ") +
                FormatarDocumento(doTitular) + ", não do emitente (" +
                (cnpjEmit.empty() ? "CPF " + FormatarDocumento(cpfEmit) : "CNPJ " + FormatarDocumento(cnpjEmit)) + ")");

    // 4. O protocolo de autorização é deste documento e desta assinatura.
    if (!tipo->protocolo)
        return falha(TSituacaoAssinatura::saInvalida, "Documento sem o protocolo de autorização");
    // Filho tolerates a null parent, so a missing protocol element lands on the same check.
    const No infProt = v.Filho(v.Filho(raiz, tipo->protocolo), "infProt");
    if (!infProt)
        return falha(TSituacaoAssinatura::saInvalida, "Documento sem o protocolo de autorização");
    const std::string chaveProt = Aparar(v.Conteudo(v.Filho(infProt, tipo->tagChave)));
    // A document whose Id lacked the prefix has an empty Chave and fails here unless the protocol
    // key is also empty.
    if (chaveProt != r.Chave)
        return falha(TSituacaoAssinatura::saInvalida,
                     "A chave do protocolo (" + chaveProt + ") não é a chave do documento (" + r.Chave + ")");
    // The protocol's digVal must equal the signed DigestValue, binding the authorization to this
    // exact signed content.
    if (SemBrancos(v.Conteudo(v.Filho(infProt, "digVal"))) != digestValue)
        return falha(TSituacaoAssinatura::saInvalida,
                     "O digVal do protocolo não é o resumo da assinatura do documento");

    // 5. A cadeia até as raízes ICP-Brasil e a validade na emissão.
    const No ide = v.Filho(inf, "ide");
    // dhEmi carries date and time; dEmi, used as the fallback, is a bare date that InstanteEmissao
    // reads as noon at −03:00.
    std::string textoEmissao = Aparar(v.Conteudo(v.Filho(ide, "dhEmi")));
    if (textoEmissao.empty())
        textoEmissao = Aparar(v.Conteudo(v.Filho(ide, "dEmi")));
    const auto emissao = InstanteEmissao(textoEmissao);
    if (!emissao)
        return falha(TSituacaoAssinatura::saNaoVerificada,
                     "Sem data de emissão legível: a validade do certificado não pôde ser conferida");
    // Only this step takes the lock for chain work; everything before runs without it.
    const TCadeia cadeia = Cadeia(*certificados);
    if (cadeia.situacao != TSituacaoAssinatura::saValida)
        return falha(cadeia.situacao, cadeia.motivo);
    const std::time_t quando = std::chrono::system_clock::to_time_t(*emissao);
    // Both bounds are inclusive: emission exactly at notBefore or notAfter is accepted.
    if (quando < cadeia.inicioTitular || quando > cadeia.fimTitular)
        return falha(TSituacaoAssinatura::saInvalida, "O certificado não era válido na emissão (" + Data(quando) +
                                                          "): validade de " + Data(cadeia.inicioTitular) + " a " +
                                                          Data(cadeia.fimTitular));
    if (quando < cadeia.inicioCadeia || quando > cadeia.fimCadeia)
        return falha(TSituacaoAssinatura::saInvalida,
                     "A cadeia do certificado não era válida na emissão (" + Data(quando) + ")");
    // The reason is cleared because a valid result carries no message.
    r.Situacao = TSituacaoAssinatura::saValida;
    r.Motivo.clear();
    return r;
}

// libxml2 is initialized up front because Verificar may fall back to it on any call.
TVerificadorAutenticidade::TVerificadorAutenticidade(fs::path pastaCertificados) : F(std::make_unique<TDados>()) {
    F->pasta = std::move(pastaCertificados);
    IniciarLibXml2();
}

TVerificadorAutenticidade::~TVerificadorAutenticidade() = default;

TResultadoAutenticidade TVerificadorAutenticidade::VerificarArquivo(const fs::path& arquivo) const {
    // Read in binary so the bytes reach the XML parsers unchanged.
    std::ifstream in(arquivo, std::ios::binary);
    if (!in)
        return NaoVerificada("Arquivo do documento não encontrado: " + arquivo.string());
    std::stringstream ss;
    ss << in.rdbuf();
    // bad() signals a real read failure. An empty file is not an error here; it reaches Verificar
    // as empty content.
    if (in.bad())
        return NaoVerificada("Não foi possível ler o arquivo do documento: " + arquivo.string());
    return Verificar(ss.str());
}

// Both readers end in the same Conferir template, so the reasons and statuses do not depend on
// which one parsed the file.
TResultadoAutenticidade TVerificadorAutenticidade::Verificar(const std::string& conteudo) const {
    // A forma em que circulam os documentos fiscais é lida numa passada, sem a libxml2; qualquer
    // outra (ou XML malformado) vai à libxml2, com as mesmas conferências e os mesmos motivos.
    if (const auto arvore = TArvoreSimples::Ler(conteudo))
        return F->Conferir(TVisaoSimples{*arvore});
    // Reached for XML the simple reader declines, including malformed XML, which then fails here
    // as unreadable.
    DocPtr doc = LerXml(conteudo);
    if (!doc || !xmlDocGetRootElement(doc.get()))
        return Invalida("O arquivo não é um XML legível");
    // Documents with a DTD are refused before any checks run on them.
    if (TemDTD(doc.get()))
        return Invalida("XML com declaração de tipo de documento (DTD) não é aceito");
    return F->Conferir(TVisaoLibXml2{doc.get()});
}

} // namespace quenvar::security
