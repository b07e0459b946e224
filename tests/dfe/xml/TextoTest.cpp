// SPDX-License-Identifier: Apache-2.0
// Rotinas de texto: entidades, filtros, extração, declaração, números e validações.
#include "dfe/xml/Texto.h"

#include <gtest/gtest.h>

using namespace quenvar::dfe;

namespace {
// Chaves sintéticas com dígito verificador calculado à parte.
constexpr const char* kChaveNFe = "35240311222333000181550010000012341123456781";
constexpr const char* kChaveCPF = "35240300052998224725559200000012341123456789"; // série 920: emitente por CPF
// Its first 43 digits give check digit 2 in GerarDigito below. ValidarChave accepts the key as a
// CT-e.
constexpr const char* kChaveCTe = "33240111222333000181570010000000771876543212";
// Starts with 91 where a state code usually goes. ValidarCodigoUF accepts 91, so ValidarChave
// accepts this key too.
constexpr const char* kChaveAN = "91240311222333000181550010000012341123456780";
} // namespace

// With false as the second argument ParseText encodes; by default it decodes. Encoding writes the
// apostrophe as "&#39;", while decoding accepts "&#39;", "&apos;" and "&#45;".
TEST(ParseText, CodificaEDecodificaEntidades) {
    EXPECT_EQ(ParseText("a&b<c>\"d'", false), "a&amp;b&lt;c&gt;&quot;d&#39;");
    EXPECT_EQ(ParseText("a&amp;b&lt;c&gt;&quot;d&#39;e&#45;f&apos;"), "a&b<c>\"d'e-f'");
    // Named accented entities decode to UTF-8 letters, not to single Windows-1252 bytes.
    EXPECT_EQ(ParseText("Opera&ccedil;&atilde;o &Eacute; &uuml;"), "Operação É ü");
    // &amp; é decodificado primeiro: uma referência escapada duas vezes vira o caractere.
    EXPECT_EQ(ParseText("&amp;lt;"), "<");
    // Texto em Windows-1252 passa para UTF-8 antes.
    EXPECT_EQ(ParseText("Ol\xE1 &amp;", true, false), "Olá &");
}

// Each letter of the accented range maps to one ASCII character by position. Besides plain
// letters, the table pins the odd ones: × to x, ÷ to /, Ø and ø to 0, Þ and þ to b, ß to B.
TEST(TiraAcentos, LetrasDaFaixaWindows1252) {
    struct Caso {
        const char* entrada;
        const char* esperado;
    };
    // Each row pairs an input with the exact expected output. The expected string keeps the same
    // character count as the input.
    const Caso casos[] = {
        {"Operação", "Operacao"},
        {"ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖ×ØÙÚÛÜÝÞß", "AAAAAAACEEEEIIIIDNOOOOOx0UUUUYbB"},
        {"àáâãäåæçèéêëìíîïðñòóôõö÷øùúûüýþÿ", "aaaaaaaceeeeiiiionooooo/0uuuuyby"},
        // Fora da faixa imprimível: espaço (tab, º, €, 中); CR, LF e backspace ficam.
        {"a\tb\r\nc\bdº€中", "a b\r\nc\bd   "},
        // Byte inválido em UTF-8 também vira espaço.
        {"x\xFFy", "x y"},
    };
    // Streaming the input into the assertion makes a failure show which row broke.
    for (const auto& c : casos)
        EXPECT_EQ(TiraAcentos(c.entrada), c.esperado) << c.entrada;
}

// The last two arguments are the line-break replacement and whether to apply it. Entity encoding
// of "&" happens in every case shown.
TEST(FiltrarTextoXML, EspacosEntidadesAcentosEQuebras) {
    EXPECT_EQ(FiltrarTextoXML(true, "A  &  B", true, "|", true), "A &amp; B");
    EXPECT_EQ(FiltrarTextoXML(true, "Operação", true, "|", true), "Operacao");
    // CRLF, a lone CR and a lone LF each become exactly one separator, so "\r\n" never yields
    // "||".
    EXPECT_EQ(FiltrarTextoXML(true, "linha 1\r\nlinha 2\rlinha 3", true, "|", true), "linha 1|linha 2|linha 3");
    // Sem retirar espaços e acentos, o resto continua valendo.
    EXPECT_EQ(FiltrarTextoXML(false, "  Ação  <x>  ", false, "|", true), "Ação  &lt;x&gt;");
    // An empty separator deletes the breaks, joining "a" and "b".
    EXPECT_EQ(FiltrarTextoXML(true, "a\nb", true, "", true), "ab");
    // With the last flag false the LF is kept even though a separator is given.
    EXPECT_EQ(FiltrarTextoXML(true, "a\nb", true, "|", false), "a\nb");
}

// Every form of break is first reduced to one and then replaced. A "\n" target therefore also
// turns CR and CRLF into LF.
TEST(ChangeLineBreak, NormalizaETroca) {
    EXPECT_EQ(ChangeLineBreak("a\r\nb\rc\nd", "|"), "a|b|c|d");
    EXPECT_EQ(ChangeLineBreak("a\r\nb\rc", "\n"), "a\nb\nc");
    EXPECT_EQ(ChangeLineBreak("a\r\nb", ""), "ab");
    // Text made only of blanks around a CRLF comes back untouched, break included.
    EXPECT_EQ(ChangeLineBreak(" \r\n ", "|"), " \r\n ");
}

TEST(ReverterFiltroTextoXML, EntidadesCdataEReferencias) {
    // Outer spaces are trimmed before the entities are decoded.
    EXPECT_EQ(ReverterFiltroTextoXML(" a &amp; b &lt;c&gt; &quot;d&quot; &#39;e&#39; "), "a & b <c> \"d\" 'e'");
    // Inside CDATA the content comes out raw: "&amp;" stays encoded and "<y>" is not treated as
    // markup.
    EXPECT_EQ(ReverterFiltroTextoXML("<![CDATA[x &amp; <y>]]>"), "x &amp; <y>");
    // Hexadecimal references produce UTF-8, and leading zeros such as in "&#x00E7;" are accepted.
    EXPECT_EQ(ReverterFiltroTextoXML("Jos&#xE9; &#x41;&#x00E7;"), "José Aç");
    // A reference with non-hexadecimal digits loses its "&#x" and ";" and leaves the digits as
    // text.
    EXPECT_EQ(ReverterFiltroTextoXML("a&#xZZ;b"), "aZZb");
    // Sem ";" a referência fica como está (e o laço termina).
    EXPECT_EQ(ReverterFiltroTextoXML("a&#x41"), "a&#x41");
    // "&#x26;" yields "&", which with the rest forms "&#x41;" and is decoded again into "A".
    // Output is rescanned.
    EXPECT_EQ(ReverterFiltroTextoXML("&#x26;#x41;"), "A");
}

TEST(SeparaDados, ElementosDeRespostaSoap) {
    const std::string soap =
        "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body>"
        "<nfeDistDFeInteresseResponse xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeDistribuicaoDFe\">"
        "<nfeDistDFeInteresseResult><retDistDFeInt versao=\"1.01\"><cStat>138</cStat></retDistDFeInt>"
        "</nfeDistDFeInteresseResult></nfeDistDFeInteresseResponse></soap:Body></soap:Envelope>";
    // By default only the inner content comes back, without the element's own tags.
    EXPECT_EQ(SeparaDados(soap, "nfeDistDFeInteresseResult"),
              "<retDistDFeInt versao=\"1.01\"><cStat>138</cStat></retDistDFeInt>");
    // True as the third argument returns the whole element, start tag and attributes included.
    EXPECT_EQ(SeparaDados(soap, "retDistDFeInt", true),
              "<retDistDFeInt versao=\"1.01\"><cStat>138</cStat></retDistDFeInt>");
    // Sem diferença de maiúsculas por padrão; com AIgnoreCase falso, não acha.
    EXPECT_EQ(SeparaDados(soap, "CSTAT"), "138");
    // The fifth argument false turns on case-sensitive matching.
    EXPECT_EQ(SeparaDados(soap, "CSTAT", false, true, false), "");
    // Um nome mais longo que começa igual não é confundido.
    EXPECT_EQ(SeparaDados("<nfeResultMsgX>nao</nfeResultMsgX><nfeResultMsg>sim</nfeResultMsg>", "nfeResultMsg"), "sim");
    // Elemento com prefixo de namespace: achado pela segunda busca.
    const std::string prefixado =
        "<env:Body><ns2:nfeResultMsg xmlns:ns2=\"urn:x\"><ret>1</ret></ns2:nfeResultMsg></env:Body>";
    // The plain-name search fails here, and the search that allows a prefix before the name finds
    // "ns2:nfeResultMsg".
    EXPECT_EQ(SeparaDados(prefixado, "nfeResultMsg"), "<ret>1</ret>");
    // With tags included, the prefix and the xmlns attribute come back as written.
    EXPECT_EQ(SeparaDados(prefixado, "nfeResultMsg", true),
              "<ns2:nfeResultMsg xmlns:ns2=\"urn:x\"><ret>1</ret></ns2:nfeResultMsg>");
    // The fourth argument false disables the prefixed search, so nothing is found.
    EXPECT_EQ(SeparaDados(prefixado, "nfeResultMsg", false, false), "");
    // Truncado ou ausente: vazio.
    EXPECT_EQ(SeparaDados("<a><b>sem fim", "b"), "");
    EXPECT_EQ(SeparaDados("", "b"), "");
    // Names are tried in order and the first hit wins. " b " still matches <b>, so names are
    // trimmed.
    EXPECT_EQ(SeparaDadosArray({"naoTem", " b "}, "<a><b>2</b></a>"), "2");
}

TEST(RetornarConteudoEntre, ComESemDelimitadores) {
    // Only the first pair of delimiters counts; the later "[d]" is ignored.
    EXPECT_EQ(RetornarConteudoEntre("x[abc]y[d]", "[", "]"), "abc");
    // The fourth argument true keeps the delimiters in the result.
    EXPECT_EQ(RetornarConteudoEntre("x[abc]y", "[", "]", true), "[abc]");
    EXPECT_EQ(RetornarConteudoEntre("xabc", "[", "]"), "");
}

TEST(DeclaracaoXML, DetectaObtemRemoveInsere) {
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    EXPECT_TRUE(XmlEhUTF8(decl + "<a/>"));
    // Single quotes and an upper-case ENCODING attribute are still recognized.
    EXPECT_TRUE(XmlEhUTF8("<?xml version='1.0' ENCODING='utf-8'?><a/>"));
    EXPECT_FALSE(XmlEhUTF8("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>"));
    // "utf-8" in element text does not count; only the declaration is examined.
    EXPECT_FALSE(XmlEhUTF8("<a>utf-8 encoding</a>"));
    // Leading blanks are skipped and not included in the returned declaration.
    EXPECT_EQ(ObtemDeclaracaoXML("  " + decl + "<a/>"), decl);
    // False removes only the first declaration; true removes every one.
    EXPECT_EQ(RemoverDeclaracaoXML(decl + "<a/>" + decl, false), "<a/>" + decl);
    EXPECT_EQ(RemoverDeclaracaoXML(decl + "<a/>" + decl, true), "<a/>");
    EXPECT_EQ(InserirDeclaracaoXMLSeNecessario("<a/>"), decl + "<a/>");
    EXPECT_EQ(InserirDeclaracaoXMLSeNecessario(decl + "<a/>"), decl + "<a/>");
    // A second argument that is not an XML declaration leaves the text unchanged.
    EXPECT_EQ(InserirDeclaracaoXMLSeNecessario("<a/>", "sem marca"), "<a/>");
    EXPECT_EQ(ConverteXMLtoUTF8(decl + "<a/>"), decl + "<a/>");
    // Without a declaration the text is taken as UTF-8 and the UTF-8 declaration is prepended.
    EXPECT_EQ(ConverteXMLtoUTF8("<a>é</a>"), decl + "<a>é</a>");
    // A declared ISO-8859-1 byte is converted to UTF-8, and the declaration is rewritten to UTF-8.
    EXPECT_EQ(ConverteXMLtoUTF8("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>"), decl + "<a>é</a>");
    // Returns the body with any declaration removed.
    EXPECT_EQ(ConverteXMLtoNativeString(decl + "<a/>"), "<a/>");
    EXPECT_EQ(ConverteXMLtoNativeString("<a/>"), "<a/>");
}

TEST(Numeros, OnlyNumberIntToStrZeroStringToFloat) {
    EXPECT_EQ(OnlyNumber("11.222.333/0001-81 x"), "11222333000181");
    EXPECT_EQ(IntToStrZero(42, 5), "00042");
    // A number wider than the width keeps its rightmost digits: 123456 at width 3 gives "456".
    EXPECT_EQ(IntToStrZero(123456, 3), "456");
    EXPECT_EQ(IntToStrZero(7, 0), "");

    struct Caso {
        const char* texto;
        double valor;
    };
    // In each row the separator that comes last is the decimal one, so "1.234,56" and "1,234.56"
    // both give 1234.56. Outer blanks and a sign are accepted.
    const Caso legiveis[] = {{"1.234,56", 1234.56},      {"12,5", 12.5}, {" 3.75 ", 3.75}, {"1,234.56", 1234.56},
                             {"1.234.567,8", 1234567.8}, {"-0,5", -0.5}, {"+2", 2},        {"10", 10}};
    for (const auto& c : legiveis)
        EXPECT_DOUBLE_EQ(StringToFloat(c.texto), c.valor) << c.texto;
    // Empty text, letters, trailing junk, a doubled sign, inf, nan and out-of-range exponents all
    // fail. StringToFloat throws EConversao, and StringToFloatDef returns its default.
    for (const char* ruim : {"", "abc", "1,2x", "--1", "inf", "nan", "1e999"}) {
        EXPECT_THROW(StringToFloat(ruim), EConversao) << ruim;
        EXPECT_DOUBLE_EQ(StringToFloatDef(ruim, -7), -7) << ruim;
    }
}

TEST(Numeros, FloatToStringEFloatMask) {
    // FloatMask(n) is "0", followed by a point and n zeros when n > 0.
    EXPECT_EQ(FloatMask(0), "0");
    EXPECT_EQ(FloatMask(2), "0.00");
    EXPECT_EQ(FloatToString(1.5, '.', FloatMask(2)), "1.50");
    // The separator argument replaces the decimal point; no thousands grouping is added.
    EXPECT_EQ(FloatToString(1234567.891, ',', FloatMask(2)), "1234567,89");
    // The double nearest 1.005 lies slightly below it, yet the result is 1.01. Rounding therefore
    // does not simply cut the binary value.
    EXPECT_EQ(FloatToString(1.005, '.', FloatMask(2)), "1.01");
    // A half rounds away from zero: -2.5 becomes "-3", not "-2".
    EXPECT_EQ(FloatToString(-2.5, '.', FloatMask(0)), "-3");
    EXPECT_EQ(FloatToString(9.999, '.', FloatMask(2)), "10.00");
    // A negative value that rounds to zero prints without a minus sign.
    EXPECT_EQ(FloatToString(-0.001, '.', FloatMask(2)), "0.00");
    // "#" marks optional digits: trailing zeros go, and with no decimals left the point goes too.
    EXPECT_EQ(FloatToString(1.5, '.', "0.####"), "1.5");
    EXPECT_EQ(FloatToString(2.0, '.', "0.##"), "2");
    EXPECT_EQ(FloatToString(0.1), "0.1");
    // Fields are zero-padded into date "T" time form, and the last field does not appear.
    EXPECT_EQ(DateTimeTodh(TDataHora{2019, 3, 5, 10, 20, 30, 0}), "2019-03-05T10:20:30");
}

TEST(Validacoes, CNPJECPF) {
    EXPECT_TRUE(ValidarCNPJ("11222333000181"));
    EXPECT_FALSE(ValidarCNPJ("11222333000182"));
    // Punctuation is not stripped here, unlike in OnlyNumber.
    EXPECT_FALSE(ValidarCNPJ("11.222.333/0001-81")); // só dígitos
    // All zeros is rejected even though its check digits would compute.
    EXPECT_FALSE(ValidarCNPJ("00000000000000"));
    EXPECT_FALSE(ValidarCNPJ("1122233300018"));
    EXPECT_TRUE(ValidarCPF("52998224725"));
    EXPECT_FALSE(ValidarCPF("52998224726"));
    // A CPF of one repeated digit is rejected outright.
    EXPECT_FALSE(ValidarCPF("11111111111"));
    EXPECT_FALSE(ValidarCPF("5299822472"));
    EXPECT_TRUE(ValidarNumeros("0123"));
    EXPECT_FALSE(ValidarNumeros(""));
    EXPECT_FALSE(ValidarNumeros("12a"));
    EXPECT_TRUE(ValidarCodigoUF(35));
    EXPECT_TRUE(ValidarCodigoUF(91));
    // 90 and 91 are accepted alongside real state codes; 99 is not.
    EXPECT_TRUE(ValidarCodigoUF(90));
    EXPECT_FALSE(ValidarCodigoUF(99));
    EXPECT_TRUE(ValidarAAMM("2412"));
    // The month must be 01 to 12, and all four characters must be digits.
    EXPECT_FALSE(ValidarAAMM("2413"));
    EXPECT_FALSE(ValidarAAMM("2400"));
    EXPECT_FALSE(ValidarAAMM("24-1"));
}

TEST(Validacoes, GerarDigito) {
    int d = -1;
    // d receives the check digit of the first 43 digits; for kChaveNFe that is its 44th digit, 1.
    ASSERT_TRUE(GerarDigito(d, std::string(kChaveNFe).substr(0, 43)));
    EXPECT_EQ(d, 1);
    ASSERT_TRUE(GerarDigito(d, std::string(kChaveCTe).substr(0, 43)));
    EXPECT_EQ(d, 2);
    // Non-digit input returns false and also resets d to 0, as the next check shows after d held
    // 2.
    EXPECT_FALSE(GerarDigito(d, "12a4"));
    EXPECT_EQ(d, 0);
}

TEST(Validacoes, ValidarChave) {
    struct Caso {
        std::string chave;
        bool valida;
        const char* porque;
    };
    // Each invalid row breaks one rule of an otherwise valid key. The "com separadores" row shows
    // that a leading "NFe" and spaces are stripped before checking.
    const Caso casos[] = {
        {kChaveNFe, true, "NF-e correta"},
        {"NFe 3524 0311 2223 3300 0181 5500 1000 0012 3411 2345 6781", true, "com separadores"},
        {kChaveCPF, true, "emitente por CPF (série 910-969)"},
        {kChaveCTe, true, "CT-e"},
        {kChaveAN, true, "código nacional 91"},
        {"35240311222333000181550010000012341123456782", false, "dígito verificador errado"},
        {"99240311222333000181550010000012341123456789", false, "UF inexistente"},
        {"35241311222333000181550010000012341123456784", false, "mês 13"},
        {"35240311222333000182550010000012341123456783", false, "CNPJ do emitente inválido"},
        {"3524031122233300018155001000001234112345678", false, "43 dígitos"},
        {"", false, "vazia"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(ValidarChave(c.chave), c.valida) << c.porque;
    EXPECT_EQ(ExtrairCNPJCPFChaveAcesso(kChaveNFe), "11222333000181");
    EXPECT_EQ(ExtrairCNPJCPFChaveAcesso(kChaveCPF), "52998224725");
}

// Pins the order of replacements, including cases where an "&" produced by an earlier step joins
// later text.
TEST(ParseText, CadaEntidadeETrocasEmSequencia) {
    // Cada troca vale no texto todo, uma depois da outra: "&amp;" primeiro, "&apos;" por último.
    struct Caso {
        const char* entrada;
        const char* esperado;
    };
    const Caso casos[] = {
        {"&amp;&lt;&gt;&quot;&#39;&#45;&apos;", "&<>\"'-'"},
        {"&aacute;&Aacute;&acirc;&Acirc;&atilde;&Atilde;&agrave;&Agrave;", "áÁâÂãÃàÀ"},
        {"&eacute;&Eacute;&ecirc;&Ecirc;&iacute;&Iacute;", "éÉêÊíÍ"},
        {"&oacute;&Oacute;&otilde;&Otilde;&ocirc;&Ocirc;", "óÓõÕôÔ"},
        {"&uacute;&Uacute;&uuml;&Uuml;&ccedil;&Ccedil;", "úÚüÜçÇ"},
        // O "&" que sai de "&amp;" forma entidades com o que vem depois.
        {"&amp;amp;", "&amp;"},
        {"&amp;#39;&amp;#45;&amp;apos;&amp;ccedil;&amp;quot;", "'-'ç\""},
        {"&amp;&amp;lt;", "&<"},
        // Nada forma "&amp;" depois da primeira troca, nem entidades partidas.
        {"&&lt;amp;", "&<amp;"},
        {"&#4&amp;5;", "&#4&5;"},
        {"&l&amp;t;", "&l&t;"},
        {"&lt;&gt;amp;", "<>amp;"},
        // Fora da lista ou sem ";": fica como está.
        {"&nbsp;&Ntilde;&#x41;&amp&lt", "&nbsp;&Ntilde;&#x41;&amp&lt"},
        {"&APOS;&Amp;", "&APOS;&Amp;"},
    };
    // Each row runs separately, and a failure prints the input.
    for (const Caso& c : casos)
        EXPECT_EQ(ParseText(c.entrada), c.esperado) << c.entrada;
}
