// SPDX-License-Identifier: Apache-2.0
// A prévia "DANFe" e o PDF gravado por ela; texto do PDF com todos os itens e totais.
#include "ApoioDanfe.h"
#include "documents/reports/comum/DialogoVisualizacao.h"
#include "documents/reports/comum/Formatos.h"
#include "documents/reports/danfe/ImpressaoDANFE.h"

#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <fstream>

using namespace quenvar::documents;
using namespace quenvar::documents::relatorios;
using namespace quenvar::testes;

namespace {

class PreviaDanfe : public ::testing::Test {
protected:
    // Makes sure the Qt application exists once, before any test in the suite creates windows.
    static void SetUpTestSuite() { GarantirAplicacao(); }
};

// Runs pdftotext with -layout and "-" as output, so the text comes from stdout. It waits up to 60
// s and returns whatever was read, even when the wait fails.
QString TextoPDF(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(p.waitForFinished(60000));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The 41-item reference sample, used by three tests. Its DANFE takes two sheets, which is why "fl.
// 1/2" is expected.
const char* C41 = "nfeProc-4.00_SP_41itens_ICMS00-20-40-70_anonimizado__nfelib.xml";

} // namespace

TEST_F(PreviaDanfe, JanelaComSalvarPDFPadraoEGravaTodosOsItens) {
    const QString arquivo = QString::fromStdString(AmostraNFe(C41).string());
    TDialogoVisualizacao janela(nullptr, QStringLiteral("DANFe"), MontarDANFEs({arquivo}));
    EXPECT_EQ(janela.windowTitle(), QStringLiteral("DANFe"));
    EXPECT_TRUE(janela.isModal());
    EXPECT_TRUE(janela.BotaoSalvarPDF()->isDefault());
    EXPECT_EQ(janela.BotaoSalvarPDF()->text(), QStringLiteral("Salvar PDF"));
    janela.resize(900, 1000);
    janela.show();
    // Lets the shown window paint before grab captures it.
    QTest::qWait(200);
    const QString capturas = QStringLiteral(QUENVAR_BINARIOS "/capturas");
    QDir().mkpath(capturas);
    EXPECT_TRUE(janela.grab().save(capturas + QStringLiteral("/previa-danfe.png")));

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("saida"));
    QString sugestao;
    // Replaces the file dialog. It records the suggested name and returns a path without an
    // extension; the check below expects the save to append ".pdf".
    janela.EscolherArquivoPDF = [&](QWidget*, const QString& s) {
        sugestao = s;
        return pdf;
    };
    QString informado;
    // Captures the confirmation text instead of showing a message box.
    janela.Informar = [&](QWidget*, const QString&, const QString& texto) { informado = texto; };
    // Return activates the default button, which was checked to be "Salvar PDF".
    QTest::keyClick(&janela, Qt::Key_Return); // o botão padrão
    EXPECT_TRUE(sugestao.endsWith(QStringLiteral("35180834128745000152550010000476861189348593.pdf")) ||
                sugestao.endsWith(QStringLiteral(".pdf")));
    ASSERT_TRUE(QFile::exists(pdf + QStringLiteral(".pdf")));
    // Depois de gravar, a janela diz onde ficou o arquivo.
    EXPECT_EQ(informado, QStringLiteral("PDF gravado em ") + QDir::toNativeSeparators(pdf + QStringLiteral(".pdf")));
    janela.close();

    // O texto do PDF tem o código de cada item e os totais.
    const QString texto = TextoPDF(pdf + QStringLiteral(".pdf"));
    // Reads the same sample again, to get the item codes and totals that the PDF text must
    // contain.
    nfe::TNotasFiscais lista;
    ASSERT_TRUE(lista.LoadFromFile(AmostraNFe(C41)));
    const nfe::TNFe& n = lista.Items(0).NFe;
    for (const nfe::TDetItem& d : n.Det)
        EXPECT_TRUE(texto.contains(QString::fromStdString(d.Prod.cProd))) << d.Prod.cProd;
    // Totals are searched in the FormatFloatBr form, the one expected in the printed text.
    for (TDecimal4 v : {n.Total.ICMSTot.vNF, n.Total.ICMSTot.vProd, n.Total.ICMSTot.vICMS, n.Total.ICMSTot.vBC})
        EXPECT_TRUE(texto.contains(FormatFloatBr(v))) << FormatFloatBr(v).toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("fl. 1/2")));
}

// As the three cases show, runs of characters not allowed in file names become one space, and a
// name left blank falls back to "relatorio".
TEST_F(PreviaDanfe, NomeSugeridoSemCaracteresProibidosEPreviaDentroDaTela) {
    EXPECT_EQ(TDialogoVisualizacao::NomeSugerido(QStringLiteral("CT-e: 000.000.317")),
              QStringLiteral("CT-e 000.000.317"));
    EXPECT_EQ(TDialogoVisualizacao::NomeSugerido(QStringLiteral("a/b\\c*?\"<>|d")), QStringLiteral("a b c d"));
    EXPECT_EQ(TDialogoVisualizacao::NomeSugerido(QStringLiteral(" : ")), QStringLiteral("relatorio"));

    const QString arquivo = QString::fromStdString(AmostraNFe(C41).string());
    TDialogoVisualizacao janela(nullptr, QStringLiteral("DANFe"), MontarDANFEs({arquivo}));
    // The preview must fit the available screen area and be at most 1000 high.
    const QRect livre = janela.screen()->availableGeometry();
    EXPECT_LE(janela.height(), livre.height());
    EXPECT_LE(janela.width(), livre.width());
    EXPECT_LE(janela.height(), 1000);
}

TEST_F(PreviaDanfe, ArquivoSemNFeFalhaComMensagem) {
    QTemporaryDir dir;
    const QString arq = dir.filePath(QStringLiteral("x.xml"));
    std::ofstream(arq.toStdString()) << "isto não é XML";
    // Only EArquivoSemNFe is caught, so any other exception type escapes and fails the test.
    try {
        VisualizarDANFE(nullptr, {arq});
        ADD_FAILURE() << "sem exceção";
    } catch (const EArquivoSemNFe& e) {
        EXPECT_EQ(std::string(e.what()), "Nenhuma NF-e encontrada no arquivo: " + arq.toStdString());
    }
}

// A lista com o DANFE ligado imprime todas as NF-e carregadas numa prévia "DANFe" (uma execução,
// um documento por NF-e, na ordem); um documento escolhido imprime só ele; lista vazia não abre nada.
TEST_F(PreviaDanfe, NotasFiscaisImprimirPeloDANFELigado) {
    nfe::TNotasFiscais lista;
    ASSERT_TRUE(lista.LoadFromFile(AmostraNFe(C41)));
    // A second, cancelled sample is loaded into the same list, so Imprimir has two documents in
    // load order.
    ASSERT_TRUE(lista.LoadFromFile(AmostraNFe("nfeProc-4.00_SP_cancelada_retEvento110111__sped-da.xml")));
    TFiscalNFeDANFeRL danfe;
    // The list holds only a pointer, so danfe must outlive every Imprimir call below.
    lista.DANFE = &danfe;

    QString titulo;
    std::vector<QString> documentos;
    // A zero-delay timer fires inside the modal loop that Imprimir starts. There it reads the
    // preview and rejects it, so Imprimir can return.
    QTimer::singleShot(0, [&] {
        auto* previa = qobject_cast<TDialogoVisualizacao*>(QApplication::activeModalWidget());
        ASSERT_NE(previa, nullptr);
        titulo = previa->windowTitle();
        for (const TDocumentoRelatorio& d : previa->Documentos())
            documentos.push_back(d.Titulo);
        previa->reject();
    });
    lista.Imprimir();
    EXPECT_EQ(titulo, QStringLiteral("DANFe"));
    ASSERT_EQ(documentos.size(), 2u);
    EXPECT_EQ(documentos[0].toStdString(), lista.Items(0).NumID());
    EXPECT_EQ(documentos[1].toStdString(), lista.Items(1).NumID());

    // Passing one NFe limits the result to that document. The cancelled sample fits on a single
    // sheet.
    const auto so = danfe.Montar(lista, &lista.Items(1).NFe);
    ASSERT_EQ(so.size(), 1u);
    EXPECT_EQ(so[0].Titulo.toStdString(), lista.Items(1).NumID());
    EXPECT_EQ(so[0].Paginas[0].TextoNomeado(QStringLiteral("folha"))->Conteudo(), QStringLiteral("fl. 1/1"));

    // Sem documento nenhum a execução não faz nada (nenhuma janela fica esperando).
    nfe::TNotasFiscais vazia;
    vazia.DANFE = &danfe;
    bool abriu = false;
    // If an empty list opened a modal window, this timer would close it and set the flag. qWait
    // lets the timer fire after Imprimir returns.
    QTimer::singleShot(0, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            abriu = true;
            w->close();
        }
    });
    vazia.Imprimir();
    QTest::qWait(10);
    EXPECT_FALSE(abriu);
}
