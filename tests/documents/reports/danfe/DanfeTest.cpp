// SPDX-License-Identifier: Apache-2.0
// Montagem do DANFE: blocos, numeração das folhas, itens por página, situação e textos.
#include "ApoioDanfe.h"
#include "documents/reports/danfe/TextosDANFE.h"

#include <set>

using namespace quenvar::documents;
using namespace quenvar::documents::relatorios;
using namespace quenvar::testes;

namespace {

// Every test in this suite needs the application that GarantirAplicacao creates once per process.
class Danfe : public ::testing::Test {
protected:
    static void SetUpTestSuite() { GarantirAplicacao(); }
};

// Counts matches in each page's joined text. Texts are joined with '\n', so a search string
// containing '\n' matches consecutive texts, as the infAdProd check does.
int Ocorrencias(const TDocumentoRelatorio& d, const QString& trecho) {
    int n = 0;
    for (const TPagina& p : d.Paginas)
        n += TextoPagina(p).count(trecho);
    return n;
}

} // namespace

TEST_F(Danfe, TresPaginasCom41ItensNaOrdemEBlocosDaPrimeiraSoUmaVez) {
    TOpcoesNFe o;
    o.Itens = 41;
    o.InfAdProd = "LOTE 123 VALIDADE 12/2025;FABRICADO NO BRASIL";
    TDistribuicaoDANFE dist;
    const TDocumentoRelatorio d = MontarDANFE(LerNFe(MontarNFeTeste(o)), {}, &dist);
    // With this generated note, 41 items must fill exactly three pages.
    ASSERT_EQ(d.Paginas.size(), 3u);
    EXPECT_EQ(d.Titulo, QStringLiteral("35240112345678000195550010000012341000012349"));
    for (int pg = 0; pg < 3; ++pg) {
        const TTexto* fl = d.Paginas[static_cast<size_t>(pg)].TextoNomeado(QStringLiteral("folha"));
        ASSERT_TRUE(fl);
        // The "folha" text reads "fl. n/3" on each page, so the total is known before any page is
        // written.
        EXPECT_EQ(fl->Conteudo(), QStringLiteral("fl. %1/3").arg(pg + 1));
        const QString t = TextoPagina(d.Paginas[static_cast<size_t>(pg)]);
        EXPECT_TRUE(t.contains(QStringLiteral("DANFE")));
        // The continuation header appears only on pages after the first.
        EXPECT_EQ(t.contains(QStringLiteral("CONTINUAÇÃO DOS DADOS DO PRODUTO / SERVIÇOS")), pg > 0);
        // The access key is printed in groups of four digits.
        EXPECT_TRUE(t.contains(QStringLiteral("3524 0112 3456 7800 0195 5500 1000 0012 3410 0001 2349")));
    }
    // Cada item uma vez, em ordem de páginas; blocos da página 1 só nela.
    std::multiset<QString> codigos;
    for (const TPagina& p : d.Paginas)
        for (const TTexto* t : p.Textos())
            if (t->Nome == QStringLiteral("codigo"))
                codigos.insert(t->Conteudo());
    EXPECT_EQ(codigos.size(), 41u);
    for (int i = 1; i <= 41; ++i)
        EXPECT_EQ(codigos.count(QStringLiteral("COD%1").arg(i)), 1u) << i;
    // Items run in page order: the page list never goes down, starts on page 1 and ends on page 3.
    EXPECT_TRUE(std::is_sorted(dist.PaginaDoItem.begin(), dist.PaginaDoItem.end()));
    EXPECT_EQ(dist.PaginaDoItem.front(), 1);
    EXPECT_EQ(dist.PaginaDoItem.back(), 3);
    // These blocks belong to page 1 only; each must appear exactly once in the whole document.
    for (const QString& bloco : {QStringLiteral("DESTINATÁRIO / REMETENTE"), QStringLiteral("CÁLCULO DO IMPOSTO"),
                                 QStringLiteral("TRANSPORTADOR / VOLUMES TRANSPORTADOS"),
                                 QStringLiteral("DADOS ADICIONAIS"), QStringLiteral("RECEBEMOS DE ")})
        EXPECT_EQ(Ocorrencias(d, bloco), 1) << bloco.toStdString();
    // O infAdProd partido em ";" vira duas linhas sob a descrição.
    EXPECT_EQ(Ocorrencias(d, QStringLiteral("PRODUTO 7\nLOTE 123 VALIDADE 12/2025\nFABRICADO NO BRASIL")), 1);
    ConferirSemTransbordo(d);
}

// Two documents built one after the other. The second, with a single page, must read "fl. 1/1", so
// no numbering carries over from the first.
TEST_F(Danfe, DuasNotasNumaExecucaoRecomecamANumeracao) {
    TOpcoesNFe o;
    o.Itens = 41;
    o.InfAdProd = "A;B";
    const auto a = MontarDANFE(LerNFe(MontarNFeTeste(o)));
    const auto b = MontarDANFE(LerNFe(MontarNFeTeste({})));
    ASSERT_GE(a.Paginas.size(), 2u);
    EXPECT_EQ(b.Paginas.size(), 1u);
    EXPECT_EQ(b.Paginas[0].TextoNomeado(QStringLiteral("folha"))->Conteudo(), QStringLiteral("fl. 1/1"));
}

// Each row gives cStat and tpEmis plus the expected status text, band and protocol title. An empty
// value means nothing is expected.
TEST_F(Danfe, SituacaoProtocoloEFaixaPorStatus) {
    struct Caso {
        int CStat;
        std::string TpEmis;
        QString Status, Faixa, TituloProtocolo;
    } casos[] = {
        {100, "1", {}, {}, QStringLiteral("PROTOCOLO DE AUTORIZAÇÃO DE USO")},
        {101, "1", QStringLiteral("NF-e CANCELADA"), QStringLiteral("NF-e CANCELADA"),
         QStringLiteral("PROTOCOLO DE HOMOLOGAÇÃO DE CANCELAMENTO")},
        {302, "1", QStringLiteral("NF-e DENEGADA"), QStringLiteral("NF-e DENEGADA"),
         QStringLiteral("PROTOCOLO DE DENEGAÇÃO DE USO")},
        {0, "1", QStringLiteral("NF-E NÃO ENVIADA PARA SEFAZ"), {}, {}},
        {204, "1", QStringLiteral("Autorizado o uso da NF-e"), {}, {}},
        {100, "5", {}, {}, QStringLiteral("DADOS DA NF-E")},
    };
    for (const Caso& c : casos) {
        TOpcoesNFe o;
        o.CStat = c.CStat;
        o.TpEmis = c.TpEmis;
        const nfe::TNFe n = LerNFe(MontarNFeTeste(o));
        const TSituacaoDANFE s = Situacao(n, {});
        SCOPED_TRACE(c.CStat);
        EXPECT_EQ(s.TextoStatus, c.Status);
        EXPECT_EQ(s.Faixa, c.Faixa);
        EXPECT_EQ(s.TituloProtocolo, c.TituloProtocolo);
        // The protocol number and date are checked only for the authorized normal-emission row.
        if (c.CStat == 100 && c.TpEmis == "1") {
            EXPECT_EQ(s.ValorProtocolo, QStringLiteral("135240000012345 15/01/2024 23:31:02"));
        }
    }
}

// Here the cancellation comes from an event in the sample file, not from cStat.
TEST_F(Danfe, CanceladaPorEventoNoArquivoMostraStatusEmTodaPagina) {
    const nfe::TNFe n = LerAmostra("nfeProc-4.00_SP_cancelada_retEvento110111__sped-da.xml");
    EXPECT_TRUE(n.Cancelamento.Homologado);
    TConfiguracoesDANFE cfg;
    const auto d = MontarDANFE(n, cfg);
    for (const TPagina& p : d.Paginas) {
        // ASSERT before the dereference, because TextoNomeado can return null.
        ASSERT_TRUE(p.TextoNomeado(QStringLiteral("faixa")));
        EXPECT_EQ(p.TextoNomeado(QStringLiteral("faixa"))->Conteudo(), QStringLiteral("NF-e CANCELADA"));
        EXPECT_EQ(p.TextoNomeado(QStringLiteral("status"))->Conteudo(), QStringLiteral("NF-e CANCELADA"));
    }
    EXPECT_TRUE(TextoPagina(d.Paginas[0]).contains(QStringLiteral("PROTOCOLO DE HOMOLOGAÇÃO DE CANCELAMENTO")));
}

// CRT "1" must give the CSOSN header with code 0102 and a homologation text. CRT "3" in production
// must give CST 000 and no homologation text.
TEST_F(Danfe, HomologacaoSimplesNacionalECSOSN) {
    TOpcoesNFe o;
    o.TpAmb = "2";
    o.CRT = "1";
    const auto d = MontarDANFE(LerNFe(MontarNFeTeste(o)));
    const QString t = TextoPagina(d.Paginas[0]);
    ASSERT_TRUE(d.Paginas[0].TextoNomeado(QStringLiteral("homologacao")));
    EXPECT_TRUE(t.contains(QStringLiteral("CSOSN")));
    EXPECT_FALSE(t.contains(QStringLiteral("\nCST\n")));
    EXPECT_TRUE(t.contains(QStringLiteral("\n0102\n")));
    o.TpAmb = "1";
    o.CRT = "3";
    const QString t2 = TextoPagina(MontarDANFE(LerNFe(MontarNFeTeste(o))).Paginas[0]);
    EXPECT_TRUE(t2.contains(QStringLiteral("\nCST\n")));
    EXPECT_TRUE(t2.contains(QStringLiteral("\n000\n")));
    EXPECT_FALSE(t2.contains(QStringLiteral("HOMOLOGAÇÃO")));
}

TEST_F(Danfe, AlturaDoQuadroDeDuplicatas) {
    // The expected heights fit 27 plus 13 for each extra row of four: 5 needs two rows (40), 9
    // three (53), 70 eighteen (27 + 13·17).
    for (auto [n, altura] : {std::pair{4, 27.0}, {5, 40.0}, {9, 53.0}, {70, 27.0 + 13 * 17}}) {
        TOpcoesNFe o;
        o.Duplicatas = n;
        const auto d = MontarDANFE(LerNFe(MontarNFeTeste(o)));
        const TPagina& p = d.Paginas[0];
        double topo = -1;
        for (const TTexto* t : p.Textos())
            if (t->Conteudo() == QStringLiteral("DUPLICATAS"))
                topo = t->Area.top() - 3 + 17;
        ASSERT_GT(topo, 0);
        bool achou = false;
        // A rectangle passes only if it has both that top and the expected height.
        for (const TElemento& e : p.Elementos())
            if (const auto* r = std::get_if<TRetangulo>(&e); r && std::abs(r->Area.top() - topo) < 0.01)
                achou = achou || std::abs(r->Area.height() - altura) < 0.01;
        EXPECT_TRUE(achou) << n << " duplicatas";
        // Todas impressas: uma nota pode ter até 120 duplicatas, e nenhuma fica de fora.
        int impressas = 0;
        // Counts texts that look like duplicate numbers, starting with "00". "000" is left out
        // because it is also printed as a CST value.
        for (const TTexto* t : p.Textos())
            impressas += t->Conteudo().startsWith(QStringLiteral("00")) && t->Conteudo() != QStringLiteral("000");
        EXPECT_EQ(impressas, n) << n;
    }
}

TEST_F(Danfe, InformacoesComplementaresContinuamDepoisDosItens) {
    TOpcoesNFe o;
    std::string longo;
    // Builds about 5000 characters with a ';' every 40 words, which is more than the first-page
    // box holds.
    for (int i = 0; longo.size() < 5000; ++i)
        longo += "PALAVRA" + std::to_string(i) + (i % 40 == 39 ? ";" : " ");
    o.InfCpl = longo;
    TDistribuicaoDANFE dist;
    const nfe::TNFe n = LerNFe(MontarNFeTeste(o));
    const auto d = MontarDANFE(n, {}, &dist);
    ASSERT_GE(d.Paginas.size(), 2u);
    // The overflow must continue on page 2 or later, never inside page 1.
    EXPECT_GE(dist.PaginaContinuacao, 2);
    EXPECT_FALSE(d.Paginas[0].TextoNomeado(QStringLiteral("continuacao")));
    EXPECT_TRUE(TextoPagina(d.Paginas[1]).contains(QStringLiteral("CONTINUAÇÃO DAS INFORMAÇÕES COMPLEMENTARES")));
    // Quadro + continuação = o texto inteiro, cortado entre palavras.
    QStringList linhas = d.Paginas[0].TextoNomeado(QStringLiteral("infcpl"))->Linhas;
    for (const TPagina& p : d.Paginas)
        for (const TTexto* t : p.Textos())
            if (t->Nome == QStringLiteral("continuacao"))
                linhas += t->Linhas;
    QString junto = linhas.join(QLatin1Char(' '));
    QString esperado = InformacoesComplementares(n, {});
    junto.replace(QLatin1Char('\n'), QLatin1Char(' '));
    esperado.replace(QLatin1Char('\n'), QLatin1Char(' '));
    EXPECT_EQ(junto.simplified(), esperado.simplified());
    ConferirSemTransbordo(d);
}

// FS-DA contingency (tpEmis "5") needs a 36-character contingency key. Page 1 then carries two
// barcodes and the reason for the contingency.
TEST_F(Danfe, ContingenciaFSDAComSegundaBarraEAviso) {
    TOpcoesNFe o;
    o.TpEmis = "5";
    const nfe::TNFe n = LerNFe(MontarNFeTeste(o));
    const QString chave = GerarChaveContingencia(n);
    EXPECT_EQ(chave.size(), 36);
    EXPECT_TRUE(chave.startsWith(QStringLiteral("35512345678000195")));
    const auto d = MontarDANFE(n);
    int barras = 0;
    for (const TElemento& e : d.Paginas[0].Elementos())
        barras += std::holds_alternative<TCodigoBarras>(e);
    EXPECT_EQ(barras, 2);
    const TTexto* aviso = d.Paginas[0].TextoNomeado(QStringLiteral("contingencia"));
    ASSERT_TRUE(aviso);
    EXPECT_TRUE(aviso->Conteudo().contains(QStringLiteral("Motivo contingência: FALHA DE COMUNICACAO COM A SEFAZ")));
    EXPECT_TRUE(TextoPagina(d.Paginas[0]).contains(QStringLiteral("PROTOCOLO DE AUTORIZAÇÃO DE USO: 135240000012345")));
}

// Each bad input must still give every item a page of at least 1 and stay inside its boxes.
TEST_F(Danfe, EntradasRuinsNaoPerdemItensNemTransbordam) {
    struct Caso {
        const char* Nome;
        TOpcoesNFe Opcoes;
    };
    std::vector<Caso> casos;
    TOpcoesNFe muitos;
    muitos.Itens = 990;
    casos.push_back({"990 itens", muitos});
    TOpcoesNFe semBranco;
    semBranco.DescricaoItem = std::string(500, 'W');
    semBranco.Itens = 3;
    casos.push_back({"descrição sem brancos", semBranco});
    TOpcoesNFe chaveLetras;
    chaveLetras.Chave = "35ABC112345678000195550010000012341000012349";
    casos.push_back({"chave com letras", chaveLetras});
    TOpcoesNFe valores;
    valores.VProdItem = "-99999999999.99";
    valores.VNF = "9999999999999.99"; // o maior do leiaute (13 inteiros)
    casos.push_back({"valores extremos", valores});
    TOpcoesNFe semProt;
    semProt.CStat = 0;
    casos.push_back({"sem protNFe", semProt});
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.Nome);
        TDistribuicaoDANFE dist;
        const nfe::TNFe n = LerNFe(MontarNFeTeste(c.Opcoes));
        const auto d = MontarDANFE(n, {}, &dist);
        // The page list must have one entry per generated item. Items is 990 in the first case and
        // the generated default in the others.
        ASSERT_EQ(dist.PaginaDoItem.size(), static_cast<size_t>(c.Opcoes.Itens));
        for (int pg : dist.PaginaDoItem)
            EXPECT_GE(pg, 1);
        ConferirSemTransbordo(d);
    }
}
