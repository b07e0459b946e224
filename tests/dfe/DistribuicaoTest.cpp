// SPDX-License-Identifier: Apache-2.0
// Distribuição DF-e sem a autoridade: o texto exato do distDFeInt, a decodificação dos docZip e a
// leitura dos quatro tipos de documento.
#include "Compactar.h"
#include "dfe/distribuicao/DistDFeInt.h"
#include "dfe/distribuicao/DocZip.h"
#include "dfe/distribuicao/RetDistDFeInt.h"
#include "dfe/xml/Erros.h"
#include "dfe/xml/Texto.h"

#include <gtest/gtest.h>

using namespace quenvar::dfe;
using namespace teste;

namespace {

// A 44-digit access key used as the valid key throughout these tests.
constexpr const char* K = "35240111222333000181550010000001231123456780";
const std::string NS = "xmlns=\"http://www.portalfiscal.inf.br/nfe\"";

// Builds a distDFeInt request with fixed version, namespace, wrapper tag and production
// environment. If gerador is given, the generator is copied out so tests can read its alerts.
std::string Pedido(int cUF, const std::string& cnpj, const std::string& ult, const std::string& nsu,
                   const std::string& chave, TGerador* gerador = nullptr) {
    TDistDFeInt d;
    d.Versao = "1.01";
    d.NameSpace = NS;
    d.tagGrupoMsg = "nfeDadosMsg";
    d.tpAmb = taProducao;
    d.cUFAutor = cUF;
    d.CNPJCPF = cnpj;
    d.ultNSU = ult;
    d.NSU = nsu;
    d.Chave = chave;
    d.GerarXML();
    if (gerador)
        *gerador = d.Gerador;
    return d.Gerador.ArquivoFormatoXML;
}

TEST(DistDFeInt, TextosExatosDoPedido) {
    const std::string ini = "<nfeDadosMsg><distDFeInt " + NS + " versao=\"1.01\"><tpAmb>1</tpAmb>";
    const std::string fim = "</distDFeInt></nfeDadosMsg>";
    struct Caso {
        int cUF;
        const char* cnpj;
        const char* ult;
        const char* nsu;
        const char* chave;
        std::string meio;
    };
    // Rules shown by the cases. ultNSU is zero-padded to 15 digits; empty or non-numeric becomes
    // all zeros. cUF 5 is written as "05". A punctuated CNPJ or CPF keeps only its digits, and an
    // empty one becomes 14 zeros. cUF 0 with a CPF omits cUFAutor. A given NSU takes precedence
    // over the key, and the key takes precedence over ultNSU.
    const Caso casos[] = {
        {35, "11222333000181", "", "", "",
         "<cUFAutor>35</cUFAutor><CNPJ>11222333000181</CNPJ><distNSU><ultNSU>000000000000000</ultNSU></distNSU>"},
        {35, "11222333000181", "12345", "", "",
         "<cUFAutor>35</cUFAutor><CNPJ>11222333000181</CNPJ><distNSU><ultNSU>000000000012345</ultNSU></distNSU>"},
        {5, "11.222.333/0001-81", "000000000000077", "", "",
         "<cUFAutor>05</cUFAutor><CNPJ>11222333000181</CNPJ><distNSU><ultNSU>000000000000077</ultNSU></distNSU>"},
        {0, "123.456.789-09", "1", "", "", "<CPF>12345678909</CPF><distNSU><ultNSU>000000000000001</ultNSU></distNSU>"},
        {35, "11222333000181", "99", "42", K,
         "<cUFAutor>35</cUFAutor><CNPJ>11222333000181</CNPJ><consNSU><NSU>000000000000042</NSU></consNSU>"},
        {35, "11222333000181", "99", "", K,
         std::string("<cUFAutor>35</cUFAutor><CNPJ>11222333000181</CNPJ><consChNFe><chNFe>") + K +
             "</chNFe></consChNFe>"},
        // NSU de 64 bits: acima de 2147483647 vai inteiro, nunca zerado.
        {35, "11222333000181", "2147483648", "", "",
         "<cUFAutor>35</cUFAutor><CNPJ>11222333000181</CNPJ><distNSU><ultNSU>000002147483648</ultNSU></distNSU>"},
        {35, "11222333000181", "999999999999999", "", "",
         "<cUFAutor>35</cUFAutor><CNPJ>11222333000181</CNPJ><distNSU><ultNSU>999999999999999</ultNSU></distNSU>"},
        {35, "", "abc", "", "",
         "<cUFAutor>35</cUFAutor><CNPJ>00000000000000</CNPJ><distNSU><ultNSU>000000000000000</ultNSU></distNSU>"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(Pedido(c.cUF, c.cnpj, c.ult, c.nsu, c.chave), ini + c.meio + fim) << c.ult << " " << c.cnpj;
}

TEST(DistDFeInt, ChaveInvalidaViraAlertaEMesmoAssimVai) {
    TGerador g;
    // The last digit is replaced, so the check digit no longer matches the other 43.
    const std::string chaveRuim = std::string(K).substr(0, 43) + "1";
    const std::string t = Pedido(35, "11222333000181", "", "", chaveRuim, &g);
    // The bad key is still sent unchanged; the only effect is one alert in the generator.
    EXPECT_NE(t.find("<consChNFe><chNFe>" + chaveRuim + "</chNFe></consChNFe>"), std::string::npos);
    ASSERT_EQ(g.ListaDeAlertas.size(), 1u);
    EXPECT_NE(g.ListaDeAlertas[0].find("Chave do DFe inválida"), std::string::npos) << g.ListaDeAlertas[0];
    // The generator is reset so the second call's alerts are counted from zero.
    g = {};
    Pedido(35, "11222333000181", "", "", K, &g);
    EXPECT_TRUE(g.ListaDeAlertas.empty());
}

TEST(DistDFeInt, NSUComoInteiroSemSinalDe64Bits) {
    // NSU values are read as unsigned 64-bit numbers of at most 15 digits; negative, empty or
    // 16-digit text gives no value.
    EXPECT_EQ(LerNSU("4294967296"), 4294967296ULL);
    EXPECT_EQ(LerNSU("000000000000001"), 1ULL);
    EXPECT_FALSE(LerNSU("1000000000000000")); // 16 dígitos não cabem no campo
    EXPECT_FALSE(LerNSU("-1"));
    EXPECT_FALSE(LerNSU(""));
    EXPECT_EQ(NSUComQuinzeDigitos("3000000000"), "000003000000000");
}

// ---- docZip ------------------------------------------------------------------------------

TEST(DocZip, DecodificaPelosPrimeirosBytes) {
    const std::string doc = "<resNFe><chNFe>" + std::string(K) + "</chNFe><xNome>ação</xNome></resNFe>";
    struct Caso {
        const char* nome;
        std::string dados;
    };
    // The deflate data is untouched and only the header's second byte changes, so the decoder must
    // accept zlib header variants rather than one fixed prefix.
    std::string zlib01 = Compactar(doc, 15);
    zlib01[1] = '\x01'; // 78 01: outro nível, mesmo formato
    const Caso casos[] = {
        {"gzip simples", Compactar(doc, 31)},
        {"gzip com campos opcionais", GzipCompleto(doc)},
        {"gzip com CRC errado", GzipCompleto(doc, true)},
        {"zlib 78 9C", Compactar(doc, 15)},
        {"zlib 78 01", zlib01},
        {"ZIP deflate", Zip(doc)},
        {"ZIP armazenado", Zip(doc, true)},
        {"deflate cru", Compactar(doc, -15)},
    };
    for (const auto& c : casos) {
        // This guard confirms that only one case starts with 78 9C, so every other case exercises
        // a different detection path.
        ASSERT_EQ(std::string(c.dados.substr(0, 2)) == "\x78\x9c", std::string(c.nome) == "zlib 78 9C") << c.nome;
        // Each form is Base64-encoded first, exactly as it would arrive inside a docZip element.
        EXPECT_EQ(DescompactarDocZip(Base64(c.dados)), doc) << c.nome;
    }
}

TEST(DocZip, EntradaRuimFalhaComMensagemClara) {
    // A few KB of repeated text is enough for cutting the stream in half to leave deflate data
    // unfinished.
    const std::string gz = Compactar(std::string(5000, 'x') + "fim", 31);
    const std::string b64 = Base64(gz);
    // Dropping 3 characters leaves a length that is not a multiple of 4. A '$' is outside the
    // alphabet. Half the gzip bytes end mid-stream. The 16-byte header's trailing text is never
    // terminated. Empty input has its own message.
    const std::pair<std::string, std::string> casos[] = {
        {b64.substr(0, b64.size() - 3), "docZip com conteúdo Base64 truncado."},
        {"AB$D", "docZip com conteúdo Base64 inválido."},
        {Base64(gz.substr(0, gz.size() / 2)), "docZip incompleto: os dados compactados terminam antes do fim."},
        {Base64(std::string("\x1f\x8b\x08\x08\0\0\0\0\0\x03semfim", 16)),
         "docZip incompleto: o cabeçalho da compactação está cortado."},
        {"", "docZip vazio."},
    };
    for (const auto& [entrada, msg] : casos) {
        try {
            DescompactarDocZip(entrada);
            ADD_FAILURE() << msg;
        } catch (const EFiscalDFeException& e) {
            EXPECT_EQ(e.what(), msg);
        }
    }
}

// 100 MiB of zeros compresses to about 100 KB, so the 32 MB ceiling has to be enforced while
// decompressing, not judged from the input size.
TEST(DocZip, BombaDe100MBParaNoTeto) {
    // 100 MB de zeros compactam para ~100 KB.
    const std::string bomba = Base64(Compactar(std::string(100u * 1024 * 1024, '\0'), 31));
    try {
        DescompactarDocZip(bomba);
        FAIL();
    } catch (const EFiscalDFeException& e) {
        EXPECT_STREQ(e.what(), "docZip descompactado passa do tamanho máximo de 32 MB.");
    }
    // Logo abaixo do teto passa.
    EXPECT_EQ(Descompactar(Compactar(std::string(1024, 'a'), 31), 1024).size(), 1024u);
    EXPECT_THROW(Descompactar(Compactar(std::string(1025, 'a'), 31), 1024), EFiscalDFeException);
}

// ---- leitura -----------------------------------------------------------------------------

const std::string kResNFe = "<resNFe " + NS + " versao=\"1.01\"><chNFe>" + K +
                            "</chNFe><CNPJ>11444777000161</CNPJ><xNome>Padaria A &amp; B</xNome><IE>123456789</IE>"
                            "<dhEmi>2024-01-15T09:30:00-03:00</dhEmi><tpNF>1</tpNF><vNF>1234.56</vNF>"
                            "<digVal>abc=</digVal><dhRecbto>2024-01-15T09:31:00-03:00</dhRecbto>"
                            "<nProt>135240000000001</nProt><cSitNFe>3</cSitNFe></resNFe>";
// Full authorised NF-e: the summary fields come from emit, ide and ICMSTot, and the cStat 101 in
// the protocol marks it cancelled.
const std::string kProcNFe =
    "<nfeProc versao=\"4.00\" " + NS + "><NFe><infNFe Id=\"NFe" + K +
    "\" versao=\"4.00\"><ide><dhEmi>2024-01-15T09:30:00-03:00</dhEmi><tpNF>0</tpNF></ide><emit><CNPJ>11222333000181"
    "</CNPJ><xNome>Emitente &amp; Cia</xNome><IE>111</IE></emit><dest><CNPJ>11444777000161</CNPJ><xNome>Outro</xNome>"
    "</dest><total><ICMSTot><vNF>99.90</vNF></ICMSTot></total></infNFe></NFe><protNFe versao=\"4.00\"><infProt>"
    "<digVal>d=</digVal><dhRecbto>2024-01-15T09:31:00-03:00</dhRecbto><nProt>135240000000002</nProt><cStat>101"
    "</cStat></infProt></protNFe></nfeProc>";
// Event summary whose tpEvento 999999 is not a known NF-e event code.
const std::string kResEventoDesconhecido =
    "<resEvento " + NS + " versao=\"1.01\"><cOrgao>91</cOrgao><CNPJ>11444777000161</CNPJ><chNFe>" + K +
    "</chNFe><dhEvento>2024-01-16T08:00:00-03:00</dhEvento><tpEvento>999999</tpEvento><nSeqEvento>1</nSeqEvento>"
    "<xEvento>Outro</xEvento><dhRecbto>2024-01-16T08:00:01-03:00</dhRecbto><nProt>1</nProt></resEvento>";
// Processed event with its Id, justification and authority return, used to check the procEvento
// fields.
const std::string kProcEvento =
    "<procEventoNFe versao=\"1.00\" " + NS + "><evento versao=\"1.00\"><infEvento Id=\"ID210240" + K +
    "01\"><cOrgao>91</cOrgao><tpAmb>1</tpAmb><CNPJ>11222333000181</CNPJ><chNFe>" + K +
    "</chNFe><dhEvento>2024-01-16T08:00:00-03:00</dhEvento><tpEvento>210240</tpEvento><nSeqEvento>1</nSeqEvento>"
    "<verEvento>1.00</verEvento><detEvento versao=\"1.00\"><descEvento>Operacao nao Realizada</descEvento>"
    "<xJust>Mercadoria devolvida &amp; recusada</xJust></detEvento></infEvento></evento><retEvento versao=\"1.00\">"
    "<infEvento Id=\"ID135240000000009\"><tpAmb>1</tpAmb><verAplic>AN_1.0</verAplic><cOrgao>91</cOrgao><cStat>135"
    "</cStat><xMotivo>Evento registrado e vinculado a NF-e</xMotivo><chNFe>" +
    K +
    "</chNFe><tpEvento>210240</tpEvento><xEvento>Operacao nao Realizada</xEvento><nSeqEvento>1</nSeqEvento>"
    "<CNPJDest>11444777000161</CNPJDest><dhRegEvento>2024-01-16T08:00:05-03:00</dhRegEvento><nProt>135240000000009"
    "</nProt></infEvento></retEvento></procEventoNFe>";

// Cuts the retDistDFeInt element out of the SOAP reply; 16 is the length of "</retDistDFeInt>", so
// the closing tag is kept.
std::string RetDist(const std::string& docZips) {
    const std::string soap = RespostaDist(docZips);
    const auto i = soap.find("<retDistDFeInt"), f = soap.find("</retDistDFeInt>") + 16;
    return soap.substr(i, f - i);
}

TEST(RetDistDFeInt, LeOsQuatroTiposDeDocumento) {
    TRetDistDFeInt r("NFe");
    r.Leitor.Arquivo(RetDist(DocZip("000000000000001", "resNFe_v1.01.xsd", kResNFe) +
                             DocZip("000000000000002", "procNFe_v4.00.xsd", kProcNFe) +
                             DocZip("000000000000003", "resEvento_v1.01.xsd", kResEventoDesconhecido) +
                             DocZip("000000000000004", "procEventoNFe_v1.00.xsd", kProcEvento)));
    // The SOAP layers are already stripped, so LerXml reads the return element directly.
    ASSERT_TRUE(r.LerXml());
    EXPECT_EQ(r.versao, "1.01");
    EXPECT_EQ(r.cStat, 138);
    EXPECT_EQ(r.verAplic, "1.7.6");
    EXPECT_EQ(r.dhResp, (TDataHora{2024, 3, 5, 10, 20, 30, 0}));
    EXPECT_EQ(r.ultNSU, "000000000000002");
    ASSERT_EQ(r.docZip.size(), 4u);

    const auto& res = r.docZip[0];
    EXPECT_EQ(res.schema, schresNFe);
    // Each decompressed document is stored with a UTF-8 declaration prepended.
    EXPECT_EQ(res.XML, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + kResNFe);
    EXPECT_EQ(res.resDFe.chDFe, K);
    EXPECT_EQ(res.resDFe.CNPJCPF, "11444777000161");
    EXPECT_EQ(res.resDFe.xNome, "Padaria A & B");
    // Monetary values are scaled by 10^4 with no floating point: 1234.56 becomes 12345600.
    EXPECT_EQ(res.resDFe.vNF.Escalado, 12345600);
    EXPECT_EQ(res.resDFe.vNF.Texto2(), "1234.56");
    EXPECT_EQ(res.resDFe.tpNF, tnSaida);
    EXPECT_EQ(res.resDFe.cSitDFe, snCancelado);
    EXPECT_EQ(res.resDFe.dhEmi, (TDataHora{2024, 1, 15, 9, 30, 0, 0}));

    const auto& proc = r.docZip[1];
    EXPECT_EQ(proc.schema, schprocNFe);
    EXPECT_TRUE(proc.XML.ends_with("</nfeProc>"));
    EXPECT_EQ(proc.resDFe.chDFe, K);
    EXPECT_EQ(proc.resDFe.CNPJCPF, "11222333000181");
    EXPECT_EQ(proc.resDFe.xNome, "Emitente & Cia");
    EXPECT_EQ(proc.resDFe.vNF.Texto2(), "99.90");
    EXPECT_EQ(proc.resDFe.nProt, "135240000000002");
    EXPECT_EQ(proc.resDFe.cSitDFe, snCancelado); // cStat 101

    const auto& ev = r.docZip[2];
    EXPECT_EQ(ev.schema, schresEvento);
    // An event code outside the NF-e table is stored as "-99999" rather than the number received.
    EXPECT_EQ(ev.resEvento.tpEvento, "-99999"); // código fora da tabela da NF-e
    EXPECT_EQ(ev.resEvento.nSeqEvento, 1);
    EXPECT_EQ(ev.resEvento.cOrgao, 91);

    const auto& pe = r.docZip[3];
    EXPECT_EQ(pe.schema, schprocEventoNFe);
    EXPECT_EQ(pe.procEvento.Id, "ID210240" + std::string(K) + "01");
    EXPECT_EQ(pe.procEvento.tpEvento, "210240");
    EXPECT_EQ(pe.procEvento.DetEvento.Versao, "1.00");
    EXPECT_EQ(pe.procEvento.DetEvento.DescEvento, "Operacao nao Realizada");
    EXPECT_EQ(pe.procEvento.DetEvento.xJust, "Mercadoria devolvida & recusada");
    EXPECT_EQ(pe.procEvento.RetInfEvento.Id, "ID135240000000009");
    EXPECT_EQ(pe.procEvento.RetInfEvento.cStat, 135);
    EXPECT_EQ(pe.procEvento.RetInfEvento.nProt, "135240000000009");
    EXPECT_EQ(pe.procEvento.RetInfEvento.dhRegEvento, (TDataHora{2024, 1, 16, 8, 0, 5, 0}));
}

TEST(RetDistDFeInt, SchemaPeloNomeAntesDoSublinhado) {
    // The schema name is the part before the first underscore with "sch" prepended, and a name
    // that already has the prefix is also accepted; an unknown result throws and names the
    // candidate.
    EXPECT_EQ(StrToSchemaDFe("resNFe_v1.01.xsd"), schresNFe);
    EXPECT_EQ(StrToSchemaDFe("procNFe_v4.00.xsd"), schprocNFe);
    EXPECT_EQ(StrToSchemaDFe("schprocCTe"), schprocCTe);
    EXPECT_EQ(StrToSchemaDFe("procGTVe_v4.00.xsd"), schprocGTVe);
    try {
        StrToSchemaDFe("resXYZ_v1.00.xsd");
        FAIL();
    } catch (const EFiscalDFeException& e) {
        EXPECT_STREQ(e.what(), "\"schresXYZ\" não é um valor TSchemaDFe válido.");
    }
}

TEST(RetDistDFeInt, SemRetorno) {
    TRetDistDFeInt vazio("NFe");
    // Text that is not XML makes LerXml return false and leaves cStat at 0.
    vazio.Leitor.Arquivo(std::string("isto não é XML"));
    EXPECT_FALSE(vazio.LerXml());
    EXPECT_EQ(vazio.cStat, 0);
}

// Swaps the key (always 44 characters) and the 7-character default vNF in the summary fixture.
std::string ResNFeCom(const std::string& chave, const std::string& vNF = "1234.56") {
    std::string r = kResNFe;
    r.replace(r.find(K), 44, chave);
    r.replace(r.find("1234.56"), 7, vNF);
    return r;
}

/// As duas leituras como a chamada as faz, sobre o envelope.
std::unique_ptr<TRetDistDFeInt> Tratar(const std::string& soap) {
    auto ret = std::make_unique<TRetDistDFeInt>("NFe");
    // The content of the first of the two result tags found in the envelope is handed to the
    // reader, which fills ret.
    LerRespostaDistribuicao(ret, SeparaDadosArray({"nfeDistDFeInteresseResult", "nfeResultMsg"}, soap));
    return ret;
}

TEST(RetDistDFeInt, DocZipRuimFicaDeLadoEOsOutrosSeguem) {
    const std::string bom = DocZip("000000000000001", "resNFe_v1.01.xsd", kResNFe);
    // 33 MiB of spaces decompresses past the 32 MB limit; Z_BEST_SPEED keeps building the test
    // fast.
    const std::string bomba = Base64(Compactar(std::string(33u * 1024 * 1024, ' '), 31, Z_BEST_SPEED));
    struct Caso {
        std::string docZip, motivo;
    };
    // Each case is a docZip that fails for a different reason: a cut header, bad Base64, an
    // unknown schema, oversize output, a 43-digit key, a non-digit key character, or a vNF over 13
    // integer digits.
    const Caso casos[] = {
        {"<docZip NSU=\"000000000000009\" schema=\"resNFe_v1.01.xsd\">H4sIAAAA</docZip>",
         "docZip incompleto: o cabeçalho da compactação está cortado."},
        {"<docZip NSU=\"000000000000009\" schema=\"resNFe_v1.01.xsd\">H4s$IAAA</docZip>",
         "docZip com conteúdo Base64 inválido."},
        {DocZip("000000000000009", "resXYZ_v1.00.xsd", kResNFe), "\"schresXYZ\" não é um valor TSchemaDFe válido."},
        {"<docZip NSU=\"000000000000009\" schema=\"resNFe_v1.01.xsd\">" + bomba + "</docZip>",
         "docZip descompactado passa do tamanho máximo de 32 MB."},
        {DocZip("000000000000009", "resNFe_v1.01.xsd", ResNFeCom(std::string(K).substr(0, 43))),
         "a chave do documento não tem 44 dígitos."},
        {DocZip("000000000000009", "resNFe_v1.01.xsd", ResNFeCom(std::string(K).substr(0, 43) + "X")),
         "a chave do documento não tem 44 dígitos."},
        {DocZip("000000000000009", "resNFe_v1.01.xsd", ResNFeCom(K, "12345678901234.00")),
         "vNF: valor com mais de 13 dígitos na parte inteira, fora do leiaute."},
    };
    for (const auto& c : casos) {
        // The bad docZip sits between two good ones, so these checks show reading continues past
        // it.
        const auto r = Tratar(RespostaDist(bom + c.docZip + DocZip("000000000000010", "procNFe_v4.00.xsd", kProcNFe)));
        ASSERT_EQ(r->docZip.size(), 2u) << c.motivo;
        EXPECT_EQ(r->docZip[0].resDFe.xNome, "Padaria A & B");
        EXPECT_EQ(r->docZip[1].NSU, "000000000000010");
        EXPECT_EQ(r->docZip[1].resDFe.vNF.Texto2(), "99.90");
        ASSERT_EQ(r->Rejeitados.size(), 1u) << c.motivo;
        EXPECT_EQ(r->Rejeitados[0].NSU, "000000000000009");
        EXPECT_EQ(r->Rejeitados[0].Motivo, c.motivo);
        // The rejected record keeps the NSU, the failure message and the whole original element
        // text.
        EXPECT_EQ(r->Rejeitados[0].Conteudo, c.docZip);
    }
}

TEST(RetDistDFeInt, CabecalhoDaPrimeiraLeituraENumerosDeVerdade) {
    // Um "<cStat>" escapado em verAplic vira elemento na segunda leitura; o cabeçalho é o da primeira.
    std::string soap = RespostaDist("", "656", "Rejeicao: Consumo Indevido");
    // The escaped tags in verAplic would become real cStat and ultNSU elements if the decoded text
    // were parsed again. The checks below expect 656 and ...002 from the first reading, not 138
    // and ...999.
    soap.replace(soap.find("1.7.6"), 5, "&lt;cStat&gt;138&lt;/cStat&gt;&lt;ultNSU&gt;000000000000999&lt;/ultNSU&gt;");
    const auto r = Tratar(soap);
    EXPECT_EQ(r->cStat, 656);
    EXPECT_EQ(r->xMotivo, "Rejeicao: Consumo Indevido");
    EXPECT_EQ(r->ultNSU, "000000000000002");
    EXPECT_EQ(r->dhResp, (TDataHora{2024, 3, 5, 10, 20, 30, 0}));

    // Non-numeric or signed cStat values, and ultNSU values that are not 1 to 15 digits, abort the
    // whole reading with a specific message.
    const std::pair<std::string, std::string> ruins[] = {
        {RespostaDist("", "13x8"), "A resposta da distribuição traz um cStat que não é número."},
        {RespostaDist("", "-138"), "A resposta da distribuição traz um cStat que não é número."},
        {RespostaDist("", "138", "ok", "00000000000001A"),
         "A resposta da distribuição traz um ultNSU que não é número de até 15 dígitos."},
        {RespostaDist("", "138", "ok", "1000000000000000"),
         "A resposta da distribuição traz um ultNSU que não é número de até 15 dígitos."},
    };
    for (const auto& [texto, msg] : ruins) {
        try {
            Tratar(texto);
            ADD_FAILURE() << msg;
        } catch (const EFiscalDFeException& e) {
            EXPECT_EQ(e.what(), msg);
        }
    }
    std::string semNSU = RespostaDist("", "137", "Nenhum documento localizado");
    // Removes the span from <ultNSU> through </maxNSU>; 9 is the length of "</maxNSU>". A reply
    // without NSU fields leaves ultNSU empty instead of failing.
    semNSU.erase(semNSU.find("<ultNSU>"), semNSU.find("</maxNSU>") + 9 - semNSU.find("<ultNSU>"));
    EXPECT_EQ(Tratar(semNSU)->ultNSU, ""); // a consulta por chave não traz os NSU
}

TEST(RetDistDFeInt, SegundaLeituraReaproveitaOsDocumentosSemMudarOResultado) {
    // Documents 1 and 3 have identical content, and document 5 has invalid Base64, so repeated
    // content and a rejection are both covered.
    const std::string docs = DocZip("000000000000001", "resNFe_v1.01.xsd", kResNFe) +
                             DocZip("000000000000002", "procNFe_v4.00.xsd", kProcNFe) +
                             DocZip("000000000000003", "resNFe_v1.01.xsd", kResNFe) + // mesmo conteúdo
                             DocZip("000000000000004", "procEventoNFe_v1.00.xsd", kProcEvento) +
                             "<docZip NSU=\"000000000000005\" schema=\"resNFe_v1.01.xsd\">AB$D</docZip>";
    const std::string ret = RetDist(docs);
    const auto r = Tratar(RespostaDist(docs));
    // O mesmo que ler o texto decodificado do zero, sem nada reaproveitado.
    TRetDistDFeInt sozinha("NFe");
    // The reference result parses the decoded text from scratch; every field of every document
    // must match the result from Tratar.
    sozinha.Leitor.Arquivo(ParseText(ret));
    ASSERT_TRUE(sozinha.LerXml());
    ASSERT_EQ(r->docZip.size(), 4u);
    ASSERT_EQ(sozinha.docZip.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const auto &a = r->docZip[i], &b = sozinha.docZip[i];
        EXPECT_EQ(a.NSU, b.NSU);
        EXPECT_EQ(a.schema, b.schema);
        EXPECT_EQ(a.InfZip, b.InfZip);
        EXPECT_EQ(a.XML, b.XML) << i;
        EXPECT_EQ(a.resDFe.chDFe, b.resDFe.chDFe);
        EXPECT_EQ(a.resDFe.vNF, b.resDFe.vNF);
        EXPECT_EQ(a.procEvento.Id, b.procEvento.Id);
        EXPECT_EQ(a.procEvento.RetInfEvento.nProt, b.procEvento.RetInfEvento.nProt);
        // No file name is assigned while reading, which shows nothing was saved.
        EXPECT_TRUE(a.NomeArq.empty());
    }
    EXPECT_EQ(r->docZip[2].XML, r->docZip[0].XML);
    ASSERT_EQ(r->Rejeitados.size(), 1u);
    EXPECT_EQ(r->Rejeitados[0].NSU, "000000000000005");
    EXPECT_EQ(r->Rejeitados[0].Motivo, "docZip com conteúdo Base64 inválido.");
}

TEST(RetDistDFeInt, LimitesDaResposta) {
    // Acima de 64 MB, nada é lido.
    auto enorme = std::make_unique<TRetDistDFeInt>("NFe");
    try {
        // 64 MiB plus one byte is refused before any parsing. The message rounds the size up to 65
        // MB.
        LerRespostaDistribuicao(enorme, std::string(64u * 1024 * 1024 + 1, 'A'));
        FAIL();
    } catch (const EFiscalDFeException& e) {
        EXPECT_STREQ(e.what(), "A resposta da distribuição tem 65 MB, acima do limite de 64 MB; nada foi lido.");
    }
    // Nove documentos de 31 MB (279 MB): os oito primeiros cabem nos 256 MB da resposta, o nono não.
    std::string docs;
    for (int i = 1; i <= 9; ++i) {
        std::string grande = ResNFeCom(std::string(K).substr(0, 43) + std::to_string(i));
        grande.insert(grande.find("</resNFe>"), "<infCpl>" + std::string(31u * 1024 * 1024, 'x') + "</infCpl>");
        docs += DocZip(IntToStrZero(i, 15), "resNFe_v1.01.xsd", grande, Z_BEST_SPEED);
    }
    const auto r = Tratar(RespostaDist(docs));
    // The document that would pass the total is rejected by itself, and the first eight are kept.
    EXPECT_EQ(r->docZip.size(), 8u);
    ASSERT_EQ(r->Rejeitados.size(), 1u);
    EXPECT_EQ(r->Rejeitados[0].NSU, "000000000000009");
    EXPECT_EQ(r->Rejeitados[0].Motivo, "a resposta passa do limite de 256 MB de documentos descompactados.");
}

TEST(Valor4, LeSemPontoFlutuante) {
    // Values are held as integers scaled by 10^4; a comma is accepted as the decimal separator,
    // and empty or non-numeric text gives 0.
    EXPECT_EQ(TValor4::Ler("0.1").Escalado, 1000);
    EXPECT_EQ(TValor4::Ler("123456789012.34").Escalado, 1234567890123400);
    EXPECT_EQ(TValor4::Ler("1,5").Texto2(), "1.50");
    EXPECT_EQ(TValor4::Ler("").Escalado, 0);
    EXPECT_EQ(TValor4::Ler("x").Escalado, 0);
    // Texto2 rounds half up to two places, so 0.005 becomes 0.01.
    EXPECT_EQ(TValor4::Ler("0.005").Texto2(), "0.01");
    // O leiaute vai até 13 dígitos inteiros; além disso é erro, nunca um número errado.
    EXPECT_EQ(TValor4::Ler("9999999999999.99").Texto2(), "9999999999999.99");
    // Leading zeros do not count toward the 13 integer digits; a fourteenth real digit throws.
    EXPECT_EQ(TValor4::Ler("0000000000000001.50").Texto2(), "1.50");
    EXPECT_THROW(TValor4::Ler("10000000000000.00"), EFiscalDFeException);
    EXPECT_THROW(TValor4::Ler("99999999999999999999999"), EFiscalDFeException);
}

} // namespace

// Um documento com campos muito maiores que o leiaute: o registro guarda cada um cortado com "…"
// (sem outra cópia enorme na memória) e o documento segue inteiro no XML.
TEST(RetDistDFeInt, CampoMaiorQueOLeiauteFicaCortadoNoRegistro) {
    std::string doc = kResNFe;
    // A 2 MiB name, far larger than any field in the layout.
    const std::string nome(2u * 1024 * 1024, 'N');
    doc.replace(doc.find("Padaria A &amp; B"), 17, "&amp;" + nome);
    // 100000 nines are inserted at the start of the first CNPJ element's text.
    doc.replace(doc.find("<CNPJ>") + 6, 0, std::string(100000, '9'));
    const auto r = Tratar(RespostaDist(DocZip("000000000000001", "resNFe_v1.01.xsd", doc)));
    ASSERT_EQ(r->docZip.size(), 1u);
    const auto& d = r->docZip[0].resDFe;
    // The stored field keeps CTamanhoMaximoCampo - 1 characters and then appends the multi-byte
    // "…". Here that is the "&" from the decoded entity followed by N characters.
    EXPECT_EQ(d.xNome, "&" + std::string(CTamanhoMaximoCampo - 2, 'N') + "…");
    EXPECT_EQ(d.CNPJCPF.size(), CTamanhoMaximoCampo - 1 + std::string("…").size());
    EXPECT_EQ(d.chDFe, K);
    // The document XML still contains the full 2 MiB name; only the parsed field is cut.
    EXPECT_NE(r->docZip[0].XML.find(nome), std::string::npos);
}
