// SPDX-License-Identifier: Apache-2.0
// Leitura dos CT-e: as amostras reais de cada leiaute (lidas no lugar) e textos pequenos nossos
// para as regras de versão, tomador, ICMS, separação e codificação.
#include "dfe/cte/FiscalCTe.h"
#include "dfe/nfe/FiscalNFe.h"
#include "documents/cte/Conhecimentos.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

using namespace quenvar::documents::cte;
using quenvar::dfe::TFiscalCTe;
using quenvar::documents::EValorForaDaFaixa;
using quenvar::documents::TDecimal4;
namespace fs = std::filesystem;

namespace {

// Sample files live under the shared reference folder, located from the QUENVAR_FONTE build
// directory.
fs::path Referencia(const std::string& nome) {
    return fs::path(QUENVAR_FONTE) / ".." / "shared" / "reference" / "cte" / nome;
}

// Um CT-e pequeno: `ide` recebe o que vai depois de <tpServ>, `resto` o que vem depois de ide.
std::string CTeMinimo(const std::string& versao, const std::string& ide, const std::string& resto,
                      const std::string& raiz = "CTe") {
    // The fixed ide fields and the 44-digit Id after "CTe" make the text readable by every version
    // tested. raiz lets the tests build a CTeOS instead of a CTe.
    return "<" + raiz + " xmlns=\"http://www.portalfiscal.inf.br/cte\"><infCte versao=\"" + versao +
           "\" Id=\"CTe35240611444777000161570010000000151000000150\"><ide><cUF>35</cUF><CFOP>5353</CFOP>"
           "<natOp>FRETE</natOp><mod>57</mod><serie>1</serie><nCT>15</nCT><dhEmi>2024-06-10T08:30:00-03:00</dhEmi>"
           "<tpEmis>1</tpEmis><tpAmb>2</tpAmb><tpCTe>0</tpCTe><modal>01</modal><tpServ>0</tpServ>" +
           ide + "</ide>" + resto + "</infCte></" + raiz + ">";
}

class LeituraCTe : public ::testing::Test {
protected:
    // Declared before lista so that it already exists when lista receives its address.
    TFiscalCTe componente;
    TConhecimentos lista{&componente};

    // Clears, loads one text and returns its first CT-e. The reference points into lista, so each
    // test reads it before calling Carregar again.
    const TCTe& Carregar(const std::string& texto) {
        lista.Clear();
        EXPECT_TRUE(lista.LoadFromString(texto));
        return lista.Items(0).CTe;
    }
};

// One row of expected values per sample file. chavesNFe is the number of referenced NF-e keys, and
// cStat is 0 where the file has no protocol.
struct TAmostra {
    const char* arquivo;
    double versao;
    int modelo;
    int nCT;
    int cStat;
    size_t chavesNFe;
    TpcnCSTIcms situacao;
    TpcnModal modal;
    TpcnTomador tomador;
};

class AmostrasCTe : public LeituraCTe, public ::testing::WithParamInterface<TAmostra> {};

// Each sample must give exactly one item with a 44-character key, a non-empty issuer name and a
// nonzero total.
TEST_P(AmostrasCTe, LeOsCamposDoDACTE) {
    const TAmostra a = GetParam();
    ASSERT_TRUE(lista.LoadFromFile(Referencia(a.arquivo)));
    ASSERT_EQ(lista.Count(), 1);
    const Conhecimento& item = lista.Items(0);
    const TCTe& c = item.CTe;
    EXPECT_EQ(item.NomeArq, Referencia(a.arquivo));
    EXPECT_DOUBLE_EQ(c.infCTe.Versao, a.versao);
    EXPECT_EQ(item.NumID().size(), 44u);
    EXPECT_EQ(c.ide.modelo, a.modelo);
    EXPECT_EQ(c.ide.nCT, a.nCT);
    EXPECT_EQ(item.cStat(), a.cStat);
    EXPECT_EQ(c.infCTeNorm.infDoc.infNFe.size(), a.chavesNFe);
    for (const auto& nfe : c.infCTeNorm.infDoc.infNFe)
        EXPECT_EQ(nfe.chave.size(), 44u) << nfe.chave;
    EXPECT_EQ(c.imp.ICMS.SituTrib, a.situacao);
    EXPECT_EQ(c.ide.modal, a.modal);
    EXPECT_EQ(c.ide.toma03.toma, a.tomador);
    EXPECT_FALSE(c.emit.xNome.empty());
    EXPECT_FALSE(c.vPrest.vTPrest.Zero());
    // O original guarda a declaração UTF-8; o assinado só quando há assinatura.
    EXPECT_TRUE(item.XMLOriginal.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    // XMLAssinado is filled exactly when the signature has a DigestValue.
    EXPECT_EQ(item.XMLAssinado.empty(), c.signature.DigestValue.empty());
}

INSTANTIATE_TEST_SUITE_P(Referencias, AmostrasCTe,
                         ::testing::Values(TAmostra{"cteProc-2.00_PR_rodo_ICMSSN_cancelado_homolog__sped-da.xml", 2.0,
                                                    57, 1003, 100, 1, cstICMSSN, mdRodoviario, tmRemetente},
                                           TAmostra{"cteProc-3.00_RN_rodo_ICMS20_prod_cStat101-cancelado__sped-da.xml",
                                                    3.0, 57, 781, 101, 1, cst20, mdRodoviario, tmDestinatario},
                                           TAmostra{"CTe-3.00_SP_multimodal_8chavesNFe_prod__nfelib.xml", 3.0, 57,
                                                    22222, 0, 8, cst00, mdMultimodal, tmDestinatario},
                                           TAmostra{"cteOSProc-3.00_PR_mod67_tpServ6_homolog__sped-da.xml", 3.0, 67, 8,
                                                    100, 0, cstICMSSN, mdRodoviario, tmRemetente},
                                           TAmostra{"cte-4.00_test_overload__BrazilFiscalReport.xml", 4.0, 57, 99203223,
                                                    100, 14, cst00, mdRodoviario, tmRemetente},
                                           TAmostra{"cte-4.00_icms_st__BrazilFiscalReport.xml", 4.0, 57, 99203223, 100,
                                                    1, cst60, mdRodoviario, tmRemetente},
                                           TAmostra{"cte-4.00_aquaviario_test__BrazilFiscalReport.xml", 4.0, 57, 575, 0,
                                                    1, cst00, mdAquaviario, tmDestinatario}));

TEST_F(LeituraCTe, AmostraQuatroZeroZeroPreencheGruposDoDACTE) {
    ASSERT_TRUE(lista.LoadFromFile(Referencia("cte-4.00_test_1__BrazilFiscalReport.xml")));
    const TCTe& c = lista.Items(0).CTe;
    EXPECT_EQ(c.ide.CFOP, 6353);
    EXPECT_EQ(c.ide.tpAmb, quenvar::dfe::taHomologacao);
    EXPECT_EQ(c.ide.cMunFim, 3556453);
    EXPECT_EQ(c.ide.indGlobalizado, tiNao);
    EXPECT_EQ(c.ide.dhEmi, (quenvar::dfe::TDataHora{2024, 3, 27, 0, 0, 0, 0}));
    EXPECT_EQ(c.emit.enderEmit.fone, "48999000066");
    EXPECT_EQ(c.emit.enderEmit.CEP, 88240000);
    EXPECT_EQ(c.dest.Ender.xCpl, "AO LADO DE EMPRESA FANTASMA");
    ASSERT_EQ(c.vPrest.Comp.size(), 6u);
    EXPECT_EQ(c.vPrest.Comp[5].xNome, "TAS");
    // DeEscalado takes the value times 10^4, so 32700 is 3.27 and 265400 below is 26.54.
    EXPECT_EQ(c.vPrest.Comp[5].vComp, TDecimal4::DeEscalado(32700));
    EXPECT_EQ(c.imp.ICMS.CST00.vICMS, TDecimal4::DeEscalado(265400));
    ASSERT_EQ(c.infCTeNorm.infCarga.infQ.size(), 5u);
    EXPECT_EQ(c.infCTeNorm.infCarga.infQ[4].cUnid, 1);
    EXPECT_EQ(c.infCTeNorm.infCarga.infQ[4].tpMed, "PESO BASE DE CALCULO");
    EXPECT_EQ(c.infCTeNorm.infCarga.infQ[4].qCarga, TDecimal4::DeEscalado(2098000));
    EXPECT_EQ(c.infCTeNorm.rodo.RNTRC, "23920392");
    ASSERT_EQ(c.Compl.ObsCont.size(), 1u);
    EXPECT_EQ(c.Compl.ObsCont[0].xCampo, "Lei da Transparencia");
    // A entidade do QR Code já vem decodificada.
    EXPECT_EQ(
        c.infCTeSupl.qrCodCTe,
        "https://dfe-portal.svrs.rs.gov.br/cte/qrCode?chCTe=42240302484555000343570020003396861081562222&tpAmb=1");
    EXPECT_EQ(c.procCTe.nProt, "2324240111249023");
    EXPECT_EQ(c.procCTe.dhRecbto, (quenvar::dfe::TDataHora{2024, 3, 27, 20, 17, 16, 0}));
}

TEST_F(LeituraCTe, TomadorEmToma4TambemEmToma03) {
    ASSERT_TRUE(lista.LoadFromFile(Referencia("cte-4.00_tomador_outros__BrazilFiscalReport.xml")));
    const TCTe& c = lista.Items(0).CTe;
    // toma4 with toma 4 is mirrored into toma03, so code reading only toma03 still sees tmOutros.
    EXPECT_EQ(c.ide.toma03.toma, tmOutros);
    EXPECT_EQ(c.ide.toma4.toma, tmOutros);
    EXPECT_FALSE(c.ide.toma4.xNome.empty());
    EXPECT_FALSE(c.ide.toma4.Ender.xMun.empty());

    // Num texto nosso, o tomador sem endereço e com CPF.
    const TCTe& d = Carregar(CTeMinimo(
        "3.00", "<toma4><toma>4</toma><CPF>12345678909</CPF><xNome>TOMADOR SEM ENDERECO</xNome></toma4>", ""));
    EXPECT_EQ(d.ide.toma03.toma, tmOutros);
    // A CPF goes into the same CNPJCPF field as a CNPJ, and the missing address stays empty.
    EXPECT_EQ(d.ide.toma4.CNPJCPF, "12345678909");
    EXPECT_EQ(d.ide.toma4.xNome, "TOMADOR SEM ENDERECO");
    EXPECT_TRUE(d.ide.toma4.Ender.xLgr.empty());
}

// Each ICMS group accepts only the CSTs that belong to it.
TEST_F(LeituraCTe, VariantesDoICMSConferemOCST) {
    struct TCaso {
        const char* icms;
        TpcnCSTIcms esperado;
    } casos[] = {
        {"<ICMS45><CST>41</CST></ICMS45>", cst41},
        {"<ICMS45><CST>40</CST></ICMS45>", cst40},
        {"<ICMS45><CST>51</CST></ICMS45>", cst51},
        // CST de outra variante: o grupo é ignorado e a situação fica a inicial.
        {"<ICMS45><CST>00</CST></ICMS45>", cst00},
        {"<ICMS20><CST>00</CST><vBC>10.00</vBC></ICMS20>", cst00},
        {"<ICMS90><CST>90</CST><vBC>10.00</vBC><pICMS>12.00</pICMS><vICMS>1.20</vICMS></ICMS90>", cst90},
        {"<ICMSOutraUF><CST>90</CST><vICMSOutraUF>3.00</vICMSOutraUF></ICMSOutraUF>", cstICMSOutraUF},
        {"<ICMSSN><CST>90</CST><indSN>1</indSN></ICMSSN>", cstICMSSN},
    };
    for (const auto& caso : casos) {
        const TCTe& c = Carregar(CTeMinimo("4.00", "", std::string("<imp><ICMS>") + caso.icms + "</ICMS></imp>"));
        EXPECT_EQ(c.imp.ICMS.SituTrib, caso.esperado) << caso.icms;
    }
    // Shows that the group with a foreign CST is not stored at all, not just left with the old
    // situation.
    const TCTe& c = Carregar(CTeMinimo("4.00", "", "<imp><ICMS><ICMS45><CST>00</CST></ICMS45></ICMS></imp>"));
    EXPECT_TRUE(c.imp.ICMS.CST45.CST.empty());
    const TCTe& outra = Carregar(
        CTeMinimo("4.00", "",
                  "<imp><ICMS><ICMSOutraUF><CST>90</CST><vICMSOutraUF>3.00</vICMSOutraUF></ICMSOutraUF></ICMS></imp>"));
    // 3.00 read as 30000 in ten-thousandths.
    EXPECT_EQ(outra.imp.ICMS.ICMSOutraUF.vICMSOutraUF, TDecimal4::DeEscalado(30000));
}

TEST_F(LeituraCTe, RegrasPorVersao) {
    const std::string ide = "<forPag>1</forPag><indGlobalizado>1</indGlobalizado>";
    const std::string resto = "<infCTeNorm><infCteSub><chCte>1</chCte><refCteAnu>2</refCteAnu>"
                              "<indAlteraToma>1</indAlteraToma></infCteSub></infCTeNorm>"
                              "<infCteComp><chave>C2</chave><chCTe>C3</chCTe></infCteComp>";
    const TCTe& v2 = Carregar(CTeMinimo("2.00", ide, resto));
    // Under 2.00 the same ide gives fpAPagar and tiNao, while 3.00 below gives fpPago and tiSim.
    EXPECT_EQ(v2.ide.forPag, fpAPagar);
    EXPECT_EQ(v2.ide.indGlobalizado, tiNao);
    // refCteAnu is read only from 3.00 on. The 2.00 complement key comes from <chave>, not
    // <chCTe>.
    EXPECT_TRUE(v2.infCTeNorm.infCteSub.refCteAnu.empty());
    ASSERT_EQ(v2.infCteComp.size(), 1u);
    EXPECT_EQ(v2.infCteComp[0].chCTe, "C2");

    const TCTe& v3 = Carregar(CTeMinimo("3.00", ide, resto));
    EXPECT_EQ(v3.ide.forPag, fpPago);
    EXPECT_EQ(v3.ide.indGlobalizado, tiSim);
    // Under 3.00 the substitution fields and the complement's <chCTe> are read.
    EXPECT_EQ(v3.infCTeNorm.infCteSub.refCteAnu, "2");
    EXPECT_EQ(v3.infCTeNorm.infCteSub.indAlteraToma, 1);
    EXPECT_EQ(v3.infCteComp[0].chCTe, "C3");
    // O CT-e anulado: "chCte" no 3.00 (a chave do complemento é "chCTe").
    const TCTe& anu =
        Carregar(CTeMinimo("3.00", "", "<infCteAnu><chCte>A3</chCte><dEmi>2024-06-20</dEmi></infCteAnu>"));
    EXPECT_EQ(anu.infCteAnu.chCTe, "A3");
    // In 2.00 the annulled key comes from <chave>.
    EXPECT_EQ(Carregar(CTeMinimo("2.00", "", "<infCteAnu><chave>A2</chave></infCteAnu>")).infCteAnu.chCTe, "A2");

    // Abaixo de 2, os documentos da carga ficam dentro do remetente.
    const TCTe& v1 = Carregar(
        CTeMinimo("1.04", "",
                  "<rem><CNPJ>11444777000161</CNPJ><xNome>REM</xNome><infNF><serie>1</serie><nDoc>77</nDoc></infNF>"
                  "<infNFe><chave>35240611444777000161550010000000771000000770</chave></infNFe></rem>"));
    // The 1.04 documents nested in <rem> end up in the same infDoc lists used by later versions.
    ASSERT_EQ(v1.infCTeNorm.infDoc.infNF.size(), 1u);
    EXPECT_EQ(v1.infCTeNorm.infDoc.infNF[0].nDoc, "77");
    ASSERT_EQ(v1.infCTeNorm.infDoc.infNFe.size(), 1u);
}

TEST_F(LeituraCTe, ObservacoesLeemOAtributoDeCadaOcorrencia) {
    const TCTe& c = Carregar(CTeMinimo(
        "4.00", "",
        "<compl><xObs>A&lt;BR&gt;B</xObs><ObsCont xCampo=\"Pedido\"><xTexto>123</xTexto></ObsCont>"
        "<ObsCont xCampo=\"Rota\"><xTexto>SUL</xTexto></ObsCont><ObsFisco xCampo=\"Regime\"><xTexto>ST</xTexto>"
        "</ObsFisco></compl>"));
    // Each ObsCont takes xCampo from its own attribute, so the second does not repeat "Pedido".
    ASSERT_EQ(c.Compl.ObsCont.size(), 2u);
    EXPECT_EQ(c.Compl.ObsCont[0].xCampo, "Pedido");
    EXPECT_EQ(c.Compl.ObsCont[1].xCampo, "Rota");
    EXPECT_EQ(c.Compl.ObsCont[1].xTexto, "SUL");
    ASSERT_EQ(c.Compl.ObsFisco.size(), 1u);
    EXPECT_EQ(c.Compl.ObsFisco[0].xCampo, "Regime");
    // Entities in xObs are decoded when read.
    EXPECT_EQ(c.Compl.xObs, "A<BR>B");
}

TEST_F(LeituraCTe, SeparacaoPeloTipoDoTexto) {
    // Dois CT-e processados seguidos viram dois itens na ordem do arquivo.
    const std::string dois = "<cteProc>" + CTeMinimo("4.00", "", "") +
                             "<protCTe><infProt><cStat>100</cStat><nProt>111</nProt></infProt></protCTe></cteProc>\n"
                             "<cteProc>" +
                             CTeMinimo("4.00", "", "") +
                             "<protCTe><infProt><cStat>101</cStat><nProt>222</nProt></infProt></protCTe></cteProc>";
    ASSERT_TRUE(lista.LoadFromString(dois));
    ASSERT_EQ(lista.Count(), 2);
    EXPECT_EQ(lista.Items(0).CTe.procCTe.nProt, "111");
    // cStat 100 makes the item Confirmado and 101 makes it Cancelado.
    EXPECT_TRUE(lista.Items(0).Confirmado());
    EXPECT_EQ(lista.Items(1).CTe.procCTe.nProt, "222");
    EXPECT_TRUE(lista.Items(1).Cancelado());

    // Um CT-e OS que menciona </CTe> numa observação é cortado no fim do CT-e OS.
    lista.Clear();
    const std::string os =
        "<cteOSProc>" + CTeMinimo("3.00", "", "<compl><xObs>ver &lt;/CTe&gt;</xObs></compl>", "CTeOS") +
        "<protCTe><infProt><cStat>100</cStat></infProt></protCTe></cteOSProc>" + CTeMinimo("3.00", "", "", "CTeOS");
    // The split follows the CTeOS root end tag, so the escaped text in xObs does not cut the item
    // early.
    ASSERT_TRUE(lista.LoadFromString(os));
    ASSERT_EQ(lista.Count(), 2);
    EXPECT_EQ(lista.Items(0).cStat(), 100);
    // The bare CTeOS after the processed one has no protocol, so its cStat is 0.
    EXPECT_EQ(lista.Items(1).cStat(), 0);

    // Sem a tag de fim nada é acrescentado.
    lista.Clear();
    // Without the root end tag the load returns false and adds no item.
    EXPECT_FALSE(lista.LoadFromString("<CTe><infCte versao=\"4.00\" Id=\"CTe1\"><ide></ide></infCte>"));
    EXPECT_EQ(lista.Count(), 0);
}

TEST_F(LeituraCTe, CodificacaoPelaDeclaracao) {
    // Com a declaração UTF-8, "ç" em dois bytes; sem declaração, UTF-8 válido continua UTF-8 (não
    // vira "Ã§") e o resto é um byte por caractere.
    const std::string corpo = CTeMinimo("4.00", "",
                                        "<emit><xNome>FRETES GRA\xC3\xA7"
                                        "A</xNome></emit>");
    EXPECT_EQ(Carregar("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + corpo).emit.xNome, "FRETES GRA\xC3\xA7"
                                                                                         "A");
    EXPECT_EQ(Carregar(corpo).emit.xNome, "FRETES GRA\xC3\xA7"
                                          "A");
    const std::string acao = CTeMinimo("4.00", "", "<emit><xNome>A\xC3\x87\xC3\x83O</xNome></emit>");
    EXPECT_EQ(Carregar(acao).emit.xNome, "A\xC3\x87\xC3\x83O");
    const std::string latin = CTeMinimo("4.00", "",
                                        "<emit><xNome>FRETES GRA\xE7"
                                        "A</xNome></emit>");
    // Without a declaration, an invalid UTF-8 byte is taken as one character and converted to two
    // UTF-8 bytes.
    EXPECT_EQ(Carregar(latin).emit.xNome, "FRETES GRA\xC3\xA7"
                                          "A");
    // O texto guardado não ganha declaração duplicada.
    EXPECT_TRUE(lista.Items(0).XMLOriginal.starts_with("<?xml"));
    // The search starts at 1 to skip the leading declaration; any second one would fail this
    // check.
    EXPECT_EQ(lista.Items(0).XMLOriginal.find("<?xml", 1), std::string::npos);
}

TEST_F(LeituraCTe, FalhasDeAtributoEDeDono) {
    const std::string semId = "<CTe><infCte versao=\"4.00\"><ide><nCT>9</nCT></ide></infCte></CTe>";
    EXPECT_THROW(
        {
            try {
                lista.LoadFromString(semId);
            } catch (const std::runtime_error& e) {
                // A missing attribute throws runtime_error naming it, and the partially read item
                // remains in the list.
                EXPECT_STREQ(e.what(), "Não encontrei o atributo: Id");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_EQ(lista.Count(), 1); // o item acrescentado fica, parcialmente lido
    lista.Clear();
    const std::string semVersao = "<CTe><infCte Id=\"CTe352406\"><ide/></infCte></CTe>";
    try {
        lista.LoadFromString(semVersao);
        ADD_FAILURE() << "sem versao devia falhar";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Não encontrei o atributo: versao");
    }

    quenvar::dfe::TFiscalNFe nfe;
    try {
        // The owner must be a TFiscalCTe; an NF-e component is rejected at construction.
        TConhecimentos outra(&nfe);
        ADD_FAILURE() << "dono errado devia falhar";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "AOwner deve ser do tipo TFiscalCTe");
    }
    // A missing file throws instead of returning false.
    EXPECT_THROW(lista.LoadFromFile("/nao/existe/cte.xml"), std::runtime_error);
}

TEST_F(LeituraCTe, ValoresAbsurdosECodigosDesconhecidos) {
    const TCTe& c = Carregar(CTeMinimo(
        "4.00", "<retira>7</retira>",
        "<vPrest><vTPrest>99999999999.99</vTPrest><vRec>-15.50</vRec></vPrest>"
        "<infCTeNorm><infCarga><infQ><cUnid>02</cUnid><tpMed>PESO BRUTO</tpMed><qCarga>1.5</qCarga></infQ></infCarga>"
        "<infModal><rodo><dPrev>2024-99-99</dPrev></rodo></infModal></infCTeNorm>"));
    // Codes not in the table, such as retira 7, still map to a value without error.
    EXPECT_EQ(c.ide.retira, rtSim);
    // 99999999999.99 times 10^4 is 999999999999900, which fits in 64 bits.
    EXPECT_EQ(c.vPrest.vTPrest, TDecimal4::DeEscalado(999999999999900));
    EXPECT_EQ(c.vPrest.vRec, TDecimal4::DeEscalado(-155000));
    EXPECT_EQ(c.infCTeNorm.infCarga.infQ[0].qCarga, TDecimal4::DeEscalado(15000));
    // Além do que quatro casas em 64 bits guardam: erro com o campo, nunca um valor errado.
    try {
        Carregar(CTeMinimo("4.00", "", "<vPrest><vTPrest>99999999999999999999999.99</vTPrest></vPrest>"));
        ADD_FAILURE() << "valor fora da faixa devia falhar";
    } catch (const EValorForaDaFaixa& e) {
        EXPECT_STREQ(e.what(), "O campo vTPrest tem o valor \"99999999999999999999999.99\", fora da faixa aceita "
                               "(até 922.337.203.685.477,5807 em valor absoluto).");
    }
    // Modal desconhecido: o primeiro valor.
    std::string texto = CTeMinimo("4.00", "", "");
    // 9 is the length of "<modal>01", so only the code changes, to the unknown 77.
    texto.replace(texto.find("<modal>01"), 9, "<modal>77");
    EXPECT_EQ(Carregar(texto).ide.modal, mdRodoviario);
}

TEST_F(LeituraCTe, ImprimirSemDACTE) {
    Carregar(CTeMinimo("4.00", "", ""));
    try {
        // Printing needs a DACTE component, and this fixture has none, so both the list and each
        // item throw.
        lista.Imprimir();
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Componente DACTE não associado.");
    }
    EXPECT_THROW(lista.Items(0).Imprimir(), std::runtime_error);
}

} // namespace
