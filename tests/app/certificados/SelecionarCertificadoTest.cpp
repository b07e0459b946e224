// SPDX-License-Identifier: Apache-2.0
// Seletor de certificado: grade sem os certificados sem CNPJ, escolha e importação de PFX.
#include "app/certificados/SelecionarCertificado.h"

#include "app/Capturas.h"
#include "app/DialogosRoteirizados.h"
#include "comum/TraducoesQt.h"
#include "security/DFeSSL.h"

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

namespace fs = std::filesystem;
using quenvar::app::TfrSelecionarCertificado;
using quenvar::app::testes::DialogosRoteirizados;

namespace {

// Tests the certificate picker dialog against a real TDFeSSL store, filled with the test PKI's PFX
// files inside a fresh temporary folder. The fixture creates one offscreen QApplication for the
// whole suite. Each test then points ssl at a new mkdtemp folder and imports files through
// Importar. It builds TfrSelecionarCertificado over ssl and the scripted dialogs, finds widgets by
// object name, and reads the grid back through Coluna. PKI reads the folder from the
// QUENVAR_BINARIOS environment variable when it is set, and otherwise from the build-time macro of
// the same name.
fs::path PKI() {
    const char* b = std::getenv("QUENVAR_BINARIOS");
    return fs::path(b ? b : QUENVAR_BINARIOS) / "pki";
}

class Seletor : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // These are static because QApplication keeps references to argc and argv, so both must
        // outlive it.
        static int argc = 1;
        static char nome[] = "teste";
        static char* argv[] = {nome, nullptr};
        // Sem tela nos testes (a variável do ctest pode não chegar aqui).
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // Another suite in the same binary may already have an application; translations are
        // installed only on the one created here.
        if (!QApplication::instance()) {
            app = std::make_unique<QApplication>(argc, argv);
            quenvar::app::InstalarTraducoesQt(*app);
        }
    }
    // Destruída aqui, antes dos estáticos do Qt que ela usa.
    static void TearDownTestSuite() { app.reset(); }
    // The skip comes before the temporary folder is made, so a machine without the test PKI
    // creates nothing.
    void SetUp() override {
        if (!fs::exists(PKI() / "empresa.pfx"))
            GTEST_SKIP() << "PKI de teste ausente";
        // mkdtemp rewrites the XXXXXX in place, so the template must sit in a writable buffer; the
        // folder name it returns becomes pasta.
        std::string modelo = (fs::temp_directory_path() / "quenvar-seletor-XXXXXX").string();
        pasta = ::mkdtemp(modelo.data());
        // Each test gets its own certificates folder inside pasta, so imports never leak between
        // tests; the PKCS#11 module list is emptied before any dialog lists certificates.
        ssl.SSLCryptLib(quenvar::security::cryOpenSSL);
        ssl.PastaCertificados = pasta / "certificados";
        ssl.ModulosPKCS11.clear();
    }
    void TearDown() override { fs::remove_all(pasta); }
    // Every test PFX is imported with the password "1234"; ImportarPFX relies on the same
    // password.
    void Importar(const std::string& nome) { ssl.ImportarCertificadoA1(PKI() / (nome + ".pfx"), "1234"); }
    // A cell with no item is read as an empty string, so the list always has exactly one entry per
    // row, blank rows included.
    QStringList Coluna(QTableWidget* g, int c) {
        QStringList r;
        for (int l = 0; l < g->rowCount(); ++l)
            r << (g->item(l, c) ? g->item(l, c)->text() : QString());
        return r;
    }

    // Being inline static, this one instance is shared by every test in the suite and is released
    // in TearDownTestSuite.
    static inline std::unique_ptr<QApplication> app;
    fs::path pasta;
    quenvar::security::TDFeSSL ssl;
    // The scripted dialogs record each message box in mostrados and answer file and text prompts
    // from the queues proximosArquivos and proximosTextos, front first.
    DialogosRoteirizados dialogos;
};

} // namespace

// Four files are imported, but semcnpj has no CNPJ and must be left out. The rows come out as
// serials 1002, 1003 and 1005, which is not the import order (empresa, semcnpj, ecpf, empresa2).
TEST_F(Seletor, GradeEscondeOsSemCNPJEEscolheALinha) {
    for (const char* n : {"empresa", "semcnpj", "ecpf", "empresa2"})
        Importar(n);
    TfrSelecionarCertificado fr(ssl, dialogos);
    EXPECT_EQ(fr.windowTitle(), QStringLiteral("Selecionar o Certificado"));
    auto* grade = fr.findChild<QTableWidget*>(QStringLiteral("StringGrid1"));
    ASSERT_NE(grade, nullptr);
    QStringList titulos;
    for (int c = 0; c < grade->columnCount(); ++c)
        titulos << grade->horizontalHeaderItem(c)->text();
    EXPECT_EQ(titulos, (QStringList{QStringLiteral("Num.Série"), QStringLiteral("Razão Social"), QStringLiteral("CNPJ"),
                                    QStringLiteral("Validade"), QStringLiteral("Certificadora")}));
    // Only the first and last column widths are checked here; the full width sum is checked in
    // AbreLargoOBastanteParaAsCincoColunas.
    EXPECT_EQ(grade->columnWidth(0), 220);
    EXPECT_EQ(grade->columnWidth(4), 150);
    // O sem CNPJ (1007) não aparece; o e-CPF tem CPF no campo CNPJ e aparece.
    EXPECT_EQ(Coluna(grade, 0), (QStringList{QStringLiteral("1002"), QStringLiteral("1003"), QStringLiteral("1005")}));
    EXPECT_EQ(Coluna(grade, 2), (QStringList{QStringLiteral("11222333000181"), QStringLiteral("11444777000161"),
                                             QStringLiteral("12345678909")}));
    EXPECT_EQ(grade->item(0, 4)->text(), QStringLiteral("AC TESTE"));

    // This selects row 1, which holds serial 1003. The column picked does not matter, because
    // LinhaAtual returns the whole row.
    grade->setCurrentCell(1, 2);
    fr.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
    EXPECT_EQ(fr.result(), QDialog::Accepted);
    const QStringList linha = fr.LinhaAtual();
    // LinhaAtual carries serial, name, CNPJ and expiry date, but not the issuer, although the grid
    // shows five columns.
    ASSERT_EQ(linha.size(), 4);
    EXPECT_EQ(linha[0], QStringLiteral("1003"));
    EXPECT_EQ(linha[1], QStringLiteral("OUTRA EMPRESA SA"));
    EXPECT_EQ(linha[2], QStringLiteral("11444777000161"));
    EXPECT_EQ(linha[3], QStringLiteral("31/12/2034")) << "vencimento com que a PKI de teste emite o empresa2";
    // Picking a row and confirming must not show any message box.
    EXPECT_TRUE(dialogos.mostrados.empty());
}

TEST_F(Seletor, AbreLargoOBastanteParaAsCincoColunas) {
    Importar("empresa");
    Importar("empresa2");
    TfrSelecionarCertificado fr(ssl, dialogos);
    // The dialog has to be shown and its events processed before the header and viewport have real
    // sizes to compare.
    fr.show();
    QApplication::processEvents();
    auto* grade = fr.findChild<QTableWidget*>(QStringLiteral("StringGrid1"));
    // 220 + 250 + 120 + 80 + 150 = 820 pixels, the sum of the five fixed widths. The dialog must
    // open at least that wide, so no horizontal scroll bar appears.
    EXPECT_EQ(grade->horizontalHeader()->length(), 220 + 250 + 120 + 80 + 150);
    EXPECT_LE(grade->horizontalHeader()->length(), grade->viewport()->width()) << "a coluna Validade não é cortada";
    EXPECT_FALSE(grade->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(quenvar::app::testes::SalvarCaptura(fr, QStringLiteral("selecionar-certificado")));
}

// With an empty store, the grid still keeps one blank row, and LinhaAtual returns four empty
// strings rather than an empty list.
TEST_F(Seletor, RepositorioVazioMostraUmaLinhaVazia) {
    TfrSelecionarCertificado fr(ssl, dialogos);
    auto* grade = fr.findChild<QTableWidget*>(QStringLiteral("StringGrid1"));
    EXPECT_EQ(grade->rowCount(), 1);
    EXPECT_EQ(fr.LinhaAtual(), (QStringList{QString(), QString(), QString(), QString()}));
}

TEST_F(Seletor, ImportarPFX) {
    TfrSelecionarCertificado fr(ssl, dialogos);
    auto* grade = fr.findChild<QTableWidget*>(QStringLiteral("StringGrid1"));
    auto* importar = fr.findChild<QPushButton*>(QStringLiteral("btnImportar"));
    ASSERT_NE(importar, nullptr);
    EXPECT_EQ(importar->text(), QStringLiteral("Importar certificado A1 (.pfx)…"));
    const auto pfx = [](const char* n) { return QString::fromStdString((PKI() / (std::string(n) + ".pfx")).string()); };

    // Cancelar a escolha do arquivo ou da senha não faz nada.
    dialogos.proximosArquivos = {QString(), pfx("empresa")};
    dialogos.proximosTextos = {std::nullopt};
    importar->click();
    importar->click();
    EXPECT_FALSE(fs::exists(pasta / "certificados" / "1002.pfx"));

    // Senha errada: caixa de erro com a frase do programa primeiro e o texto de origem depois dela,
    // para o suporte; nada gravado.
    dialogos.proximosArquivos = {pfx("empresa")};
    dialogos.proximosTextos = {QStringLiteral("errada")};
    importar->click();
    ASSERT_FALSE(dialogos.mostrados.empty());
    EXPECT_EQ(dialogos.mostrados.back().tipo, QStringLiteral("erro"));
    EXPECT_EQ(dialogos.mostrados.back().titulo, QStringLiteral("Quenvar"));
    EXPECT_EQ(dialogos.mostrados.back().texto,
              QStringLiteral("A senha do certificado está errada.\n\n"
                             "Ocorreu um erro ao importar o certificado!\nErro:\n"
                             "PFXDataToCertContextWinApi: Senha informada está errada"));
    EXPECT_FALSE(fs::exists(pasta / "certificados" / "1002.pfx"));

    // Certa: importado, listado e selecionado.
    dialogos.proximosArquivos = {pfx("empresa2"), pfx("empresa")};
    dialogos.proximosTextos = {QStringLiteral("1234"), QStringLiteral("1234")};
    importar->click();
    importar->click();
    EXPECT_EQ(dialogos.mostrados.back().texto, QStringLiteral("Certificado importado com sucesso!"));
    EXPECT_EQ(Coluna(grade, 0), (QStringList{QStringLiteral("1002"), QStringLiteral("1003")}));
    EXPECT_EQ(fr.LinhaAtual().at(0), QStringLiteral("1002"));

    // Vencido entra com aviso; sem CNPJ entra, com aviso de que não aparece.
    dialogos.proximosArquivos = {pfx("vencido"), pfx("semcnpj")};
    dialogos.proximosTextos = {QStringLiteral("1234"), QStringLiteral("1234")};
    importar->click();
    EXPECT_EQ(dialogos.mostrados.back().tipo, QStringLiteral("aviso"));
    EXPECT_TRUE(dialogos.mostrados.back().texto.contains(QStringLiteral("vencido desde 01/01/2021")));
    EXPECT_EQ(fr.LinhaAtual().at(0), QStringLiteral("1006"));
    importar->click();
    EXPECT_TRUE(dialogos.mostrados.back().texto.contains(QStringLiteral("não tem CNPJ")));
    EXPECT_EQ(grade->rowCount(), 3);
}
