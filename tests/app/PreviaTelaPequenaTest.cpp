// SPDX-License-Identifier: Apache-2.0
// A prévia do DANFE numa tela de 800 x 600: a janela (com a moldura) dentro da área livre da tela
// e todos os botões à vista. A tela vem do arquivo de configuração da plataforma fora da tela do Qt.
#include "Capturas.h"
#include "documents/reports/comum/DialogoVisualizacao.h"
#include "documents/reports/danfe/ImpressaoDANFE.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

namespace quenvar::app::testes {
namespace {

using documents::relatorios::TDialogoVisualizacao;

class PreviaTelaPequena : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(QApplication::instance(), nullptr);
        FPasta = std::make_unique<QTemporaryDir>();
        const QString config = FPasta->filePath(QStringLiteral("tela-800x600.json"));
        QFile arquivo(config);
        ASSERT_TRUE(arquivo.open(QIODevice::WriteOnly));
        // Uma tela só, de 800 x 600, e janelas com moldura (como num gerenciador de janelas).
        arquivo.write(R"({"windowFrameMargins": true, "screens": [{"name": "Tela800", "x": 0, "y": 0,
                          "width": 800, "height": 600, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        arquivo.close();
        ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit().constData(), 1);
        FAplicacao = std::make_unique<QApplication>(FArgc, FArgv);
    }
    static void TearDownTestSuite() {
        FAplicacao.reset();
        FPasta.reset();
    }

    static inline int FArgc = 1;
    static inline char FNome[6] = "teste";
    static inline char* FArgv[2] = {FNome, nullptr};
    static inline std::unique_ptr<QTemporaryDir> FPasta;
    static inline std::unique_ptr<QApplication> FAplicacao;
};

TEST_F(PreviaTelaPequena, PreviaDoDanfeCabeNaTelaComOsBotoesAVista) {
    const QRect livre = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(livre.size(), QSize(800, 600)) << "a tela do arquivo de configuração não foi aplicada";

    const QString amostra =
        QStringLiteral(QUENVAR_FONTE "/../shared/reference/nfe/"
                                     "nfeProc-4.00_SP_41itens_ICMS00-20-40-70_anonimizado__nfelib.xml");
    ASSERT_TRUE(QFile::exists(amostra)) << amostra.toStdString();
    TDialogoVisualizacao previa(nullptr, QStringLiteral("DANFe"),
                                documents::relatorios::MontarDANFEs(QStringList{amostra}));
    previa.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&previa));
    QCoreApplication::processEvents();

    const QRect moldura = previa.frameGeometry();
    EXPECT_NE(moldura, previa.geometry()) << "a plataforma devia dar moldura à janela";
    EXPECT_TRUE(livre.contains(moldura)) << "prévia fora da tela: " << moldura.x() << "," << moldura.y() << " "
                                         << moldura.width() << "x" << moldura.height();
    const auto botoes = previa.findChildren<QPushButton*>();
    EXPECT_GE(botoes.size(), 6);
    for (QPushButton* b : botoes) {
        EXPECT_TRUE(b->isVisible()) << b->text().toStdString();
        // O botão inteiro dentro da janela, e a janela inteira na tela.
        const QRect naJanela(b->mapTo(&previa, QPoint(0, 0)), b->size());
        EXPECT_TRUE(previa.rect().contains(naJanela)) << b->text().toStdString();
        EXPECT_TRUE(livre.contains(QRect(b->mapToGlobal(QPoint(0, 0)), b->size()))) << b->text().toStdString();
        EXPECT_GE(b->width(), b->sizeHint().width()) << "texto cortado: " << b->text().toStdString();
    }
    EXPECT_TRUE(SalvarCaptura(previa, QStringLiteral("previa-danfe-800x600")));
}

} // namespace
} // namespace quenvar::app::testes
