// SPDX-License-Identifier: Apache-2.0
// A margem da configuração no DANFE e no DACTE: a faixa que o leiaute aceita (com a mensagem de
// fora dela) e o PDF montado com ela, conferido nas bordas da faixa.
#include "../comum/ConferenciaLeiaute.h"
#include "AmostrasSaidas.h"
#include "documents/reports/comum/ConfiguracoesRelatorio.h"
#include "documents/reports/comum/Saidas.h"
#include "documents/reports/dacte/VisualizarDACTE.h"
#include "documents/reports/danfe/ImpressaoDANFE.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace quenvar::documents::relatorios;

namespace {

using namespace saidas;

// Volta ao padrão no fim do teste, passe ou falhe.
struct TMargemDoTeste {
    ~TMargemDoTeste() { DefinirMargemRelatorios(CMargemPadraoRelatorios); }
};

// A palavra mais à esquerda e a mais alta da primeira folha do PDF, em pontos.
QPointF CantoDoTexto(const std::vector<TDocumentoRelatorio>& docs) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("canto.pdf"));
    GravarPDF(docs, pdf);
    QPointF canto(1e9, 1e9);
    for (const auto& p : quenvar::testes::PalavrasPDF(pdf))
        if (p.Pagina == 0)
            canto = QPointF(std::min(canto.x(), p.Caixa.left()), std::min(canto.y(), p.Caixa.top()));
    return canto;
}

constexpr double PontosDeMm(double mm) {
    return mm * 72.0 / 25.4;
}

} // namespace

TEST(MargemRelatorios, FaixaQueOLeiauteAceita) {
    TMargemDoTeste volta;
    struct Caso {
        double mm;
        bool aceita;
    };
    for (const Caso& c : {Caso{3.5, true}, Caso{4.0, true}, Caso{10.0, true}, Caso{3.4, false}, Caso{10.1, false},
                          Caso{0.0, false}, Caso{-4.0, false}, Caso{std::numeric_limits<double>::quiet_NaN(), false}}) {
        SCOPED_TRACE(c.mm);
        DefinirMargemRelatorios(CMargemPadraoRelatorios);
        EXPECT_EQ(ProblemaMargemRelatorios(c.mm).isEmpty(), c.aceita);
        if (c.aceita) {
            DefinirMargemRelatorios(c.mm);
            EXPECT_DOUBLE_EQ(MargemRelatorios(), c.mm);
            continue;
        }
        try {
            DefinirMargemRelatorios(c.mm);
            ADD_FAILURE() << "aceitou";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(QString::fromStdString(e.what()),
                      QStringLiteral("A margem dos relatórios deve ficar entre 3,5 e 10,0 mm: com menos a impressora "
                                     "corta o canhoto e a última linha; com mais os quadros do DANFE e do DACTE não "
                                     "cabem na folha."));
        }
        EXPECT_DOUBLE_EQ(MargemRelatorios(), CMargemPadraoRelatorios) << "a margem em vigor não muda";
    }
}

TEST(MargemRelatorios, PdfDoDanfeEDoDacteComAMargemDasBordasDaFaixa) {
    GarantirAplicacao();
    if (!quenvar::testes::TemPdftotext())
        GTEST_SKIP() << "pdftotext ausente";
    TMargemDoTeste volta;
    QPointF canto[2][2];
    const double margens[2] = {CMargemMinimaRelatorios, CMargemMaximaRelatorios};
    for (int m = 0; m < 2; ++m) {
        SCOPED_TRACE(margens[m]);
        DefinirMargemRelatorios(margens[m]);
        const std::vector<TDocumentoRelatorio> docs[2] = {MontarDANFEs({kNFe}), MontarDACTEs({kCTe})};
        for (int d = 0; d < 2; ++d) {
            SCOPED_TRACE(d == 0 ? "DANFE" : "DACTE");
            // Cabe na folha com a margem: nada fora da caixa, sobreposto ou fora da área impressa.
            for (const auto& doc : docs[d])
                EXPECT_TRUE(quenvar::testes::ConferirPaginas(doc).empty())
                    << quenvar::testes::Resumo(quenvar::testes::ConferirPaginas(doc));
            const auto falhasPdf = quenvar::testes::ConferirPDF(docs[d]);
            EXPECT_TRUE(falhasPdf.empty()) << quenvar::testes::Resumo(falhasPdf);
            canto[d][m] = CantoDoTexto(docs[d]);
            // A caixa de uma palavra no PDF pode começar frações de ponto antes do glifo (a mesma
            // folga de 0,6 pt da conferência do PDF).
            EXPECT_GE(canto[d][m].x(), PontosDeMm(margens[m]) - 0.6);
            EXPECT_GE(canto[d][m].y(), PontosDeMm(margens[m]) - 0.6);
        }
    }
    // O texto do PDF anda com a margem: 6,5 mm a mais põem a primeira palavra 6,5 mm adiante.
    for (int d = 0; d < 2; ++d) {
        EXPECT_NEAR(canto[d][1].x() - canto[d][0].x(), PontosDeMm(10.0 - 3.5), 1.0) << d;
        EXPECT_NEAR(canto[d][1].y() - canto[d][0].y(), PontosDeMm(10.0 - 3.5), 1.0) << d;
    }
}
