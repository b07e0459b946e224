// SPDX-License-Identifier: Apache-2.0
// A prévia "DANFe" e o PDF gravado por ela; texto do PDF com todos os itens e totais.
#include "ApoioDanfe.h"
#include "documents/reports/comum/DialogoVisualizacao.h"
#include "documents/reports/comum/Formatos.h"
#include "documents/reports/danfe/ImpressaoDANFE.h"

#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>

using namespace quenvar::documents;
using namespace quenvar::documents::relatorios;
using namespace quenvar::testes;

namespace {

class PreviaDanfe : public ::testing::Test {
protected:
    static void SetUpTestSuite() { GarantirAplicacao(); }
};

QString TextoPDF(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(p.waitForFinished(60000));
    return QString::fromUtf8(p.readAllStandardOutput());
}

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
    QTest::qWait(200);
    const QString capturas = QStringLiteral(QUENVAR_BINARIOS "/capturas");
    QDir().mkpath(capturas);
    EXPECT_TRUE(janela.grab().save(capturas + QStringLiteral("/previa-danfe.png")));

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("saida"));
    QString sugestao;
    janela.EscolherArquivoPDF = [&](QWidget*, const QString& s) {
        sugestao = s;
        return pdf;
    };
    QTest::keyClick(&janela, Qt::Key_Return); // o botão padrão
    EXPECT_TRUE(sugestao.endsWith(QStringLiteral("35180834128745000152550010000476861189348593.pdf")) ||
                sugestao.endsWith(QStringLiteral(".pdf")));
    ASSERT_TRUE(QFile::exists(pdf + QStringLiteral(".pdf")));
    janela.close();

    // O texto do PDF tem o código de cada item e os totais.
    const QString texto = TextoPDF(pdf + QStringLiteral(".pdf"));
    nfe::TNotasFiscais lista;
    ASSERT_TRUE(lista.LoadFromFile(AmostraNFe(C41)));
    const nfe::TNFe& n = lista.Items(0).NFe;
    for (const nfe::TDetItem& d : n.Det)
        EXPECT_TRUE(texto.contains(QString::fromStdString(d.Prod.cProd))) << d.Prod.cProd;
    for (TDecimal4 v : {n.Total.ICMSTot.vNF, n.Total.ICMSTot.vProd, n.Total.ICMSTot.vICMS, n.Total.ICMSTot.vBC})
        EXPECT_TRUE(texto.contains(FormatFloatBr(v))) << FormatFloatBr(v).toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("fl. 1/2")));
}

TEST_F(PreviaDanfe, ArquivoSemNFeFalhaComMensagem) {
    QTemporaryDir dir;
    const QString arq = dir.filePath(QStringLiteral("x.xml"));
    std::ofstream(arq.toStdString()) << "isto não é XML";
    try {
        VisualizarDANFE(nullptr, {arq});
        ADD_FAILURE() << "sem exceção";
    } catch (const EArquivoSemNFe& e) {
        EXPECT_EQ(std::string(e.what()), "Nenhuma NF-e encontrada no arquivo: " + arq.toStdString());
    }
}
