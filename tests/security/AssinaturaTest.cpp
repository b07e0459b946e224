// SPDX-License-Identifier: Apache-2.0
// Assinatura XML de eventos conferida pelo xmlsec1 e validação pelos esquemas da autoridade.
#include "Comum.h"
#include "security/AssinaturaXml.h"
#include "security/Excecoes.h"

#include <gmock/gmock.h>

using namespace quenvar::security;
using namespace quenvar::security::testes;
using ::testing::AnyOf;
using ::testing::Eq;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

class AssinaturaXml : public ::testing::Test {
protected:
    void SetUp() override {
        // The whole fixture depends on the test PKI: without the company PFX, every test here and
        // in the derived schema fixture is skipped rather than failed.
        if (!fs::exists(PastaPKI() / "empresa.pfx"))
            GTEST_SKIP() << "PKI de teste ausente em " << PastaPKI();
        Configurar(ssl, pasta / "certificados");
        ssl.ArquivoPFX((PastaPKI() / "empresa.pfx").string());
        ssl.Senha(SenhaPKI());
    }

    // Confere com o xmlsec1: raiz confiável, intermediária de passagem, Id de infEvento como ID.
    void Verificar(const std::string& xml, const std::string& elementoId = "infEvento") {
        // The signed text always goes to the same file name in the test's own folder, so each call
        // overwrites the previous one and xmlsec1 reads it from disk.
        Gravar(pasta / "assinado.xml", xml);
        std::string saida;
        // The root is given as trusted and the intermediate only as untrusted, so xmlsec1 must
        // build the chain up to the root itself. The id-attr option declares the Id attribute of
        // the named element as an XML ID; without it, a reference of the form "#Id" would not
        // resolve.
        const int rc = Executar("xmlsec1 --verify --trusted-pem " + (PastaPKI() / "raiz.pem").string() +
                                    " --untrusted-pem " + (PastaPKI() / "intermediaria.pem").string() +
                                    " --id-attr:Id " + elementoId + " " + (pasta / "assinado.xml").string(),
                                saida);
        // A non-zero exit code fails the test, printing both xmlsec1's output and the document
        // that was checked.
        EXPECT_EQ(rc, 0) << saida << "\n" << xml;
    }

    PastaTemporaria pasta;
    TDFeSSL ssl;
};

// Turns a thrown EFiscalDFeException into its what() text so that tables can compare exact
// messages. Any other exception type is not caught and fails the test; a call that throws nothing
// yields the sentinel text, which no expected message matches.
std::string Mensagem(const std::function<void()>& f) {
    try {
        f();
    } catch (const EFiscalDFeException& e) {
        return e.what();
    }
    return "(nada lançado)";
}

} // namespace

TEST_F(AssinaturaXml, EventoAssinadoConfereNoXmlsec1) {
    const std::string evento = EventoCiencia();
    // Every call in this file signs the infEvento element inside the evento element. The default
    // element of Verificar is also infEvento, so the two match.
    const std::string assinado = ssl.Assinar(evento, "evento", "infEvento");

    Verificar(assinado);
    // Sem declaração na entrada, sem declaração na saída; nenhuma quebra de linha.
    EXPECT_THAT(assinado, StartsWith("<evento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\">"));
    // find_first_of returns npos only when the output contains neither CR nor LF.
    EXPECT_EQ(assinado.find_first_of("\r\n"), std::string::npos);
    // infEvento intacto, Signature como último filho de evento, vazios com início e fim.
    const std::string inf =
        evento.substr(evento.find("<infEvento"), evento.find("</infEvento>") + 12 - evento.find("<infEvento"));
    // Requires that Signature directly follows infEvento, that empty elements are written with
    // separate start and end tags, and that the Reference URI is "#" followed by the Id built from
    // the event type 210210, the test key and "01".
    EXPECT_THAT(assinado, HasSubstr(inf +
                                    "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
                                    "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/"
                                    "REC-xml-c14n-20010315\"></CanonicalizationMethod>"
                                    "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\">"
                                    "</SignatureMethod><Reference URI=\"#ID210210" +
                                    std::string(ChaveTeste) + "01\"><Transforms>"));
    EXPECT_THAT(assinado, HasSubstr("</X509Certificate></X509Data></KeyInfo></Signature></evento>"));
    // The embedded certificate must be exactly the DER of the loaded PFX in Base64, with no line
    // breaks.
    EXPECT_THAT(assinado, HasSubstr("<X509Certificate>" + ssl.DadosCertificado().DERBase64 + "</X509Certificate>"));
    EXPECT_EQ(evento, EventoCiencia()) << "a entrada não muda";

    // Assinar de novo troca a assinatura existente (continua uma só, e válida).
    const std::string reassinado = ssl.Assinar(assinado, "evento", "infEvento");
    // find and rfind give the same position only when "<Signature " occurs exactly once. The
    // Verificar call below shows that this one signature is present and valid.
    EXPECT_EQ(reassinado.find("<Signature "), reassinado.rfind("<Signature "));
    Verificar(reassinado);
}

TEST_F(AssinaturaXml, DeclaracaoAcentosEQuebras) {
    const std::string declaracao = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    // Declaração UTF-8 volta exatamente igual; texto acentuado assinado sobre os bytes UTF-8.
    const std::string comDeclaracao = declaracao + EventoCiencia("Operação não reconhecida pela empresa");
    const std::string a = ssl.Assinar(comDeclaracao, "evento", "infEvento");
    // The UTF-8 declaration is kept verbatim in front of the root. The accented text must survive
    // unescaped, since the digest is taken over its UTF-8 bytes.
    EXPECT_THAT(a, StartsWith(declaracao + "<evento"));
    EXPECT_THAT(a, HasSubstr("Operação não reconhecida"));
    Verificar(a);

    const std::string minuscula = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>";
    // A lowercase encoding and an extra standalone attribute still count as UTF-8, and the
    // declaration is copied unchanged.
    EXPECT_THAT(ssl.Assinar(minuscula + EventoCiencia(), "evento", "infEvento"), StartsWith(minuscula + "<evento"));

    // Declaração sem UTF-8 sai; a saída fica sem declaração.
    const std::string semUtf8 = ssl.Assinar("<?xml version=\"1.0\"?>" + EventoCiencia(), "evento", "infEvento");
    EXPECT_THAT(semUtf8, StartsWith("<evento"));

    // Entrada com quebras de linha (indentada): a saída não tem quebras e a assinatura vale.
    std::string indentado = EventoCiencia("linha um\nlinha dois");
    // Puts a newline and two spaces before four of the tags. This makes the input indented, while
    // the justification text also carries its own "\n".
    for (const char* tag : {"<infEvento", "<cOrgao", "<detEvento", "</infEvento"}) {
        const auto p = indentado.find(tag);
        indentado.insert(p, "\n  ");
    }
    const std::string b = ssl.Assinar(indentado, "evento", "infEvento");
    EXPECT_EQ(b.find_first_of("\r\n"), std::string::npos);
    Verificar(b);
}

TEST_F(AssinaturaXml, SemIdAReferenciaEOdocumentoInteiro) {
    std::string evento = EventoCiencia();
    // Removes the whole Id attribute. The count is ` Id="` (5), "ID210210" (8), the 44-character
    // key, "01" (2) and the closing quote (1), which makes 60 characters.
    evento.replace(evento.find(" Id=\""), 5 + 8 + 44 + 2 + 1, "");
    const std::string assinado = ssl.Assinar(evento, "evento", "infEvento");
    // With no Id to point at, the reference URI is empty, meaning the whole document; xmlsec1 must
    // still accept it.
    EXPECT_THAT(assinado, HasSubstr("<Reference URI=\"\">"));
    Verificar(assinado);
}

TEST_F(AssinaturaXml, EntradasRuins) {
    struct Caso {
        std::string xml, mensagem;
    };
    const std::string ev = EventoCiencia();
    // Each bad input maps to the exact message the signer raises. The cases are: an unquoted Id,
    // an unterminated quote, a document that ends early, a root with no infEvento, and an
    // infEvento under the wrong root.
    const Caso casos[] = {
        {"<evento><infEvento Id=ID1></infEvento></evento>", "Não encontrei inicio do URI: aspas inicial"},
        {"<evento><infEvento Id=\"ID1></infEvento></evento>", "Não encontrei inicio do URI: aspas final"},
        {"<evento><infEvento Id=\"ID1\">", "Erro: Falha ao interpretar o XML \"xmlParseDoc\""},
        {"<outro Id=\"ID1\"><x/></outro>", "Erro: Falha ao localizar o nó de Assinatura"},
        {"<outro><infEvento Id=\"ID1\"/></outro>", "Nenhum elemento encontrado"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(Mensagem([&] { ssl.Assinar(c.xml, "evento", "infEvento"); }), c.mensagem) << c.xml;

    // Expansão de entidades e entidade externa: recusadas pela libxml2 ou por trazerem DTD.
    const auto recusado = AnyOf(Eq("Erro: XML com declaração de tipo de documento (DTD) não é aceito"),
                                Eq("Erro: Falha ao interpretar o XML \"xmlParseDoc\""));
    // The first case nests entity references to three levels, 10 × 10 × 10, so "&c;" would expand
    // to 1000 copies of the 10-character entity "a". The second names an external file entity, and
    // the third points at an external DTD on local port 9.
    for (const std::string hostil :
         {"<!DOCTYPE evento [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
          "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]><evento><infEvento Id=\"ID1\">&c;</infEvento></evento>",
          "<!DOCTYPE evento [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><evento><infEvento Id=\"ID1\">&x;"
          "</infEvento></evento>",
          "<!DOCTYPE evento SYSTEM \"http://127.0.0.1:9/x.dtd\"><evento><infEvento Id=\"ID1\"/></evento>"}) {
        const std::string m = Mensagem([&] { ssl.Assinar(hostil, "evento", "infEvento"); });
        EXPECT_THAT(m, recusado) << hostil;
    }

    // 50 MB de aninhamento: recusado pelo limite de profundidade, sem travar.
    std::string fundo;
    // The loop appends "<a>" until the string reaches 25 << 20 bytes (26,214,400). That is about
    // 8.7 million nested elements that are never closed.
    fundo.reserve(50u << 20);
    fundo = "<evento><infEvento Id=\"ID1\">";
    while (fundo.size() < (25u << 20))
        fundo += "<a>";
    EXPECT_EQ(Mensagem([&] { ssl.Assinar(fundo, "evento", "infEvento"); }),
              "Erro: Falha ao interpretar o XML \"xmlParseDoc\"");
    std::string msg;
    // Validar returns false for the same input instead of throwing.
    EXPECT_FALSE(ssl.Validar(fundo, (PastaEsquemasNFe() / "envConfRecebto_v1.00.xsd").string(), msg));
}

TEST_F(AssinaturaXml, ModeloEUri) {
    EXPECT_EQ(ObterURI("<evento versao=\"1\"><infEvento Id=\"ID123\">", "evento", ""), "ID123");
    EXPECT_EQ(ObterURI("<evento><infEvento>", "evento", ""), "");
    EXPECT_EQ(ObterURI("<a Id=\"X\"/><evento><b Id=\"Y\"/>", "evento", ""), "Y");
    // An empty URI, the SHA-256 digest and the last flag set to false give a template with an
    // empty Reference URI, the RSA-SHA256 method, an empty KeyInfo and no newlines.
    const std::string modelo = MontarModeloAssinatura("", dgstSHA256, "", false);
    EXPECT_THAT(modelo, HasSubstr("<Reference URI=\"\">"));
    EXPECT_THAT(modelo, HasSubstr("xmldsig-more#rsa-sha256"));
    EXPECT_THAT(modelo, HasSubstr("<KeyInfo></KeyInfo>"));
    EXPECT_THAT(modelo, Not(HasSubstr("\n")));

    // A TDFeSSL with no configuration is enough: choosing the xmlsec library throws at once in
    // this build.
    TDFeSSL base;
    EXPECT_EQ(Mensagem([&] { base.SSLXmlSignLib(xsXmlSec); }),
              "Suporte a \"xsXmlSec\" não está disponível nesta compilação");
}

// Adds a schema from the authority's set on top of the signing fixture, and skips when that schema
// file has not been generated.
class ValidacaoEsquema : public AssinaturaXml {
protected:
    void SetUp() override {
        AssinaturaXml::SetUp();
        // GTEST_SKIP in the base SetUp only returns from that function, so the skip must be
        // checked again here before going on.
        if (IsSkipped())
            return;
        esquema = (PastaEsquemasNFe() / "envConfRecebto_v1.00.xsd").string();
        if (!fs::exists(esquema))
            GTEST_SKIP() << "esquemas da autoridade ausentes (alvo esquemas_teste): " << esquema;
    }
    std::string esquema;
};

TEST_F(ValidacaoEsquema, EventoAssinadoValidoEInvalidos) {
    std::string msg;
    // LoteEventos wraps the signed event in the batch element, which is what this schema
    // describes.
    const std::string lote = LoteEventos(ssl.Assinar(EventoCiencia(), "evento", "infEvento"));
    EXPECT_TRUE(ssl.Validar(lote, esquema, msg)) << msg;
    // After a successful validation, msg is left empty.
    EXPECT_EQ(msg, "");
    // Com justificativa acentuada também (o esquema aceita a faixa Latin-1).
    EXPECT_TRUE(ssl.Validar(LoteEventos(ssl.Assinar(EventoCiencia("Operação não realizada"), "evento", "infEvento")),
                            esquema, msg))
        << msg;

    // Sem assinatura: falso com código e mensagem da biblioteca.
    EXPECT_FALSE(ssl.Validar(LoteEventos(EventoCiencia()), esquema, msg));
    // Failure messages carry a code and the library's text, separated by " - ".
    EXPECT_THAT(msg, HasSubstr(" - "));
    EXPECT_THAT(msg, HasSubstr("Signature"));
    // Tipo de evento fora da lista.
    std::string ruim = lote;
    // 16 is the length of "<tpEvento>210210". Only the event type changes, so the signature part
    // of the batch still passes, and only tpEvento is reported.
    ruim.replace(ruim.find("<tpEvento>210210"), 16, "<tpEvento>999999");
    EXPECT_FALSE(ssl.Validar(ruim, esquema, msg));
    EXPECT_THAT(msg, HasSubstr("tpEvento"));
    // A document cut short and one with a DTD both make Validar return false instead of throwing.
    EXPECT_FALSE(ssl.Validar("<envEvento", esquema, msg));
    EXPECT_EQ(msg, "Erro: Falha ao interpretar o XML \"xmlParseDoc\"");
    EXPECT_FALSE(ssl.Validar("<!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><a>&x;</a>", esquema, msg));

    // Esquema não informado ou ausente: exceção, não falso.
    EXPECT_EQ(Mensagem([&] { ssl.Validar(lote, "", msg); }), "Arquivo de Schema não especificado");
    const std::string ausente = (pasta / "nao-existe.xsd").string();
    EXPECT_EQ(Mensagem([&] { ssl.Validar(lote, ausente, msg); }), "Arquivo \r\n" + ausente + "\r\nNão encontrado");
    Gravar(pasta / "ruim.xsd", "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element/></xs:schema>");
    EXPECT_FALSE(ssl.Validar(lote, (pasta / "ruim.xsd").string(), msg));
    EXPECT_EQ(msg, "Erro: Schema inválido");
}

TEST_F(ValidacaoEsquema, CacheReleEsquemaAlterado) {
    const fs::path xsd = pasta / "simples.xsd";
    const std::string cabeca = "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element name=\"a\" "
                               "type=\"xs:";
    // The first version types "a" as xs:int. The second uses xs:string, which is three bytes
    // longer, so the file size changes between the two writes.
    Gravar(xsd, cabeca + "int\"/></xs:schema>");
    std::string msg;
    EXPECT_TRUE(ssl.Validar("<a>12</a>", xsd.string(), msg)) << msg;
    EXPECT_FALSE(ssl.Validar("<a>x</a>", xsd.string(), msg));
    // Arquivo trocado (outro tamanho): o cache lê de novo.
    Gravar(xsd, cabeca + "string\"/></xs:schema>");
    EXPECT_TRUE(ssl.Validar("<a>x</a>", xsd.string(), msg)) << msg;
}
