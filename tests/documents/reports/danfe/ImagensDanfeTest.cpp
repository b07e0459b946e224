// SPDX-License-Identifier: Apache-2.0
// Páginas do DANFE comparadas com imagens de referência revisadas (60 dpi), com tolerância só para
// a suavização das bordas, e o leiaute de cada caso conferido. QUENVAR_ATUALIZAR_REFERENCIAS=1 regrava as referências.
#include "../comum/ComparacaoImagens.h"
#include "../comum/ConferenciaLeiaute.h"
#include "ApoioDanfe.h"
#include "documents/reports/comum/Saidas.h"

#include <QDir>
#include <QImage>

using namespace quenvar::documents;
using namespace quenvar::documents::relatorios;
using namespace quenvar::testes;

namespace {

// Must match the resolution the reference images were saved at.
constexpr double CDpi = 60;

struct CasoImagem {
    const char* Nome;
    std::function<nfe::TNFe()> Documento;
};

// Builds options through a lambda, so each case can be written inline as one expression.
TOpcoesNFe Com(std::function<void(TOpcoesNFe&)> f) {
    TOpcoesNFe o;
    f(o);
    return o;
}

// Real samples and generated notes are mixed. Each Documento is called only when its test runs.
std::vector<CasoImagem> Casos() {
    return {
        {"autorizada", [] { return LerAmostra("nfeProc-4.00_SP_1item_infAdProd_infCpl341_prod2022__sped-da.xml"); }},
        {"41-itens-3-folhas",
         [] {
             return LerNFe(MontarNFeTeste(Com([](TOpcoesNFe& o) {
                 o.Itens = 41;
                 o.InfAdProd = "LOTE 123 VALIDADE 12/2025;FABRICADO NO BRASIL";
             })));
         }},
        {"cancelada", [] { return LerAmostra("nfeProc-4.00_SP_cancelada_retEvento110111__sped-da.xml"); }},
        {"homologacao-csosn", [] { return LerAmostra("nfeProc-4.00_RS_SN_CSOSN202_homolog__sped-nfe.xml"); }},
        {"5-duplicatas", [] { return LerNFe(MontarNFeTeste(Com([](TOpcoesNFe& o) { o.Duplicatas = 5; }))); }},
        {"continuacao-informacoes",
         [] {
             return LerNFe(MontarNFeTeste(Com([](TOpcoesNFe& o) {
                 // Cleared first so that only the long generated text is used.
                 o.InfCpl.clear();
                 for (int i = 0; o.InfCpl.size() < 5000; ++i)
                     o.InfCpl += "OBSERVACAO" + std::to_string(i) + (i % 30 == 29 ? ";" : " ");
             })));
         }},
        {"contingencia-fsda", [] { return LerNFe(MontarNFeTeste(Com([](TOpcoesNFe& o) { o.TpEmis = "5"; }))); }},
    };
}

class ImagensDanfe : public ::testing::TestWithParam<CasoImagem> {
protected:
    static void SetUpTestSuite() { GarantirAplicacao(); }
};

} // namespace

TEST_P(ImagensDanfe, PaginasIguaisAsReferencias) {
    const CasoImagem& c = GetParam();
    const TDocumentoRelatorio d = MontarDANFE(c.Documento());
    const auto falhas = ConferirPaginas(d);
    EXPECT_TRUE(falhas.empty()) << Resumo(falhas);
    if (TemPdftotext()) {
        const auto pdf = ConferirPDF({d});
        EXPECT_TRUE(pdf.empty()) << Resumo(pdf);
    }
    const QDir refs(QStringLiteral(QUENVAR_FONTE "/tests/documents/reports/danfe/referencias"));
    const QDir capturas(QStringLiteral(QUENVAR_BINARIOS "/capturas/danfe"));
    QDir().mkpath(capturas.path());
    // Only the variable's presence matters; any value switches on update mode.
    const bool atualizar = qEnvironmentVariableIsSet("QUENVAR_ATUALIZAR_REFERENCIAS");
    for (size_t i = 0; i < d.Paginas.size(); ++i) {
        const QString nome = QStringLiteral("%1-%2.png").arg(QString::fromLatin1(c.Nome)).arg(i + 1);
        // Converted to grayscale before both saving and comparing, so captures, references and
        // comparison all use the same format.
        const QImage img = ImagemPagina(d.Paginas[i], CDpi).convertToFormat(QImage::Format_Grayscale8);
        // The capture is always saved, even in update mode, so the pages can be inspected.
        img.save(capturas.filePath(nome));
        if (atualizar) {
            // Update mode writes the reference at the highest PNG compression and skips the
            // comparison for that page.
            ASSERT_TRUE(img.save(refs.filePath(nome), "PNG", 9));
            continue;
        }
        const QImage ref(refs.filePath(nome));
        // A missing reference fails the test instead of passing unchecked.
        ASSERT_FALSE(ref.isNull()) << "sem referência: " << nome.toStdString();
        const TDiferencaImagem dif = CompararImagens(img, ref);
        EXPECT_TRUE(ImagensIguais(dif)) << nome.toStdString() << ": fração " << dif.Fracao << ", pior bloco "
                                        << dif.PiorBloco;
    }
    // A reference for page N+1 means the document now has fewer pages than when the references
    // were made.
    if (!atualizar) {
        // Nenhuma página a mais ou a menos que na referência.
        EXPECT_FALSE(QFile::exists(
            refs.filePath(QStringLiteral("%1-%2.png").arg(QString::fromLatin1(c.Nome)).arg(d.Paginas.size() + 1))));
    }
}

INSTANTIATE_TEST_SUITE_P(Danfe, ImagensDanfe, ::testing::ValuesIn(Casos()), [](const auto& parametro) {
    std::string n = parametro.param.Nome;
    // Dashes are replaced with underscores because gtest parameter names allow only letters,
    // digits and underscores.
    std::replace(n.begin(), n.end(), '-', '_');
    return n;
});

TEST(ComparacaoImagensDanfe, UmaLinhaDeslocadaFalha) {
    GarantirAplicacao();
    TDocumentoRelatorio d = MontarDANFE(LerNFe(MontarNFeTeste({})));
    const QImage original = ImagemPagina(d.Paginas[0], CDpi);
    // The same page rendered twice must compare equal, so the failure below comes from the shift
    // alone.
    EXPECT_TRUE(ImagensIguais(CompararImagens(ImagemPagina(d.Paginas[0], CDpi), original)));
    // A chave de acesso um pixel da imagem (0,4 mm) abaixo do lugar.
    TTexto* chave = d.Paginas[0].TextoNomeado(QStringLiteral("chave"));
    ASSERT_TRUE(chave);
    // 96/60 = 1.6 page units is one pixel at 60 dpi, according to the comment above.
    chave->Area.translate(0, 96.0 / CDpi);
    const TDiferencaImagem dif = CompararImagens(ImagemPagina(d.Paginas[0], CDpi), original);
    EXPECT_FALSE(ImagensIguais(dif)) << "fração " << dif.Fracao << ", pior bloco " << dif.PiorBloco;
}
