// SPDX-License-Identifier: Apache-2.0
// O dia de um usuário novo, pelas janelas, contra o sefaz-simulador e o banco embarcado: primeiro
// acesso, cadastro da empresa, busca, filtro, Ciência, download, DANFE em PDF e desacordo de CT-e.
#include "app/DialogosRoteirizados.h"
#include "app/FormCadCertificado.h"
#include "app/FormOcorrencias.h"
#include "app/FormPrincipal.h"
#include "app/Globais.h"
#include "comum/DialogosDesvio.h"
#include "comum/TraducoesQt.h"
#include "data/DmConexao.h"
#include "data/PastaInicial.h"
#include "documents/reports/comum/DialogoVisualizacao.h"
#include "integration/Ambiente.h"
#include "workspace/Varredura.h"
#include "workspace/janelas/FormXML.h"
#include "workspace/janelas/ImpressaoRelatorios.h"
#include "workspace/janelas/ModeloGrade.h"
#include "workspace/manifestacao/LoteManifestacao.h"
#include "workspace/manifestacao/Manifestacao.h"
#include "workspace/manifestacao/janelas/PainelProgresso.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <set>

namespace {

namespace fs = std::filesystem;
using namespace quenvar;

// The QApplication is created only once per process; argc and argv are static because QApplication
// keeps references to them for its whole life. Qt translations are installed only when this call
// creates the application.
void GarantirAplicacao() {
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char nome[] = "teste";
        static char* argv[] = {nome, nullptr};
        // Fica viva até o fim do processo: destruí-la depois dos estáticos do Qt derruba a saída.
        static auto* aplicacao = new QApplication(argc, argv);
        quenvar::app::InstalarTraducoesQt(*aplicacao);
    }
}

/// Responde à próxima janela modal que abrir.
void QuandoModalAbrir(std::function<void(QWidget*)> acao) {
    // Must be called before the action that opens the modal, since exec() blocks the caller. The
    // 10 ms timer keeps firing inside the modal's own event loop. At the first modal found it
    // stops and deletes itself, so the action runs only once.
    auto* relogio = new QTimer;
    relogio->setInterval(10);
    QObject::connect(relogio, &QTimer::timeout, [relogio, acao] {
        if (auto* modal = QApplication::activeModalWidget()) {
            relogio->stop();
            relogio->deleteLater();
            acao(modal);
        }
    });
    relogio->start();
}

// Looks the field up by object name and types key by key, so change signals fire as for a user. A
// failed ASSERT here only returns from this helper.
void Digitar(QWidget& janela, const char* nome, const QString& texto) {
    auto* campo = janela.findChild<QLineEdit*>(QString::fromLatin1(nome));
    ASSERT_NE(campo, nullptr) << nome;
    campo->clear();
    QTest::keyClicks(campo, texto);
}

// Saves a screenshot under the binaries folder in capturas/<nome>.png; a failed save is only
// reported, and the test goes on.
void Capturar(QWidget& w, const char* nome) {
    const QString pasta = QStringLiteral(QUENVAR_BINARIOS "/capturas");
    QDir().mkpath(pasta);
    EXPECT_TRUE(w.grab().save(pasta + QLatin1Char('/') + QString::fromLatin1(nome) + QStringLiteral(".png")));
}

// Pumps events in 50 ms slices for up to 120 s while the batch runs. The final processEvents
// delivers signals queued at the end. Returns false on timeout.
bool EsperarLote(workspace::TFormXML& f) {
    QElapsedTimer t;
    t.start();
    while (f.Lote()->EmAndamento() && t.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::processEvents();
    return !f.Lote()->EmAndamento();
}

class CaminhadaDoDia : public teste::AmbienteSimulador {
protected:
    // The order matters: the simulator must be running before the service tables point at it, and
    // the schemas must be linked and the folder prepared before the database opens.
    // XDG_CONFIG_HOME keeps Qt settings inside the temporary folder.
    void SetUp() override {
        AmbienteSimulador::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (teste::EsquemasCTe().empty())
            GTEST_SKIP() << "esquemas do CT-e ausentes: defina QUENVAR_SCHEMAS_CTE";
        Iniciar({});
        GarantirAplicacao();
        setenv("XDG_CONFIG_HOME", (app / "xdg").c_str(), 1);
        LigarEsquemas();
        data::PrepararPastaAplicacao(app);
        dm = std::make_unique<data::TdmConexao>(app);
        const QString erro = dm->DataModuleCreate(app::empresa);
        ASSERT_TRUE(erro.isEmpty()) << erro.toStdString();
        // After the database opens, the company and token globals are reset, so the walk starts
        // with no company selected.
        app::empresa = 0;
        app::token.clear();
    }
    // The database is closed before the base TearDown deletes the folder that holds it.
    void TearDown() override {
        dm.reset();
        AmbienteSimulador::TearDown();
    }
    // Returns the first column of the first row, or a null QVariant when the query returns no
    // rows; a failed query is reported but not fatal.
    QVariant Valor(const QString& sql) {
        QSqlQuery q(dm->Conexao());
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
        return q.next() ? q.value(0) : QVariant();
    }

    std::unique_ptr<data::TdmConexao> dm;
};

TEST_F(CaminhadaDoDia, PrimeiroAcessoAteODesacordoDoCTe) {
    // Documentos que a SEFAZ tem para a empresa: NF-e emitidas hoje e CT-e de autorizadoras atendidas.
    const auto nfes = Gerar(6);
    ASSERT_EQ(nfes.size(), 6u);
    // Only CT-e from served authorizers are kept, so fewer than 8 can come back; at least 2 are
    // needed for the batch check at the end.
    const auto ctes = GerarCTeAtendidos(8);
    ASSERT_GE(ctes.size(), 2u);

    app::testes::DialogosRoteirizados dialogos;
    app::TDialogosDesvio dialogosVarredura(dialogos);
    workspace::TVarreduraDFe varredura(*dm, dialogosVarredura);
    app::TFormPrincipal principal(*dm, dialogos, &varredura, {});
    principal.DefinirDialogosVarredura(&dialogosVarredura);
    varredura.DefinirJanela(&principal);

    // 1. Primeiro acesso: o usuário e a senha de suporte; sem empresa, o aviso de onde cadastrá-la.
    QuandoModalAbrir([](QWidget* modal) {
        Digitar(*modal, "EditLogin", QStringLiteral("contador"));
        Digitar(*modal, "EditSenha", QStringLiteral("s3nha"));
        Digitar(*modal, "EditSenha2", QStringLiteral("s3nha"));
        Digitar(*modal, "EditSenhaSuporte", QStringLiteral("Suporte-1"));
        Digitar(*modal, "EditSenhaSuporte2", QStringLiteral("Suporte-1"));
        QTest::mouseClick(modal->findChild<QPushButton*>(QStringLiteral("btnCriar")), Qt::LeftButton);
    });
    ASSERT_TRUE(principal.FormCreate());
    EXPECT_EQ(principal.Painel(1), QStringLiteral("Olá, contador, seja bem-vindo!"));

    // 2. A empresa, com o certificado A1 importado; a conferência aceita e grava.
    const QString serie = QString::fromStdString(Importar("empresa"));
    const fs::path documentos = app / "documentos";
    fs::create_directories(documentos);
    {
        app::TFormCadCertificado cadastro(*dm, dialogos);
        Digitar(cadastro, "EditNome", QStringLiteral("Matriz"));
        Digitar(cadastro, "EditCNPJ", QStringLiteral("11.222.333/0001-81"));
        Digitar(cadastro, "EditNumSerie", serie);
        Digitar(cadastro, "EditSenha", QStringLiteral("1234"));
        Digitar(cadastro, "EditEmpresa", QStringLiteral("EMPRESA TESTE LTDA"));
        Digitar(cadastro, "EditPasta", QString::fromStdString(documentos.string()));
        auto* uf = cadastro.findChild<QComboBox*>(QStringLiteral("EditUF"));
        uf->setCurrentIndex(uf->findText(QStringLiteral("SP")));
        QTest::mouseClick(cadastro.findChild<QPushButton*>(QStringLiteral("btnSalvar")), Qt::LeftButton);
        EXPECT_EQ(cadastro.MensagemValidacao(), QString());
        ASSERT_FALSE(dialogos.mostrados.empty());
        EXPECT_EQ(dialogos.mostrados.back().texto, QStringLiteral("Certificado incluído com sucesso!"));
    }
    // The company just saved is the one with the highest id in certificado.
    app::empresa = Valor(QStringLiteral("select max(id) from certificado")).toInt();
    ASSERT_GT(app::empresa, 0);
    principal.EmpresaSelect();
    principal.resize(1024, 600);
    principal.show();
    QCoreApplication::processEvents();

    // 3. A busca: abrir a área de trabalho faz a busca de NF-e; a de CT-e pelo botão.
    workspace::TImpressaoRelatorios impressao;
    workspace::TFormXML area(*dm, dialogos, app::empresa, &impressao);
    area.DefinirBuscas([&] { principal.RodaDFE(); }, [&] { principal.RodaDFECte(); });
    varredura.DefinirJanela(&area);
    area.resize(1280, 760);
    area.show();
    QCoreApplication::processEvents();
    auto* grade = area.findChild<QTableView*>(QStringLiteral("DBGrid1"));
    auto* gradeCTe = area.findChild<QTableView*>(QStringLiteral("DBGrid2"));
    EXPECT_EQ(grade->model()->rowCount(), 6) << "as seis NF-e recebidas, no filtro dos últimos 90 dias";
    EXPECT_TRUE(principal.Painel(3).startsWith(QStringLiteral("Última Busca ")));
    EXPECT_GT(principal.Painel(3).size(), 13) << "uma consulta foi feita: a hora aparece";
    QTest::mouseClick(area.findChild<QPushButton*>(QStringLiteral("btnBuscaManualCTe")), Qt::LeftButton);
    area.AtualizaGridCTe();
    // The count is at least, not equal, because the list excludes CT-e from AP, PE and RR, which
    // may still show in the grid.
    EXPECT_GE(gradeCTe->model()->rowCount(), static_cast<int>(ctes.size()));
    Capturar(area, "caminhada-1-busca");

    // 4. O filtro: número de uma nota.
    const QString numero = QString::fromStdString(nfes[2].substr(25, 9));
    area.findChild<QLineEdit*>(QStringLiteral("EditNumero"))->setText(numero);
    area.AtualizaGrid();
    ASSERT_EQ(grade->model()->rowCount(), 1);
    area.findChild<QLineEdit*>(QStringLiteral("EditNumero"))->clear();
    area.AtualizaGrid();
    ASSERT_EQ(grade->model()->rowCount(), 6);

    // 5. Ciência de duas notas, marcadas pela coluna da marca.
    const auto clicarMarca = [](QTableView* g, int linha) {
        // Clicks the centre of the selection column cell, in viewport coordinates, as a user
        // would.
        const QRect r = g->visualRect(g->model()->index(linha, workspace::TModeloGrade::colSelecao));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, r.center());
    };
    clicarMarca(grade, 0);
    clicarMarca(grade, 1);
    const QString chave0 = grade->model()->index(0, workspace::TModeloGrade::colChave).data().toString();
    // Cleared so that back() refers to this action's message only.
    dialogos.mostrados.clear();
    QTest::mouseClick(area.findChild<QPushButton*>(QStringLiteral("btnCiencia")), Qt::LeftButton);
    ASSERT_TRUE(EsperarLote(area));
    ASSERT_FALSE(dialogos.mostrados.empty());
    EXPECT_EQ(dialogos.mostrados.back().tipo, QStringLiteral("informacao"));
    EXPECT_EQ(dialogos.mostrados.back().texto, QStringLiteral("Manifestação Realizada!"));
    EXPECT_EQ(area.PainelProgresso()->Progresso(),
              QStringLiteral("Concluído: 2 registrados, 0 já manifestados, 0 recusados"));
    EXPECT_EQ(grade->model()->rowCount(), 6) << "as notas manifestadas continuam à vista";
    Capturar(area, "caminhada-2-ciencia");
    EXPECT_TRUE(fs::exists(documentos / (chave0.toStdString() + "-nfe.xml")));

    // 6. Download de uma nota sem Ciência: a linha diz o que falta.
    for (int i = 0; i < grade->model()->rowCount(); ++i)
        if (grade->model()->index(i, workspace::TModeloGrade::colChave).data().toString() != chave0 &&
            !fs::exists(documentos /
                        (grade->model()->index(i, workspace::TModeloGrade::colChave).data().toString().toStdString() +
                         "-nfe.xml"))) {
            clicarMarca(grade, i);
            break;
        }
    QTest::mouseClick(area.findChild<QPushButton*>(QStringLiteral("btnDownloadManual")), Qt::LeftButton);
    ASSERT_TRUE(EsperarLote(area));
    // Column 3 of the progress grid's first row holds the per-document status.
    EXPECT_EQ(area.PainelProgresso()->StringGrid1()->item(0, 3)->text(), workspace::kSemCiencia);

    // 7. O DANFE da nota manifestada, em PDF pela prévia.
    for (int i = 0; i < grade->model()->rowCount(); ++i)
        if (grade->model()->index(i, workspace::TModeloGrade::colChave).data().toString() == chave0)
            grade->setCurrentIndex(grade->model()->index(i, 8));
    // Makes the grid's current row, the manifested note, the one the print button uses.
    area.AtualizaSelecao();
    const QString pdf = QString::fromStdString((app / "danfe.pdf").string());
    QString informado;
    bool previaDentroDaTela = false;
    // Replaces the file chooser and the notice with lambdas, so no native dialog opens. reject()
    // closes the preview, which lets the blocking click below return.
    QuandoModalAbrir([&](QWidget* modal) {
        auto* previa = qobject_cast<documents::relatorios::TDialogoVisualizacao*>(modal);
        ASSERT_NE(previa, nullptr);
        previaDentroDaTela = previa->height() <= previa->screen()->availableGeometry().height();
        previa->EscolherArquivoPDF = [&](QWidget*, const QString&) { return pdf; };
        previa->Informar = [&](QWidget*, const QString&, const QString& texto) { informado = texto; };
        previa->SalvarPDF();
        previa->reject();
    });
    QTest::mouseClick(area.findChild<QToolButton*>(QStringLiteral("btnImprimirNFe")), Qt::LeftButton);
    EXPECT_TRUE(previaDentroDaTela);
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_TRUE(informado.startsWith(QStringLiteral("PDF gravado em ")));
    // Extracting text with pdftotext shows the PDF is complete and readable, not just present.
    QProcess texto;
    texto.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(texto.waitForFinished(60000));
    const QString conteudo = QString::fromUtf8(texto.readAllStandardOutput());
    EXPECT_TRUE(conteudo.contains(QStringLiteral("DANFE"))) << conteudo.left(400).toStdString();

    // 8. Desacordo de todos os CT-e marcados (os das autorizadoras atendidas), com confirmação.
    area.findChild<QTabWidget*>(QStringLiteral("PageControl1"))->setCurrentIndex(1);
    {
        // The CT-e are marked directly in xml_marca by key, instead of being clicked in the grid.
        QSqlQuery q(dm->Conexao());
        for (const auto& c : ctes)
            ASSERT_TRUE(q.exec(QStringLiteral("insert into xml_marca (id) select id from xml where chaveNFe = '%1'")
                                   .arg(QString::fromStdString(c))));
    }
    area.AtualizaGridCTe();
    dialogos.mostrados.clear();
    // The single scripted answer accepts the confirmation, so exactly two dialogs are expected:
    // the question and the result.
    dialogos.respostasPergunta = {true};
    QTest::mouseClick(area.findChild<QPushButton*>(QStringLiteral("btnDesacordo")), Qt::LeftButton);
    ASSERT_TRUE(EsperarLote(area));
    ASSERT_EQ(dialogos.mostrados.size(), 2u);
    EXPECT_EQ(dialogos.mostrados[0].tipo, QStringLiteral("pergunta"));
    EXPECT_EQ(dialogos.mostrados[1].texto, QStringLiteral("Desacordo realizado!"));
    auto* g = area.PainelProgresso()->StringGrid1();
    std::set<std::string> comResultado;
    // Each of the first ctes.size() rows must show the registered status in column 2, and its key
    // is taken from column 1. Comparing the set of keys proves that every marked CT-e got its own
    // row.
    for (int i = 0; i < static_cast<int>(ctes.size()); ++i) {
        ASSERT_NE(g->item(i, 2), nullptr) << i;
        EXPECT_EQ(g->item(i, 2)->text(), QStringLiteral("Evento registrado e vinculado a CT-e")) << i;
        comResultado.insert(g->item(i, 1)->text().toStdString());
    }
    EXPECT_EQ(comResultado, std::set<std::string>(ctes.begin(), ctes.end())) << "cada CT-e marcado, não só o primeiro";
    Capturar(area, "caminhada-3-desacordo");
    // A clean walk leaves no occurrence recorded.
    EXPECT_TRUE(principal.Ocorrencias()->Quantidade() == 0);
    area.close();
}

} // namespace
