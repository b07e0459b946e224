// SPDX-License-Identifier: Apache-2.0
// Tipos de evento: códigos, as duas tabelas de volta, literais e radicais de esquema.
#include "dfe/eventos/TiposEvento.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

using namespace quenvar::dfe;

namespace {
// Os códigos do leiaute, na ordem dos membros (com as repetições de código entre membros).
const char* const kCodigos[] = {
    "-99999", "110110", "110111", "210200", "210210", "210220", "210240", "110112", "110113", "110114", "110160",
    "310620", "510620", "110140", "610600", "610501", "610550", "610601", "610611", "990900", "111500", "111501",
    "111502", "111503", "411500", "411501", "411502", "411503", "610500", "990910", "000000", "610610", "610110",
    "110170", "310610", "110115", "310611", "610614", "610510", "610514", "610554", "610615", "790700", "240130",
    "240131", "240140", "240150", "240160", "240170", "440130", "440140", "440150", "440160", "110112", "110116",
    "110180", "110181", "110115", "240140", "240150", "240170", "110116", "110117", "310112", "110130", "110131",
    "110150", "610130", "610131", "110117", "110118",
};
} // namespace

// Each enumerator, taken by its ordinal from 0 to CQuantidadeTpEvento - 1, must print the code at
// the same index in kCodigos. The size check runs first, so if the array and the enum count
// disagree the test stops instead of indexing past the array.
TEST(TiposEvento, CodigosDosMembrosNaOrdemComRepeticoes) {
    ASSERT_EQ(std::size(kCodigos), static_cast<size_t>(CQuantidadeTpEvento));
    for (int i = 0; i < CQuantidadeTpEvento; ++i)
        EXPECT_EQ(TpEventoToStr(static_cast<TTpEvento>(i)), kCodigos[i]) << "membro " << i;
}

TEST(TiposEvento, VoltaSoPelosCodigosDaTabelaDeCadaDocumento) {
    // As tabelas de volta escritas por extenso: todo outro código do leiaute dá teNaoMapeado.
    const std::map<std::string, TTpEvento> nfe = {
        {"-99999", teNaoMapeado},
        {"110110", teCCe},
        {"110111", teCancelamento},
        {"110112", teCancSubst},
        {"110140", teEPECNFe},
        {"111500", tePedProrrog1},
        {"111501", tePedProrrog2},
        {"111502", teCanPedProrrog1},
        {"111503", teCanPedProrrog2},
        {"210200", teManifDestConfirmacao},
        {"210210", teManifDestCiencia},
        {"210220", teManifDestDesconhecimento},
        {"210240", teManifDestOperNaoRealizada},
        {"610600", teRegistroCTe},
        {"610614", teMDFeAutorizadoComCTe},
        {"790700", teAverbacaoExportacao},
        {"990900", teVistoriaSuframa},
        {"990910", teConfInternalizacao},
        {"110180", teComprEntrega},
        {"610554", teRegPasAutMDFeComCte},
        {"610510", teRegPasNfeProMDFe},
        {"610615", teCancelamentoMDFeAutComCTe},
        {"610610", teMDFeAutorizado},
        {"110130", teComprEntregaNFe},
        {"110131", teCancComprEntregaNFe},
        {"110150", teAtorInteressadoNFe},
        {"610130", teComprEntregaCTe},
        {"610131", teCancComprEntregaCTe},
        {"610601", teCTeCancelado},
    };
    const std::map<std::string, TTpEvento> cte = {
        {"-99999", teNaoMapeado},     {"110110", teCCe},
        {"110111", teCancelamento},   {"110113", teEPEC},
        {"110160", teMultiModal},     {"110170", teGTV},
        {"110180", teComprEntrega},   {"110181", teCancComprEntrega},
        {"610110", tePrestDesacordo}, {"310610", teMDFeAutorizado2},
        {"310611", teMDFeCancelado2},
    };
    // A std::map built from an initializer list silently keeps only one entry per key, so these
    // counts catch a code listed twice in the tables above.
    ASSERT_EQ(nfe.size(), 29u);
    ASSERT_EQ(cte.size(), 11u);
    // The set drops the codes that repeat across members, so each code is checked once. The added
    // strings cover an unknown code, the empty string, and codes one digit short and one digit
    // long.
    std::set<std::string> codigos(std::begin(kCodigos), std::end(kCodigos));
    codigos.insert({"999999", "", "11011", "1101100"});
    for (const std::string& codigo : codigos) {
        // Every code is looked up in both tables, so a code that is valid for only one document
        // must come back as teNaoMapeado with ok false from the other conversion.
        for (const auto* tabela : {&nfe, &cte}) {
            const auto achado = tabela->find(codigo);
            const bool listado = achado != tabela->end();
            // ok starts as the opposite of the expected result, so the ok check fails if the
            // conversion leaves the flag untouched.
            bool ok = !listado;
            // Comparing the table pointer picks the conversion that matches the table being
            // checked.
            const TTpEvento tipo = tabela == &nfe ? StrToTpEventoNFe(ok, codigo) : StrToTpEventoCTe(ok, codigo);
            EXPECT_EQ(tipo, listado ? achado->second : teNaoMapeado) << (tabela == &nfe ? "NF-e " : "CT-e ") << codigo;
            EXPECT_EQ(ok, listado) << (tabela == &nfe ? "NF-e " : "CT-e ") << codigo;
        }
    }
}

TEST(TiposEvento, VoltaPorTipoDeDocumento) {
    struct Caso {
        const char* codigo;
        TTpEvento nfe;
        bool okNFe;
        TTpEvento cte;
        bool okCTe;
    };
    // "-99999" maps to teNaoMapeado with ok true on both sides. Only ok, not the returned value,
    // tells that listed code apart from a failed lookup such as "999999" or "".
    const Caso casos[] = {
        {"110112", teCancSubst, true, teNaoMapeado, false},
        {"110110", teCCe, true, teCCe, true},
        {"210240", teManifDestOperNaoRealizada, true, teNaoMapeado, false},
        {"610110", teNaoMapeado, false, tePrestDesacordo, true},
        {"110113", teNaoMapeado, false, teEPEC, true},
        {"610601", teCTeCancelado, true, teNaoMapeado, false},
        {"310611", teNaoMapeado, false, teMDFeCancelado2, true},
        {"-99999", teNaoMapeado, true, teNaoMapeado, true},
        {"999999", teNaoMapeado, false, teNaoMapeado, false},
        {"", teNaoMapeado, false, teNaoMapeado, false},
    };
    for (const Caso& c : casos) {
        // The same inverted start as above, so each flag must really be written by the call.
        bool ok = !c.okNFe;
        EXPECT_EQ(StrToTpEventoNFe(ok, c.codigo), c.nfe) << c.codigo;
        EXPECT_EQ(ok, c.okNFe) << c.codigo;
        ok = !c.okCTe;
        EXPECT_EQ(StrToTpEventoCTe(ok, c.codigo), c.cte) << c.codigo;
        EXPECT_EQ(ok, c.okCTe) << c.codigo;
    }
}

TEST(TiposEvento, DescricoesLiteraisERadicaisDosEventosEnviados) {
    struct Caso {
        TTpEvento tipo;
        const char* desc;
        const char* literal;
    };
    // teRegistroPassagem has neither a description nor a literal; the later check shows it has no
    // NF-e schema either and gives schErro.
    const Caso casos[] = {
        {teManifDestConfirmacao, "Confirmacao da Operacao", "ManifDestConfirmacao"},
        {teManifDestCiencia, "Ciencia da Operacao", "ManifDestCiencia"},
        {teManifDestDesconhecimento, "Desconhecimento da Operacao", "ManifDestDesconhecimento"},
        {teManifDestOperNaoRealizada, "Operacao nao Realizada", "ManifDestOperNaoRealizada"},
        {tePrestDesacordo, "Prestacao do Servico em Desacordo", "PrestDesacordo"},
        {teRegistroPassagem, "", ""},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(DescricaoTpEvento(c.tipo), c.desc);
        // In these cases the literal is the member name without its te prefix.
        EXPECT_EQ(TpEventoToDescStr(c.tipo), c.literal);
    }
    // Here the NF-e schema stem is the letter e followed by the six-digit event code. The CT-e
    // stem further down is ev plus the member literal.
    EXPECT_EQ(SchemaEventoToStr(SchemaEventoNFeDoTipo(teManifDestConfirmacao)), "e210200");
    EXPECT_EQ(SchemaEventoToStr(SchemaEventoNFeDoTipo(teManifDestCiencia)), "e210210");
    EXPECT_EQ(SchemaEventoToStr(SchemaEventoNFeDoTipo(teManifDestDesconhecimento)), "e210220");
    EXPECT_EQ(SchemaEventoToStr(SchemaEventoNFeDoTipo(teManifDestOperNaoRealizada)), "e210240");
    EXPECT_EQ(SchemaEventoNFeDoTipo(teRegistroPassagem), schErro);
    EXPECT_EQ(SchemaCTeToStr(SchemaCTeDoTipo(tePrestDesacordo)), "evPrestDesacordo");
    // CodigoParaUF maps both 91 and 90 to DF, and returns an empty string for a code it does not
    // know, such as 99.
    EXPECT_EQ(CodigoParaUF(91), "DF");
    EXPECT_EQ(CodigoParaUF(90), "DF");
    EXPECT_EQ(CodigoParaUF(35), "SP");
    EXPECT_EQ(CodigoParaUF(99), "");
}
