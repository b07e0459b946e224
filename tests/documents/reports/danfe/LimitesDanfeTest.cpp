// SPDX-License-Identifier: Apache-2.0
// DANFE nos limites do leiaute (notas geradas aqui): nada cortado, nada sobreposto, nada fora da
// área imprimível, cada item e cada linha de lote uma vez e na ordem, "fl. n/N" das folhas reais;
// a mesma conferência sobre as amostras reais de ../shared/reference.
#include "../comum/ConferenciaLeiaute.h"
#include "ApoioDanfe.h"
#include "documents/reports/comum/Saidas.h"
#include "documents/reports/danfe/TextosDANFE.h"

#include <QDir>
#include <QRegularExpression>
#include <filesystem>

using namespace quenvar::documents;
using namespace quenvar::documents::relatorios;
using namespace quenvar::testes;

namespace {

struct TCasoLimite {
    const char* Nome;
    TOpcoesNFe Opcoes;
};

TOpcoesNFe Com(std::function<void(TOpcoesNFe&)> f) {
    TOpcoesNFe o;
    f(o);
    return o;
}

std::vector<TCasoLimite> Casos() {
    return {
        {"990_itens", Com([](TOpcoesNFe& o) { o.Itens = 990; })},
        {"60_lotes_no_infAdProd", Com([](TOpcoesNFe& o) { o.InfAdProd = LotesInfAdProd(60); })},
        {"item_de_70_lotes_depois_de_10", Com([](TOpcoesNFe& o) {
             o.Itens = 11;
             o.InfAdProd = LotesInfAdProd(70);
         })},
        {"rastro_de_60_lotes_mais_alto_que_a_folha", Com([](TOpcoesNFe& o) {
             o.Itens = 3;
             o.Rastros = 60;
         })},
        {"retirada_entrega_12_duplicatas_10_volumes", Com([](TOpcoesNFe& o) {
             o.Retirada = o.Entrega = true;
             o.Duplicatas = 12;
             o.Volumes = 10;
             o.Itens = 5;
         })},
        {"40_volumes_20_duplicatas", Com([](TOpcoesNFe& o) {
             o.Retirada = o.Entrega = true;
             o.Duplicatas = 20;
             o.Volumes = 40;
             o.Itens = 5;
         })},
        {"120_duplicatas", Com([](TOpcoesNFe& o) { o.Duplicatas = 120; })},
        {"enderecos_de_60", Com([](TOpcoesNFe& o) {
             o.Endereco = TextoLongo(60);
             o.Retirada = o.Entrega = true;
         })},
        {"infCpl_de_5000", Com([](TOpcoesNFe& o) {
             o.InfCpl = TextoLongo(5000);
             o.XMsg = TextoLongo(200);
         })},
        {"sem_brancos_em_500", Com([](TOpcoesNFe& o) {
             o.DescricaoItem = TextoLongo(120, false);
             o.InfAdProd = TextoLongo(500, false);
             o.InfCpl = TextoLongo(500, false);
             o.Endereco = TextoLongo(60, false);
         })},
        {"marcacao_no_texto", Com([](TOpcoesNFe& o) {
             o.DescricaoItem = "&lt;/det&gt;&lt;det nItem=&quot;2&quot;&gt; &lt;/NFe&gt;";
             o.InfCpl = "&lt;/infCpl&gt;&lt;/NFe&gt;&lt;/nfeProc&gt;";
             o.Itens = 2;
         })},
    };
}

QString SemBrancos(QString s) {
    static const QRegularExpression brancos(QStringLiteral("\\s+"));
    return s.remove(brancos);
}

class LimitesDanfe : public ::testing::TestWithParam<TCasoLimite> {
protected:
    static void SetUpTestSuite() { GarantirAplicacao(); }
};

} // namespace

TEST_P(LimitesDanfe, TudoImpressoUmaVezDentroDasCaixas) {
    const TCasoLimite& c = GetParam();
    const nfe::TNFe n = LerNFe(MontarNFeTeste(c.Opcoes));
    const TConfiguracoesDANFE cfg;
    TDistribuicaoDANFE dist;
    const TDocumentoRelatorio d = MontarDANFE(n, cfg, &dist);
    const auto falhas = ConferirPaginas(d);
    EXPECT_TRUE(falhas.empty()) << Resumo(falhas);

    // Os itens na ordem, o primeiro incluído, cada código uma vez.
    QStringList codigos;
    QString descricoes, continuacao;
    for (const TPagina& p : d.Paginas)
        for (const TTexto* t : p.Textos()) {
            if (t->Nome == QStringLiteral("codigo"))
                codigos << t->Conteudo();
            else if (t->Nome == QStringLiteral("descricao"))
                descricoes += t->Conteudo();
            else if (t->Nome == QStringLiteral("continuacao"))
                continuacao += t->Conteudo();
        }
    ASSERT_EQ(codigos.size(), c.Opcoes.Itens);
    QString esperadas;
    for (int i = 0; i < c.Opcoes.Itens; ++i) {
        EXPECT_EQ(SemBrancos(codigos[i]), QStringLiteral("COD%1").arg(i + 1));
        esperadas += DescricaoItem(n.Det[static_cast<size_t>(i)], cfg);
    }
    // Cada linha da descrição (lotes, rastro) uma vez, na ordem, entre as partes do item.
    EXPECT_EQ(SemBrancos(descricoes), SemBrancos(esperadas));
    ASSERT_EQ(dist.PaginaDoItem.size(), static_cast<size_t>(c.Opcoes.Itens));
    EXPECT_TRUE(std::is_sorted(dist.PaginaDoItem.begin(), dist.PaginaDoItem.end()));
    EXPECT_GE(dist.PaginaDoItem.front(), 1);

    // As informações complementares inteiras: o quadro da página 1 e a continuação.
    const TTexto* quadro = d.Paginas.front().TextoNomeado(QStringLiteral("infcpl"));
    ASSERT_TRUE(quadro);
    EXPECT_EQ(SemBrancos(quadro->Conteudo() + continuacao), SemBrancos(InformacoesComplementares(n, cfg)));

    // "fl. n/N" das folhas reais.
    const int total = static_cast<int>(d.Paginas.size());
    for (int pg = 0; pg < total; ++pg) {
        const TTexto* fl = d.Paginas[static_cast<size_t>(pg)].TextoNomeado(QStringLiteral("folha"));
        ASSERT_TRUE(fl);
        EXPECT_EQ(fl->Conteudo(), QStringLiteral("fl. %1/%2").arg(pg + 1).arg(total));
    }

    // O que a impressora recebe: as palavras do PDF dentro das medidas e da área imprimível.
    if (TemPdftotext() && c.Opcoes.Itens < 100) {
        const auto pdf = ConferirPDF({d});
        EXPECT_TRUE(pdf.empty()) << Resumo(pdf);
    }
    // Para olhar as páginas.
    const QString pasta = QStringLiteral(QUENVAR_BINARIOS "/capturas/danfe-limites/") + QString::fromLatin1(c.Nome);
    QDir(pasta).removeRecursively();
    if (d.Paginas.size() <= 8)
        GravarPNG({d}, pasta, 60);
}

INSTANTIATE_TEST_SUITE_P(Danfe, LimitesDanfe, ::testing::ValuesIn(Casos()),
                         [](const auto& parametro) { return std::string(parametro.param.Nome); });

namespace {

class AmostrasDanfe : public ::testing::Test {
protected:
    static void SetUpTestSuite() { GarantirAplicacao(); }
};

} // namespace

TEST_F(AmostrasDanfe, LeiauteConferidoEmTodaAmostraReal) {
    const std::filesystem::path pasta = AmostraNFe("").parent_path();
    ASSERT_TRUE(std::filesystem::is_directory(pasta)) << pasta;
    int documentos = 0;
    for (const auto& arq : std::filesystem::directory_iterator(pasta)) {
        if (arq.path().extension() != ".xml")
            continue;
        SCOPED_TRACE(arq.path().filename().string());
        nfe::TNotasFiscais lista;
        if (!lista.LoadFromFile(arq.path()))
            continue;
        for (int i = 0; i < lista.Count(); ++i) {
            const TDocumentoRelatorio d = MontarDANFE(lista.Items(i).NFe);
            const auto falhas = ConferirPaginas(d);
            EXPECT_TRUE(falhas.empty()) << Resumo(falhas);
            if (TemPdftotext()) {
                const auto pdf = ConferirPDF({d});
                EXPECT_TRUE(pdf.empty()) << Resumo(pdf);
            }
            ++documentos;
        }
    }
    EXPECT_GE(documentos, 20);
}

TEST_F(AmostrasDanfe, LeiturasCorrigidas) {
    // cStat 150 (autorizada fora de prazo) sai como a de 100: protocolo, sem texto de situação.
    TOpcoesNFe o;
    o.CStat = 150;
    const nfe::TNFe n150 = LerNFe(MontarNFeTeste(o));
    const TSituacaoDANFE s = Situacao(n150, {});
    EXPECT_TRUE(s.TextoStatus.isEmpty()) << s.TextoStatus.toStdString();
    EXPECT_EQ(s.TituloProtocolo, QStringLiteral("PROTOCOLO DE AUTORIZAÇÃO DE USO"));
    EXPECT_EQ(s.ValorProtocolo, QStringLiteral("135240000012345 15/01/2024 23:31:02"));
    EXPECT_TRUE(s.LinhasConsulta);

    // Contingência off-line (tpEmis 9): a faixa e o texto nas informações complementares.
    o = {};
    o.TpEmis = "9";
    const nfe::TNFe n9 = LerNFe(MontarNFeTeste(o));
    EXPECT_FALSE(Situacao(n9, {}).AvisoContingencia.isEmpty());
    EXPECT_TRUE(InformacoesComplementares(n9, {}).contains(
        QStringLiteral("DANFE EM CONTINGÊNCIA, IMPRESSO EM DECORRÊNCIA DE PROBLEMAS TÉCNICOS")));

    // A chave impressa é a de acesso, com ou sem o prefixo "NFe" no Id.
    std::string xml = MontarNFeTeste({});
    const std::string id = "Id=\"NFe";
    xml.replace(xml.find(id), id.size(), "Id=\"");
    const TDocumentoRelatorio d = MontarDANFE(LerNFe(xml));
    ASSERT_TRUE(d.Paginas[0].TextoNomeado(QStringLiteral("chave")));
    EXPECT_EQ(d.Paginas[0].TextoNomeado(QStringLiteral("chave"))->Conteudo(),
              QStringLiteral("3524 0112 3456 7800 0195 5500 1000 0012 3410 0001 2349"));
}

TEST_F(AmostrasDanfe, MargensPadraoQueAImpressoraImprime) {
    const TConfiguracoesDANFE cfg;
    for (double m : {cfg.MargemSuperior, cfg.MargemInferior, cfg.MargemEsquerda, cfg.MargemDireita})
        EXPECT_GE(m, 4.0);
    // A última linha e o canhoto dentro da área imprimível numa nota de várias folhas.
    TOpcoesNFe o;
    o.Itens = 60;
    const auto d = MontarDANFE(LerNFe(MontarNFeTeste(o)), cfg);
    const auto falhas = ConferirPaginas(d);
    EXPECT_TRUE(falhas.empty()) << Resumo(falhas);
    // A margem continua ajustável.
    TConfiguracoesDANFE larga;
    larga.MargemSuperior = larga.MargemEsquerda = 10;
    const auto dl = MontarDANFE(LerNFe(MontarNFeTeste({})), larga);
    double esquerda = 1e9, topo = 1e9;
    for (const TElemento& e : dl.Paginas[0].Elementos())
        if (const auto* r = std::get_if<TRetangulo>(&e)) {
            esquerda = std::min(esquerda, r->Area.left());
            topo = std::min(topo, r->Area.top());
        }
    EXPECT_NEAR(esquerda, Mm(10), 0.5);
    EXPECT_NEAR(topo, Mm(10), 0.5);
}
