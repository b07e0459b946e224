// SPDX-License-Identifier: Apache-2.0
// Login, usuários, configurações, empresas e seleção de empresa, pelas janelas.
#include "Capturas.h"
#include "JanelasTemporarias.h"
#include "app/FormCadCertificado.h"
#include "app/FormCadUsuarios.h"
#include "app/FormCertificados.h"
#include "app/FormConfiguracao.h"
#include "app/FormLogin.h"
#include "app/FormSelecionaEmpresa.h"
#include "app/FormUsuarios.h"
#include "data/Empresas.h"
#include "data/MargemRelatorios.h"
#include "data/ModulosPKCS11.h"
#include "data/OpcoesVarredura.h"
#include "data/PastaInicial.h"
#include "data/Segredos.h"
#include "data/Usuarios.h"
#include "documents/reports/danfe/ConfiguracoesDANFE.h"
#include "security/DFeSSL.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <fstream>
#include <functional>
#include <vector>

namespace quenvar::app::testes {
namespace {

// Looks up a child widget by its objectName. A missing widget records a non-fatal failure that
// carries the name, and the null pointer is still returned. Callers that must stop at that point
// check the result with ASSERT_NE themselves.
template <typename T> T* Filho(QWidget& janela, const char* nome) {
    auto* w = janela.findChild<T*>(QString::fromLatin1(nome));
    EXPECT_NE(w, nullptr) << nome;
    return w;
}

// Clears the field, then types the text key by key through QTest, so the line edit gets real key
// events rather than a setText call. A second call on the same field replaces the earlier text
// instead of appending to it.
void Digitar(QWidget& janela, const char* nome, const QString& texto) {
    auto* campo = Filho<QLineEdit>(janela, nome);
    campo->clear();
    QTest::keyClicks(campo, texto);
}

// Test bodies use dm, dialogos, token, empresa, Sql, Pasta and InserirEmpresa from
// JanelasTemporarias. Each test starts from the database and folder that this base provides.
class Cadastros : public JanelasTemporarias {};

// One login dialog is driven through three states in order. An empty table refuses everyone. The
// login name is matched without regard to case, but the password is matched with case. A legacy
// plain-text password row is accepted and then rewritten as a hash.
TEST_F(Cadastros, LoginPelaJanela) {
    TFormLogin login(*dm, dialogos);
    auto* mensagem = Filho<QLabel>(login, "LabelMsg");
    auto* entrar = Filho<QPushButton>(login, "btnEntrar");

    // Tabela vazia: ninguém entra.
    Digitar(login, "EditUsuario", QStringLiteral("admin"));
    Digitar(login, "EditSenha", QStringLiteral("x"));
    // No user row exists yet, so the click must leave token without the "S" that a successful
    // login sets.
    QTest::mouseClick(entrar, Qt::LeftButton);
    EXPECT_EQ(mensagem->text(), QStringLiteral("Usuário ou senha inválido!"));
    EXPECT_EQ(mensagem->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_NE(token, QStringLiteral("S"));

    // Linha antiga em claro: entra e vira hash.
    Sql(QStringLiteral("insert into usuario (login, senha) values ('Admin', 'velha')"));
    // "ADMIN" against the stored "Admin" is accepted as a login match. The failure that follows
    // comes only from "Velha" differing in case from "velha".
    Digitar(login, "EditUsuario", QStringLiteral("ADMIN"));
    Digitar(login, "EditSenha", QStringLiteral("Velha"));
    QTest::mouseClick(entrar, Qt::LeftButton);
    EXPECT_EQ(mensagem->text(), QStringLiteral("Usuário ou senha inválido!")) << "a senha diferencia maiúsculas";
    Digitar(login, "EditSenha", QStringLiteral("velha"));
    QString boasVindas;
    // Connected before the successful click so the Status emission for panel 1 is captured. The
    // greeting repeats the login as typed ("ADMIN"), not as stored ("Admin").
    QObject::connect(dm.get(), &data::TdmConexao::Status, [&](int painel, const QString& texto) {
        if (painel == 1)
            boasVindas = texto;
    });
    QTest::mouseClick(entrar, Qt::LeftButton);
    EXPECT_EQ(token, QStringLiteral("S"));
    EXPECT_EQ(mensagem->text(), QString());
    EXPECT_EQ(boasVindas, QStringLiteral("Olá, ADMIN, seja bem-vindo!"));
    EXPECT_EQ(login.result(), QDialog::Accepted);
    // After a successful login the stored column no longer holds "velha" in clear text. It holds a
    // hash that ConfereHashSenha accepts for "velha".
    EXPECT_TRUE(
        data::ConfereHashSenha(Sql(QStringLiteral("select senha from usuario")).toString(), QStringLiteral("velha")));

    // O login tem no máximo 120 caracteres.
    EXPECT_EQ(Filho<QLineEdit>(login, "EditUsuario")->maxLength(), 120);
}

// The window is activated and awaited because focus moves only reach an active window. Return in
// the user field must only move focus to the password field and must not submit the dialog.
TEST_F(Cadastros, EnterPassaAoProximoCampo) {
    TFormLogin login(*dm, dialogos);
    login.show();
    QApplication::setActiveWindow(&login);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&login));
    auto* usuario = Filho<QLineEdit>(login, "EditUsuario");
    usuario->setFocus();
    QTest::keyClick(usuario, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), Filho<QLineEdit>(login, "EditSenha"));
    EXPECT_FALSE(login.result() == QDialog::Accepted);
}

// The counterpart of the previous test: Return in the password field submits, with the same effect
// as clicking btnEntrar.
TEST_F(Cadastros, EnterNaSenhaEntra) {
    data::AdicionarUsuario(*dm, QStringLiteral("admin"), QStringLiteral("123"));
    TFormLogin login(*dm, dialogos);
    login.show();
    Digitar(login, "EditUsuario", QStringLiteral("admin"));
    Digitar(login, "EditSenha", QStringLiteral("123"));
    QTest::keyClick(Filho<QLineEdit>(login, "EditSenha"), Qt::Key_Return);
    EXPECT_EQ(login.result(), QDialog::Accepted);
    EXPECT_EQ(token, QStringLiteral("S"));
}

// The model tester in Fatal mode checks the grid model's consistency after each insert, update and
// delete in this test, and aborts on the first violation.
TEST_F(Cadastros, IncluirAlterarExcluirUsuario) {
    TFormUsuarios lista(*dm, dialogos);
    auto* grade = Filho<QTableView>(lista, "DBGrid1");
    QAbstractItemModelTester tester(grade->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);

    // Senhas diferentes: nada gravado.
    auto* editor = lista.btnAdicionarClick();
    Digitar(*editor, "EditLogin", QStringLiteral("maria"));
    Digitar(*editor, "EditSenha", QStringLiteral("a1"));
    Digitar(*editor, "EditSenha2", QStringLiteral("a2"));
    QTest::mouseClick(Filho<QPushButton>(*editor, "btnSalvar"), Qt::LeftButton);
    // The dialogos stub records message texts instead of showing boxes. Exactly one message, the
    // mismatch, proves that no other message came first.
    ASSERT_EQ(dialogos.Textos(), QStringList{QStringLiteral("senha não confere!")});
    EXPECT_EQ(Sql(QStringLiteral("select count(*) from usuario")).toInt(), 0);

    Digitar(*editor, "EditSenha2", QStringLiteral("a1"));
    // The QPointer turns null once the editor object is destroyed. QTRY_VERIFY then spins the
    // event loop until the deferred deletion after a successful save has happened.
    QPointer<QWidget> guarda(editor);
    QTest::mouseClick(Filho<QPushButton>(*editor, "btnSalvar"), Qt::LeftButton);
    EXPECT_EQ(dialogos.Textos().last(), QStringLiteral("Usuário incluído com sucesso!"));
    QTRY_VERIFY(guarda.isNull()); // o editor fecha e some
    ASSERT_EQ(grade->model()->rowCount(), 1);
    // Columns are found by name through Coluna, so these checks do not depend on the query's
    // column order. LOGIN is visible, SENHA stays hidden, and ID carries the header COD.
    EXPECT_FALSE(grade->isColumnHidden(dm->FDQueryUsuarios().Coluna(QStringLiteral("LOGIN"))));
    EXPECT_TRUE(grade->isColumnHidden(dm->FDQueryUsuarios().Coluna(QStringLiteral("SENHA")))) << "o hash não aparece";
    EXPECT_EQ(grade->model()->headerData(dm->FDQueryUsuarios().Coluna(QStringLiteral("ID")), Qt::Horizontal).toString(),
              QStringLiteral("COD"));

    // Alterar: senha vazia mantém a guardada; a confirmação não é comparada.
    grade->setCurrentIndex(grade->model()->index(0, 0));
    editor = lista.btnAlterarClick();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(Filho<QLineEdit>(*editor, "EditLogin")->text(), QStringLiteral("maria"));
    EXPECT_EQ(Filho<QLineEdit>(*editor, "EditSenha")->text(), QString());
    EXPECT_FALSE(Filho<QPushButton>(*editor, "btnSalvar")->isVisible());
    EXPECT_TRUE(Filho<QPushButton>(*editor, "btnEditar")->isVisible());
    Digitar(*editor, "EditLogin", QStringLiteral("maria.s"));
    // The confirmation differs from the empty password yet the save succeeds. The old password
    // "a1" still logs in under the new name, matched as "MARIA.S".
    Digitar(*editor, "EditSenha2", QStringLiteral("ignorada"));
    QTest::mouseClick(Filho<QPushButton>(*editor, "btnEditar"), Qt::LeftButton);
    EXPECT_TRUE(data::VerificarLogin(*dm, QStringLiteral("MARIA.S"), QStringLiteral("a1")));
    EXPECT_EQ(dm->FDQueryUsuarios().Valor(0, QStringLiteral("LOGIN")).toString(), QStringLiteral("maria.s"));

    // Excluir: "Não" mantém, "Sim" exclui (inclusive o último usuário).
    dialogos.mostrados.clear();
    // respostasPergunta is consumed in order, one answer per question. The first delete is
    // answered No and the second Yes.
    dialogos.respostasPergunta = {false, true};
    grade->setCurrentIndex(grade->model()->index(0, 0));
    lista.btnExcluirClick();
    EXPECT_EQ(Sql(QStringLiteral("select count(*) from usuario")).toInt(), 1);
    // Deleting the only remaining user is allowed; no guard keeps at least one row.
    lista.btnExcluirClick();
    EXPECT_EQ(Sql(QStringLiteral("select count(*) from usuario")).toInt(), 0);
    // Two recorded questions, one per click, both with the same title and text.
    ASSERT_EQ(dialogos.mostrados.size(), 2u);
    EXPECT_EQ(dialogos.mostrados[0].titulo, QStringLiteral("Pergunta"));
    EXPECT_EQ(dialogos.mostrados[0].texto,
              QStringLiteral("Você tem certeza que deseja remover o usuário selecionado?"));
    EXPECT_EQ(grade->model()->rowCount(), 0);
}

// Saving with an empty login fails while adding. The recorded message starts with a fixed prefix
// followed by the error text. processEvents flushes any pending deletion, so a QPointer that is
// still set proves the editor stayed open.
TEST_F(Cadastros, ErroAoIncluirUsuarioMantemOEditor) {
    TFormUsuarios lista(*dm, dialogos);
    auto* editor = lista.btnAdicionarClick();
    QPointer<QWidget> guarda(editor);
    QTest::mouseClick(Filho<QPushButton>(*editor, "btnSalvar"), Qt::LeftButton); // login vazio
    ASSERT_EQ(dialogos.mostrados.size(), 1u);
    EXPECT_TRUE(
        dialogos.mostrados[0].texto.startsWith(QStringLiteral("Ocorreu um erro ao adicionar o usuario!\nErro:\n")));
    QApplication::processEvents();
    EXPECT_FALSE(guarda.isNull());
}

// Rows are inserted as bruno, ana, carla, and bruno is listed first before any click. Clicks on
// the LOGIN header alternate the order: ascending (ana), descending (carla), ascending again
// (ana). A click on the ID header starts that column ascending, which brings bruno back first.
TEST_F(Cadastros, CliqueNoTituloAlternaAOrdem) {
    for (const auto* login : {"bruno", "ana", "carla"})
        data::AdicionarUsuario(*dm, QString::fromLatin1(login), QStringLiteral("s"));
    // Refreshes the shared query so the window built next sees the three new rows.
    dm->FDQueryUsuarios().Atualizar();
    TFormUsuarios lista(*dm, dialogos);
    auto* grade = Filho<QTableView>(lista, "DBGrid1");
    const int coluna = dm->FDQueryUsuarios().Coluna(QStringLiteral("LOGIN"));
    auto primeiro = [&] { return grade->model()->index(0, coluna).data().toString(); };
    EXPECT_EQ(primeiro(), QStringLiteral("bruno"));
    emit grade->horizontalHeader()->sectionClicked(coluna);
    EXPECT_EQ(primeiro(), QStringLiteral("ana"));
    emit grade->horizontalHeader()->sectionClicked(coluna);
    EXPECT_EQ(primeiro(), QStringLiteral("carla"));
    emit grade->horizontalHeader()->sectionClicked(coluna);
    EXPECT_EQ(primeiro(), QStringLiteral("ana"));
    // Outra coluna começa crescente.
    emit grade->horizontalHeader()->sectionClicked(dm->FDQueryUsuarios().Coluna(QStringLiteral("ID")));
    EXPECT_EQ(primeiro(), QStringLiteral("bruno"));
}

// A tempo of 45 is not one of the seven options, so the combo has no current item. Saving in that
// state is refused, and 45 stays in the table. After choosing 300 and ticking the checkbox, the
// save succeeds.
TEST_F(Cadastros, ConfiguracoesSalvasERecusaSemEscolha) {
    Sql(QStringLiteral("update configuracoes set tempo = 45, pasta = null"));
    {
        TFormConfiguracao janela(*dm, dialogos);
        auto* tempo = Filho<QComboBox>(janela, "EditTempo");
        EXPECT_EQ(tempo->count(), 7);
        EXPECT_EQ(tempo->currentIndex(), -1) << "45 não é uma das opções";
        janela.btnBuscarClick();
        ASSERT_EQ(dialogos.mostrados.size(), 1u);
        EXPECT_EQ(dialogos.mostrados[0].tipo, QStringLiteral("erro"));
        EXPECT_TRUE(dialogos.mostrados[0].texto.startsWith(
            QStringLiteral("Ocorreu um erro ao alterar as configurações!\nErro:\n")));
        EXPECT_EQ(Sql(QStringLiteral("select tempo from configuracoes")).toInt(), 45);

        tempo->setCurrentIndex(tempo->findText(QStringLiteral("300")));
        auto* continuar = Filho<QCheckBox>(janela, "CheckContinuarNSU");
        EXPECT_EQ(continuar->text(), QStringLiteral("Continuar até o último NSU"));
        EXPECT_FALSE(continuar->isChecked()) << "desligada por padrão";
        continuar->setChecked(true);
        janela.btnBuscarClick();
        EXPECT_EQ(dialogos.mostrados.back().texto, QStringLiteral("Configurações alteradas com sucesso!"));
        janela.show();
        // SalvarCaptura saves a screenshot of the window, so the window is shown first.
        EXPECT_TRUE(SalvarCaptura(janela, QStringLiteral("configuracoes")));
    }
    // The continue-to-last-NSU flag is read back from config.ini in the application folder, not
    // from the configuracoes table.
    EXPECT_TRUE(quenvar::data::LerContinuarAteUltimoNSU(quenvar::data::CaminhoConfigIni(dm->PastaAplicacao())));
    EXPECT_EQ(Sql(QStringLiteral("select tempo from configuracoes")).toInt(), 300);
    const QVariant pasta = Sql(QStringLiteral("select pasta from configuracoes"));
    EXPECT_FALSE(pasta.isNull());
    // The pasta column was null before the save. It is now an empty string that is not null, so
    // both checks are needed to tell the two apart.
    EXPECT_EQ(pasta.toString(), QString());

    TFormConfiguracao reaberta(*dm, dialogos);
    EXPECT_EQ(Filho<QComboBox>(reaberta, "EditTempo")->currentText(), QStringLiteral("300"));
    EXPECT_TRUE(Filho<QCheckBox>(reaberta, "CheckContinuarNSU")->isChecked());
}

// The report margin is process-wide, so it is reset to the default before and after the test. This
// keeps the value set here from leaking into other tests.
TEST_F(Cadastros, MargemDosRelatoriosSalvaEmVigorERecusadaForaDoLeiaute) {
    namespace rel = quenvar::documents::relatorios;
    const auto ini = quenvar::data::CaminhoConfigIni(dm->PastaAplicacao());
    rel::DefinirMargemRelatorios(rel::CMargemPadraoRelatorios);
    {
        TFormConfiguracao janela(*dm, dialogos);
        auto* margem = Filho<QDoubleSpinBox>(janela, "EditMargem");
        // With no margin key in config.ini, the field shows the default of 4.0 mm.
        EXPECT_DOUBLE_EQ(margem->value(), 4.0) << "sem a chave no config.ini, o padrão";
        auto* tempo = Filho<QComboBox>(janela, "EditTempo");
        // A valid tempo is chosen so that only the margin can make a save fail.
        tempo->setCurrentIndex(tempo->findText(QStringLiteral("60")));

        // Fora da faixa que o leiaute aceita: mensagem e nada gravado nem posto em vigor.
        for (const double ruim : {1.0, 12.5}) {
            margem->setValue(ruim);
            janela.btnBuscarClick();
            ASSERT_EQ(dialogos.mostrados.back().tipo, QStringLiteral("erro"));
            EXPECT_TRUE(dialogos.mostrados.back().texto.contains(
                QStringLiteral("A margem dos relatórios deve ficar entre 3,5 e 10,0 mm")))
                << dialogos.mostrados.back().texto.toStdString();
            EXPECT_FALSE(quenvar::data::LerMargemRelatorios(ini).has_value());
            EXPECT_DOUBLE_EQ(rel::MargemRelatorios(), 4.0);
        }

        margem->setValue(6.5);
        // The spin box shows a decimal comma, so 6.5 is displayed as "6,5".
        EXPECT_EQ(margem->text(), QStringLiteral("6,5")) << "vírgula decimal";
        janela.btnBuscarClick();
        EXPECT_EQ(dialogos.mostrados.back().texto, QStringLiteral("Configurações alteradas com sucesso!"));
        janela.show();
        EXPECT_TRUE(SalvarCaptura(janela, QStringLiteral("configuracoes-margem")));
    }
    EXPECT_EQ(quenvar::data::LerMargemRelatorios(ini), 6.5);
    EXPECT_DOUBLE_EQ(rel::MargemRelatorios(), 6.5) << "em vigor sem reiniciar";
    // A DANFE configuration built after the save already uses 6.5 as its left margin, so the new
    // value takes effect without a restart.
    EXPECT_DOUBLE_EQ(rel::TConfiguracoesDANFE().MargemEsquerda, 6.5);

    TFormConfiguracao reaberta(*dm, dialogos);
    EXPECT_DOUBLE_EQ(Filho<QDoubleSpinBox>(reaberta, "EditMargem")->value(), 6.5);
    rel::DefinirMargemRelatorios(rel::CMargemPadraoRelatorios);
}

/// Lista do seletor de certificados aberto pelo editor de empresa: os números de série.
QStringList SeriesNoSeletor(TFormCadCertificado& editor) {
    QStringList series;
    QTimer::singleShot(0, [&] {
        auto* seletor = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(seletor, nullptr);
        auto* grade = Filho<QTableWidget>(*seletor, "StringGrid1");
        for (int l = 0; l < grade->rowCount(); ++l)
            if (grade->item(l, 0) && !grade->item(l, 0)->text().isEmpty())
                series << grade->item(l, 0)->text();
        seletor->reject();
    });
    QTest::mouseClick(Filho<QToolButton>(editor, "btnSelecionarCertificado"), Qt::LeftButton);
    return series;
}

// Skipped when the test PKI provides no SoftHSM2 module path. Otherwise the file holds the module
// path, and trailing whitespace is trimmed.
TEST_F(Cadastros, ModulosPKCS11DasConfiguracoesChegamAoSeletor) {
    const std::filesystem::path pki = std::filesystem::path(QUENVAR_BINARIOS) / "pki";
    QFile arquivoModulo(QString::fromStdString((pki / "softhsm2-modulo.txt").string()));
    if (!arquivoModulo.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "token SoftHSM2 da PKI de teste ausente";
    const QString modulo = QString::fromUtf8(arquivoModulo.readAll()).trimmed();
    // Cópia do token (o SoftHSM2 grava nele) e nenhuma variável que passe por cima da configuração.
    std::filesystem::copy(pki / "tokens", Pasta() / "tokens", std::filesystem::copy_options::recursive);
    {
        std::ofstream conf(Pasta() / "softhsm2.conf");
        conf << "directories.tokendir = " << (Pasta() / "tokens").string()
             << "\nobjectstore.backend = file\nlog.level = ERROR\n";
    }
    ::setenv("SOFTHSM2_CONF", (Pasta() / "softhsm2.conf").c_str(), 1);
    ::unsetenv("QUENVAR_PKCS11_MODULOS");
    // Replaces the saved module list. It removes every entry by repeatedly selecting row 0 and
    // clicking remove. It then adds each path by queueing it as the stub file dialog's next answer
    // before each add click. A listed tempo (60) is chosen because saving is refused when the
    // tempo matches no option.
    const auto escolher = [&](const QStringList& arquivos) {
        TFormConfiguracao janela(*dm, dialogos);
        auto* lista = Filho<QListWidget>(janela, "ListaModulos");
        while (lista->count() > 0) {
            lista->setCurrentRow(0);
            QTest::mouseClick(Filho<QPushButton>(janela, "btnRemoverModulo"), Qt::LeftButton);
        }
        for (const QString& a : arquivos) {
            dialogos.proximosArquivos = {a};
            QTest::mouseClick(Filho<QPushButton>(janela, "btnAdicionarModulo"), Qt::LeftButton);
        }
        auto* tempo = Filho<QComboBox>(janela, "EditTempo");
        tempo->setCurrentIndex(tempo->findText(QStringLiteral("60")));
        janela.btnBuscarClick();
        EXPECT_EQ(dialogos.mostrados.back().texto, QStringLiteral("Configurações alteradas com sucesso!"));
    };

    {
        TFormConfiguracao janela(*dm, dialogos);
        // With no saved configuration, the list holds only p11-kit-proxy.so.
        EXPECT_EQ(janela.Modulos(), QStringList{QStringLiteral("p11-kit-proxy.so")}) << "padrão sem configuração";
        EXPECT_EQ(Filho<QGroupBox>(janela, "GroupModulos")->title(), QStringLiteral("Módulos PKCS#11 (token A3)"));
    }

    // Um módulo que não existe: nenhum token, o seletor fica só com a linha vazia.
    escolher({QStringLiteral("/nao/existe/modulo.so")});
    // The same editor is reused for every lookup, and each click reopens the selector. The later
    // results show that the module list is read again each time the selector opens, not when the
    // editor is built.
    TFormCadCertificado editor(*dm, dialogos);
    EXPECT_EQ(SeriesNoSeletor(editor), QStringList());

    // O do SoftHSM2: o certificado do token aparece.
    escolher({QStringLiteral("/nao/existe/modulo.so"), modulo});
    EXPECT_EQ(SeriesNoSeletor(editor), QStringList{QStringLiteral("1002")});

    // Gravado no config.ini, na ordem, e relido pela janela.
    EXPECT_EQ(data::LerModulosPKCS11(data::CaminhoConfigIni(Pasta())),
              (QStringList{QStringLiteral("/nao/existe/modulo.so"), modulo}));
    TFormConfiguracao reaberta(*dm, dialogos);
    EXPECT_EQ(reaberta.Modulos(), (QStringList{QStringLiteral("/nao/existe/modulo.so"), modulo}));
    reaberta.show();
    EXPECT_TRUE(SalvarCaptura(reaberta, QStringLiteral("configuracoes-modulos-pkcs11")));

    // A variável de ambiente vale por cima da lista (e a janela avisa).
    ::setenv("QUENVAR_PKCS11_MODULOS", "/nao/existe/outro.so", 1);
    EXPECT_EQ(SeriesNoSeletor(editor), QStringList());
    TFormConfiguracao comVariavel(*dm, dialogos);
    comVariavel.show();
    EXPECT_TRUE(Filho<QLabel>(comVariavel, "LabelModulosAmbiente")->isVisible());
    ::unsetenv("QUENVAR_PKCS11_MODULOS");
}

/// Importa um certificado de teste para o repositório A1 da pasta da aplicação; devolve o número de série.
QString ImportarCertificado(const std::filesystem::path& pastaApp, const char* nome) {
    const std::filesystem::path pki = std::filesystem::path(QUENVAR_BINARIOS) / "pki";
    security::TDFeSSL ssl;
    ssl.SSLCryptLib(security::TSSLCryptLib::cryOpenSSL);
    ssl.PastaCertificados = pastaApp / "certificados";
    return QString::fromStdString(
        ssl.ImportarCertificadoA1(pki / (std::string(nome) + ".pfx"), "1234").dados.NumeroSerie);
}

// A new editor starts with the last NSU at "0". The UF combo has 27 states from AC to TO. The
// password is stored with the enc:v2: prefix and without the plain text in the column.
TEST_F(Cadastros, IncluirAlterarExcluirEmpresaComSenhaProtegida) {
    const QString serie = ImportarCertificado(Pasta(), "empresa");
    TFormCertificados lista(*dm, dialogos);
    auto* editor = lista.btnAdicionarClick();
    EXPECT_EQ(Filho<QLineEdit>(*editor, "EditUtlimoNsu")->text(), QStringLiteral("0"));
    auto* uf = Filho<QComboBox>(*editor, "EditUF");
    EXPECT_EQ(uf->count(), 27);
    EXPECT_EQ(uf->itemText(0), QStringLiteral("AC"));
    EXPECT_EQ(uf->itemText(26), QStringLiteral("TO"));
    Digitar(*editor, "EditNome", QStringLiteral("Matriz"));
    Digitar(*editor, "EditNumSerie", serie);
    Digitar(*editor, "EditSenha", QStringLiteral("pfx-1234"));
    Digitar(*editor, "EditCNPJ", QStringLiteral("11222333000181"));
    Digitar(*editor, "EditEmpresa", QStringLiteral("EMPRESA TESTE LTDA"));
    uf->setCurrentIndex(uf->findText(QStringLiteral("RJ")));
    // The stub folder dialog answers the next btnPastaClick with /tmp/notas, which then appears in
    // EditPasta.
    dialogos.proximosArquivos = {QStringLiteral("/tmp/notas")};
    editor->btnPastaClick();
    EXPECT_EQ(Filho<QLineEdit>(*editor, "EditPasta")->text(), QStringLiteral("/tmp/notas"));
    QPointer<QWidget> guarda(editor);
    QTest::mouseClick(Filho<QPushButton>(*editor, "btnSalvar"), Qt::LeftButton);
    EXPECT_EQ(dialogos.mostrados.back().texto, QStringLiteral("Certificado incluído com sucesso!"));
    QTRY_VERIFY(guarda.isNull());

    auto* grade = Filho<QTableView>(lista, "DBGrid1");
    ASSERT_EQ(grade->model()->rowCount(), 1);
    const QString coluna = Sql(QStringLiteral("select senha from certificado")).toString();
    EXPECT_TRUE(coluna.startsWith(QStringLiteral("enc:v2:")));
    EXPECT_FALSE(coluna.contains(QStringLiteral("pfx-1234")));
    EXPECT_EQ(Sql(QStringLiteral("select UF from certificado")).toString(), QStringLiteral("RJ"));

    // Alterar: a senha volta decifrada; NSU pode voltar a 0.
    Sql(QStringLiteral("update certificado set ultimonsu = '999'"));
    grade->setCurrentIndex(grade->model()->index(0, 0));
    editor = lista.btnAlterarClick();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(Filho<QLineEdit>(*editor, "EditSenha")->text(), QStringLiteral("pfx-1234"));
    EXPECT_EQ(Filho<QLineEdit>(*editor, "EditSenha")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Filho<QComboBox>(*editor, "EditUF")->currentText(), QStringLiteral("RJ"));
    EXPECT_TRUE(Filho<QPushButton>(*editor, "btnEditar")->isVisible());
    EXPECT_FALSE(Filho<QPushButton>(*editor, "btnSalvar")->isVisible());
    // "abc" is not a valid NSU. The save fails with the alteration error prefix, and 999 is still
    // stored.
    Digitar(*editor, "EditUtlimoNsu", QStringLiteral("abc"));
    QTest::mouseClick(Filho<QPushButton>(*editor, "btnEditar"), Qt::LeftButton);
    EXPECT_TRUE(dialogos.mostrados.back().texto.startsWith(
        QStringLiteral("Ocorreu um erro ao alterar o certificado!\nErro:\n")));
    EXPECT_EQ(Sql(QStringLiteral("select ultimonsu from certificado")).toString(), QStringLiteral("999"));
    Digitar(*editor, "EditUtlimoNsu", QStringLiteral("0"));
    QTest::mouseClick(Filho<QPushButton>(*editor, "btnEditar"), Qt::LeftButton);
    EXPECT_EQ(dialogos.mostrados.back().texto, QStringLiteral("Certificado Alterado com sucesso!"));
    EXPECT_EQ(Sql(QStringLiteral("select ultimonsu from certificado")).toString(), QStringLiteral("0"));
    // Saving again encrypts the same password with a new nonce, so the stored text differs from
    // the earlier value even though the password did not change.
    EXPECT_NE(Sql(QStringLiteral("select senha from certificado")).toString(), coluna) << "cifrada de novo, nonce novo";

    // Excluir pergunta antes; os documentos da empresa ficam.
    Sql(QStringLiteral("insert into xml (certificado, modelo, situacao) values (1, '55', 'P')"));
    dialogos.respostasPergunta = {true};
    grade->setCurrentIndex(grade->model()->index(0, 0));
    lista.btnExcluirClick();
    EXPECT_EQ(dialogos.mostrados.back().titulo, QStringLiteral("Pergunta"));
    EXPECT_EQ(dialogos.mostrados.back().texto,
              QStringLiteral("Você tem certeza que deseja remover o certificado selecionado?"));
    EXPECT_EQ(Sql(QStringLiteral("select count(*) from certificado")).toInt(), 0);
    EXPECT_EQ(Sql(QStringLiteral("select count(*) from xml")).toInt(), 1);
    EXPECT_EQ(grade->model()->rowCount(), 0);
}

// Each case fills every earlier field correctly, so only the field named in the case is wrong. The
// checks run in this order: name, CNPJ missing, CNPJ check digit (…0001-82 against the valid
// …0001-81), UF, serial missing, unknown serial, certificate of another CNPJ, expired certificate.
// The message appears beside the field, and that field gets the quenvarInvalido property.
TEST_F(Cadastros, EmpresaConferidaAntesDeGravarComMensagemNoCampo) {
    const QString serie = ImportarCertificado(Pasta(), "empresa");
    const QString outra = ImportarCertificado(Pasta(), "empresa2");
    const QString vencido = ImportarCertificado(Pasta(), "vencido");
    TFormCadCertificado editor(*dm, dialogos);
    // Fixed size and shown so the screenshots taken below always have the same layout.
    editor.resize(460, 560);
    editor.show();
    auto* uf = Filho<QComboBox>(editor, "EditUF");
    const auto salvar = [&] { QTest::mouseClick(Filho<QPushButton>(editor, "btnSalvar"), Qt::LeftButton); };

    // Formulário vazio: nada gravado, nenhuma caixa de sucesso, a mensagem junto do campo.
    salvar();
    EXPECT_EQ(editor.MensagemValidacao(), QStringLiteral("Informe o nome da empresa."));
    EXPECT_TRUE(Filho<QLineEdit>(editor, "EditNome")->property("quenvarInvalido").toBool());
    EXPECT_TRUE(SalvarCaptura(editor, QStringLiteral("empresa-conferencia-vazia")));

    struct Caso {
        const char* cnpj;
        const char* uf;
        QString serie;
        QString trecho;
        const char* campo;
    };
    const std::vector<Caso> casos = {
        {"", "SP", serie, QStringLiteral("Informe o CNPJ"), "EditCNPJ"},
        {"11.222.333/0001-82", "SP", serie, QStringLiteral("CNPJ/CPF inválido"), "EditCNPJ"},
        {"11.222.333/0001-81", "", serie, QStringLiteral("Escolha a UF"), "EditUF"},
        {"11.222.333/0001-81", "SP", QString(), QStringLiteral("Escolha o certificado digital"), "EditNumSerie"},
        {"11.222.333/0001-81", "SP", QStringLiteral("5A3C"),
         QStringLiteral("Nenhum certificado com o número de série 5A3C"), "EditNumSerie"},
        {"11.222.333/0001-81", "SP", outra, QStringLiteral("é do CNPJ 11444777000161, de outra empresa"),
         "EditNumSerie"},
        {"11.222.333/0001-81", "SP", vencido, QStringLiteral("venceu em"), "EditNumSerie"},
    };
    Digitar(editor, "EditNome", QStringLiteral("Matriz"));
    for (const auto& c : casos) {
        Digitar(editor, "EditCNPJ", QString::fromLatin1(c.cnpj));
        // An empty UF makes findText return -1, which leaves the combo with no selection.
        uf->setCurrentIndex(uf->findText(QString::fromLatin1(c.uf)));
        Digitar(editor, "EditNumSerie", c.serie);
        salvar();
        EXPECT_TRUE(editor.MensagemValidacao().contains(c.trecho))
            << c.cnpj << " " << c.serie.toStdString() << ": " << editor.MensagemValidacao().toStdString();
        EXPECT_TRUE(Filho<QWidget>(editor, c.campo)->property("quenvarInvalido").toBool()) << c.campo;
        if (c.serie == outra)
            EXPECT_TRUE(SalvarCaptura(editor, QStringLiteral("empresa-conferencia-outro-cnpj")));
    }
    // No case wrote a row or showed a message box; validation problems only fill the inline
    // message.
    EXPECT_EQ(Sql(QStringLiteral("select count(*) from certificado")).toInt(), 0);
    EXPECT_TRUE(dialogos.mostrados.empty()) << "nenhuma caixa: só a mensagem no campo";

    // Outro estabelecimento da mesma empresa (mesma raiz) passa; o CNPJ é gravado só com os dígitos.
    Digitar(editor, "EditCNPJ", QStringLiteral("11.222.333/0002-62"));
    Digitar(editor, "EditNumSerie", serie);
    salvar();
    EXPECT_EQ(editor.MensagemValidacao(), QString());
    ASSERT_FALSE(dialogos.mostrados.empty());
    EXPECT_EQ(dialogos.mostrados.back().texto, QStringLiteral("Certificado incluído com sucesso!"));
    EXPECT_EQ(Sql(QStringLiteral("select CNPJ from certificado")).toString(), QStringLiteral("11222333000262"));
}

// Of the two imported certificates, the selector lists only the one with a CNPJ, giving one row.
// Accepting the dialog fills the serial, company name, CNPJ and a validity date of 10 characters
// (dd/mm/yyyy), and leaves the name typed by the user as it was.
TEST_F(Cadastros, SeletorDeCertificadoPreencheOEditor) {
    // Repositório da pasta da aplicação: um certificado de empresa e um sem CNPJ (que não aparece).
    const std::filesystem::path pki = std::filesystem::path(QUENVAR_BINARIOS) / "pki";
    security::TDFeSSL ssl;
    ssl.SSLCryptLib(security::TSSLCryptLib::cryOpenSSL);
    ssl.PastaCertificados = Pasta() / "certificados";
    const auto importado = ssl.ImportarCertificadoA1(pki / "empresa.pfx", "1234");
    ssl.ImportarCertificadoA1(pki / "semcnpj.pfx", "1234");

    TFormCadCertificado editor(*dm, dialogos);
    Digitar(editor, "EditNome", QStringLiteral("Matriz"));
    int linhasNoSeletor = -1;
    // Same modal-loop technique as SeriesNoSeletor, but the selector is accepted so that its row
    // fills the editor.
    QTimer::singleShot(0, [&] {
        auto* seletor = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(seletor, nullptr);
        linhasNoSeletor = Filho<QTableWidget>(*seletor, "StringGrid1")->rowCount();
        seletor->accept();
    });
    QTest::mouseClick(Filho<QToolButton>(editor, "btnSelecionarCertificado"), Qt::LeftButton);

    EXPECT_EQ(linhasNoSeletor, 1);
    EXPECT_EQ(Filho<QLineEdit>(editor, "EditNumSerie")->text(), QString::fromStdString(importado.dados.NumeroSerie));
    EXPECT_EQ(Filho<QLineEdit>(editor, "EditEmpresa")->text(), QStringLiteral("EMPRESA TESTE LTDA"));
    EXPECT_EQ(Filho<QLineEdit>(editor, "EditCNPJ")->text(), QStringLiteral("11222333000181"));
    EXPECT_EQ(Filho<QLineEdit>(editor, "EditValidade")->text().size(), 10); // dd/mm/aaaa
    EXPECT_EQ(Filho<QLineEdit>(editor, "EditNome")->text(), QStringLiteral("Matriz")) << "nome não é tocado";
}

// A new company has automatic acknowledgement off (0). A real imported serial is stored first
// because saving validates the certificate. Ticking the option and saving stores 1. A fresh editor
// shows it ticked, and unticking then saving stores 0 again.
TEST_F(Cadastros, CienciaAutomaticaDesligadaAteAEmpresaPedir) {
    const int id = InserirEmpresa(QStringLiteral("Matriz"));
    EXPECT_EQ(Sql(QStringLiteral("select cienciaautomatica from certificado")).toInt(), 0);
    {
        // Com um certificado instalado de verdade: "Salvar" confere o cadastro antes de gravar.
        QSqlQuery q(dm->Conexao());
        q.prepare(QStringLiteral("update certificado set numserie = :n where id = :i"));
        q.bindValue(QStringLiteral(":n"), ImportarCertificado(Pasta(), "empresa"));
        q.bindValue(QStringLiteral(":i"), id);
        ASSERT_TRUE(q.exec());
    }
    auto* editor = new TFormCadCertificado(*dm, dialogos);
    editor->EditarCertificado(id);
    auto* opcao = Filho<QCheckBox>(*editor, "CheckCienciaAutomatica");
    ASSERT_NE(opcao, nullptr);
    EXPECT_FALSE(opcao->isChecked());
    // The warning label next to the option mentions "obrigatória".
    EXPECT_TRUE(Filho<QLabel>(*editor, "LabelAvisoCiencia")->text().contains(QStringLiteral("obrigatória")));
    opcao->setChecked(true);
    editor->show();
    EXPECT_TRUE(SalvarCaptura(*editor, QStringLiteral("cadastro-empresa-ciencia-automatica")));
    editor->btnEditarClick();
    ASSERT_FALSE(dialogos.mostrados.empty());
    EXPECT_EQ(dialogos.mostrados.back().texto, QStringLiteral("Certificado Alterado com sucesso!"));
    EXPECT_EQ(Sql(QStringLiteral("select cienciaautomatica from certificado")).toInt(), 1);

    editor = new TFormCadCertificado(*dm, dialogos);
    editor->EditarCertificado(id);
    EXPECT_TRUE(Filho<QCheckBox>(*editor, "CheckCienciaAutomatica")->isChecked());
    Filho<QCheckBox>(*editor, "CheckCienciaAutomatica")->setChecked(false);
    editor->btnEditarClick();
    EXPECT_EQ(Sql(QStringLiteral("select cienciaautomatica from certificado")).toInt(), 0);
}

// The combo item text joins the id and the name with a hyphen, followed by the CNPJ. Choosing
// "Filial - Centro - RJ", whose name also has hyphens, must still set empresa to that row's id.
// The completer matches any part of the text without regard to case.
TEST_F(Cadastros, SelecaoDeEmpresaComHifenNoNome) {
    InserirEmpresa(QStringLiteral("Primeira"));
    const int id = InserirEmpresa(QStringLiteral("Filial - Centro - RJ"));
    TFormSelecionaEmpresa janela(*dm, dialogos);
    janela.FormShow();
    auto* combo = Filho<QComboBox>(janela, "ComboEmpresa");
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(1), QString::number(id) + QStringLiteral("-Filial - Centro - RJ (CNPJ 11222333000181)"));
    // Procura por parte do nome, sem diferença de maiúsculas.
    ASSERT_NE(combo->completer(), nullptr);
    EXPECT_EQ(combo->completer()->filterMode(), Qt::MatchContains);
    EXPECT_EQ(combo->completer()->caseSensitivity(), Qt::CaseInsensitive);
    SalvarCaptura(janela, QStringLiteral("selecionar-empresa"));
    combo->setCurrentIndex(1);
    janela.btnSelecionarClick();
    EXPECT_EQ(empresa, id);
    EXPECT_EQ(janela.result(), QDialog::Accepted);
}

// With exactly one company, opening the dialog selects it and closes without any click. This
// happens from the event loop, so both checks retry until they hold.
TEST_F(Cadastros, SelecaoComUmaEmpresaSoEscolheSozinha) {
    const int id = InserirEmpresa(QStringLiteral("Única"));
    TFormSelecionaEmpresa janela(*dm, dialogos);
    janela.open();
    QTRY_COMPARE(empresa, id);
    QTRY_VERIFY(!janela.isVisible());
}

// With no company, the dialog shows one information message pointing to the menu and closes as
// Accepted. The empresa value set earlier (7) is left unchanged.
TEST_F(Cadastros, SelecaoSemEmpresaDizOndeCadastrarEFecha) {
    empresa = 7;
    TFormSelecionaEmpresa janela(*dm, dialogos);
    janela.open();
    QTRY_VERIFY(!janela.isVisible());
    EXPECT_EQ(janela.result(), QDialog::Accepted);
    EXPECT_EQ(empresa, 7);
    ASSERT_EQ(dialogos.mostrados.size(), 1u);
    EXPECT_EQ(dialogos.mostrados[0].tipo, QStringLiteral("informacao"));
    EXPECT_EQ(dialogos.mostrados[0].texto,
              QStringLiteral("Nenhuma empresa cadastrada ainda.\nCadastre a primeira em Configurações > Empresa."));
}

// For each of the four cases, the list is shown and its first row selected, because alteration
// needs a current row. The opened editor must be window-modal and be the active modal widget, so
// the list beneath takes no input until the editor is closed and destroyed.
TEST_F(Cadastros, EditoresSaoModaisASuaLista) {
    data::AdicionarUsuario(*dm, QStringLiteral("ana"), QStringLiteral("a"));
    InserirEmpresa(QStringLiteral("Matriz"));
    dm->FDQueryUsuarios().Atualizar();
    dm->FDQueryCertificados().Atualizar();
    TFormUsuarios usuarios(*dm, dialogos);
    TFormCertificados empresas(*dm, dialogos);
    const std::vector<std::pair<QDialog*, std::function<QWidget*()>>> casos{
        {&usuarios, [&] { return usuarios.btnAdicionarClick(); }},
        {&usuarios, [&] { return usuarios.btnAlterarClick(); }},
        {&empresas, [&] { return empresas.btnAdicionarClick(); }},
        {&empresas, [&] { return empresas.btnAlterarClick(); }},
    };
    for (const auto& [lista, abrir] : casos) {
        lista->show();
        Filho<QTableView>(*lista, "DBGrid1")
            ->setCurrentIndex(Filho<QTableView>(*lista, "DBGrid1")->model()->index(0, 0));
        QPointer<QWidget> editor(abrir());
        ASSERT_FALSE(editor.isNull()) << lista->objectName().toStdString();
        EXPECT_EQ(editor->windowModality(), Qt::WindowModal);
        // Enquanto o editor estiver aberto, a lista não recebe cliques (nem o de fechar).
        EXPECT_EQ(QApplication::activeModalWidget(), editor.data());
        EXPECT_TRUE(QApplication::activeModalWidget() != lista);
        editor->close();
        QTRY_VERIFY(editor.isNull());
        lista->hide();
    }
}

// Pointing XDG_CONFIG_HOME at another folder makes ProtegerComChaveDoUsuario use a different user
// key. The stored password therefore cannot be decrypted once the variable points back at the
// test's own folder.
TEST_F(Cadastros, SenhaQueNaoDecifraFicaGuardadaAteSerRedigitada) {
    // Senha cifrada com a chave de outro usuário do sistema.
    ::setenv("XDG_CONFIG_HOME", (Pasta() / "xdg-outro").c_str(), 1);
    const QString deOutro = data::ProtegerComChaveDoUsuario(QStringLiteral("do-outro"));
    ::setenv("XDG_CONFIG_HOME", (Pasta() / "xdg").c_str(), 1);
    const int id = InserirEmpresa(QStringLiteral("Matriz"));
    QSqlQuery q(dm->Conexao());
    // Com um certificado instalado de verdade: "Salvar" confere o cadastro antes de gravar.
    q.prepare(QStringLiteral("update certificado set senha = :s, numserie = :n where id = :i"));
    q.bindValue(QStringLiteral(":s"), deOutro);
    q.bindValue(QStringLiteral(":n"), ImportarCertificado(Pasta(), "empresa"));
    q.bindValue(QStringLiteral(":i"), id);
    ASSERT_TRUE(q.exec());
    // Releases the prepared query before the editor reads the same row through the connection.
    q.finish();

    auto* editor = new TFormCadCertificado(*dm, dialogos);
    // The failed decryption is reported once, as an error, and the password field opens empty.
    // Saving with the field still empty changes only the name and keeps the undecryptable text as
    // stored.
    editor->EditarCertificado(id);
    ASSERT_EQ(dialogos.mostrados.size(), 1u);
    EXPECT_EQ(dialogos.mostrados[0].tipo, QStringLiteral("erro"));
    EXPECT_EQ(Filho<QLineEdit>(*editor, "EditSenha")->text(), QString());
    Digitar(*editor, "EditNome", QStringLiteral("Matriz Nova"));
    editor->btnEditarClick();
    EXPECT_EQ(dialogos.mostrados.back().texto, QStringLiteral("Certificado Alterado com sucesso!"));
    EXPECT_EQ(Sql(QStringLiteral("select nome from certificado")).toString(), QStringLiteral("Matriz Nova"));
    EXPECT_EQ(Sql(QStringLiteral("select senha from certificado")).toString(), deOutro) << "campo intocado";

    // Uma senha digitada substitui a guardada.
    editor = new TFormCadCertificado(*dm, dialogos);
    editor->EditarCertificado(id);
    // A typed password replaces the stored one, and RevelarSenhaCertificado returns "nova" from
    // the new column value.
    Digitar(*editor, "EditSenha", QStringLiteral("nova"));
    editor->btnEditarClick();
    EXPECT_EQ(data::RevelarSenhaCertificado(Sql(QStringLiteral("select senha from certificado")).toString()),
              QStringLiteral("nova"));
}

} // namespace
} // namespace quenvar::app::testes
