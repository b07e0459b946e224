// SPDX-License-Identifier: Apache-2.0
// INI em memória: ordem, comentários, nomes sem diferença de maiúsculas.
#include "dfe/xml/IniMemoria.h"

#include <gtest/gtest.h>

using quenvar::dfe::TIniMemoria;

// Feeds TIniMemoria one text with a byte-order mark, mixed CRLF and LF endings, comment lines, a
// line without '=', padded brackets and a header repeated in another case. It then checks section
// order, case-insensitive lookup, splitting at the first '=' and when the default applies.
TEST(IniMemoria, OrdemComentariosENomes) {
    TIniMemoria ini("\xEF\xBB\xBF; cabeçalho\r\n"
                    "[B]\r\n"
                    "z = 1\r\n"
                    "a=2=3\r\n"
                    "sem igual\r\n"
                    ";c=4\r\n"
                    "  [ A ]  \n"
                    "k=v\n"
                    "[b]\n"
                    "z=repetida\n"
                    "y=\n");
    EXPECT_EQ(ini.Secoes(), (std::vector<std::string>{"B", "A"}));
    // Both [B] and [b] feed one section, giving z, a, then z and y; "sem igual" and ";c=4" add
    // nothing.
    ASSERT_EQ(ini.Entradas("b").size(), 4u);
    EXPECT_EQ(ini.Entradas("B")[0].first, "z");
    EXPECT_EQ(ini.Entradas("B")[1].first, "a");
    EXPECT_EQ(ini.LerTexto("b", "A"), "2=3");
    EXPECT_EQ(ini.LerTexto("B", "Z"), "1"); // na chave repetida vale a primeira
    EXPECT_EQ(ini.LerTexto("B", "c"), "");
    EXPECT_EQ(ini.LerTexto("B", "y", "padrão"), "");
    EXPECT_EQ(ini.LerTexto("a", "k"), "v");
    EXPECT_EQ(ini.LerTexto("X", "k", "padrão"), "padrão");
    EXPECT_TRUE(ini.ExisteSecao("a"));
    EXPECT_FALSE(ini.ExisteSecao("C"));
    EXPECT_TRUE(ini.Entradas("C").empty());
}
