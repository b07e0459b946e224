// SPDX-License-Identifier: Apache-2.0
// TLeitor: níveis e ocorrências, campos por tipo, atributos, pilha de grupos e entrada ruim.
#include "dfe/xml/Leitor.h"

#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <vector>

using namespace quenvar::dfe;

namespace {

const std::string kRetorno = "<retEnvEvento versao=\"1.00\"><idLote>1</idLote><cStat>128</cStat>"
                             "<retEvento versao=\"1.00\"><infEvento Id=\"ID1\"><cStat>135</cStat>"
                             "<dhRegEvento>2019-03-05T10:20:30-03:00</dhRegEvento></infEvento></retEvento>"
                             "<retEvento versao=\"1.00\"><infEvento Id=\"ID2\"><cStat>573</cStat>"
                             "<xMotivo>Rejei&#231;&#xE3;o: Duplicidade &amp; outros</xMotivo></infEvento></retEvento>"
                             "</retEnvEvento>";

} // namespace

TEST(Leitor, ExtraiPorOcorrenciaENivel) {
    TLeitor l;
    l.Arquivo(kRetorno);
    ASSERT_FALSE(l.rExtrai(1, "retEnvEvento").empty());
    EXPECT_EQ(l.rCampo(tcInt, "cStat").Inteiro(), 128);

    auto segundo = l.rExtrai(2, "infEvento", "", 2);
    EXPECT_EQ(l.rAtributo("Id"), "ID2");
    EXPECT_TRUE(segundo.starts_with("<infEvento Id=\"ID2\">"));
    EXPECT_TRUE(segundo.ends_with("</infEvento>"));
    EXPECT_EQ(l.rCampo(tcInt, "cStat").Inteiro(), 573);
    EXPECT_EQ(l.rCampo(tcStr, "xMotivo").Texto(), "Rejei&#231;ão: Duplicidade & outros");

    // Laço por ocorrência (com continuação) e, fora dele, de novo a primeira.
    std::vector<std::string> ids;
    for (int i = 1; !l.rExtrai(2, "infEvento", "", i).empty(); ++i)
        ids.push_back(l.rAtributo("Id"));
    EXPECT_EQ(ids, (std::vector<std::string>{"ID1", "ID2"}));
    l.rExtrai(2, "infEvento", "", 1);
    EXPECT_EQ(l.rAtributo("Id"), "ID1");
    EXPECT_EQ(l.Nivel(1), l.rExtrai(1, "retEnvEvento"));

    // Um só infEvento: o segundo não existe, e o grupo fica vazio.
    l.Arquivo("<a><infEvento Id=\"X\"><cStat>1</cStat></infEvento></a>");
    EXPECT_EQ(l.rExtrai(1, "infEvento", "", 2), "");
    EXPECT_EQ(l.Grupo(), "");
    EXPECT_EQ(l.rCampo(tcInt, "cStat").Inteiro(), 0);
    EXPECT_EQ(l.rExtrai(0, "a"), "");
    EXPECT_EQ(l.rExtrai(11, "a"), "");
}

TEST(Leitor, CampoComAtributosETagDeParada) {
    TLeitor l;
    l.Arquivo("<r><cStat versao=\"1\">128</cStat><xMotivo>ok</xMotivo><CSTAT2>9</CSTAT2></r>");
    // <cStat versao="1"> não é achado pela tag de início, mas o conteúdo é lido pela de fim.
    EXPECT_EQ(l.rCampo(tcInt, "cStat").Inteiro(), 128);
    // Sem diferença de maiúsculas.
    EXPECT_EQ(l.rCampo(tcStr, "XMOTIVO").Texto(), "ok");
    // TAGparada: xMotivo começa antes de CSTAT2, então é lido; o inverso não.
    EXPECT_EQ(l.rCampo(tcStr, "xMotivo", "CSTAT2").Texto(), "ok");
    EXPECT_EQ(l.rCampo(tcStr, "CSTAT2", "xMotivo").Texto(), "");
    EXPECT_EQ(l.rCampo(tcStr, "naoExiste").Texto(), "");
    // Um '>' no texto (XML válido) não corta o valor de um campo com atributos; nem um '>'
    // dentro de um valor de atributo.
    l.Arquivo("<r><obs versao=\"1\">valor > 100</obs><b x='a>b'>ok</b></r>");
    EXPECT_EQ(l.rCampo(tcStr, "obs").Texto(), "valor > 100");
    EXPECT_EQ(l.rCampo(tcStr, "b").Texto(), "ok");
    l.Arquivo("<r><b x='a>b' y=\"c>\">d > e</b></r>");
    EXPECT_EQ(l.rCampo(tcStr, "b").Texto(), "d > e");
    // Tags longas (lidas em blocos de 16 bytes): valores com '>' que atravessam blocos, só com
    // aspas duplas e misturando as simples.
    const std::string longa = "<b a=\"0123456789abcdef>ghij\" c=\"x>y\" d=\"zzzzzzzzzzzzzzzzzzzzzzzzzzzz>\">";
    l.Arquivo("<r>" + longa + "valor</b></r>");
    EXPECT_EQ(l.rCampo(tcStr, "b").Texto(), "valor");
    l.Arquivo("<r><b a=\"0123456789'abcdef>\" c='x\">y' d=\"zzzzzzzzzzzzzzzzzzzzzzzz>\">valor</b></r>");
    EXPECT_EQ(l.rCampo(tcStr, "b").Texto(), "valor");
    // CDATA sai inteiro, sem decodificar entidades.
    l.Arquivo("<r><x> <![CDATA[a &amp; <b>]]> </x></r>");
    EXPECT_EQ(l.rCampo(tcStr, "x").Texto(), "a &amp; <b>");
}

TEST(Leitor, ConversoesPorTipo) {
    struct Caso {
        TTipoCampo tipo;
        const char* conteudo;
        TValorCampo esperado;
    };
    const Caso casos[] = {
        {tcInt, "128", int64_t{128}},
        {tcInt, "-5", int64_t{5}},
        {tcInt, "1.234", int64_t{1234}},
        {tcInt, "abc", int64_t{0}},
        {tcInt, "99999999999", int64_t{0}},
        {tcInt64, "99999999999", int64_t{99999999999}},
        {tcInt, "", int64_t{0}},
        {tcDe2, "1.234,56", 1234.56},
        {tcDe2, "12.50", 12.5},
        {tcDe2, "xyz", 0.0},
        {tcDatHor, "2019-03-05T10:20:30-03:00", TDataHora{2019, 3, 5, 10, 20, 30, 0}},
        {tcDatHor, "05/03/2019 10:20:30", TDataHora{2019, 3, 5, 10, 20, 30, 0}},
        {tcDatHor, "05/03/201910:20:30", TDataHora{2019, 3, 5, 10, 20, 30, 0}},
        {tcDatHor, "2019-03-05T10:20", TDataHora{2019, 3, 5, 10, 20, 0, 0}},
        {tcDatHor, "", TDataHora{}},
        {tcDat, "2024-02-29", TDataHora::Data(2024, 2, 29)},
        {tcDatCFe, "20240229", TDataHora::Data(2024, 2, 29)},
        {tcDatVcto, "29/02/2024", TDataHora::Data(2024, 2, 29)},
        {tcDatHorCFe, "20240102030405", TDataHora{2024, 1, 2, 3, 4, 5, 0}},
        {tcHor, "07:08:09", TDataHora{1899, 12, 30, 7, 8, 9, 0}},
        {tcHorCFe, "070809", TDataHora{1899, 12, 30, 7, 8, 9, 0}},
        {tcEsp, " &amp; ", std::string("&amp;")},
    };
    for (const auto& c : casos) {
        TLeitor l;
        l.Arquivo(std::string("<r><v>") + c.conteudo + "</v></r>");
        EXPECT_EQ(l.rCampo(c.tipo, "v"), c.esperado) << c.tipo << " " << c.conteudo;
    }

    TLeitor i;
    i.FloatIsIntString = true;
    i.Arquivo("<r><a>12345</a><b>7</b></r>");
    EXPECT_DOUBLE_EQ(i.rCampo(tcDe2, "a").Decimal(), 123.45);
    EXPECT_DOUBLE_EQ(i.rCampo(tcDe3, "b").Decimal(), 0.007);
}

TEST(Leitor, ErrosDeConversao) {
    TLeitor l;
    l.Arquivo("<r><d>2019-1x-05</d><m>2019-13-05</m><s>x</s></r>");
    EXPECT_THROW(l.rCampo(tcDat, "d"), EConversao);
    EXPECT_THROW(l.rCampo(tcDat, "m"), EConversao);
    EXPECT_THROW(l.rCampo(tcDatHor, "d"), EConversao);
    try {
        l.rCampo(tcBoolStr, "s");
        FAIL() << "tipo sem leitura deveria lançar";
    } catch (const EConversao& e) {
        EXPECT_STREQ(e.what(), "Tag <s> com conteúdo inválido. x");
    }
}

TEST(Leitor, AtributosECNPJCPF) {
    TLeitor l;
    l.Arquivo("<docZip NSU = '000000000000010' schema=\"resNFe_v1.01.xsd\" vazio=\"\">x</docZip>"
              "<dest><CNPJ> </CNPJ><CPF>52998224725</CPF></dest>");
    EXPECT_EQ(l.rAtributo("NSU"), "000000000000010");
    EXPECT_EQ(l.rAtributo("schema="), "resNFe_v1.01.xsd");
    EXPECT_EQ(l.rAtributo("vazio"), "");
    EXPECT_EQ(l.rAtributo("naoTem"), "");
    EXPECT_EQ(l.rAtributo(" "), "");
    EXPECT_EQ(l.rCampoCNPJCPF(), "52998224725");

    // Com Tag, a busca recomeça a partir dela.
    l.Arquivo("<a versao=\"1\"><b versao=\"2\"/></a>");
    EXPECT_EQ(l.rAtributo("versao"), "1");
    EXPECT_EQ(l.rAtributo("versao", "<b"), "2");
}

TEST(Leitor, PilhaDeGrupos) {
    TLeitor l;
    l.Arquivo("<a><b><c>1</c></b><c>2</c></a>");
    l.rExtrai(1, "a");
    l.GroupStore();
    l.rExtrai(2, "b");
    EXPECT_EQ(l.rCampo(tcInt, "c").Inteiro(), 1);
    l.GroupRestore(false);
    EXPECT_TRUE(l.Grupo().starts_with("<a>"));
    l.rExtrai(2, "b");
    l.GroupRestore();
    EXPECT_TRUE(l.Grupo().starts_with("<a>"));
    l.rExtrai(2, "b");
    l.GroupRestore(); // pilha vazia: volta ao Arquivo
    EXPECT_EQ(l.Grupo(), l.Arquivo());

    // Grupos dados por texto: o guardado continua válido depois de outros trocarem o grupo.
    l.Grupo("<x><c>guardado</c></x>");
    l.GroupStore();
    for (int i = 0; i < 100; ++i)
        l.Grupo("<x><c>" + std::to_string(i) + "</c></x>");
    EXPECT_EQ(l.rCampo(tcStr, "c").Texto(), "99");
    l.GroupRestore();
    EXPECT_EQ(l.rCampo(tcStr, "c").Texto(), "guardado");
}

TEST(Leitor, EntradaTruncadaOuVazia) {
    TLeitor l;
    l.Arquivo("<retDistDFeInt><cStat>138</cStat><loteDistDFeInt><docZip NSU=\"1\">H4sI");
    EXPECT_EQ(l.rExtrai(1, "retDistDFeInt"), "");
    EXPECT_EQ(l.rExtrai(1, "docZip"), "");
    l.Grupo(std::string(l.Arquivo()));
    EXPECT_EQ(l.rCampo(tcInt, "cStat").Inteiro(), 138);
    EXPECT_EQ(l.rCampo(tcStr, "docZip").Texto(), "");
    l.Arquivo("");
    EXPECT_EQ(l.rExtrai(1, "a"), "");
    EXPECT_EQ(l.rCampo(tcDatHor, "a"), TValorCampo(TDataHora{}));
}

TEST(Leitor, CarregarArquivo) {
    TLeitor l;
    std::istringstream fluxo("<a><b>x</b></a>");
    l.CarregarArquivo(fluxo);
    EXPECT_EQ(l.Arquivo(), "<a><b>x</b></a>");
    EXPECT_EQ(l.rCampo(tcStr, "b").Texto(), "x");
    EXPECT_THROW(l.CarregarArquivo("/caminho/que/nao/existe.xml"), std::runtime_error);
}

// O leitor guarda os '<' de cada nível extraído para não varrer o texto de novo: a lista tem de
// acompanhar o nível (e não um grupo guardado, uma extração que falhou ou um nível refeito).
TEST(Leitor, TagsConhecidasAcompanhamONivel) {
    TLeitor l;
    l.Arquivo("<r><a><b>1</b><c>x</c></a><a><b>2</b><c>y &amp; z</c></a></r>");
    ASSERT_FALSE(l.rExtrai(1, "r").empty());
    ASSERT_FALSE(l.rExtrai(2, "a", "", 2).empty());
    l.GroupStore();
    ASSERT_FALSE(l.rExtrai(3, "b").empty());
    // Refaz o nível 2 com outro elemento: o grupo guardado ainda é o segundo <a>.
    l.rExtrai(2, "a", "", 1);
    l.GroupRestore();
    EXPECT_EQ(l.rCampo(tcInt, "b").Inteiro(), 2);
    EXPECT_EQ(l.rCampo(tcStr, "c").Texto(), "y & z");

    // Uma extração que falha não estraga o nível anterior nem o que se lê dele.
    ASSERT_FALSE(l.rExtrai(2, "a", "", 2).empty());
    EXPECT_EQ(l.rExtrai(2, "naoExiste"), "");
    EXPECT_TRUE(l.Nivel(2).starts_with("<a><b>2</b>"));
    EXPECT_EQ(l.rExtrai(3, "c"), "<c>y &amp; z</c>");

    // Refeito o nível 1 noutro texto, o nível 2 é lido dele.
    l.Arquivo("<r><a><b>9</b></a></r>");
    l.rExtrai(1, "r");
    l.rExtrai(2, "a");
    EXPECT_EQ(l.rCampo(tcInt, "b").Inteiro(), 9);
}

TEST(Leitor, ItensComAtributosEmLaco) {
    // Como os docZip de uma resposta de distribuição: atributos com '>' entre aspas, um
    // nome de atributo que aparece antes sem '=', e conteúdo com e sem entidades.
    TLeitor l;
    l.Arquivo("<ret><cStat>138</cStat><lote>"
              "<docZip obs=\"NSU x\" NSU=\"001\" x='a>b' z=\"c>\">H4sI</docZip>"
              "<docZip NSU = '002' schema=\"a &amp; b\">x &lt; y</docZip>"
              "<docZip NSU=\"003\" y=\"sem fim>resto</docZip>"
              "</lote></ret>");
    ASSERT_FALSE(l.rExtrai(1, "ret").empty());
    EXPECT_EQ(l.rCampo(tcInt, "cStat").Inteiro(), 138);
    struct Item {
        std::string nsu, schema, conteudo;
    };
    std::vector<Item> lidos;
    for (int i = 1; !l.rExtrai(2, "docZip", "", i).empty(); ++i)
        lidos.push_back({l.rAtributo("NSU"), l.rAtributo("schema"), l.rCampo(tcStr, "docZip").Texto()});
    ASSERT_EQ(lidos.size(), 3u);
    EXPECT_EQ(lidos[0].nsu, "001");
    EXPECT_EQ(lidos[0].conteudo, "H4sI");
    EXPECT_EQ(lidos[1].nsu, "002");
    EXPECT_EQ(lidos[1].schema, "a & b");
    EXPECT_EQ(lidos[1].conteudo, "x < y");
    // Aspas sem fim na tag: o conteúdo começa no último '>' antes da tag de fim.
    EXPECT_EQ(lidos[2].nsu, "003");
    EXPECT_EQ(lidos[2].conteudo, "resto");
}

TEST(Leitor, CopiaNaoDependeDoOriginal) {
    auto original = std::make_unique<TLeitor>();
    original->Arquivo("<r><a><b>1</b><c>2</c></a></r>");
    original->rExtrai(1, "r");
    original->rExtrai(2, "a");
    TLeitor copia(*original);
    TLeitor atribuida;
    atribuida = *original;
    original.reset();
    EXPECT_EQ(copia.rCampo(tcInt, "c").Inteiro(), 2);
    EXPECT_EQ(copia.rExtrai(3, "b"), "<b>1</b>");
    copia.Arquivo("<x/>");
    EXPECT_EQ(atribuida.rCampo(tcInt, "b").Inteiro(), 1);
    EXPECT_EQ(atribuida.rExtrai(2, "a"), "<a><b>1</b><c>2</c></a>");
}

TEST(Leitor, ElementosNumaPassada) {
    // Os mesmos docZip do laço acima, lidos de uma vez: com a lista de '<' conhecida (grupo
    // vindo de rExtrai) e com o grupo dado por texto (varredura).
    const std::string lote = "<ret><cStat>138</cStat><lote>"
                             "<docZip obs=\"NSU x\" NSU=\"001\" x='a>b' z=\"c>\">H4sI</docZip>"
                             "<docZip NSU = '002' schema=\"a &amp; b\">x &lt; y</docZip>"
                             "<docZip NSU=\"003\" y=\"sem fim>resto</docZip>"
                             "<docZipX>não é docZip</docZipX>"
                             "<docZip\tNSU=\"004\">\n  espaços  \n</docZip>"
                             "<docZip NSU=\"005\">truncado"
                             "</lote></ret>";
    TLeitor l;
    l.Arquivo(lote);
    ASSERT_FALSE(l.rExtrai(1, "ret").empty());
    TLeitor porTexto;
    porTexto.Grupo(lote);
    for (TLeitor* leitor : {&l, &porTexto}) {
        const std::string_view grupoAntes = leitor->Grupo();
        const auto e = leitor->rElementos("docZip");
        ASSERT_EQ(e.size(), 4u);
        EXPECT_EQ(e[0].Texto, "<docZip obs=\"NSU x\" NSU=\"001\" x='a>b' z=\"c>\">H4sI</docZip>");
        EXPECT_EQ(e[0].TagInicio, "<docZip obs=\"NSU x\" NSU=\"001\" x='a>b' z=\"c>\">");
        EXPECT_EQ(e[0].Conteudo, "H4sI");
        EXPECT_EQ(e[0].Atributo("NSU"), "001");
        EXPECT_EQ(e[0].Atributo("x"), "a>b");
        EXPECT_EQ(e[1].Atributo("NSU"), "002");
        EXPECT_EQ(e[1].Atributo("schema"), "a & b");
        EXPECT_EQ(e[1].Conteudo, "x &lt; y"); // como está no texto
        EXPECT_EQ(e[2].Atributo("NSU"), "003");
        EXPECT_EQ(e[2].Conteudo, "resto");
        EXPECT_EQ(e[3].Atributo("NSU"), "004");
        EXPECT_EQ(e[3].Conteudo, "espaços");
        // O grupo não muda: os campos continuam sendo lidos dele.
        EXPECT_EQ(leitor->Grupo(), grupoAntes);
        EXPECT_EQ(leitor->rCampo(tcInt, "cStat").Inteiro(), 138);
        EXPECT_TRUE(leitor->rElementos("nada").empty());
        EXPECT_TRUE(leitor->rElementos(" ").empty());
    }
    // Filhos, inclusive de outros nomes que começam com o mesmo, ficam no conteúdo.
    l.Arquivo("<l><item a=\"1\"><sub>x</sub><items>y</items></item><item>z</item></l>");
    const auto itens = l.rElementos("item");
    ASSERT_EQ(itens.size(), 2u);
    EXPECT_EQ(itens[0].Conteudo, "<sub>x</sub><items>y</items>");
    EXPECT_EQ(itens[1].Conteudo, "z");
}

TEST(Leitor, AtributoDoElemento) {
    struct Caso {
        const char* tag;
        const char* nome;
        const char* esperado;
    };
    const Caso casos[] = {
        {"<d NSU=\"1\">", "NSU", "1"},
        {"<d xNSU=\"9\" NSU=\"1\">", "NSU", "1"},         // nome que termina com o procurado
        {"<d NSUx=\"9\" NSU=\"1\">", "NSU", "1"},         // nome que começa com o procurado
        {"<d a=\"o NSU x\" NSU=\"2\">", "NSU", "2"},      // o nome dentro de um valor, sem '='
        {"<d NSU = '3'>", "NSU", "3"},                    // brancos e aspas simples
        {"<d v=\"a &amp; b &lt; c\">", "v", "a & b < c"}, // entidades
        {"<d v=\" 7 \">", "v", "7"},                      // aparado
        {"<d NSU>", "NSU", ""},
        {"<d>", "v", ""},
        {"<d v=\"1\">", "", ""},
        // Tags longas: o nome depois dos primeiros 16 bytes e perto do fim.
        {"<docZip NSU=\"000000000001001\" schema=\"resNFe_v1.01.xsd\">", "schema", "resNFe_v1.01.xsd"},
        {"<d aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa=\"1\" z=\"2\">", "z", "2"},
    };
    for (const auto& c : casos) {
        TLeitor l;
        // A tag de fim leva o nome do elemento de cada caso.
        const std::string nomeTag = std::string(c.tag).substr(1, std::string(c.tag).find_first_of(" >") - 1);
        l.Arquivo(std::string("<r>") + c.tag + "conteúdo</" + nomeTag + "></r>");
        const auto e = l.rElementos(nomeTag);
        ASSERT_EQ(e.size(), 1u) << c.tag;
        EXPECT_EQ(e[0].TagInicio, c.tag);
        EXPECT_EQ(e[0].Atributo(c.nome), c.esperado) << c.tag << " " << c.nome;
    }
}
