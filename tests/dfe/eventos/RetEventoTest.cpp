// SPDX-License-Identifier: Apache-2.0
// Leitura das respostas de evento da NF-e e do CT-e.
#include "dfe/eventos/RetEvento.h"

#include <gtest/gtest.h>

using namespace quenvar::dfe;

namespace {

// A batch reply with two items. The first is accepted and carries an Id, a CPFDest and two
// chNFePend entries. The second is a rejection with no Id, no nProt and no pending keys, so the
// test can check that absent elements leave their fields at the defaults.
const std::string kResposta =
    "<retEnvEvento versao=\"1.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><idLote>123456789012345</idLote>"
    "<tpAmb>2</tpAmb><verAplic>AN_1.5.0</verAplic><cOrgao>91</cOrgao><cStat>128</cStat>"
    "<xMotivo>Lote de evento processado</xMotivo>"
    "<retEvento versao=\"1.00\"><infEvento Id=\"ID891240000000001\"><tpAmb>2</tpAmb><verAplic>AN_1.5.0</verAplic>"
    "<cOrgao>91</cOrgao><cStat>135</cStat><xMotivo>Evento registrado e vinculado a NF-e</xMotivo>"
    "<chNFe>35241211444777000161550010000012341123456780</chNFe><tpEvento>210210</tpEvento>"
    "<xEvento>Ciencia da Operacao</xEvento><nSeqEvento>1</nSeqEvento><CPFDest>12345678909</CPFDest>"
    "<dhRegEvento>2026-12-15T10:20:31-03:00</dhRegEvento><nProt>891240000000001</nProt>"
    "<chNFePend>35241211444777000161550010000012341123456781</chNFePend>"
    "<chNFePend>35241211444777000161550010000012341123456782</chNFePend></infEvento></retEvento>"
    "<retEvento versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><verAplic>AN_1.5.0</verAplic><cOrgao>91</cOrgao>"
    "<cStat>573</cStat><xMotivo>Rejeicao: Duplicidade de evento</xMotivo>"
    "<chNFe>35241211444777000161550010000012341123456799</chNFe><tpEvento>110112</tpEvento>"
    "<nSeqEvento>1</nSeqEvento><dhRegEvento>2026-12-15T10:20:31-03:00</dhRegEvento></infEvento></retEvento>"
    "</retEnvEvento>";

} // namespace

TEST(RetEventoNFe, LoteEItensComPendenciasECPFDoDestinatario) {
    TRetEventoNFe r;
    // ASSERT stops the test on failure, because every later check reads fields that LerXml fills.
    ASSERT_TRUE(r.LerXml(kResposta));
    EXPECT_EQ(r.versao, "1.00");
    // The lot number has 15 digits, more than 32 bits can hold, so this check also fails if the
    // value is truncated when read.
    EXPECT_EQ(r.idLote, 123456789012345);
    // tpAmb 2 in the text is expected as taHomologacao; the CT-e test below expects 1 as
    // taProducao.
    EXPECT_EQ(r.tpAmb, taHomologacao);
    EXPECT_EQ(r.cStat, 128);
    EXPECT_EQ(r.cOrgao, 91);
    EXPECT_EQ(r.xMotivo, "Lote de evento processado");
    ASSERT_EQ(r.retEvento.size(), 2u);
    const TRetInfEvento& a = r.retEvento[0].RetInfEvento;
    EXPECT_EQ(a.Id, "ID891240000000001");
    EXPECT_EQ(a.cStat, 135);
    EXPECT_EQ(a.tpEvento, teManifDestCiencia);
    // The item has no CNPJDest element. The value of its CPFDest element is expected in the
    // CNPJDest field.
    EXPECT_EQ(a.CNPJDest, "12345678909");
    EXPECT_EQ(a.nProt, "891240000000001");
    // The -03:00 offset does not shift the time: the expected value keeps 10:20:31 as written, and
    // its last field is 0.
    EXPECT_EQ(a.dhRegEvento, (TDataHora{2026, 12, 15, 10, 20, 31, 0}));
    EXPECT_EQ(a.chNFePend.size(), 2u);
    // Each NF-e item keeps its own infEvento text, prefixed with an XML declaration; the CT-e item
    // below is expected without one.
    EXPECT_TRUE(a.XML.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?><infEvento Id=")) << a.XML;
    const TRetInfEvento& b = r.retEvento[1].RetInfEvento;
    EXPECT_EQ(b.cStat, 573);
    EXPECT_EQ(b.tpEvento, teCancSubst);
    EXPECT_EQ(b.nProt, "");
    EXPECT_TRUE(b.chNFePend.empty());
    // For a retEnvEvento reply the top-level XML stays empty; only the procEventoNFe form in the
    // last test fills it.
    EXPECT_TRUE(r.XML.empty());
}

TEST(RetEventoNFe, FalhaNoMeioGuardaOQueFoiLido) {
    std::string ruim = kResposta;
    // find returns the first dhRegEvento, which is in the first item, and its four year digits
    // become "20x6". The lot header has therefore already been read when the date conversion
    // fails.
    ruim.replace(ruim.find("2026-12-15T10:20:31"), 4, "20x6");
    TRetEventoNFe r;
    EXPECT_FALSE(r.LerXml(ruim));
    EXPECT_EQ(r.cStat, 128);
    EXPECT_EQ(r.xMotivo, "Lote de evento processado");
    TRetEventoNFe vazio;
    // Text with no recognised root is not an error. LerXml returns true and leaves every field at
    // its default, here cStat 0.
    EXPECT_TRUE(vazio.LerXml("isto nao e XML"));
    EXPECT_EQ(vazio.cStat, 0);
}

TEST(RetEventoCTe, StatusDoUltimoItemEItemVazioSemInfEvento) {
    const std::string resp =
        "<retEventoCTe versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/cte\"><infEvento "
        "Id=\"ID135000000000001\">"
        "<tpAmb>1</tpAmb><verAplic>SP-CTe</verAplic><cOrgao>35</cOrgao><cStat>135</cStat>"
        "<xMotivo>Evento registrado e vinculado a CT-e</xMotivo>"
        "<chCTe>35241211444777000161570010000043211876543212</chCTe><tpEvento>610110</tpEvento>"
        "<xEvento>Prestacao do Servico em Desacordo</xEvento><nSeqEvento>1</nSeqEvento>"
        "<dhRegEvento>2026-12-15T10:20:31-03:00</dhRegEvento><nProt>135240000000001</nProt></infEvento>"
        "</retEventoCTe>";
    TRetEventoCTe r;
    ASSERT_TRUE(r.LerXml(resp));
    EXPECT_EQ(r.versao, "4.00");
    // The reply-level cStat, tpAmb and xMotivo are expected to equal those of the infEvento item,
    // while verAplic is not carried up, as the last check of this block shows.
    EXPECT_EQ(r.cStat, 135);
    EXPECT_EQ(r.tpAmb, taProducao);
    EXPECT_EQ(r.xMotivo, "Evento registrado e vinculado a CT-e");
    ASSERT_EQ(r.retEvento.size(), 1u);
    EXPECT_EQ(r.retEvento[0].RetInfEvento.tpEvento, tePrestDesacordo);
    EXPECT_EQ(r.retEvento[0].RetInfEvento.chCTe, "35241211444777000161570010000043211876543212");
    EXPECT_TRUE(r.retEvento[0].RetInfEvento.XML.starts_with("<infEvento Id="));
    EXPECT_TRUE(r.verAplic.empty());

    TRetEventoCTe semItem;
    // A root with no infEvento still yields one item whose cStat is 0, so retEvento[0] exists even
    // for an empty reply.
    ASSERT_TRUE(semItem.LerXml("<retEventoCTe versao=\"4.00\"></retEventoCTe>"));
    ASSERT_EQ(semItem.retEvento.size(), 1u);
    EXPECT_EQ(semItem.retEvento[0].RetInfEvento.cStat, 0);
    EXPECT_EQ(semItem.cStat, 0);
}

TEST(RetEventoNFe, EventoProcessadoPreencheOEventoEAAssinatura) {
    const std::string proc =
        "<procEventoNFe versao=\"1.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><evento versao=\"1.00\">"
        "<infEvento Id=\"ID2102403524121144477700016155001000001234112345678001\"><cOrgao>91</cOrgao><tpAmb>1</tpAmb>"
        "<CNPJ>11222333000181</CNPJ><chNFe>35241211444777000161550010000012341123456780</chNFe>"
        "<dhEvento>2026-12-15T10:20:30-03:00</dhEvento><tpEvento>210240</tpEvento><nSeqEvento>1</nSeqEvento>"
        "<verEvento>1.00</verEvento><detEvento versao=\"1.00\"><descEvento>Operacao nao Realizada</descEvento>"
        "<xJust>Mercadoria nao foi entregue</xJust></detEvento></infEvento>"
        "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo><Reference URI=\"#ID2102\">"
        "<DigestValue>ZGlnZXN0</DigestValue></Reference></SignedInfo><SignatureValue>YXNz</SignatureValue>"
        "<KeyInfo><X509Data><X509Certificate>Y2VydA==</X509Certificate></X509Data></KeyInfo></Signature></evento>"
        "<retEvento versao=\"1.00\"><infEvento Id=\"ID891\"><tpAmb>1</tpAmb><cStat>135</cStat>"
        "<chNFe>35241211444777000161550010000012341123456780</chNFe><nProt>891260000000001</nProt></infEvento>"
        "</retEvento></procEventoNFe>";
    // A processed event: the evento part fills InfEvento and signature, the retEvento part fills
    // retEvento, and the whole input text is kept in XML.
    TRetEventoNFe r;
    ASSERT_TRUE(r.LerXml(proc));
    EXPECT_EQ(r.InfEvento.id, "ID2102403524121144477700016155001000001234112345678001");
    EXPECT_EQ(r.InfEvento.tpEvento, teManifDestOperNaoRealizada);
    // cOrgao is a call here, not a field, and is expected to give the value of the cOrgao element.
    EXPECT_EQ(r.InfEvento.cOrgao(), 91);
    EXPECT_EQ(r.InfEvento.CNPJ, "11222333000181");
    EXPECT_EQ(r.InfEvento.detEvento.xJust, "Mercadoria nao foi entregue");
    EXPECT_EQ(r.InfEvento.dhEvento, (TDataHora{2026, 12, 15, 10, 20, 30, 0}));
    // URI, DigestValue and X509Certificate are expected exactly as written inside the Signature
    // elements.
    EXPECT_EQ(r.signature.URI, "#ID2102");
    EXPECT_EQ(r.signature.DigestValue, "ZGlnZXN0");
    EXPECT_EQ(r.signature.X509Certificate, "Y2VydA==");
    EXPECT_EQ(r.XML, proc);
    ASSERT_EQ(r.retEvento.size(), 1u);
    EXPECT_EQ(r.retEvento[0].RetInfEvento.cStat, 135);
    EXPECT_EQ(r.retEvento[0].RetInfEvento.nProt, "891260000000001");
}
