// SPDX-License-Identifier: Apache-2.0
// Tabela de estados: sigla ↔ código IBGE.
#include "dfe/xml/Estados.h"

#include <gtest/gtest.h>

using namespace quenvar::dfe;

TEST(Estados, SiglaECodigoNosDoisSentidos) {
    EXPECT_EQ(UFtoCUF("RJ"), 33);
    EXPECT_EQ(UFtoCUF("SP"), 35);
    EXPECT_EQ(UFtoCUF("TO"), 17);
    EXPECT_EQ(CUFtoUF(53), "DF");
    EXPECT_EQ(CUFtoUF(11), "RO");
    // Comparação exata: minúsculas, o ambiente nacional e códigos fora da tabela não existem.
    EXPECT_EQ(UFtoCUF("rj"), -1);
    EXPECT_EQ(UFtoCUF("AN"), -1);
    EXPECT_EQ(UFtoCUF(""), -1);
    EXPECT_EQ(CUFtoUF(91), "");
    EXPECT_EQ(CUFtoUF(0), "");
    // Cada código da tabela volta à própria sigla e são 27 UFs.
    ASSERT_EQ(TabelaEstados().size(), 27u);
    for (const auto& e : TabelaEstados())
        EXPECT_EQ(CUFtoUF(UFtoCUF(e.Sigla)), e.Sigla);
    EXPECT_EQ(TabelaEstados().front().Sigla, "AC");
    EXPECT_EQ(TabelaEstados().back().Sigla, "TO");
}
