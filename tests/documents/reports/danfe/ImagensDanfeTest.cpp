// SPDX-License-Identifier: Apache-2.0
// Páginas do DANFE comparadas com imagens de referência revisadas (60 dpi), com tolerância para
// a suavização das bordas. QUENVAR_ATUALIZAR_REFERENCIAS=1 regrava as referências.
#include "ApoioDanfe.h"
#include "documents/reports/comum/Saidas.h"

#include <QDir>
#include <QImage>

using namespace quenvar::documents;
using namespace quenvar::documents::relatorios;
using namespace quenvar::testes;

namespace {

constexpr double CDpi = 60;

struct CasoImagem {
    const char* Nome;
    std::function<nfe::TNFe()> Documento;
};

TOpcoesNFe Com(std::function<void(TOpcoesNFe&)> f) {
    TOpcoesNFe o;
    f(o);
    return o;
}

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
                 o.InfCpl.clear();
                 for (int i = 0; o.InfCpl.size() < 5000; ++i)
                     o.InfCpl += "OBSERVACAO" + std::to_string(i) + (i % 30 == 29 ? ";" : " ");
             })));
         }},
        {"contingencia-fsda", [] { return LerNFe(MontarNFeTeste(Com([](TOpcoesNFe& o) { o.TpEmis = "5"; }))); }},
    };
}

// Fração de pixels cuja diferença de cinza passa de 96 (bordas suavizadas mudam pouco; um texto
// ou uma caixa deslocada muda muitos).
double Diferenca(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return 1.0;
    int64_t diferentes = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 96)
                ++diferentes;
    return static_cast<double>(diferentes) / (static_cast<double>(a.width()) * a.height());
}

class ImagensDanfe : public ::testing::TestWithParam<CasoImagem> {
protected:
    static void SetUpTestSuite() { GarantirAplicacao(); }
};

} // namespace

TEST_P(ImagensDanfe, PaginasIguaisAsReferencias) {
    const CasoImagem& c = GetParam();
    const TDocumentoRelatorio d = MontarDANFE(c.Documento());
    const QDir refs(QStringLiteral(QUENVAR_FONTE "/tests/documents/reports/danfe/referencias"));
    const QDir capturas(QStringLiteral(QUENVAR_BINARIOS "/capturas/danfe"));
    QDir().mkpath(capturas.path());
    const bool atualizar = qEnvironmentVariableIsSet("QUENVAR_ATUALIZAR_REFERENCIAS");
    for (size_t i = 0; i < d.Paginas.size(); ++i) {
        const QString nome = QStringLiteral("%1-%2.png").arg(QString::fromLatin1(c.Nome)).arg(i + 1);
        const QImage img = ImagemPagina(d.Paginas[i], CDpi).convertToFormat(QImage::Format_Grayscale8);
        img.save(capturas.filePath(nome));
        if (atualizar) {
            ASSERT_TRUE(img.save(refs.filePath(nome), "PNG", 9));
            continue;
        }
        const QImage ref(refs.filePath(nome));
        ASSERT_FALSE(ref.isNull()) << "sem referência: " << nome.toStdString();
        EXPECT_LT(Diferenca(img, ref.convertToFormat(QImage::Format_Grayscale8)), 0.002) << nome.toStdString();
    }
    if (!atualizar) {
        // Nenhuma página a mais ou a menos que na referência.
        EXPECT_FALSE(QFile::exists(
            refs.filePath(QStringLiteral("%1-%2.png").arg(QString::fromLatin1(c.Nome)).arg(d.Paginas.size() + 1))));
    }
}

INSTANTIATE_TEST_SUITE_P(Danfe, ImagensDanfe, ::testing::ValuesIn(Casos()), [](const auto& parametro) {
    std::string n = parametro.param.Nome;
    std::replace(n.begin(), n.end(), '-', '_');
    return n;
});
