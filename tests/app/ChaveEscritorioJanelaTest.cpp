// SPDX-License-Identifier: Apache-2.0
// A chave do escritório pelas Configurações: exportar num computador, importar no outro.
#include "Capturas.h"
#include "JanelasTemporarias.h"
#include "app/DialogoChaveEscritorio.h"
#include "app/FormConfiguracao.h"
#include "data/ChaveEscritorio.h"
#include "data/Empresas.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace quenvar::app::testes {
namespace {

// Fixture that plays two computers sharing the same temporary folder and database. It switches
// only the user configuration folder between steps, while `dm` and its connection stay the same.
class ChaveEscritorioJanela : public JanelasTemporarias {
protected:
    // Points XDG_CONFIG_HOME at a subfolder named after the computer, such as "xdg-a" or "xdg-b".
    // The test expects the dialog to report no key after switching to "b", even though the
    // database is unchanged.
    void Computador(const char* nome) {
        ::setenv("XDG_CONFIG_HOME", (Pasta() / (std::string("xdg-") + nome)).c_str(), 1);
    }
    // Returns an empty string when the label is missing. The EXPECT has already failed by then, so
    // the caller's comparison fails instead of dereferencing null.
    QString Situacao(QWidget& janela) {
        auto* rotulo = janela.findChild<QLabel*>(QStringLiteral("LabelSituacao"));
        EXPECT_NE(rotulo, nullptr);
        return rotulo ? rotulo->text() : QString();
    }
    void Clicar(QWidget& janela, const char* nome) {
        auto* botao = janela.findChild<QPushButton*>(QString::fromLatin1(nome));
        // In a void helper, ASSERT only returns from the helper. The test goes on after a missing
        // button, but the failure is already recorded.
        ASSERT_NE(botao, nullptr) << nome;
        QTest::mouseClick(botao, Qt::LeftButton);
    }
};

TEST_F(ChaveEscritorioJanela, ExportarNumComputadorEImportarNoOutro) {
    {
        TFormConfiguracao configuracoes(*dm, dialogos);
        configuracoes.show();
        EXPECT_NE(configuracoes.findChild<QPushButton*>(QStringLiteral("btnChaveEscritorio")), nullptr);
        EXPECT_TRUE(SalvarCaptura(configuracoes, QStringLiteral("configuracoes-chave-escritorio")));
    }
    Computador("a");
    data::TEmpresa e;
    e.CNPJ = QStringLiteral("11222333000181");
    e.nome = QStringLiteral("Matriz");
    e.UF = QStringLiteral("SP");
    e.senha = QStringLiteral("pfx");
    // The office record is read only after a company has been included. The ASSERT stops the test
    // if none exists, because every later message is built from `registro->escritorio`.
    data::IncluirEmpresa(*dm, e);
    const auto registro = data::LerRegistroEscritorio(dm->Conexao());
    ASSERT_TRUE(registro);

    const QString arquivo = QString::fromStdString((Pasta() / "escritorio.chave").string());
    {
        TDialogoChaveEscritorio janela(*dm, dialogos);
        janela.show();
        EXPECT_EQ(Situacao(janela),
                  QStringLiteral("Este computador tem a chave do escritório %1.").arg(registro->escritorio));
        EXPECT_TRUE(SalvarCaptura(janela, QStringLiteral("chave-escritorio-com-chave")));
        // Export consumes exactly one queued file name and one queued text, in that order. If
        // export asked for more, `Proxima` would throw.
        dialogos.proximosArquivos.push_back(arquivo);
        dialogos.proximosTextos.push_back(QStringLiteral("senha do arquivo"));
        Clicar(janela, "btnExportar");
        // This is an ASSERT rather than an EXPECT so that the import steps never run against a
        // file that export did not write. The streamed text shows the failure message.
        ASSERT_EQ(dialogos.mostrados.back().tipo, QStringLiteral("informacao"))
            << dialogos.mostrados.back().texto.toStdString();
    }

    Computador("b");
    TDialogoChaveEscritorio janela(*dm, dialogos);
    janela.show();
    EXPECT_EQ(Situacao(janela), data::MensagemSemChaveEscritorio(registro->escritorio));
    // Without a key on this computer, the export button is disabled.
    EXPECT_FALSE(janela.findChild<QPushButton*>(QStringLiteral("btnExportar"))->isEnabled());
    EXPECT_TRUE(SalvarCaptura(janela, QStringLiteral("chave-escritorio-sem-chave")));

    // Each import consumes its own file name and password, so the queues are refilled before every
    // click.
    dialogos.proximosArquivos.push_back(arquivo);
    dialogos.proximosTextos.push_back(QStringLiteral("outra senha"));
    Clicar(janela, "btnImportar");
    EXPECT_EQ(dialogos.mostrados.back().tipo, QStringLiteral("erro"));
    EXPECT_EQ(dialogos.mostrados.back().texto,
              QStringLiteral("Ocorreu um erro ao importar a chave do escritório!\nErro:\nA senha do arquivo da chave "
                             "não confere (ou o arquivo está danificado)."));
    // A failed import leaves this computer without the key.
    EXPECT_FALSE(data::TemChaveEscritorio(dm->Conexao()));

    dialogos.proximosArquivos.push_back(arquivo);
    dialogos.proximosTextos.push_back(QStringLiteral("senha do arquivo"));
    Clicar(janela, "btnImportar");
    EXPECT_EQ(dialogos.mostrados.back().texto,
              QStringLiteral("Chave do escritório %1 importada neste computador.").arg(registro->escritorio));
    EXPECT_TRUE(data::TemChaveEscritorio(dm->Conexao()));
    // After import, the company's `senha` loads back as "pfx" on the second computer.
    EXPECT_EQ(data::CarregarEmpresa(*dm, data::ListarEmpresas(*dm).at(0).id).senha, QStringLiteral("pfx"));
    EXPECT_TRUE(SalvarCaptura(janela, QStringLiteral("chave-escritorio-importada")));
}

} // namespace
} // namespace quenvar::app::testes
