// SPDX-License-Identifier: Apache-2.0
// Camada comum dos relatórios: formatos, medidas, código de barras e o PDF gravado.
#include "documents/reports/comum/CodigoBarras.h"
#include "documents/reports/comum/Formatos.h"
#include "documents/reports/comum/Medidor.h"
#include "documents/reports/comum/Pintura.h"
#include "documents/reports/comum/Saidas.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quenvar::documents;
using namespace quenvar::documents::relatorios;

namespace {

// Checks the shared report layer against fixed strings, Qt and outside tools. The Brazilian
// number, document, phone and date formatters are compared with expected text. Line wrapping and
// font fitting are checked for width and for lost characters. Per-character width measurement and
// glyph painting are compared with Qt's own shaping on a raster image, the Code 128 encoder's
// module count is checked, and the PDF and PNG writers run end to end, with the PDF text read back
// through the pdftotext program. One QApplication is made before the first test because font
// metrics and painting need it.
int argc = 1;
char nome[] = "teste";
char* argv[] = {nome, nullptr};

// SetUpTestSuite runs once before the suite's first test; the instance check stops a second
// QApplication from being made when another suite in the same process already created one.
class Relatorios : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!QApplication::instance())
            new QApplication(argc, argv); // vive até o fim do processo, como num programa
    }
};

} // namespace

TEST_F(Relatorios, FormatosBrasileiros) {
    struct Caso {
        QString Obtido, Esperado;
    };
    // Each row pairs a call with its expected text, so every row is checked and a failure prints
    // both strings. Worked cases: -0.004 at two decimals shows as 0,00 with no minus sign;
    // 999.9999 at zero decimals carries into a new thousands group and becomes 1.000; CEP 1310100
    // is zero-padded to eight digits as 01310-100; digit strings that have neither 14 (CNPJ) nor
    // 11 (CPF) digits come back unchanged; both date-time rows show the clock time written in the
    // string, whatever its offset.
    const Caso casos[] = {
        {FormatFloatBr(TDecimal4::Ler("1234567.555")), QStringLiteral("1.234.567,56")},
        {FormatFloatBr(TDecimal4::Ler("-0.004")), QStringLiteral("0,00")},
        {FormatFloatBr(TDecimal4::Ler("-1234.5")), QStringLiteral("-1.234,50")},
        {FormatFloatBr(TDecimal4::Ler("12.3456"), 3), QStringLiteral("12,346")},
        {FormatFloatBr(TDecimal4::Ler("999.9999"), 0), QStringLiteral("1.000")},
        {FormatFloatBr(TDecimal4::Ler("-12.3"), 0), QStringLiteral("-12")},
        {FormatFloatBr(TDecimal4::Ler("100"), 4), QStringLiteral("100,0000")},
        {FormatFloatBr(TDecimal4::Ler("0")), QStringLiteral("0,00")},
        {FormatFloatBr(TDecimal4::Ler("123456789012.5")), QStringLiteral("123.456.789.012,50")},
        {FormatFloatBr(1234.5, 2), QStringLiteral("1.234,50")},
        {FormatFloatBr(0.125, 10), QStringLiteral("0,1250000000")},
        {FormatFloatBrOuVazio(TDecimal4{}), QString()},
        {FormatarCNPJCPF("12345678000195"), QStringLiteral("12.345.678/0001-95")},
        {FormatarCNPJCPF("12345678909"), QStringLiteral("123.456.789-09")},
        {FormatarCNPJCPF("1234"), QStringLiteral("1234")},
        {FormatarCNPJCPF(""), QString()},
        {FormatarCEP(1310100), QStringLiteral("01310-100")},
        {FormatarCEP(0), QString()},
        {FormatarFone("0011987654321"), QStringLiteral("(11)98765-4321")},
        {FormatarFone("1133334444"), QStringLiteral("(11)3333-4444")},
        {FormatarFone("987654321"), QStringLiteral("98765-4321")},
        {FormatarFone("3333"), QStringLiteral("3333")},
        {FormatarFone(""), QString()},
        {FormatarDataHora(TDataHoraFuso::Ler("2024-03-01T23:59:58-03:00")), QStringLiteral("01/03/2024 23:59:58")},
        {FormatarDataHora(TDataHoraFuso::Ler("2024-03-01T01:02:03+05:00")), QStringLiteral("01/03/2024 01:02:03")},
        {FormatarData(TDataHoraFuso::Ler("")), QString()},
        {FormatarHora(TDataHoraFuso::Ler("14:30:00")), QStringLiteral("14:30:00")},
        {FormatarChave("35240112345678000195550010000012341000012349"),
         QStringLiteral("3524 0112 3456 7800 0195 5500 1000 0012 3410 0001 2349")},
        {FormatarNumeroNF(1234), QStringLiteral("000001234")},
        {FormatarSerie(1), QStringLiteral("001")},
        {FormatarNumeroMilhar9(1234), QStringLiteral("000.001.234")},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(c.Obtido, c.Esperado);
}

TEST_F(Relatorios, QuebraDeLinhasNaoPerdeTexto) {
    // The text has an explicit newline, short words and a 500-character word with no spaces, so
    // wrapping has to break at the newline, between words and inside the long word.
    const TFonte f;
    const QString palavraLonga(500, QLatin1Char('X'));
    const QString texto = QStringLiteral("primeira linha\ncurta ") + palavraLonga + QStringLiteral(" fim");
    const QStringList linhas = QuebrarLinhas(texto, f, 200);
    // More than three lines is only possible if the long word was split. The first line must end
    // exactly at the newline.
    ASSERT_GT(linhas.size(), 3);
    EXPECT_EQ(linhas.front(), QStringLiteral("primeira linha"));
    for (const QString& l : linhas)
        EXPECT_LE(LarguraTexto(l, f), 200.0) << l.toStdString();
    // Joining the lines and dropping every space must give back all the original letters in order,
    // so no character is lost or duplicated at a break; spaces are dropped because a break may use
    // them up.
    QString junto = linhas.join(QString());
    junto.remove(QLatin1Char(' '));
    EXPECT_EQ(junto, QStringLiteral("primeiralinhacurta") + palavraLonga + QStringLiteral("fim"));
    // AjustarFonte must lower the point size for text too wide for 100 units and leave short text
    // such as "ok" at the original size.
    EXPECT_LT(AjustarFonte(palavraLonga, f, 100, 4).Pontos, f.Pontos);
    EXPECT_EQ(AjustarFonte(QStringLiteral("ok"), f, 100).Pontos, f.Pontos);
}

// A medida e a pintura somam avanços guardados por caractere: o resultado tem de ser o mesmo que o
// Qt dá moldando o texto inteiro, inclusive com pares de kerning, ligaduras possíveis, acentos,
// hífen opcional, tabulação e caracteres de outra fonte.
TEST_F(Relatorios, MedidaEPinturaIguaisAsDoQtMoldando) {
    const QStringList textos = {
        QStringLiteral("AVAWAY To Wo fi fl ffi ffl"),
        QStringLiteral("NOTA FISCAL ELETRÔNICA Nº 000.000.123"),
        QStringLiteral("ação çÇ ãõ ÁÉÍÓÚ ü ñ ß ŀ ǅ"),
        QStringLiteral("a\u00A0b c\u00ADd"),
        QStringLiteral("col\tuna"),
        QStringLiteral("nota 中文 ok"),
        QStringLiteral("e\u0301 combinado"),
        QStringLiteral("1.234.567,89 (11)98765-4321"),
    };
    // Default, serif, bold serif, fractional 5.5-point bold sans and monospaced fonts, so several
    // families and sizes reach the measurement.
    const TFonte fontes[] = {TFonte{}, TFonte{CFamiliaSerifada, 7}, TFonte{CFamiliaSerifada, 9, true},
                             TFonte{CFamiliaSemSerifa, 5.5, true}, TFonte{CFamiliaMono, 8}};
    // A 1x1 image set to 96 dots per inch is used only as the paint device for QFontMetricsF, so
    // Qt's reference advances come out in the same 1/96-inch units as the report pages.
    QImage dispositivo96(1, 1, QImage::Format_RGB32);
    dispositivo96.setDotsPerMeterX(qRound(96 / 0.0254));
    dispositivo96.setDotsPerMeterY(qRound(96 / 0.0254));
    const double dpi = 300;
    for (const TFonte& f : fontes) {
        // The reference font is built at ten times the point size, with hinting and kerning off,
        // and its advance is divided by 10 below; LarguraTexto must match that within 1e-9.
        QFont q(f.Familia);
        q.setPointSizeF(f.Pontos * 10);
        q.setBold(f.Negrito);
        q.setHintingPreference(QFont::PreferNoHinting);
        q.setKerning(false);
        const QFontMetricsF m(q, &dispositivo96);
        for (const QString& t : textos) {
            SCOPED_TRACE(f.Familia.toStdString() + " " + std::to_string(f.Pontos) + ": " + t.toStdString());
            EXPECT_NEAR(LarguraTexto(t, f), m.horizontalAdvance(t) / 10, 1e-9);

            // A linha pintada ocupa a largura medida: o drawText do dispositivo avança com
            // larguras arredondadas a pixels e saía até 7 pontos além da medida no PDF.
            TPagina pagina(QSizeF(400, 20));
            // The text box starts at x = 4 on a 400 x 20 page and is 390 units wide.
            pagina.Texto(QRectF(4, 2, 390, 16), t, f);
            // At 300 dpi the page becomes qRound(400 * 300 / 96) = 1250 by qRound(62.5) = 63
            // pixels, with the same resolution stored in the image.
            QImage nossa(qRound(400 * dpi / 96), qRound(20 * dpi / 96), QImage::Format_RGB32);
            nossa.setDotsPerMeterX(qRound(dpi / 0.0254));
            nossa.setDotsPerMeterY(qRound(dpi / 0.0254));
            nossa.fill(Qt::white);
            {
                QPainter p(&nossa);
                PintarPagina(p, pagina, dpi);
            }
            // Any pixel darker than gray level 128 counts as ink. The rightmost ink column, scaled
            // back by 96 / dpi, is the painted right edge in page units.
            int tinta = 0, direita = 0;
            for (int y = 0; y < nossa.height(); ++y)
                for (int x = 0; x < nossa.width(); ++x)
                    if (qGray(nossa.pixel(x, y)) < 128) {
                        ++tinta;
                        direita = std::max(direita, x);
                    }
            // More than 50 ink pixels shows the text was actually drawn.
            EXPECT_GT(tinta, 50);
            // Só no caminho dos glifos posicionados (latim de um byte, sem controle): o resto
            // (tabulação, ideogramas, letras que a fonte não tem) vai pelo drawText do Qt.
            const bool latim = std::all_of(
                t.begin(), t.end(), [](QChar c) { return c.unicode() < 0x100 && CaractereTabelado(c.unicode()); });
            // The right edge may pass the box start (4) plus the measured width by at most 1 unit.
            // For a text measured at 100 units, ink must stop by column 328, since 328 * 96 / 300
            // = 104.96 <= 105.
            if (latim)
                EXPECT_LE(direita * 96 / dpi, 4 + LarguraTexto(t, f) + 1.0);
        }
    }
}

TEST_F(Relatorios, Code128UsaConjuntoC) {
    int modulos = 0;
    // The 44-character key is all digits, so each symbol can hold two digits in code set C;
    // modulos receives the total symbol width in modules.
    const TCodigoBarras c = Code128("35240112345678000195550010000012341000012349", &modulos);
    // Início C (11) + 22 pares (22 x 11) + verificador (11) + fim (13): só o conjunto C dá 277.
    EXPECT_EQ(modulos, 277);
    EXPECT_FALSE(c.Barras.empty());
    // Bar rectangles are given in a unit-wide box: each must start at or after 0 and end by 1,
    // with a small tolerance for rounding.
    for (const QRectF& b : c.Barras) {
        EXPECT_GE(b.left(), 0.0);
        EXPECT_LE(b.right(), 1.0001);
    }
    // A QR request of 8000 digits must throw std::runtime_error instead of producing a symbol.
    EXPECT_THROW(CodigoQR(std::string(8000, '9')), std::runtime_error);
}

TEST_F(Relatorios, PdfComTextoEPaginasNaOrdem) {
    // Two documents of two pages each. Every page's box names its document and page, so the order
    // of the four PDF pages can be checked from the text.
    std::vector<TDocumentoRelatorio> docs(2);
    for (int d = 0; d < 2; ++d) {
        docs[d].Titulo = QStringLiteral("doc%1").arg(d);
        for (int p = 0; p < 2; ++p) {
            TPagina pg;
            pg.Caixa(QRectF(20, 20, 300, 30), QStringLiteral("TÍTULO"),
                     QStringLiteral("Documento %1 página %2 ação").arg(d + 1).arg(p + 1), TFonte().ComPontos(6),
                     TFonte());
            docs[d].Paginas.push_back(pg);
        }
    }
    // QTemporaryDir deletes the folder and all files written into it when the test ends.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("saida.pdf"));
    GravarPDF(docs, pdf);
    QProcess p;
    // pdftotext -layout writes the text to standard output ("-") with a form feed between pages.
    // Empty parts are skipped so a trailing form feed does not count as a page.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString texto = QString::fromUtf8(p.readAllStandardOutput());
    const QStringList paginas = texto.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_EQ(paginas.size(), 4);
    EXPECT_TRUE(paginas[0].contains(QStringLiteral("Documento 1 página 1 ação")));
    EXPECT_TRUE(paginas[3].contains(QStringLiteral("Documento 2 página 2 ação")));
    EXPECT_TRUE(paginas[0].contains(QStringLiteral("TÍTULO")));

    // GravarPNG writes one image per page at 50 dpi and returns the paths. The A4 width in
    // 1/96-inch units times 50 / 96 gives the expected pixel width.
    const QStringList pngs = GravarPNG(docs, dir.filePath(QStringLiteral("png")), 50);
    ASSERT_EQ(pngs.size(), 4);
    const QImage img(pngs[0]);
    EXPECT_EQ(img.width(), qRound(CLarguraA4 * 50 / 96));

    // Writing into a folder that does not exist must throw and leave no partial file behind.
    EXPECT_THROW(GravarPDF(docs, dir.filePath(QStringLiteral("nao/existe/x.pdf"))), std::runtime_error);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("nao/existe/x.pdf"))));
}
