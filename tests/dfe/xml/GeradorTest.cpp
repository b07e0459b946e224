// SPDX-License-Identifier: Apache-2.0
// TGerador: formatação por tipo, limites de tamanho, alertas, grupos e CNPJ/CPF.
#include "dfe/xml/Gerador.h"

#include <gtest/gtest.h>
#include <limits>

using namespace quenvar::dfe;

namespace {

// One wCampo call, described by the field type, the length limits, the occurrence mode and the
// value. It also holds the exact text expected in ArquivoFormatoXML and the single alert expected,
// if any. nome only names the generated test.
struct CasoCampo {
    const char* nome;
    TTipoCampo tipo;
    // min and max bound the length of the written text. With ocorrencias 1 the tag is written even
    // when the value is empty, and an alert is raised. With 0 the tag is omitted when the value is
    // blank or zero, and with -1 it is never written.
    int min, max, ocorrencias;
    TValorCampo valor;
    const char* xml;    // o que é escrito
    const char* alerta; // alerta esperado (vazio: nenhum)
};

// A value-parameterized fixture; each CasoCampo in the instantiation below becomes one test.
class WCampo : public ::testing::TestWithParam<CasoCampo> {};

// With no group open, the tag chain after "TAG:" is empty, and the alert quotes the offending
// value in brackets.
const char* kAlertaMenor = "TAG: ID:X01/c(desc) - Tamanho menor que o mínimo permitido [abcdefghij].";

} // namespace

TEST_P(WCampo, EscreveEAlerta) {
    const auto& c = GetParam();
    TGerador g;
    // QuebraLinha is set to "|" so that the CR LF inside StrQuebraDeLinha appears as "|" in the
    // expected text.
    g.Opcoes.QuebraLinha = "|";
    g.wCampo(c.tipo, "X01", "c", c.min, c.max, c.ocorrencias, c.valor, "desc");
    EXPECT_EQ(g.ArquivoFormatoXML, c.xml);
    // An empty alerta string means that no alert is expected.
    if (*c.alerta) {
        ASSERT_EQ(g.ListaDeAlertas.size(), 1u);
        EXPECT_EQ(g.ListaDeAlertas[0], c.alerta);
    } else {
        // gtest builds the streamed message only when the expectation fails, which means the list
        // is not empty, so indexing [0] reads an existing entry.
        EXPECT_TRUE(g.ListaDeAlertas.empty()) << g.ListaDeAlertas[0];
    }
}

// Length counts characters, so "ção" fits a max of 3 and is written without its accent. Runs of
// spaces collapse and & is escaped. tcInt writes 0 for non-numeric text and for values beyond 32
// bits, which tcInt64 keeps. tcDe2 rounds to two places, but the over-length alert quotes the
// unrounded value. tcNumStr left-pads with zeros to max. A zero date with ocorrencias 1 gives an
// empty tag and the no-value alert. tcHor ignores the 1899-12-30 date part.
INSTANTIATE_TEST_SUITE_P(
    Casos, WCampo,
    ::testing::Values(
        CasoCampo{"StrVazioObrigatorio", tcStr, 15, 255, 1, "", "<c/>",
                  "TAG: ID:X01/c(desc) - Nenhum valor informado."},
        CasoCampo{"StrMenorQueMinimo", tcStr, 15, 255, 1, "abcdefghij", "<c>abcdefghij</c>", kAlertaMenor},
        CasoCampo{"StrMaiorQueMaximo", tcStr, 1, 3, 1, "abcd", "<c>abcd</c>",
                  "TAG: ID:X01/c(desc) - Tamanho maior que o máximo permitido [abcd]."},
        // O tamanho conta caracteres, não bytes.
        CasoCampo{"StrTamanhoEmCaracteres", tcStr, 1, 3, 1, "ção", "<c>cao</c>", ""},
        CasoCampo{"StrOpcionalVazio", tcStr, 1, 60, 0, "  ", "", ""},
        CasoCampo{"StrNuncaEscrito", tcStr, 1, 60, -1, "x", "", ""},
        CasoCampo{"StrFiltrado", tcStr, 1, 60, 1, "A  &  B", "<c>A &amp; B</c>", ""},
        CasoCampo{"StrSemAcento", tcStr, 1, 60, 1, "Operação", "<c>Operacao</c>", ""},
        CasoCampo{"StrQuebraDeLinha", tcStr, 1, 60, 1, "um\r\ndois", "<c>um|dois</c>", ""},
        CasoCampo{"IntExato", tcInt, 6, 6, 1, 210210, "<c>210210</c>", ""},
        CasoCampo{"IntZeroObrigatorio", tcInt, 6, 6, 1, 0, "<c>000000</c>", ""},
        CasoCampo{"IntZeroOpcional", tcInt, 6, 6, 0, 0, "", ""},
        CasoCampo{"IntTextoNaoNumerico", tcInt, 1, 6, 1, "12a", "<c>0</c>", ""},
        CasoCampo{"IntForaDe32Bits", tcInt, 1, 12, 1, int64_t{5000000000}, "<c>0</c>", ""},
        CasoCampo{"Int64Grande", tcInt64, 1, 12, 1, int64_t{5000000000}, "<c>5000000000</c>", ""},
        CasoCampo{"De2", tcDe2, 1, 15, 1, 1.5, "<c>1.50</c>", ""},
        CasoCampo{"De2ZeroOpcional", tcDe2, 1, 15, 0, 0.0, "", ""},
        CasoCampo{"De2TextoNaoNumerico", tcDe2, 1, 15, 1, "abc", "<c>0.00</c>", ""},
        CasoCampo{"De2MaiorQueMaximo", tcDe2, 1, 4, 1, 12345.678, "<c>12345.68</c>",
                  "TAG: ID:X01/c(desc) - Tamanho maior que o máximo permitido [12345.678]."},
        CasoCampo{"De4", tcDe4, 1, 15, 1, 2.0, "<c>2.0000</c>", ""},
        CasoCampo{"EspDigitos", tcEsp, 1, 15, 1, "0123", "<c>0123</c>", ""},
        CasoCampo{"EspInvalido", tcEsp, 1, 15, 1, "12-3", "<c>12-3</c>", "TAG: ID:X01/c(desc) - Conteúdo inválido."},
        CasoCampo{"NumStrPreenche", tcNumStr, 15, 15, 1, "42", "<c>000000000000042</c>", ""},
        CasoCampo{"Dat", tcDat, 10, 10, 1, TDataHora::Data(2024, 3, 5), "<c>2024-03-05</c>", ""},
        CasoCampo{"DatZeroObrigatoria", tcDat, 10, 10, 1, TDataHora{}, "<c/>",
                  "TAG: ID:X01/c(desc) - Nenhum valor informado."},
        CasoCampo{"DatHor", tcDatHor, 19, 19, 1, TDataHora{2019, 3, 5, 10, 20, 30, 0}, "<c>2019-03-05T10:20:30</c>",
                  ""},
        CasoCampo{"DatVcto", tcDatVcto, 10, 10, 1, TDataHora::Data(2024, 12, 1), "<c>01/12/2024</c>", ""},
        CasoCampo{"DatHorCFe", tcDatHorCFe, 14, 14, 1, TDataHora{2024, 1, 2, 3, 4, 5, 0}, "<c>20240102030405</c>", ""},
        CasoCampo{"Hor", tcHor, 8, 8, 1, TDataHora{1899, 12, 30, 7, 8, 9, 0}, "<c>07:08:09</c>", ""},
        CasoCampo{"BoolStr", tcBoolStr, 4, 5, 1, true, "<c>true</c>", ""}),
    [](const ::testing::TestParamInfo<CasoCampo>& caso) { return std::string(caso.param.nome); });

TEST(Gerador, OpcoesDeEscrita) {
    TGerador g;
    g.Opcoes.TagVaziaNoFormatoResumido = false;
    // With TagVaziaNoFormatoResumido off, the empty mandatory field is written as an opening and a
    // closing tag, with the last argument placed inside the opening tag as attributes.
    g.wCampo(tcStr, "A", "a", 1, 5, 1, "", "", true, "x=\"1\"");
    EXPECT_EQ(g.ArquivoFormatoXML, "<a x=\"1\"></a>");

    TGerador s;
    s.Opcoes.SuprimirDecimais = true;
    s.Opcoes.DecimalChar = ',';
    // SuprimirDecimais drops the decimals only when they are zero: 3.0 becomes "3", while 3.25
    // keeps its digits and uses the comma from DecimalChar.
    s.wCampo(tcDe2, "A", "v", 1, 15, 1, 3.0);
    s.wCampo(tcDe2, "A", "v", 1, 15, 1, 3.25);
    EXPECT_EQ(s.ArquivoFormatoXML, "<v>3</v><v>3,25</v>");

    TGerador v;
    v.Opcoes.SomenteValidar = true;
    // SomenteValidar writes nothing, but it still records the alert that "x" is shorter than the
    // minimum of 2.
    v.wCampo(tcStr, "A", "a", 2, 5, 1, "x");
    EXPECT_EQ(v.ArquivoFormatoXML, "");
    EXPECT_EQ(v.ListaDeAlertas.size(), 1u);

    TGerador p;
    // Prefixo goes before the names of both group and field tags. wGrupo takes the tag text
    // without angle brackets, and a leading slash closes the group.
    p.Prefixo = "ns:";
    p.wGrupo("g a=\"1\"");
    p.wCampo(tcStr, "A", "c", 1, 5, 1, "x", "", false);
    p.wGrupo("/g");
    EXPECT_EQ(p.ArquivoFormatoXML, "<ns:g a=\"1\"><ns:c>x</ns:c></ns:g>");
}

TEST(Gerador, IndentacaoECadeiaDeTagsNosAlertas) {
    TGerador g;
    g.Opcoes.IdentarXML = true;
    g.Opcoes.TamanhoIdentacao = 2;
    // Each opening wGrupo raises NivelIdentacao by one and each closing one lowers it. Every line
    // is indented by TamanhoIdentacao spaces per level and ends in CR LF.
    g.wGrupo("distDFeInt versao=\"1.01\"");
    g.wGrupo("distNSU");
    g.wCampo(tcStr, "A", "ultNSU", 15, 15, 1, "1");
    // In the short form the attribute argument is not written: the expected line is <vazio/>
    // without x="1".
    g.wCampo(tcStr, "B", "vazio", 1, 15, 1, "", "", true, "x=\"1\"");
    g.wGrupo("/distNSU");
    g.wCampo(tcStr, "C", "fora", 3, 15, 1, "x");
    g.wGrupo("/distDFeInt");
    EXPECT_EQ(g.ArquivoFormatoXML, "<distDFeInt versao=\"1.01\">\r\n"
                                   "  <distNSU>\r\n"
                                   "    <ultNSU>1</ultNSU>\r\n"
                                   "    <vazio/>\r\n"
                                   "  </distNSU>\r\n"
                                   "  <fora>x</fora>\r\n"
                                   "</distDFeInt>\r\n");
    // The three alerts are for ultNSU (1 character against a min of 15), vazio (no value) and fora
    // (1 character against a min of 3). Each alert starts with the chain of group tags open at
    // that moment.
    ASSERT_EQ(g.ListaDeAlertas.size(), 3u);
    EXPECT_EQ(g.ListaDeAlertas[0],
              "TAG:<distDFeInt versao=\"1.01\"><distNSU> ID:A/ultNSU() - Tamanho menor que o mínimo permitido [1].");
    // Depois de fechar distNSU, a cadeia perde só ela (a tag com atributos fica).
    EXPECT_EQ(g.ListaDeAlertas[2],
              "TAG:<distDFeInt versao=\"1.01\"> ID:C/fora() - Tamanho menor que o mínimo permitido [x].");
    EXPECT_EQ(g.TagNivel(), "<distDFeInt versao=\"1.01\">");
    // NivelIdentacao is back to 0 after the last close, even though TagNivel still holds the
    // opening tag.
    EXPECT_EQ(g.Opcoes.NivelIdentacao, 0);

    // Grupo "det": o fim corta a cadeia antes do primeiro "<det".
    TGerador d;
    d.wGrupo("NFe");
    d.wGrupo("det nItem=\"1\"");
    d.wGrupo("prod");
    // prod was never closed, but cutting the chain at "<det" removes it as well.
    d.wGrupo("/det");
    EXPECT_EQ(d.TagNivel(), "<NFe>");
}

TEST(Gerador, FormatoDeAlertaSemRecursao) {
    TGerador g;
    g.Opcoes.FormatoAlerta = "%MSG%|%DESCRICAO%|%ID%|%TAG%";
    // Placeholders are replaced in a single pass, so the %ID% inside the message and the %MSG%
    // inside the description stay as literal text. The fourth argument is also trimmed of its
    // surrounding blanks.
    g.wAlerta("I", "T", "m %ID%", " d %MSG% ");
    // A third argument made only of blanks adds no alert, which leaves the list with one entry.
    g.wAlerta("I", "T", "   ", "d");
    ASSERT_EQ(g.ListaDeAlertas.size(), 1u);
    EXPECT_EQ(g.ListaDeAlertas[0], "m %ID%|d %MSG%|I|T");
}

TEST(Gerador, CampoCNPJCPF) {
    struct Caso {
        const char* valor;
        bool obrigatorio, zeros;
        const char* xml;
        size_t alertas;
    };
    // Dots, slashes and dashes are stripped from the input. In these cases 11 digits, or too few
    // digits with padding off, are written as CPF, and the others as CNPJ. CNPJ values are
    // zero-padded or cut to 14 digits, and a check-digit mismatch adds one alert. An empty
    // optional value writes nothing.
    const Caso casos[] = {
        {"11.222.333/0001-81", true, true, "<CNPJ>11222333000181</CNPJ>", 0},
        {"52998224725", true, true, "<CPF>52998224725</CPF>", 0},
        {"529.982.247-25", true, true, "<CPF>52998224725</CPF>", 0},
        {"1222333000181", true, true, "<CNPJ>01222333000181</CNPJ>", 1},  // preenchido; dígitos não conferem
        {"11222333000182", true, true, "<CNPJ>11222333000182</CNPJ>", 1}, // dígito errado
        {"", true, true, "<CNPJ>00000000000000</CNPJ>", 1},               // obrigatório: zeros, inválido
        {"", false, true, "", 0},
        {"12345", true, false, "<CPF>12345</CPF>", 2}, // sem zeros: CPF inválido e tamanho errado
        {"123456789012345678", true, true, "<CNPJ>12345678901234</CNPJ>", 1},
    };
    for (const auto& c : casos) {
        // A fresh generator per case keeps the alert count tied to one value.
        TGerador g;
        g.wCampoCNPJCPF("C02", "C02a", c.valor, c.obrigatorio, c.zeros);
        EXPECT_EQ(g.ArquivoFormatoXML, c.xml) << c.valor;
        EXPECT_EQ(g.ListaDeAlertas.size(), c.alertas) << c.valor;
    }
}

// Values that are too long, not valid UTF-8, infinite, empty or not a date still produce output
// and alerts, and none of them throws.
TEST(Gerador, ValoresRuinsNuncaFalham) {
    TGerador g;
    const std::string enorme(100000, 'x');
    g.wCampo(tcStr, "A", "a", 1, 10, 1, enorme);
    // The invalid bytes and the leading blank are dropped and the accent is removed, leaving
    // "invalido", which fits within the max of 10.
    g.wCampo(tcStr, "B", "b", 1, 10, 1, "\xFF\xFE inválido");
    g.wCampo(tcDe2, "C", "c", 1, 10, 1, std::numeric_limits<double>::infinity());
    g.wCampo(tcInt, "D", "d", 1, 10, 1, TValorCampo{});
    // Text that is not a date is treated as no date, which gives the short empty tag <e/> and a
    // no-value alert.
    g.wCampo(tcDat, "E", "e", 10, 10, 1, "não é data");
    EXPECT_EQ(g.ListaDeAlertas.size(), 3u); // a: maior; c: ok como 0.00; e: vazio
    EXPECT_NE(g.ArquivoFormatoXML.find("<b>invalido</b>"), std::string::npos);
    EXPECT_NE(g.ArquivoFormatoXML.find("<c>0.00</c><d>0</d><e/>"), std::string::npos);
}
