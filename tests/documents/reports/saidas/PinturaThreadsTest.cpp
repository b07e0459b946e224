// SPDX-License-Identifier: Apache-2.0
// A pintura dos relatórios em PDF de qualquer thread: várias ao mesmo tempo (como a exportação,
// um documento por núcleo) e depois que a thread que pintou primeiro terminou (as fontes que ela
// resolveu morrem com ela).
#include "AmostrasSaidas.h"
#include "documents/reports/comum/Saidas.h"
#include "documents/reports/dacte/VisualizarDACTE.h"
#include "documents/reports/danfe/ImpressaoDANFE.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace quenvar::documents::relatorios;

namespace {

using namespace saidas;

// O PDF de um documento lido e montado na própria thread, como faz a exportação.
QByteArray Pdf(bool cte) {
    return GerarPDF(cte ? MontarDACTEs({kCTe}) : MontarDANFEs({kNFe}));
}

// As palavras e as suas posições como um leitor de PDF as extrai (`pdftotext -bbox`): o PDF
// precisa estar inteiro e legível. Os bytes do PDF em si variam entre duas gravações (data de
// criação, ordem das fontes embutidas).
QString PalavrasPdf(const QByteArray& pdf) {
    QTemporaryDir pasta;
    const QString caminho = pasta.filePath(QStringLiteral("r.pdf"));
    QFile f(caminho);
    f.open(QIODevice::WriteOnly);
    f.write(pdf);
    f.close();
    if (f.error() != QFileDevice::NoError)
        return {};
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), caminho, QStringLiteral("-")});
    p.waitForFinished(60000);
    const QString saida = QString::fromUtf8(p.readAllStandardOutput());
    return saida.mid(saida.indexOf(QStringLiteral("<body>"))); // sem a data de criação do cabeçalho
}

// Pinta `vezes` DANFEs e DACTEs numa QThread (as da exportação são QThreads do pool) e guarda
// os PDFs; a thread termina no fim.
struct TPintora {
    std::vector<QByteArray> Danfes, Dactes;
    std::unique_ptr<QThread> Thread;

    TPintora(int vezes, std::atomic<int>* largada) {
        Thread.reset(QThread::create([this, vezes, largada] {
            if (largada)
                while (largada->load() == 0)
                    QThread::yieldCurrentThread();
            for (int i = 0; i < vezes; ++i) {
                Danfes.push_back(Pdf(false));
                Dactes.push_back(Pdf(true));
            }
        }));
        Thread->start();
    }
};

} // namespace

TEST(PinturaThreads, DanfeEDacteDeVariasThreadsEDepoisDoFimDaPrimeira) {
    GarantirAplicacao();
    // A primeira thread pinta e termina: as fontes que resolveu saem com ela.
    TPintora primeira(1, nullptr);
    ASSERT_TRUE(primeira.Thread->wait(120000));
    const QByteArray danfe = primeira.Danfes.front();
    const QByteArray dacte = primeira.Dactes.front();
    ASSERT_TRUE(danfe.startsWith("%PDF-"));
    ASSERT_TRUE(dacte.startsWith("%PDF-"));

    // Depois dela, quatro threads e a principal ao mesmo tempo.
    std::atomic<int> largada{0};
    std::vector<std::unique_ptr<TPintora>> pintoras;
    for (int i = 0; i < 4; ++i)
        pintoras.push_back(std::make_unique<TPintora>(3, &largada));
    largada = 1;
    const QByteArray danfePrincipal = Pdf(false);
    const QByteArray dactePrincipal = Pdf(true);
    for (auto& p : pintoras)
        ASSERT_TRUE(p->Thread->wait(300000));

    // Todo PDF com as mesmas palavras nas mesmas posições que o da primeira thread.
    const QString palavrasDanfe = PalavrasPdf(danfe);
    const QString palavrasDacte = PalavrasPdf(dacte);
    ASSERT_TRUE(palavrasDanfe.contains(QStringLiteral(">DANFE<"))) << palavrasDanfe.left(2000).toStdString();
    ASSERT_TRUE(palavrasDacte.contains(QStringLiteral(">DACTE<"))) << palavrasDacte.left(2000).toStdString();
    EXPECT_EQ(PalavrasPdf(danfePrincipal), palavrasDanfe);
    EXPECT_EQ(PalavrasPdf(dactePrincipal), palavrasDacte);
    for (const auto& p : pintoras) {
        ASSERT_EQ(p->Danfes.size(), 3u);
        for (const QByteArray& pdf : p->Danfes)
            EXPECT_EQ(PalavrasPdf(pdf), palavrasDanfe);
        for (const QByteArray& pdf : p->Dactes)
            EXPECT_EQ(PalavrasPdf(pdf), palavrasDacte);
    }
}
