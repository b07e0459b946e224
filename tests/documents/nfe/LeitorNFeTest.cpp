// SPDX-License-Identifier: Apache-2.0
// Leitura de NF-e: amostras reais (lidas no lugar, em ../shared/reference/nfe) e casos-limite.
#include "documents/nfe/NotasFiscais.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>

using namespace quenvar::documents;
using namespace quenvar::documents::nfe;
namespace fs = std::filesystem;

namespace {

// The sample folder is the parent of the QUENVAR_FONTE path plus shared/reference/nfe, so the
// tests read the files where they already are instead of copying them.
fs::path Amostras() {
    return fs::path(QUENVAR_FONTE).parent_path() / "shared" / "reference" / "nfe";
}

// Documento mínimo do leiaute 4.00; `ide`, `dest` e `itens` trocam as partes que o caso testa.
std::string Documento(const std::string& id = "NFe35240112345678000195550010000012341000012349",
                      const std::string& versao = "4.00", const std::string& ide = "", const std::string& itens = "",
                      const std::string& dest = "") {
    // A non-empty `ide` replaces the whole default block. An empty string therefore means "use the
    // default" and cannot test a missing `ide`. The default is a 4.00 header with `dhEmi` in
    // -03:00 and `tpAmb` 2.
    const std::string ideTxt = ide.empty() ? "<ide><cUF>35</cUF><cNF>00001234</cNF><natOp>VENDA</natOp><mod>55</mod>"
                                             "<serie>1</serie><nNF>1234</nNF><dhEmi>2024-01-15T23:30:00-03:00</dhEmi>"
                                             "<tpNF>1</tpNF><tpEmis>1</tpEmis><tpAmb>2</tpAmb></ide>"
                                           : ide;
    // Same rule as `ide`: an empty `itens` yields one item (nItem 1, ICMS00), and anything else
    // replaces the whole item list.
    const std::string itensTxt = itens.empty() ? "<det nItem=\"1\"><prod><cProd>A1</cProd><xProd>X</xProd>"
                                                 "<qCom>1.0000</qCom><vUnCom>1.5</vUnCom><vProd>1.50</vProd></prod>"
                                                 "<imposto><ICMS><ICMS00><orig>0</orig><CST>00</CST></ICMS00></ICMS>"
                                                 "</imposto></det>"
                                               : itens;
    // An empty `versao` or `id` drops the attribute entirely rather than writing it empty; the
    // missing-attribute cases in FalhasComMensagem rely on this. `dest` goes between `emit` and
    // the items and is absent by default.
    return "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe " +
           (versao.empty() ? std::string() : "versao=\"" + versao + "\" ") + (id.empty() ? "" : "Id=\"" + id + "\"") +
           ">" + ideTxt +
           "<emit><CNPJ>12345678000195</CNPJ><xNome>EMITENTE</xNome><enderEmit><xLgr>RUA</xLgr>"
           "<CEP>1310100</CEP></enderEmit><CRT>3</CRT></emit>" +
           dest + itensTxt + "<total><ICMSTot><vProd>1.50</vProd><vNF>1.50</vNF></ICMSTot></total></infNFe></NFe>";
}

// The protocol always carries the same fixed `chNFe`, whatever Id the wrapped document has. Only
// `cStat` varies: 100 by default, and 135 in the two-document test.
std::string Proc(const std::string& nfe, int cStat = 100) {
    return "<nfeProc versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">" + nfe +
           "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><chNFe>35240112345678000195550010000012341000012349"
           "</chNFe><dhRecbto>2024-01-15T23:31:02-03:00</dhRecbto><nProt>135240000012345</nProt><cStat>" +
           std::to_string(cStat) + "</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe></nfeProc>";
}

} // namespace

// Each sample file gets a fresh list, so `Items(0)` is always the document just read from that
// file.
TEST(LeitorNFe, TodasAsAmostrasReaisSaoLidas) {
    ASSERT_TRUE(fs::is_directory(Amostras())) << Amostras();
    int lidas = 0;
    for (const auto& e : fs::directory_iterator(Amostras())) {
        TNotasFiscais lista;
        SCOPED_TRACE(e.path().filename().string());
        ASSERT_TRUE(lista.LoadFromFile(e.path()));
        const NotaFiscal& n = lista.Items(0);
        // `NumID` is the 44-digit key without the "NFe" prefix of the Id attribute (compare the Id
        // and the expected value in DoisDocumentosNumArquivoNaOrdem).
        EXPECT_EQ(n.NumID().size(), 44u);
        EXPECT_EQ(n.NomeArq, e.path().string());
        EXPECT_FALSE(n.NFe.Emit.xNome.empty());
        EXPECT_FALSE(n.NFe.Det.empty());
        // Cada item do arquivo, uma vez e na ordem, com o seu próprio número (algumas amostras
        // repetem nItem="1"; o número lido é o do arquivo).
        std::ifstream f(e.path(), std::ios::binary);
        // The raw file text gives an independent count of items. A `<det` written with a different
        // attribute layout would not match the pattern and would make the counts differ.
        const std::string texto((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        std::vector<int> numeros;
        const std::regex re("<det nItem=\"([0-9]+)\"");
        for (auto it = std::sregex_iterator(texto.begin(), texto.end(), re); it != std::sregex_iterator(); ++it)
            numeros.push_back(std::stoi((*it)[1]));
        // ASSERT rather than EXPECT, so the index loop below never reads past `Det`.
        ASSERT_EQ(n.NFe.Det.size(), numeros.size());
        for (size_t i = 0; i < numeros.size(); ++i)
            EXPECT_EQ(n.NFe.Det[i].Prod.nItem, numeros[i]);
        ++lidas;
    }
    // A minimum count keeps an empty or wrong folder from passing with zero iterations.
    EXPECT_GE(lidas, 20);
}

TEST(LeitorNFe, AmostraDe41ItensComProtocolo) {
    TNotasFiscais lista;
    ASSERT_TRUE(lista.LoadFromFile(Amostras() / "nfeProc-4.00_SP_41itens_ICMS00-20-40-70_anonimizado__nfelib.xml"));
    const NotaFiscal& n = lista.Items(0);
    EXPECT_EQ(n.NFe.Det.size(), 41u);
    EXPECT_EQ(n.cStat(), 100);
    EXPECT_TRUE(n.Confirmada());
    EXPECT_FALSE(n.NFe.procNFe.nProt.empty());
    EXPECT_FALSE(n.XMLAssinado.empty());
    EXPECT_FALSE(n.NFe.signature.DigestValue.empty());
    // `Versao` is numeric, so "4.00" from the file compares equal to 4.0.
    EXPECT_EQ(n.NFe.infNFe.Versao, 4.0);
    EXPECT_TRUE(n.NFe.Ide.dEmi.DeslocamentoMinutos.has_value());
}

// Loading a second file into the same list appends to it; the document without a protocol is
// therefore `Items(1)`.
TEST(LeitorNFe, AmostraCanceladaESemProtocolo) {
    TNotasFiscais lista;
    ASSERT_TRUE(lista.LoadFromFile(Amostras() / "nfeProc-4.00_SP_cancelada_retEvento110111__sped-da.xml"));
    ASSERT_TRUE(lista.LoadFromFile(Amostras() / "NFe-4.00_MG_MEI_CRT4_semProt__BrazilFiscalReport.xml"));
    EXPECT_EQ(lista.Count(), 2);
    // With no `protNFe`, `cStat` reads as 0 and the note is not confirmed.
    EXPECT_EQ(lista.Items(1).cStat(), 0);
    EXPECT_FALSE(lista.Items(1).Confirmada());
}

TEST(LeitorNFe, DoisDocumentosNumArquivoNaOrdem) {
    const fs::path arq = fs::temp_directory_path() / "quenvar-duas-nfe.xml";
    {
        std::ofstream f(arq, std::ios::binary);
        // A declaration, CRLF and spaces separate the two `nfeProc` roots; the reader must skip
        // them and return both in file order. The second is protocol 135, which `Cancelada`
        // reports.
        f << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          << Proc(Documento()) << "\r\n  " << Proc(Documento("NFe35240112345678000195550010000099991000099993"), 135);
    }
    TNotasFiscais lista;
    ASSERT_TRUE(lista.LoadFromFile(arq));
    ASSERT_EQ(lista.Count(), 2);
    EXPECT_EQ(lista.Items(0).cStat(), 100);
    EXPECT_EQ(lista.Items(1).NumID(), "35240112345678000195550010000099991000099993");
    EXPECT_TRUE(lista.Items(1).Cancelada());
    EXPECT_EQ(lista.Items(1).NomeArq, arq.string());
    // `rfind(..., 0)` only matches at position 0, so this checks that the first document's
    // original XML starts with the file's declaration.
    EXPECT_EQ(lista.Items(0).XMLOriginal.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
    fs::remove(arq);

    // Sem o componente do DANFE ligado, imprimir falha com a mensagem e nada é impresso.
    try {
        // Reaching the next line means `Imprimir` returned instead of throwing, which is a
        // failure.
        lista.Imprimir();
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Componente DANFE não associado.");
    }
}

TEST(LeitorNFe, SemDeclaracaoEntidadesEPadroes) {
    // `&amp;lt;` must be decoded only once, leaving `&lt;`. The HTML names `&ccedil;` and
    // `&eacute;` become the letters, while `&nbsp;` stays as written (see the expected `xProd`).
    const std::string itens = "<det nItem=\"1\"><prod><cProd>A</cProd><xProd>A &amp;lt; B &ccedil; &eacute;&nbsp;"
                              "</xProd><vProd>2</vProd></prod><imposto/><infAdProd>x</infAdProd></det>";
    TNotasFiscais lista;
    ASSERT_TRUE(
        lista.LoadFromString(Proc(Documento("NFe35240112345678000195550010000012341000012349", "4.00", "", itens,
                                            "<dest><CPF>12345678909</CPF><xNome>D</xNome>"
                                            "<enderDest><xLgr>R</xLgr></enderDest></dest>"))));
    const TNFe& n = lista.Items(0).NFe;
    EXPECT_EQ(n.Det[0].Prod.xProd, "A &lt; B ç é&nbsp;");
    EXPECT_EQ(n.Dest.CNPJCPF, "12345678909");
    // The recipient address has no country, so code 1058 and the name BRASIL come from defaults.
    EXPECT_EQ(n.Dest.EnderDest.cPais, 1058);
    EXPECT_EQ(n.Dest.EnderDest.xPais, "BRASIL");
    // The seven-digit CEP is read as an integer, so no leading zero is added or required.
    EXPECT_EQ(n.Emit.EnderEmit.CEP, 1310100);
    // In 4.00 `indPag` left `ide`, so its absence yields `ipNenhum` rather than a parsing error.
    EXPECT_EQ(n.Ide.indPag, ipNenhum); // 4.00 sem indPag
    EXPECT_EQ(n.Ide.tpAmb, taHomologacao);
    EXPECT_EQ(n.Emit.CRT, crtRegimeNormal);
    // Data e hora como escritas, com o fuso do documento (23:30 em -03:00 não vira o dia seguinte).
    EXPECT_EQ(n.Ide.dEmi.Local.Dia, 15);
    EXPECT_EQ(n.Ide.dEmi.Local.Hora, 23);
    // -03:00 is stored as -180 minutes beside the local fields, not applied to them.
    EXPECT_EQ(n.Ide.dEmi.DeslocamentoMinutos, -180);
    // The receipt time comes from the protocol's `dhRecbto` (23:31:02), not from the note.
    EXPECT_EQ(n.procNFe.dhRecbto.Local.Minuto, 31);
    // The built document has no signature block, so the signed XML stays empty.
    EXPECT_EQ(lista.Items(0).XMLAssinado, "");
}

// Layout 2.00 keeps date and time apart: `dEmi` has no time, and exit date and hour come from
// `dSaiEnt` and `hSaiEnt`.
TEST(LeitorNFe, Leiaute200LeDatasSeparadas) {
    const std::string ide = "<ide><mod>55</mod><nNF>7</nNF><dEmi>2010-05-03</dEmi><dSaiEnt>2010-05-04</dSaiEnt>"
                            "<hSaiEnt>14:30:00</hSaiEnt><indPag>1</indPag><idDest>2</idDest></ide>";
    TNotasFiscais lista;
    ASSERT_TRUE(lista.LoadFromString(Documento("NFe35100512345678000195550010000000071000000079", "2.00", ide)));
    const TIde& i = lista.Items(0).NFe.Ide;
    EXPECT_EQ(i.dEmi.Local.Dia, 3);
    EXPECT_TRUE(i.dEmi.Local.HoraZero());
    EXPECT_EQ(i.dSaiEnt.Local.Dia, 4);
    EXPECT_EQ(i.hSaiEnt.Local.Hora, 14);
    // `indPag` 1 in the 2.00 header maps to `ipPrazo`.
    EXPECT_EQ(i.indPag, ipPrazo);
    EXPECT_EQ(i.idDest, doInterna); // não existe em 2.00
    // The header has no `cNF`, and the field then reads as -2.
    EXPECT_EQ(i.cNF, -2);
}

TEST(LeitorNFe, ItensForaDeOrdemECamposDeCadaItem) {
    std::string itens;
    // Items are written as 3, 1, 2 with a CRLF after each `<det>`. Only item 1 has ICMS CST 10,
    // and only item 2 has `infAdProd`.
    for (int n : {3, 1, 2})
        itens += "<det nItem=\"" + std::to_string(n) + "\">\r\n<prod><cProd>C" + std::to_string(n) +
                 "</cProd><vProd>1</vProd></prod><imposto><ICMS><ICMSPart><orig>1</orig><CST>" +
                 (n == 1 ? "10" : "90") +
                 "</CST></ICMSPart></ICMS><PIS><PISAliq><CST>01</CST><vPIS>0.65</vPIS>"
                 "</PISAliq></PIS></imposto>" +
                 (n == 2 ? "<infAdProd>A;B</infAdProd>" : "") + "</det>";
    TNotasFiscais lista;
    ASSERT_TRUE(lista.LoadFromString(Documento("NFe35240112345678000195550010000012341000012349", "4.00", "", itens)));
    const auto& det = lista.Items(0).NFe.Det;
    ASSERT_EQ(det.size(), 3u);
    // `Det` keeps file order rather than sorting by `nItem`, so index 0 is item 3.
    EXPECT_EQ(det[0].Prod.nItem, 3);
    EXPECT_EQ(det[0].Prod.cProd, "C3");
    // `det[1]` is item 1, the only one with CST 10 under `ICMSPart`, giving `cstPart10`.
    EXPECT_EQ(det[1].Imposto.ICMS.CST, cstPart10);
    EXPECT_EQ(det[0].Imposto.ICMS.CST, cstPart90);
    EXPECT_EQ(det[1].Imposto.ICMS.orig, "1");
    // The PIS value is read into `vValor` from `vPIS` in the `PISAliq` group.
    EXPECT_EQ(det[1].Imposto.PIS.vValor, TDecimal4::Ler("0.65"));
    EXPECT_EQ(det[2].infAdProd, "A;B");
    EXPECT_EQ(det[0].infAdProd, ""); // o texto do item 2 não vaza para o 3
}

// Os limites de quatro casas em 64 bits: o maior valor passa inteiro, um décimo de milésimo a mais
// é erro (nunca zero nem um número dado a volta).
TEST(Decimal4, LimitesDaFaixa) {
    // 922337203685477.5807 scaled by 10 000 is 9223372036854775807, exactly INT64_MAX.
    EXPECT_EQ(TDecimal4::Ler("922337203685477.5807").Escalado(), INT64_MAX);
    // The negative limit mirrors the positive one, -INT64_MAX, not INT64_MIN.
    EXPECT_EQ(TDecimal4::Ler("-922337203685477.5807").Escalado(), -INT64_MAX);
    // Leading zeros do not count toward the size limit: 1.5 still scales to 15000.
    EXPECT_EQ(TDecimal4::Ler("000000000000000000000001.5").Escalado(), 15000);
    // Cases: one unit over; a fifth decimal past the limit; an integer part over; its negative;
    // and a number with far more digits than 64 bits hold.
    for (const char* fora : {"922337203685477.5808", "922337203685477.58075", "922337203685478", "-922337203685478",
                             "1000000000000000000000000000"})
        EXPECT_THROW(TDecimal4::Ler(fora), EValorForaDaFaixa) << fora;
    // Ilegível continua ilegível, mesmo longo: zero e inválido.
    bool valido = true;
    // With the validity pointer, unreadable text is not an exception: it returns zero and clears
    // the flag.
    EXPECT_TRUE(TDecimal4::Ler("99999999999999999999x", &valido).Zero());
    EXPECT_FALSE(valido);
}

TEST(LeitorNFe, FalhasComMensagem) {
    struct Caso {
        std::string Xml, Mensagem;
    } casos[] = {
        {Documento(""), "Não encontrei o atributo: Id"},
        {Documento("NFeABC"), "Não encontrei o atributo: Id"},
        {Documento("NFe35240112345678000195550010000012341000012349", ""), "Não encontrei o atributo: versao"},
        {Documento("NFe35240112345678000195550010000012341000012349", "4.00", "", "<det nItem=\"x1\"><prod/></det>"),
         "'x1' não é um valor inteiro válido"},
        {Documento("NFe35240112345678000195550010000012341000012349", "4.00", "",
                   "<det nItem=\"1\"><prod><vProd>99999999999999999999.99</vProd></prod></det>"),
         "O campo vProd tem o valor \"99999999999999999999.99\", fora da faixa aceita (até "
         "922.337.203.685.477,5807 em valor absoluto)."},
    };
    for (const Caso& c : casos) {
        TNotasFiscais lista;
        try {
            // Each case must throw; if the call returns, the case fails with its expected message.
            lista.LoadFromString(c.Xml);
            ADD_FAILURE() << "sem exceção: " << c.Mensagem;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), c.Mensagem);
        }
        EXPECT_EQ(lista.Count(), 1); // o item fica na lista com o que foi lido
    }
    TNotasFiscais lista;
    // Text that is not XML returns false without throwing and adds nothing to the list.
    EXPECT_FALSE(lista.LoadFromString("isto não é XML"));
    EXPECT_EQ(lista.Count(), 0);
    // A missing file is an exception, not a false return.
    EXPECT_THROW(lista.LoadFromFile("/nao/existe.xml"), std::runtime_error);
}

// Grupos raros do leiaute 4.00 (crédito presumido, observações do item, IBS/CBS e Imposto
// Seletivo da reforma, nota fiscal fácil, agropecuário, pagamento com dados do recebedor): cada
// valor do arquivo vai para o seu campo, mesmo quando o mesmo nome aparece em outro grupo.
TEST(LeitorNFe, GruposRarosDoLeiaute400) {
    TNotasFiscais lista;
    // This fixture sits under the QUENVAR_FONTE path itself, not in the shared sample folder.
    ASSERT_TRUE(lista.LoadFromFile(fs::path(QUENVAR_FONTE) / "tests" / "documents" / "nfe" / "grupos-raros-4.00.xml"));
    const TNFe& n = lista.Items(0).NFe;
    // Comparing decimals built the same way as the reader's avoids any float rounding in the
    // expected values.
    auto D = [](const char* v) { return TDecimal4::Ler(v); };

    EXPECT_EQ(n.Ide.cMunFGIBS, 3509502);
    EXPECT_EQ(n.Ide.tpNFDebito, "01");
    EXPECT_TRUE(n.Ide.TemCompraGov);
    EXPECT_EQ(n.Ide.gCompraGov.tpEnteGov, "2");
    EXPECT_EQ(n.Ide.gCompraGov.pRedutor, D("12.5"));
    // `refNFe` inside `gPagAntecipado` goes to that group's own list in order, separate from
    // `NFref`.
    ASSERT_EQ(n.Ide.gPagAntecipado.refNFe.size(), 2u);
    EXPECT_EQ(n.Ide.gPagAntecipado.refNFe[1], "35251212345678000195550010000033331000033330");
    ASSERT_EQ(n.Ide.NFref.size(), 1u); // o refNFe do pagamento antecipado não vira documento referenciado

    ASSERT_EQ(n.Det.size(), 2u);
    const TDetItem& a = n.Det[0];
    EXPECT_EQ(a.Prod.cBarra, "ABC123");
    EXPECT_EQ(a.Prod.cBarraTrib, "TRIB9");
    // Repeated `gCred` groups are all kept, in file order.
    ASSERT_EQ(a.Prod.gCred.size(), 2u);
    EXPECT_EQ(a.Prod.gCred[1].cCredPresumido, "SP000002");
    EXPECT_EQ(a.Prod.gCred[1].pCredPresumido, D("2.25"));
    EXPECT_EQ(a.Prod.gCred[0].vCredPresumido, D("3.00"));
    EXPECT_EQ(a.Prod.indBemMovelUsado, "1");
    EXPECT_EQ(a.Prod.infProdNFF.cOperNFF, "77");
    EXPECT_EQ(a.Prod.infProdEmb.xEmb, "TAMBOR");
    EXPECT_EQ(a.Prod.infProdEmb.qVolEmb, D("200"));
    EXPECT_EQ(a.Imposto.ICMS.qBCMono, D("100"));
    EXPECT_EQ(a.Imposto.ICMS.adRemICMS, D("1.23"));
    EXPECT_EQ(a.Imposto.ICMS.vICMSMono, D("123"));
    EXPECT_TRUE(a.Imposto.TemIS);
    EXPECT_EQ(a.Imposto.IS.cClassTribIS, "000001");
    EXPECT_EQ(a.Imposto.IS.vIS, D("2"));
    // ASSERT because `t` is dereferenced throughout the lines below.
    ASSERT_TRUE(a.Imposto.TemIBSCBS);
    const TIBSCBS& t = a.Imposto.IBSCBS;
    EXPECT_EQ(t.CST, "000");
    ASSERT_TRUE(t.TemIBSCBS);
    // In item `a` only the regular IBS/CBS group is present; item `b` below has only the
    // single-phase group.
    EXPECT_FALSE(t.TemMono);
    EXPECT_EQ(t.gIBSCBS.vBC, D("198"));
    EXPECT_EQ(t.gIBSCBS.gIBSUF.pIBSUF, D("0.1"));
    EXPECT_EQ(t.gIBSCBS.gIBSUF.gDif.vDif, D("0.02"));
    EXPECT_EQ(t.gIBSCBS.gIBSUF.vIBSUF, D("0.18"));
    EXPECT_EQ(t.gIBSCBS.gIBSMun.gRed.pRedAliq, D("20"));
    EXPECT_EQ(t.gIBSCBS.gIBSMun.gDif.vDif, D("0"));
    EXPECT_EQ(t.gIBSCBS.gIBSMun.vIBSMun, D("0.08"));
    EXPECT_EQ(t.gIBSCBS.vIBS, D("0.26"));
    EXPECT_EQ(t.gIBSCBS.gCBS.gDevTrib.vDevTrib, D("0.11"));
    EXPECT_EQ(t.gIBSCBS.gCBS.vCBS, D("1.78"));
    EXPECT_EQ(t.gIBSCBS.gTribRegular.vTribRegCBS, D("1.39"));
    EXPECT_EQ(t.gIBSCBS.gIBSCredPres.vCredPres, D("0.05"));
    EXPECT_EQ(t.gIBSCBS.gCBSCredPres.cCredPres, "02");
    EXPECT_EQ(t.gIBSCBS.gCBSCredPres.vCredPresCondSus, D("0.07"));
    EXPECT_EQ(t.gCredPresIBSZFM.tpCredPresIBSZFM, "1");
    EXPECT_EQ(t.gCredPresIBSZFM.vCredPresIBSZFM, D("0.09"));
    EXPECT_EQ(a.obsItem.obsCont.xCampo, "LOTE");
    EXPECT_EQ(a.obsItem.obsCont.xTexto, "L-77");
    EXPECT_EQ(a.obsItem.obsFisco.xTexto, "ESPECIAL");
    EXPECT_EQ(a.infAdProd, "ITEM COM GRUPOS NOVOS");
    EXPECT_EQ(a.vItem, D("202"));
    EXPECT_EQ(a.DFeReferenciado.chaveAcesso, "35251112345678000195550010000011111000011110");
    EXPECT_EQ(a.DFeReferenciado.nItem, 3);

    const TDetItem& b = n.Det[1];
    EXPECT_FALSE(b.Imposto.TemIS);
    EXPECT_EQ(b.Imposto.ICMS.vICMSMonoRet, D("11.10"));
    // Item `b` has only the retained single-phase ICMS, so `vICMSMono` reads as zero.
    EXPECT_EQ(b.Imposto.ICMS.vICMSMono, D("0"));
    ASSERT_TRUE(b.Imposto.IBSCBS.TemMono);
    EXPECT_FALSE(b.Imposto.IBSCBS.TemIBSCBS);
    EXPECT_EQ(b.Imposto.IBSCBS.gIBSCBSMono.gMonoPadrao.vCBSMono, D("2"));
    EXPECT_EQ(b.Imposto.IBSCBS.gIBSCBSMono.gMonoDif.pDifCBS, D("6"));
    EXPECT_EQ(b.Imposto.IBSCBS.gIBSCBSMono.vTotCBSMonoItem, D("1.88"));
    EXPECT_TRUE(b.obsItem.obsCont.xTexto.empty());

    EXPECT_EQ(n.Total.ICMSTot.vICMSMono, D("123"));
    EXPECT_EQ(n.Total.ICMSTot.vICMSMonoRet, D("11.10"));
    EXPECT_EQ(n.Total.ICMSTot.vNF, D("230"));
    EXPECT_EQ(n.Total.ISTot.vIS, D("2"));
    ASSERT_TRUE(n.Total.TemIBSCBSTot);
    const TIBSCBSTot& tot = n.Total.IBSCBSTot;
    EXPECT_EQ(tot.vBCIBSCBS, D("198"));
    EXPECT_EQ(tot.gIBS.gIBSUF.vDif, D("0.02"));
    EXPECT_EQ(tot.gIBS.gIBSMun.vDevTrib, D("0.01"));
    EXPECT_EQ(tot.gIBS.gIBSMun.vIBSMun, D("0.08"));
    EXPECT_EQ(tot.gIBS.vCredPres, D("0.05"));
    EXPECT_EQ(tot.gCBS.vDif, D("0.03"));
    EXPECT_EQ(tot.gCBS.vCredPresCondSus, D("0.07"));
    EXPECT_EQ(tot.gMono.vCBSMono, D("2"));
    // `vNFTot` sits outside `ICMSTot` and differs from `vNF` (234.04 against 230).
    EXPECT_EQ(n.Total.vNFTot, D("234.04"));

    ASSERT_EQ(n.pag.Itens.size(), 1u);
    EXPECT_EQ(n.pag.Itens[0].CNPJPag, "11222333000181");
    EXPECT_EQ(n.pag.Itens[0].UFPag, "SP");
    // `CNPJ`, `CNPJPag` and `CNPJReceb` in the same payment land in three separate fields.
    EXPECT_EQ(n.pag.Itens[0].CNPJ, "99888777000166");
    EXPECT_EQ(n.pag.Itens[0].CNPJReceb, "55444333000122");
    EXPECT_EQ(n.pag.Itens[0].idTermPag, "TERM42");
    EXPECT_EQ(n.infSolicNFF.xSolic, "EMITIDA PELO APLICATIVO NFF");
    ASSERT_EQ(n.agropecuario.defensivo.size(), 2u);
    EXPECT_EQ(n.agropecuario.defensivo[1].CPFRespTec, "98765432100");
    // The absent transit guide leaves its fields empty while the two `defensivo` entries are still
    // read.
    EXPECT_TRUE(n.agropecuario.guiaTransito.nGuia.empty());
    EXPECT_EQ(n.InfAdic.infCpl, "NOTA COM GRUPOS RAROS");
}
