// SPDX-License-Identifier: Apache-2.0
// DACTE: imagens de página conferidas com as de referência (revisadas), a montagem lida como
// dados (documentos por página, folhas, quantidades, mensagens) e o texto extraído do PDF.
//
// Para regerar as imagens de referência depois de uma mudança revisada:
//   QUENVAR_REGERAR_IMAGENS=1 ctest --preset dev -R DACTE
// e olhe cada PNG de tests/documents/reports/dacte/imagens antes de fazer o commit.
#include "dfe/cte/FiscalCTe.h"
#include "documents/cte/Conhecimentos.h"
#include "documents/reports/comum/DialogoVisualizacao.h"
#include "documents/reports/comum/Formatos.h"
#include "documents/reports/comum/Saidas.h"
#include "documents/reports/dacte/FiscalCTeDACTeRL.h"
#include "documents/reports/dacte/TextosDACTE.h"
#include "documents/reports/dacte/VisualizarDACTE.h"
// Depois do modelo do CT-e: os cabeçalhos do Qt definem "emit".
#include "../comum/ComparacaoImagens.h"
#include "../comum/ConferenciaLeiaute.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace quenvar::documents;
using namespace quenvar::documents::relatorios;
using namespace quenvar::documents::cte;
using namespace quenvar::testes;

namespace {

// Tests the DACTE report built from CT-e XML files. Each check loads a file into TConhecimentos,
// builds a TDocumentoRelatorio with MontarDACTE under the settings in a TFiscalCTeDACTeRL, then
// inspects the result in one of three ways: as data (named texts per page, element kinds, text
// areas), as page images compared with reviewed PNG files, or as text extracted from the generated
// PDF. The fixture owns the component, the list bound to it and the settings. Tests change
// settings such as paper size, stub position or logo on the fixture member before building, and
// gtest makes a fresh fixture for each test. Input paths are built from the QUENVAR_FONTE source
// root.
int argc = 1;
char programa[] = "teste";
char* argv[] = {programa, nullptr};

// The source root comes from the QUENVAR_FONTE macro, which has to be defined when this file is
// compiled. All file paths below are built on it.
QString Fonte() {
    return QString::fromUtf8(QUENVAR_FONTE);
}
// Shared reference XML files sit in a folder beside the source root, under
// ../shared/reference/cte.
QString Referencia(const char* arquivo) {
    return Fonte() + QStringLiteral("/../shared/reference/cte/") + QString::fromUtf8(arquivo);
}
QString Nosso(const char* arquivo) {
    return Fonte() + QStringLiteral("/tests/documents/cte/dados/") + QString::fromUtf8(arquivo);
}
// The trailing slash lets the PNG file names be added directly.
QString PastaImagens() {
    return Fonte() + QStringLiteral("/tests/documents/reports/dacte/imagens/");
}

class DACTE : public ::testing::Test {
protected:
    // Runs once before the suite's first test. The instance check reuses a QApplication that
    // another suite in the same process already made.
    static void SetUpTestSuite() {
        if (!QApplication::instance())
            new QApplication(argc, argv); // vive até o fim do processo, como num programa
    }

    // lista takes a pointer to componente, so componente must be declared first; members are
    // initialised in declaration order.
    quenvar::dfe::TFiscalCTe componente;
    TConhecimentos lista{&componente};
    // Report settings read by MontarDACTE. Tests change fields here before building, and each test
    // starts from the defaults because gtest creates a new fixture per test.
    TFiscalCTeDACTeRL dacte;

    // Clears the list so only the file just read is present, records a non-fatal failure naming
    // the file if loading fails, and returns the first CT-e as a reference into the list; the next
    // Carregar clears that list.
    const TCTe& Carregar(const QString& arquivo) {
        lista.Clear();
        EXPECT_TRUE(lista.LoadFromFile(arquivo.toStdString())) << arquivo.toStdString();
        return lista.Items(0).CTe;
    }

    // Textos com o nome dado, página a página.
    static std::vector<QStringList> Nomeados(const TDocumentoRelatorio& d, const QString& nome) {
        // One list per page, pushed even when empty, so index i always matches page i. Texts keep
        // their order on the page.
        std::vector<QStringList> r;
        for (const TPagina& p : d.Paginas) {
            QStringList l;
            for (const TTexto* t : p.Textos())
                if (t->Nome == nome)
                    l << t->Conteudo();
            r.push_back(l);
        }
        return r;
    }
    // Matches the whole content of a text exactly, not a substring, on any page.
    static bool TemTexto(const TDocumentoRelatorio& d, const QString& texto) {
        for (const TPagina& p : d.Paginas)
            for (const TTexto* t : p.Textos())
                if (t->Conteudo() == texto)
                    return true;
        return false;
    }
};

// ---- imagens de referência -------------------------------------------------------------------

struct TCasoImagem {
    // Used both as the gtest case name (with dashes replaced) and as the prefix of the reference
    // PNG files, nome-N.png.
    const char* nome;
    QString arquivo;
    void (*ajuste)(TFiscalCTeDACTEClass&) = nullptr; // configuração do DACTE além da padrão
};

// Um logo desenhado aqui e passado como dados Base64 (sem arquivo).
QString LogoBase64() {
    // A 160 x 120 image with nested dark and white rectangles gives a logo with strong contrast.
    // It is encoded as PNG in memory and returned as Base64 text, which the Logo setting accepts
    // in place of a file path.
    QImage logo(160, 120, QImage::Format_RGB32);
    logo.fill(Qt::white);
    QPainter p(&logo);
    p.fillRect(10, 10, 140, 100, QColor(30, 30, 30));
    p.fillRect(30, 30, 100, 60, Qt::white);
    p.fillRect(55, 45, 50, 30, QColor(30, 30, 30));
    // The painter is ended before saving so that all drawing is finished before the image is
    // encoded.
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    logo.save(&buffer, "PNG");
    return QString::fromLatin1(png.toBase64());
}

// Reuses the DACTE fixture's loading and settings and adds one TCasoImagem parameter per instance.
class ImagensDACTE : public DACTE, public ::testing::WithParamInterface<TCasoImagem> {};

TEST_P(ImagensDACTE, PaginasIguaisAsRevisadas) {
    // The adjustment is applied to the fixture's settings before building, so it affects only this
    // case.
    const TCasoImagem caso = GetParam();
    if (caso.ajuste)
        caso.ajuste(dacte);
    const TDocumentoRelatorio doc = MontarDACTE(Carregar(caso.arquivo), dacte);
    // Layout checks on the built pages. Any returned failure is printed through Resumo.
    const auto falhas = ConferirPaginas(doc);
    EXPECT_TRUE(falhas.empty()) << Resumo(falhas);
    // The PDF text check runs only where pdftotext is available; the image comparison always runs.
    if (TemPdftotext()) {
        const auto pdf = ConferirPDF({doc});
        EXPECT_TRUE(pdf.empty()) << Resumo(pdf);
    }
    const bool regerar = std::getenv("QUENVAR_REGERAR_IMAGENS") != nullptr;
    QDir().mkpath(PastaImagens());
    for (size_t i = 0; i < doc.Paginas.size(); ++i) {
        // Each page is rendered at 64 dpi and turned into 8-bit grayscale, so both sides are
        // compared on gray levels only. Files are numbered from 1.
        const QImage obtida = ImagemPagina(doc.Paginas[i], 64).convertToFormat(QImage::Format_Grayscale8);
        const QString arquivo =
            PastaImagens() + QStringLiteral("%1-%2.png").arg(QString::fromUtf8(caso.nome)).arg(i + 1);
        // In regeneration mode the rendered page becomes the new reference and is not compared.
        if (regerar) {
            ASSERT_TRUE(obtida.save(arquivo));
            continue;
        }
        const QImage esperada = QImage(arquivo).convertToFormat(QImage::Format_Grayscale8);
        // A missing reference ends this case, since there is nothing to compare the page with.
        ASSERT_FALSE(esperada.isNull()) << "sem imagem de referência: " << arquivo.toStdString();
        ASSERT_EQ(obtida.size(), esperada.size());
        const TDiferencaImagem dif = CompararImagens(obtida, esperada);
        // On a mismatch the rendered page is saved to the temporary folder as obtida-nome-N.png,
        // to view beside the reference.
        if (!ImagensIguais(dif))
            obtida.save(QDir::tempPath() +
                        QStringLiteral("/obtida-%1-%2.png").arg(QString::fromUtf8(caso.nome)).arg(i + 1));
        EXPECT_TRUE(ImagensIguais(dif)) << caso.nome << " página " << i + 1 << ": fração " << dif.Fracao
                                        << ", pior bloco " << dif.PiorBloco;
    }
    // Nem página a mais nem a menos que as revisadas.
    EXPECT_FALSE(QFile::exists(
        PastaImagens() + QStringLiteral("%1-%2.png").arg(QString::fromUtf8(caso.nome)).arg(doc.Paginas.size() + 1)));
}

// Several cases reuse the same XML with a different stub position, paper size or logo, so their
// images differ only in that one setting.
INSTANTIATE_TEST_SUITE_P(
    Casos, ImagensDACTE,
    ::testing::Values(
        TCasoImagem{"rodoviario-400", Referencia("cte-4.00_test_1__BrazilFiscalReport.xml")},
        TCasoImagem{"31-nfe-toneladas", Nosso("cte-3.00-31-nfe.xml")},
        TCasoImagem{"cte-os", Referencia("cteOSProc-3.00_PR_mod67_tpServ6_homolog__sped-da.xml")},
        TCasoImagem{"cancelado-101", Referencia("cteProc-3.00_RN_rodo_ICMS20_prod_cStat101-cancelado__sped-da.xml")},
        TCasoImagem{"homologacao-sem-protocolo", Referencia("CTe-3.00_PR_rodo_ICMSSN_semProt_homolog__sped-da.xml")},
        TCasoImagem{"aereo", Nosso("cte-4.00-aereo.xml")},
        TCasoImagem{"aquaviario", Referencia("cte-4.00_aquaviario_test__BrazilFiscalReport.xml")},
        TCasoImagem{"canhoto-rodape", Referencia("cte-4.00_test_1__BrazilFiscalReport.xml"),
                    [](TFiscalCTeDACTEClass& c) { c.PosCanhoto = prRodape; }},
        TCasoImagem{"aereo-canhoto-rodape", Nosso("cte-4.00-aereo.xml"),
                    [](TFiscalCTeDACTEClass& c) { c.PosCanhoto = prRodape; }},
        TCasoImagem{"a5", Referencia("cte-4.00_test_1__BrazilFiscalReport.xml"),
                    [](TFiscalCTeDACTEClass& c) { c.TamanhoPapel = tpA5; }},
        TCasoImagem{"lotacao-200", Nosso("cte-2.00-lotacao.xml")},
        TCasoImagem{"substituto-veiculos-novos", Nosso("cte-4.00-substituto.xml")},
        TCasoImagem{"complemento", Nosso("cte-4.00-complemento.xml")},
        TCasoImagem{"anulacao-300", Nosso("cte-3.00-anulacao.xml")},
        TCasoImagem{"com-logo", Referencia("cte-4.00_test_1__BrazilFiscalReport.xml"),
                    [](TFiscalCTeDACTEClass& c) { c.Logo = LogoBase64(); }}),
    [](const ::testing::TestParamInfo<TCasoImagem>& caso) {
        // gtest parameter names may contain only letters, digits and underscores, so dashes in the
        // case name become underscores.
        std::string n = caso.param.nome;
        for (char& c : n)
            if (c == '-')
                c = '_';
        return n;
    });

// ---- montagem --------------------------------------------------------------------------------

TEST_F(DACTE, DocumentosOriginariosContinuamNaSegundaPagina) {
    // This file has 31 NFe keys, which cannot all fit on the first page.
    const TCTe& c = Carregar(Nosso("cte-3.00-31-nfe.xml"));
    const TDocumentoRelatorio doc = MontarDACTE(c, dacte);
    EXPECT_EQ(doc.Titulo, QStringLiteral("CT-e: 000.000.015"));
    ASSERT_EQ(doc.Paginas.size(), 2u);
    const auto docs = Nomeados(doc, QStringLiteral("documento"));
    EXPECT_EQ(docs[0].size(), 16);
    EXPECT_EQ(docs[1].size(), 15);
    // Todas as chaves, na ordem do arquivo, sem nenhuma perdida.
    QStringList todas = docs[0] + docs[1];
    ASSERT_EQ(todas.size(), 31);
    // Keys are shown grouped by spaces, so spaces are removed before comparing with the raw key
    // from the file, position by position.
    for (int i = 0; i < 31; ++i)
        EXPECT_EQ(todas[i].remove(QLatin1Char(' ')).toStdString(),
                  c.infCTeNorm.infDoc.infNFe[static_cast<size_t>(i)].chave);
    // The "folha" text on each page reads page/total.
    const auto folhas = Nomeados(doc, QStringLiteral("folha"));
    EXPECT_EQ(folhas[0], QStringList{QStringLiteral("1/2")});
    EXPECT_EQ(folhas[1], QStringList{QStringLiteral("2/2")});
    // 1,5 tonelada na coluna dos quilos.
    EXPECT_TRUE(TemTexto(doc, QStringLiteral("1.500,0000")));
    EXPECT_TRUE(TemTexto(doc, QStringLiteral("CAIXAS: 310,0000 UNIDADE")));
    // Observações com <BR> e ";" como quebras.
    EXPECT_TRUE(TemTexto(doc, QStringLiteral("CARGA PALETIZADA\nENTREGA AGENDADA\nNAO EMPILHAR")));
    EXPECT_TRUE(TemTexto(doc, QStringLiteral("PEDIDO: PV-2024-0615")));
}

TEST_F(DACTE, TresNFeOcupamDuasLinhas) {
    // Only the first three keys are kept. The first two share one row and the third starts a new
    // row, which fits a layout of two keys per row, and all of them stay on a single page.
    TCTe c = Carregar(Nosso("cte-3.00-31-nfe.xml"));
    c.infCTeNorm.infDoc.infNFe.resize(3);
    const TDocumentoRelatorio doc = MontarDACTE(c, dacte);
    std::vector<double> linhas;
    for (const TTexto* t : doc.Paginas[0].Textos())
        if (t->Nome == QStringLiteral("documento"))
            linhas.push_back(t->Area.top());
    ASSERT_EQ(linhas.size(), 3u);
    EXPECT_DOUBLE_EQ(linhas[0], linhas[1]);
    EXPECT_GT(linhas[2], linhas[1]);
    EXPECT_EQ(doc.Paginas.size(), 1u);
}

TEST_F(DACTE, QuinhentasChavesSemPerdaNemSaida) {
    TCTe c = Carregar(Nosso("cte-3.00-31-nfe.xml"));
    const auto modelo = c.infCTeNorm.infDoc.infNFe.front();
    // 500 copies of the first key, enough to need at least three pages.
    c.infCTeNorm.infDoc.infNFe.assign(500, modelo);
    // Entrada ruim junto: partes vazias, modal desconhecido (lido como o primeiro) e valores enormes.
    c.rem = {};
    c.dest = {};
    // DeEscalado takes the raw scaled value. -123456 with four decimal places is -12.3456, which
    // shows as -12,35 at two decimals (checked at the end).
    c.vPrest.vTPrest = TDecimal4::DeEscalado(999999999999999999);
    c.vPrest.vRec = TDecimal4::DeEscalado(-123456);
    const TDocumentoRelatorio doc = MontarDACTE(c, dacte);
    int total = 0;
    // fundo is the bottom margin line: the A4 height minus the margin, converted from millimetres
    // by Mm. Every text must end above it, with half a unit of tolerance.
    const double fundo = CAlturaA4 - Mm(dacte.MargemInferior);
    for (const TPagina& p : doc.Paginas)
        for (const TTexto* t : p.Textos()) {
            total += t->Nome == QStringLiteral("documento");
            EXPECT_LE(t->Area.bottom(), fundo + 0.5) << t->Conteudo().toStdString();
        }
    EXPECT_EQ(total, 500);
    EXPECT_GE(doc.Paginas.size(), 3u);
    EXPECT_TRUE(TemTexto(doc, QStringLiteral("-12,35")));
}

TEST_F(DACTE, LotacaoMostraVeiculosMotoristaEAnulacao) {
    TCTe c = Carregar(Referencia("cteProc-2.00_PR_rodo_ICMSSN_cancelado_homolog__sped-da.xml"));
    // Turns the file into a full-load road case with a seal, a toll voucher and a substitute type,
    // so the sections for each of these are drawn.
    c.infCTeNorm.rodo.lota = ltSim;
    c.infCTeNorm.rodo.lacRodo = {{"LACRE-77"}};
    c.infCTeNorm.rodo.valePed = {{"11444777000161", "VP-123", "60701190000104", TDecimal4::DeInteiro(50)}};
    c.ide.tpCTe = tcSubstituto;
    c.infCTeNorm.infCteSub.chCte = "35240611444777000161570010000000151000000159";
    const TDocumentoRelatorio doc = MontarDACTE(c, dacte);
    for (const char* t : {"DADOS ESPECÍFICOS DO MODAL RODOVIÁRIO - LOTAÇÃO", "Tração", "ABC1020", "CLEITON",
                          "068.449.909-60", "LACRE-77", "VP-123", "SIM", "CT-e  ANULADO / SUBSTITUÍDO",
                          "3524 0611 4447 7700 0161 5700 1000 0000 1510 0000 0159"})
        EXPECT_TRUE(TemTexto(doc, QString::fromUtf8(t))) << t;
    // O título do vale-pedágio fica sobre a sua tabela: acima dos títulos das colunas e do
    // comprovante, na mesma faixa horizontal.
    auto area = [&](const char* texto) {
        // Returns the area of the first text on page 1 with exactly this content. When there is
        // none, it records a non-fatal failure and returns an empty rectangle so the other checks
        // still run.
        for (const TTexto* t : doc.Paginas[0].Textos())
            if (t->Conteudo() == QString::fromUtf8(texto))
                return t->Area;
        ADD_FAILURE() << "sem " << texto;
        return QRectF();
    };
    const QRectF titulo = area("INFORMAÇÕES REFERENTES AO VALE-PEDÁGIO");
    const QRectF coluna = area("NÚMERO COMPROVANTE");
    const QRectF comprovante = area("VP-123");
    // Title above the column headings, headings above the voucher number, and the title spanning
    // wider than the voucher on both sides.
    EXPECT_LE(titulo.bottom(), coluna.top());
    EXPECT_LE(coluna.bottom(), comprovante.top() + 0.5);
    EXPECT_LT(titulo.left(), comprovante.left());
    EXPECT_GT(titulo.right(), comprovante.right());
}

// O canhoto do rodapé fica só na página 1, abaixo de tudo o mais dela; substituto não tem canhoto.
TEST_F(DACTE, CanhotoNoRodapeDaPrimeiraPagina) {
    const QString declaracao = QStringLiteral(
        "DECLARO QUE RECEBI OS VOLUMES DESTE CONHECIMENTO EM PERFEITO ESTADO PELO QUE DOU POR CUMPRIDO O PRESENTE "
        "CONTRATO DE TRANSPORTE");
    // The stub position is set once; paper size and file change inside the loops.
    dacte.PosCanhoto = prRodape;
    for (const TTamanhoPapel papel : {tpA4, tpA5})
        for (const QString& arquivo : {Nosso("cte-3.00-31-nfe.xml"), Nosso("cte-4.00-aereo.xml")}) {
            SCOPED_TRACE(arquivo.toStdString() + (papel == tpA5 ? " A5" : " A4"));
            dacte.TamanhoPapel = papel;
            const TDocumentoRelatorio doc = MontarDACTE(Carregar(arquivo), dacte);
            // fundo is page 1's height minus the bottom margin. The stub's declaration must begin
            // less than 100 units above it.
            const double fundo = doc.Paginas[0].Tamanho().height() - Mm(dacte.MargemInferior);
            // topoCanhoto stays 0 when no text on page 1 equals the declaration.
            double topoCanhoto = 0, fimCorpo = 0;
            for (const TTexto* t : doc.Paginas[0].Textos())
                if (t->Conteudo() == declaracao)
                    topoCanhoto = t->Area.top();
            // O que começa acima da declaração é corpo da página e tem de terminar antes dela.
            for (const TTexto* t : doc.Paginas[0].Textos())
                if (t->Area.top() < topoCanhoto)
                    fimCorpo = std::max(fimCorpo, t->Area.bottom());
            EXPECT_GT(topoCanhoto, fundo - 100) << "canhoto fora do rodapé";
            EXPECT_LT(fimCorpo, topoCanhoto) << "corpo da página invade o canhoto";
            // Pages after the first must not repeat the declaration.
            for (size_t i = 1; i < doc.Paginas.size(); ++i)
                for (const TTexto* t : doc.Paginas[i].Textos())
                    EXPECT_NE(t->Conteudo(), declaracao) << "página " << i + 1;
        }
    // The settings stay the same while the CT-e type changes. The substitute file has no stub, and
    // setting its type to complement brings the stub back.
    dacte.TamanhoPapel = tpA4;
    TCTe substituto = Carregar(Nosso("cte-4.00-substituto.xml"));
    EXPECT_FALSE(TemTexto(MontarDACTE(substituto, dacte), declaracao));
    substituto.ide.tpCTe = tcComplemento;
    EXPECT_TRUE(TemTexto(MontarDACTE(substituto, dacte), declaracao));
}

// Em A5 deitado as páginas têm meia altura, nada sai delas e nenhuma chave se perde.
TEST_F(DACTE, A5DeitadoSemPerdaNemSaida) {
    // A5 in landscape: 210 mm wide by 148 mm tall.
    dacte.TamanhoPapel = tpA5;
    const TDocumentoRelatorio doc = MontarDACTE(Carregar(Nosso("cte-3.00-31-nfe.xml")), dacte);
    ASSERT_GE(doc.Paginas.size(), 3u);
    int chaves = 0;
    for (const TPagina& p : doc.Paginas) {
        EXPECT_DOUBLE_EQ(p.Tamanho().width(), Mm(210));
        EXPECT_DOUBLE_EQ(p.Tamanho().height(), Mm(148));
        for (const TTexto* t : p.Textos()) {
            chaves += t->Nome == QStringLiteral("documento");
            EXPECT_LE(t->Area.bottom(), Mm(148 - dacte.MargemInferior) + 0.5) << t->Conteudo().toStdString();
        }
    }
    EXPECT_EQ(chaves, 31);
    const auto folhas = Nomeados(doc, QStringLiteral("folha"));
    // The last page's "folha" text must read N/N, where N is the page count.
    EXPECT_EQ(folhas.back(), QStringList{QStringLiteral("%1/%1").arg(doc.Paginas.size())});

    // No PDF cada folha tem o tamanho da página (A5 deitado: 595 × 420 pontos), não uma A4 com a
    // página no alto; e o A4 continua A4.
    const auto folhasDoPdf = [](const QByteArray& pdf) {
        // Reads each /MediaBox width and height straight from the PDF bytes with a regular
        // expression, one pair per page.
        static const QRegularExpression caixa(QStringLiteral("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]"));
        std::vector<std::pair<double, double>> r;
        for (auto it = caixa.globalMatch(QString::fromLatin1(pdf)); it.hasNext();) {
            const auto m = it.next();
            r.emplace_back(m.captured(1).toDouble(), m.captured(2).toDouble());
        }
        return r;
    };
    // 210 x 148 mm is 595.3 x 419.5 points (mm / 25.4 * 72), so each PDF sheet has the page's own
    // size.
    const auto a5 = folhasDoPdf(GerarPDF({doc}));
    ASSERT_EQ(a5.size(), doc.Paginas.size());
    for (const auto& [largura, altura] : a5) {
        EXPECT_NEAR(largura, 595.3, 1.0);
        EXPECT_NEAR(altura, 419.5, 1.0);
    }
    dacte.TamanhoPapel = tpA4;
    // An A4 build must still give 595.3 x 841.9 points (297 mm tall).
    const auto a4 = folhasDoPdf(GerarPDF({MontarDACTE(Carregar(Nosso("cte-3.00-31-nfe.xml")), dacte)}));
    ASSERT_FALSE(a4.empty());
    for (const auto& [largura, altura] : a4) {
        EXPECT_NEAR(largura, 595.3, 1.0);
        EXPECT_NEAR(altura, 841.9, 1.0);
    }
}

// Logo legível entra no cabeçalho e empurra o emitente; logo ilegível é ignorado sem erro.
TEST_F(DACTE, LogoLegivelOuIgnorado) {
    const TCTe& c = Carregar(Referencia("cte-4.00_test_1__BrazilFiscalReport.xml"));
    // Counts the TImagem alternatives among page 1's elements.
    auto imagens = [](const TDocumentoRelatorio& d) {
        int n = 0;
        for (const TElemento& e : d.Paginas[0].Elementos())
            n += std::holds_alternative<TImagem>(e);
        return n;
    };
    const TDocumentoRelatorio semLogo = MontarDACTE(c, dacte);
    // An unreadable path gives no image and leaves the emitter text where it is with no logo, with
    // no exception.
    dacte.Logo = QStringLiteral("/nao/existe/logo.png");
    const TDocumentoRelatorio ilegivel = MontarDACTE(c, dacte);
    dacte.Logo = LogoBase64();
    const TDocumentoRelatorio comLogo = MontarDACTE(c, dacte);
    EXPECT_EQ(imagens(semLogo), 0);
    EXPECT_EQ(imagens(ilegivel), 0);
    EXPECT_EQ(imagens(comLogo), 1);
    const auto emitente = [](const TDocumentoRelatorio& d) {
        return d.Paginas[0].TextoNomeado(QStringLiteral("emitente"))->Area;
    };
    EXPECT_EQ(emitente(ilegivel), emitente(semLogo));
    // With a logo, the emitter text starts more than 50 units further right.
    EXPECT_GT(emitente(comLogo).left(), emitente(semLogo).left() + 50);
}

TEST_F(DACTE, SituacaoEProtocoloPeloStatus) {
    const TCTe& cancelado = Carregar(Referencia("cteProc-3.00_RN_rodo_ICMS20_prod_cStat101-cancelado__sped-da.xml"));
    const TDocumentoRelatorio doc = MontarDACTE(cancelado, dacte);
    EXPECT_TRUE(TemTexto(doc, QStringLiteral("PROTOCOLO DE HOMOLOGAÇÃO DE CANCELAMENTO")));
    EXPECT_EQ(Nomeados(doc, QStringLiteral("situacao"))[0], QStringList{QStringLiteral("CT-e CANCELADO")});

    // Each row sets only the environment, status, protocol number and the Cancelada flag. Compare
    // the last two production rows with cStat 100: the flag alone turns an empty message into CT-e
    // CANCELADO.
    struct TCaso {
        quenvar::dfe::TTipoAmbiente amb;
        int cStat;
        const char* nProt;
        bool cancelada;
        QString esperada;
    } casos[] = {
        {quenvar::dfe::taHomologacao, 100, "1", false,
         QStringLiteral("CT-e SEM VALOR FISCAL - AMBIENTE DE HOMOLOGAÇÃO")},
        {quenvar::dfe::taHomologacao, 0, "", false, QStringLiteral("CT-e NÃO ENVIADO, SEM VALOR FISCAL - HOMOLOGAÇÃO")},
        {quenvar::dfe::taProducao, 0, "", false, QStringLiteral("CT-e NÃO ENVIADO, SEM VALOR FISCAL")},
        {quenvar::dfe::taProducao, 101, "1", false, QStringLiteral("CT-e CANCELADO")},
        {quenvar::dfe::taProducao, 100, "1", true, QStringLiteral("CT-e CANCELADO")},
        {quenvar::dfe::taProducao, 110, "1", false, QStringLiteral("CT-e DENEGADO")},
        {quenvar::dfe::taProducao, 100, "1", false, QString()},
    };
    for (const auto& caso : casos) {
        // A fresh, otherwise empty CT-e per row, so nothing else in it affects the message.
        TCTe c;
        c.ide.tpAmb = caso.amb;
        c.procCTe.cStat = caso.cStat;
        c.procCTe.nProt = caso.nProt;
        // Cancelada is on the shared settings and is set on every row, so one row's flag does not
        // carry into the next.
        dacte.Cancelada = caso.cancelada;
        EXPECT_EQ(MensagemSituacao(c, dacte), caso.esperada) << caso.cStat;
    }
}

TEST_F(DACTE, ObservacoesEContingencia) {
    TCTe c;
    // A literal <br>, an escaped &lt;BR&gt; and a semicolon each become a line break.
    c.Compl.xObs = "LINHA 1<br>LINHA 2&lt;BR&gt;LINHA 3;LINHA 4";
    EXPECT_EQ(TextoObservacoes(c, dacte), QStringLiteral("LINHA 1\nLINHA 2\nLINHA 3\nLINHA 4"));
    c.Compl.xObs = "OBS";
    // FS-DA contingency emission adds the contingency sentence after the existing notes.
    c.ide.tpEmis = quenvar::dfe::teFSDA;
    EXPECT_EQ(TextoObservacoes(c, dacte),
              QStringLiteral("OBS\nDACTE em Contingência - Impresso em decorrência de problemas técnicos."));
    // Em FS-DA sem protocolo, o segundo código de barras e "DADOS DO CT-E" no lugar do protocolo.
    c.infCTe.Id = "CTe35240611444777000161570010000000151000000159";
    // Builds the report from a CT-e that has only a key, notes and the contingency type, with no
    // protocol.
    const TDocumentoRelatorio doc = MontarDACTE(c, dacte);
    EXPECT_TRUE(TemTexto(doc, QStringLiteral("DADOS DO CT-E")));
    int codigos = 0;
    for (const TElemento& e : doc.Paginas[0].Elementos())
        codigos += std::holds_alternative<TCodigoBarras>(e);
    EXPECT_EQ(codigos, 2);
    // Once there is a status, the contingency sentence is dropped even in FS-DA.
    c.procCTe.cStat = 100;
    EXPECT_EQ(TextoObservacoes(c, dacte), QStringLiteral("OBS"));
}

TEST_F(DACTE, ListaVaziaEArquivoSemCTe) {
    try {
        // Montar on a list with no CT-e must throw std::runtime_error with exactly this message.
        dacte.Montar(lista, nullptr);
        ADD_FAILURE() << "lista vazia devia falhar";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Nenhum relatorio foi inicializado.");
    }
    QTemporaryDir dir;
    const QString semCTe = dir.filePath(QStringLiteral("nfe.xml"));
    QFile f(semCTe);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A minimal NF-e file that holds no CT-e.
    f.write("<nfeProc><NFe><infNFe Id=\"NFe1\" versao=\"4.00\"/></NFe></nfeProc>");
    f.close();
    // A file list that gives no CT-e at all must throw.
    EXPECT_THROW(MontarDACTEs({semCTe}), std::runtime_error);
    // Com um CT-e junto, o arquivo sem CT-e não fica de fora em silêncio: a falha o nomeia.
    try {
        MontarDACTEs({Nosso("cte-4.00-aereo.xml"), semCTe});
        ADD_FAILURE() << "arquivo sem CT-e devia falhar";
    } catch (const EArquivoSemCTe& e) {
        // The message names the file path, so the failing file can be found in a batch.
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Nenhum CT-e encontrado no arquivo: ") + semCTe);
    }
}

// ---- PDF e prévia --------------------------------------------------------------------------

TEST_F(DACTE, TextoDoPDFTemTodasAsChaves) {
    // Skipped rather than failed when pdftotext is not installed.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) não instalado";
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("dacte.pdf"));
    const QString arquivo = Nosso("cte-3.00-31-nfe.xml");
    // GravarPDFDACTE loads the files, builds the reports and writes one PDF.
    GravarPDFDACTE({arquivo}, pdf);
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString texto = QString::fromUtf8(p.readAllStandardOutput());
    const TCTe& c = Carregar(arquivo);
    ASSERT_EQ(c.infCTeNorm.infDoc.infNFe.size(), 31u);
    // Each key must appear in the PDF text in its formatted, space-grouped form.
    for (const auto& nfe : c.infCTeNorm.infDoc.infNFe)
        EXPECT_TRUE(texto.contains(FormatarChave(nfe.chave))) << nfe.chave;
    EXPECT_TRUE(texto.contains(QStringLiteral("DOCUMENTOS ORIGINÁRIOS")));
    EXPECT_TRUE(texto.contains(QStringLiteral("TRANSPORTES QUENVAR DE TESTE LTDA")));
}

TEST_F(DACTE, CapturaDaPrevia) {
    // A preview dialog with no parent, shown with the report built from one reference file.
    TDialogoVisualizacao previa(nullptr, QStringLiteral("DACTe"),
                                MontarDACTEs({Referencia("cte-4.00_test_1__BrazilFiscalReport.xml")}));
    previa.resize(900, 1000);
    previa.show();
    // Processing events lets the dialog lay out and paint before its title, documents and image
    // are read.
    QApplication::processEvents();
    EXPECT_EQ(previa.windowTitle(), QStringLiteral("DACTe"));
    EXPECT_EQ(previa.Documentos().front().Titulo, QStringLiteral("CT-e: 099.203.223"));
    // The capture is saved under the build folder given by QUENVAR_BINARIOS so it can be looked
    // at; the test checks only that saving worked.
    const QString pasta = QString::fromUtf8(QUENVAR_BINARIOS) + QStringLiteral("/capturas");
    QDir().mkpath(pasta);
    EXPECT_TRUE(previa.grab().save(pasta + QStringLiteral("/previa-dacte.png")));
}

} // namespace
