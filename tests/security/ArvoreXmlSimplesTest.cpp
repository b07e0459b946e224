// SPDX-License-Identifier: Apache-2.0
// A leitura da forma simples do XML contra a libxml2: a mesma árvore (nomes, namespaces,
// atributos, textos) e a mesma forma canônica C14N nos documentos reais de ../shared/reference e em
// casos construídos; e a recusa de tudo o que sai da forma simples, inclusive o que a libxml2 também
// recusa (a leitura rápida nunca aceita XML malformado).
#include "security/ArvoreXmlSimples.h"

#include "Comum.h"
#include "security/XmlLibXml2.h"

#include <gmock/gmock.h>
#include <set>

using namespace quenvar::security::xml;
using namespace quenvar::security::testes;

namespace {

using TNo = TArvoreSimples::TNo;

// Elementos cuja forma canônica é comparada em qualquer profundidade (os que se assinam).
const std::set<std::string> kAssinados = {"infNFe",    "infCte",  "SignedInfo", "infProt",
                                          "infEvento", "infInut", "evento",     "KeyInfo"};

struct TComparacao {
    const TArvoreSimples& arvore;
    xmlDoc* doc;
    int canonicas = 0;

    // Percorre as duas árvores juntas; a forma canônica é comparada até a profundidade 3 e nos
    // elementos assinados.
    void Comparar(xmlNode* esperado, const TNo* lido, int profundidade) {
        SCOPED_TRACE(Texto(esperado->name));
        ASSERT_NE(lido, nullptr);
        EXPECT_EQ(std::string(lido->nome), Texto(esperado->name));
        EXPECT_EQ(std::string(lido->ns), esperado->ns ? Texto(esperado->ns->href) : "");
        int atributos = 0;
        for (xmlAttr* a = esperado->properties; a; a = a->next, ++atributos) {
            xmlChar* valor = xmlGetProp(esperado, a->name);
            EXPECT_EQ(arvore.Atributo(lido, Texto(a->name)).value_or("(ausente)"), Texto(valor));
            xmlFree(valor);
        }
        EXPECT_EQ(lido->atributos, static_cast<uint32_t>(atributos));
        EXPECT_EQ(arvore.Conteudo(lido), Conteudo(esperado));
        if (profundidade <= 3 || kAssinados.count(Texto(esperado->name))) {
            EXPECT_EQ(arvore.Canonica(lido), C14NSubarvore(doc, esperado));
            ++canonicas;
        }
        const TNo* filho = arvore.PrimeiroFilho(lido);
        for (xmlNode* c = esperado->children; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE)
                continue;
            Comparar(c, filho, profundidade + 1);
            if (!filho)
                return;
            filho = arvore.Proximo(filho);
        }
        EXPECT_EQ(filho, nullptr) << "elemento a mais na leitura simples";
    }
};

void CompararComLibXml2(const std::string& xml) {
    const auto arvore = TArvoreSimples::Ler(xml);
    ASSERT_TRUE(arvore.has_value()) << "fora da forma simples";
    DocPtr doc = LerXml(xml);
    ASSERT_TRUE(doc) << "a libxml2 recusou o que a leitura simples aceitou";
    TComparacao c{*arvore, doc.get()};
    c.Comparar(xmlDocGetRootElement(doc.get()), arvore->Raiz(), 0);
}

} // namespace

TEST(ArvoreXmlSimples, DocumentosDeReferenciaComoALibXml2) {
    IniciarLibXml2();
    int lidos = 0, simples = 0, assinados = 0;
    const fs::path raiz = fs::path(QUENVAR_FONTE) / ".." / "shared" / "reference";
    for (const auto& e : fs::recursive_directory_iterator(raiz)) {
        if (e.path().extension() != ".xml")
            continue;
        ++lidos;
        const std::string xml = Ler(e.path());
        const auto arvore = TArvoreSimples::Ler(xml);
        DocPtr doc = LerXml(xml);
        if (!arvore)
            continue;
        SCOPED_TRACE(e.path().string());
        ++simples;
        ASSERT_TRUE(doc) << "a libxml2 recusou o que a leitura simples aceitou";
        TComparacao c{*arvore, doc.get()};
        c.Comparar(xmlDocGetRootElement(doc.get()), arvore->Raiz(), 0);
        if (xml.find("<SignedInfo") != std::string::npos)
            ++assinados;
    }
    // Quase todos os documentos reais estão na forma simples; a comparação não pode passar vazia.
    EXPECT_GT(lidos, 50);
    EXPECT_GT(simples, lidos * 3 / 4) << simples << " de " << lidos;
    EXPECT_GT(assinados, 30);
}

TEST(ArvoreXmlSimples, CasosConstruidosComoALibXml2) {
    IniciarLibXml2();
    const char* const casos[] = {
        // Espaços nas marcas, aspas simples, atributos fora de ordem, elemento vazio, entidades.
        "<a xmlns=\"http://x/a\"><b  y='2'   x=\"1\" >t&amp;&lt;&gt;&quot;&apos;>\"'</b ><c/>\n\t<d></d></a>",
        // Namespace padrão trocado, repetido e desfeito em vários níveis.
        "<r xmlns=\"http://x/1\"><s xmlns=\"http://x/2\"><t xmlns=\"http://x/1\"><u xmlns=\"\"><w/></u></t></s>"
        "<v xmlns=\"http://x/1\"/></r>",
        "<r><s xmlns=\"\"><t/></s><n xmlns=\"http://x/n\"><m xmlns=\"\"/></n></r>",
        // Prefixos só declarados (como o xmlns:xsi da distribuição): em escopo no ápice, repetidos e trocados.
        "<r xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:b=\"http://b\" xmlns=\"http://d\">"
        "<s xmlns:b=\"http://b\"><t xmlns:b=\"http://c\" xmlns:a=\"http://a\" z=\"1\"><u/></t></s></r>",
        // CDATA (o qrCode da NFC-e) junto de texto, com o que o texto comum escaparia.
        "<r>a<![CDATA[<&>\"' ]]]]><![CDATA[>]]>b&amp;<s><![CDATA[]]></s></r>",
        // Valores de atributo com entidades e aspas de outro tipo.
        "<r a=\"&quot;x&apos;&amp;&lt;&gt;\" b='\"q\"' c=\"'\" d=\"\"/>",
        // UTF-8 de 2, 3 e 4 bytes e o caractere DEL.
        "<r>ação – € \xF0\x9D\x84\x9E \x7F</r>",
        // Declaração com todas as partes e brancos antes e depois da raiz.
        "<?xml version='1.0' encoding='utf-8' standalone='yes' ?>\n\n<r>\n<s> </s>\n</r>\n\n",
        "<?xml version=\"1.0\"?><r/>",
        // Namespace da assinatura dentro do documento, como nas NF-e.
        "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><NFe><infNFe Id=\"NFe1\" "
        "versao=\"4.00\">"
        "<emit><CNPJ>1</CNPJ></emit></infNFe><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
        "<Reference URI=\"#NFe1\"/></SignedInfo></Signature></NFe></nfeProc>",
    };
    for (const char* xml : casos) {
        SCOPED_TRACE(xml);
        CompararComLibXml2(xml);
    }
}

TEST(ArvoreXmlSimples, RecusaOQueSaiDaFormaSimples) {
    IniciarLibXml2();
    std::string fundo;
    for (int i = 0; i < 100; ++i)
        fundo += "<e>";
    for (int i = 0; i < 100; ++i)
        fundo += "</e>";
    std::string fundoDemais;
    for (int i = 0; i < 300; ++i)
        fundoDemais += "<e>";
    for (int i = 0; i < 300; ++i)
        fundoDemais += "</e>";
    const struct {
        std::string xml;
        bool malformado; ///< a libxml2 também recusa
    } casos[] = {
        // XML válido fora da forma simples: fica para a libxml2.
        {"<!DOCTYPE r><r/>", false},
        {"<r><!-- c --></r>", false},
        {"<r/><!-- depois -->", false},
        {"<!-- antes --><r/>", false},
        {"<r><?p x?></r>", false},
        {"<?xml-stylesheet href=\"a\"?><r/>", false},
        {"<r>a\r\nb</r>", false},
        {"<r>&#65;</r>", false},
        {"<r a=\"&#x9;\"/>", false},
        {"<p:r xmlns:p=\"http://x\"/>", false},
        {"<r xmlns:p=\"\"/>", false},
        {"<r xmlns:xml=\"http://www.w3.org/XML/1998/namespace\"/>", false},
        {"<r xmlns:p=\"urn:x\"/>", false},
        {"<r xml:lang=\"pt\"/>", false},
        {"<r xmlns=\"urn:x\"/>", false},
        {"<r a=\"x\ty\"/>", false},
        {"<r a=\"x\ny\"/>", false},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r/>", false},
        {"\xEF\xBB\xBF<r/>", false},
        {"<ação/>", false},
        {fundo, false},
        // Malformado: a libxml2 também recusa.
        {"", true},
        {"<r>", true},
        {"</r>", true},
        {"texto", true},
        {"<r><s></r></s>", true},
        {"<r a=\"1\" a=\"2\"/>", true},
        {"<r xmlns=\"http://a\" xmlns=\"http://b\"/>", true},
        {"<r a=\"1\"b=\"2\"/>", true},
        {"<r xmlns:p=\"http://a\" xmlns:p=\"http://b\"/>", true},
        {"<r a=1/>", true},
        {"<r/>x", true},
        {"<r/><s/>", true},
        {"<r a=\"<\"/>", true},
        {"<r>&foo;</r>", true},
        {"<r>&amp</r>", true},
        {"<r>a]]>b</r>", true},
        {"<r><![CDATA[x</r>", true},
        {"<![CDATA[x]]><r/>", true},
        {"<r><![CDATA[\x01]]></r>", true},
        {"<r><![CDATA[\xC3\x28]]></r>", true},
        {"<r>\xC3\x28</r>", true},
        {"<r>\xED\xA0\x80</r>", true},
        {"<r>\xC0\xAF</r>", true},
        {"<r>\xEF\xBF\xBE</r>", true},
        {"<r>\x01</r>", true},
        {std::string("<r>\0</r>", 8), true},
        {"<?xml version=\"1.0\"?><?xml version=\"1.0\"?><r/>", true},
        {fundoDemais, true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.xml.substr(0, 80));
        EXPECT_FALSE(TArvoreSimples::Ler(c.xml).has_value());
        if (c.malformado)
            EXPECT_FALSE(LerXml(c.xml)) << "a libxml2 aceitou: o caso não mostra nada";
        else
            EXPECT_TRUE(LerXml(c.xml)) << "a libxml2 recusou: o caso não mostra o desvio para ela";
    }
}
