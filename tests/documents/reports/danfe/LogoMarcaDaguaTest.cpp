// SPDX-License-Identifier: Apache-2.0
// Logo (à esquerda, em cima, expandido) e marca d'água conferidos nos pixels da página pintada a
// 96 dpi (1 unidade de página = 1 pixel): a imagem de teste tem uma cor que nada mais no DANFE usa.
#include "ApoioDanfe.h"
#include "documents/reports/comum/Saidas.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

using namespace quenvar::documents;
using namespace quenvar::documents::relatorios;
using namespace quenvar::testes;

namespace {

class LogoMarcaDagua : public ::testing::Test {
protected:
    static void SetUpTestSuite() { GarantirAplicacao(); }

    QTemporaryDir Pasta;

    QString Imagem(const QString& nome, QSize tamanho, QColor cor) {
        QImage img(tamanho, QImage::Format_RGB32);
        img.fill(cor);
        const QString caminho = Pasta.filePath(nome);
        EXPECT_TRUE(img.save(caminho));
        return caminho;
    }
};

// Menor retângulo com os pixels da cor (vazio quando não há nenhum).
QRect Caixa(const QImage& img, bool (*daCor)(QRgb)) {
    int x0 = img.width(), y0 = img.height(), x1 = -1, y1 = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (daCor(img.pixel(x, y))) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    return x1 < 0 ? QRect() : QRect(QPoint(x0, y0), QPoint(x1, y1));
}

bool Vermelho(QRgb c) {
    return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
}
bool Azul(QRgb c) {
    return qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60;
}

void ConferirCaixa(const QRect& obtida, const QRectF& esperada) {
    ASSERT_FALSE(obtida.isNull());
    EXPECT_NEAR(obtida.left(), esperada.left(), 2.0);
    EXPECT_NEAR(obtida.top(), esperada.top(), 2.0);
    EXPECT_NEAR(obtida.right() + 1, esperada.right(), 2.0);
    EXPECT_NEAR(obtida.bottom() + 1, esperada.bottom(), 2.0);
}

void Capturar(const TPagina& p, const QString& nome) {
    const QString pasta = QStringLiteral(QUENVAR_BINARIOS "/capturas/danfe");
    QDir().mkpath(pasta);
    ImagemPagina(p, 96).save(pasta + QLatin1Char('/') + nome + QStringLiteral(".png"));
}

} // namespace

TEST_F(LogoMarcaDagua, PosicaoDoLogoPorConfiguracao) {
    const nfe::TNFe n = LerNFe(MontarNFeTeste({}));
    const QString logo = Imagem(QStringLiteral("logo.png"), QSize(200, 100), Qt::red);
    // O quadro do emitente da página 1 começa sob o canhoto (45) e o corte (10); margem de 1 mm.
    const double x0 = Mm(CMargemPadraoDANFE), yE = Mm(CMargemPadraoDANFE) + 55;
    struct Caso {
        const char* Nome;
        std::function<void(TConfiguracoesDANFE&)> Ajustar;
        QRectF Esperada; ///< onde o vermelho aparece
        bool ComNome;    ///< nome do emitente impresso
        double TopoNome; ///< topo do nome (quando impresso)
    };
    const Caso casos[] = {
        // 200x100 proporcional em 90x104: 90x45 centrado.
        {"logo-esquerda", [](TConfiguracoesDANFE&) {}, QRectF(x0 + 4, yE + 12 + 29.5, 90, 45), true, yE + 14},
        // 200x100 proporcional em 258x42 a (8,16): 84x42 centrado; nome a 58.
        {"logo-em-cima", [](TConfiguracoesDANFE& c) { c.LogoEmCima = true; }, QRectF(x0 + 8 + 87, yE + 16, 84, 42),
         true, yE + 58},
        // Expandido no lugar padrão: o quadro inteiro sob o título, esticado; sem nome e endereço.
        {"logo-expandido", [](TConfiguracoesDANFE& c) { c.ExpandeLogoMarca = true; }, QRectF(x0 + 2, yE + 10, 286, 108),
         false, 0},
        {"logo-expandido-posicao",
         [](TConfiguracoesDANFE& c) {
             c.ExpandeLogoMarca = true;
             c.ExpandeLogoMarcaConfig = {50, 10, 20, 100, false, true};
         },
         QRectF(x0 + 10, yE + 20, 100, 50), false, 0},
        // Proporcional em 100x80: 100x50 centrado na vertical.
        {"logo-expandido-proporcional",
         [](TConfiguracoesDANFE& c) {
             c.ExpandeLogoMarca = true;
             c.ExpandeLogoMarcaConfig = {80, 10, 20, 100, true, true};
         },
         QRectF(x0 + 10, yE + 35, 100, 50), false, 0},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.Nome);
        TConfiguracoesDANFE cfg;
        cfg.Logo = logo;
        caso.Ajustar(cfg);
        const TDocumentoRelatorio doc = MontarDANFE(n, cfg);
        const TPagina& p = doc.Paginas[0];
        Capturar(p, QString::fromLatin1(caso.Nome));
        ConferirCaixa(Caixa(ImagemPagina(p, 96), Vermelho), caso.Esperada);
        const TTexto* nome = p.TextoNomeado(QStringLiteral("emitente"));
        ASSERT_EQ(nome != nullptr, caso.ComNome);
        EXPECT_EQ(TextoPagina(p).contains(QStringLiteral("RUA DAS FLORES")), caso.ComNome);
        if (nome) {
            EXPECT_EQ(nome->Conteudo(), QStringLiteral("EMPRESA EMITENTE DE TESTE LTDA"));
            EXPECT_NEAR(nome->Area.top(), caso.TopoNome, 0.01);
        }
        ConferirSemTransbordo(doc);
    }
}

TEST_F(LogoMarcaDagua, MarcaDaguaCentradaNosItensDaPrimeiraEComTopoA300NasSeguintes) {
    TOpcoesNFe o;
    o.Itens = 41;
    const nfe::TNFe n = LerNFe(MontarNFeTeste(o));
    TConfiguracoesDANFE cfg;
    cfg.Marcadagua = Imagem(QStringLiteral("marca.png"), QSize(300, 200), Qt::blue);
    const TDocumentoRelatorio doc = MontarDANFE(n, cfg);
    ASSERT_GE(doc.Paginas.size(), 2u);

    // Página 1: centrada entre o cabeçalho dos itens e o quadro de dados adicionais.
    const TPagina& p1 = doc.Paginas[0];
    Capturar(p1, QStringLiteral("marcadagua-1"));
    const TImagem* m1 = p1.ImagemNomeada(QStringLiteral("marcadagua"));
    ASSERT_NE(m1, nullptr);
    const TTexto* infcpl = p1.TextoNomeado(QStringLiteral("infcpl"));
    ASSERT_NE(infcpl, nullptr);
    const TTexto* primeiroItem = p1.TextoNomeado(QStringLiteral("codigo"));
    ASSERT_NE(primeiroItem, nullptr);
    const double fimCabecalho = primeiroItem->Area.top() - 1.5;
    const double topoAdicionais = infcpl->Area.top() - 10 - 11; // título do bloco e do quadro
    const double meioY = (fimCabecalho + topoAdicionais) / 2;
    ConferirCaixa(Caixa(ImagemPagina(p1, 96), Azul),
                  QRectF(CLarguraA4 / 2 - 150 + (Mm(CMargemPadraoDANFE) - Mm(5.1)) / 2, meioY - 100, 300, 200));

    // Da página 2 em diante: topo a 300 da margem, centrada na largura.
    const TPagina& p2 = doc.Paginas[1];
    Capturar(p2, QStringLiteral("marcadagua-2"));
    ConferirCaixa(
        Caixa(ImagemPagina(p2, 96), Azul),
        QRectF(CLarguraA4 / 2 - 150 + (Mm(CMargemPadraoDANFE) - Mm(5.1)) / 2, Mm(CMargemPadraoDANFE) + 300, 300, 200));
    // Os itens continuam todos impressos por cima da marca.
    int itens = 0;
    for (const TPagina& p : doc.Paginas)
        for (const TTexto* t : p.Textos())
            itens += t->Nome == QStringLiteral("codigo");
    EXPECT_EQ(itens, 41);

    // Arquivo inexistente: sem marca e sem erro.
    cfg.Marcadagua = Pasta.filePath(QStringLiteral("nao-existe.png"));
    const TDocumentoRelatorio semMarca = MontarDANFE(n, cfg);
    EXPECT_EQ(semMarca.Paginas[0].ImagemNomeada(QStringLiteral("marcadagua")), nullptr);
    EXPECT_TRUE(Caixa(ImagemPagina(semMarca.Paginas[0], 96), Azul).isNull());
}
