// SPDX-License-Identifier: Apache-2.0
// Tipos de evento: códigos, as duas tabelas de volta, literais e radicais de esquema.
#include "dfe/eventos/TiposEvento.h"

#include <gtest/gtest.h>
#include <set>

using namespace quenvar::dfe;

TEST(TiposEvento, CodigosDosMembrosNaOrdemComRepeticoes) {
    EXPECT_EQ(TpEventoToStr(teNaoMapeado), "-99999");
    EXPECT_EQ(TpEventoToStr(teManifDestCiencia), "210210");
    EXPECT_EQ(TpEventoToStr(tePrestDesacordo), "610110");
    EXPECT_EQ(TpEventoToStr(teCTeAutorizado), "000000");
    EXPECT_EQ(TpEventoToStr(teAlteracaoPagtoServMDFe), "110118");
    // Códigos repetidos: a volta não pode ser a inversa desta tabela.
    EXPECT_EQ(TpEventoToStr(teEncerramento), TpEventoToStr(teCancSubst));
    EXPECT_EQ(TpEventoToStr(teNaoEmbarque), TpEventoToStr(teInclusaoDFe));
    std::set<std::string> distintos;
    for (int i = 0; i < CQuantidadeTpEvento; ++i) {
        const std::string c = TpEventoToStr(static_cast<TTpEvento>(i));
        EXPECT_TRUE(c.size() == 6 || c == "-99999") << i;
        distintos.insert(c);
    }
    EXPECT_LT(distintos.size(), static_cast<size_t>(CQuantidadeTpEvento));
}

TEST(TiposEvento, VoltaPorTipoDeDocumento) {
    struct Caso {
        const char* codigo;
        TTpEvento nfe;
        bool okNFe;
        TTpEvento cte;
        bool okCTe;
    };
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
        EXPECT_EQ(TpEventoToDescStr(c.tipo), c.literal);
    }
    EXPECT_EQ(SchemaEventoToStr(SchemaEventoNFeDoTipo(teManifDestConfirmacao)), "e210200");
    EXPECT_EQ(SchemaEventoToStr(SchemaEventoNFeDoTipo(teManifDestCiencia)), "e210210");
    EXPECT_EQ(SchemaEventoToStr(SchemaEventoNFeDoTipo(teManifDestDesconhecimento)), "e210220");
    EXPECT_EQ(SchemaEventoToStr(SchemaEventoNFeDoTipo(teManifDestOperNaoRealizada)), "e210240");
    EXPECT_EQ(SchemaEventoNFeDoTipo(teRegistroPassagem), schErro);
    EXPECT_EQ(SchemaCTeToStr(SchemaCTeDoTipo(tePrestDesacordo)), "evPrestDesacordo");
    EXPECT_EQ(CodigoParaUF(91), "DF");
    EXPECT_EQ(CodigoParaUF(90), "DF");
    EXPECT_EQ(CodigoParaUF(35), "SP");
    EXPECT_EQ(CodigoParaUF(99), "");
}
