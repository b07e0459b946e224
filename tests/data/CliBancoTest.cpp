// SPDX-License-Identifier: Apache-2.0
// quenvar-cli banco/usuario/suporte de ponta a ponta, numa pasta da aplicação temporária.
#include "data/PastaInicial.h"
#include "data/SenhasSuporte.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quenvar::data {
namespace {

// Holds one quenvar-cli run. The tests read the exit code (0 on success, 2 in the usage cases
// below) and search stdout and stderr, which are decoded as UTF-8.
struct Resultado {
    int codigo = -1;
    QString saida;
    QString erro;
};

// Each test gets a fresh temporary folder that serves as the application home and, through its xdg
// subfolder, as the config home. Runs inside one test share the database and the key folder, while
// separate tests never do.
class Cli : public ::testing::Test {
protected:
    Resultado Rodar(const QStringList& args, const QByteArray& entrada = {}) {
        return RodarEm(FTemp.path(), args, entrada);
    }
    // --home goes before the command words. XDG_CONFIG_HOME always points at FTemp/xdg, even when
    // home is a different folder, so the key folder stays inside the test's own temporary space.
    Resultado RodarEm(const QString& home, const QStringList& args, const QByteArray& entrada = {}) {
        QProcess p;
        QStringList tudo{QStringLiteral("--home"), home};
        tudo += args;
        auto ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert(QStringLiteral("XDG_CONFIG_HOME"), FTemp.path() + QStringLiteral("/xdg"));
        p.setProcessEnvironment(ambiente);
        p.start(QStringLiteral(QUENVAR_BINARIOS "/bin/quenvar-cli"), tudo);
        EXPECT_TRUE(p.waitForStarted());
        // The input is written first and then stdin is closed, so a command that prompts for a
        // password reads the given line or end of input instead of blocking until the 60 s limit.
        p.write(entrada);
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    QTemporaryDir FTemp;
};

// The order matters. verificar before criar fails and names "banco criar", a second criar refuses
// with "já existe", and only after that does verificar list each table's columns and end with the
// schema version line.
TEST_F(Cli, BancoCriarEVerificar) {
    auto r = Rodar({QStringLiteral("banco"), QStringLiteral("verificar")});
    EXPECT_NE(r.codigo, 0);
    EXPECT_TRUE(r.erro.contains(QStringLiteral("banco criar"))) << r.erro.toStdString();

    r = Rodar({QStringLiteral("banco"), QStringLiteral("criar")});
    ASSERT_EQ(r.codigo, 0) << r.erro.toStdString();
    EXPECT_TRUE(r.saida.startsWith(QStringLiteral("Banco criado: "))) << r.saida.toStdString();

    r = Rodar({QStringLiteral("banco"), QStringLiteral("criar")});
    EXPECT_NE(r.codigo, 0);
    EXPECT_TRUE(r.erro.contains(QStringLiteral("já existe"))) << r.erro.toStdString();

    r = Rodar({QStringLiteral("banco"), QStringLiteral("verificar")});
    ASSERT_EQ(r.codigo, 0) << r.erro.toStdString();
    // The leading newline anchors "configuracoes" at the start of a line, so a table whose name
    // merely ends in it cannot match.
    EXPECT_TRUE(r.saida.contains(QStringLiteral("\nconfiguracoes: id, tempo, pasta, versaobd\n")))
        << r.saida.toStdString();
    EXPECT_TRUE(r.saida.contains(QStringLiteral("ultimaconsulta\n")));
    EXPECT_TRUE(r.saida.contains(QStringLiteral("usuario: id, login, senha\n")));
    EXPECT_TRUE(r.saida.endsWith(QStringLiteral("versaobd: 23.6.13.0\n")));
}

TEST_F(Cli, PastaSoComConfigIniGanhaOBancoEmbarcadoEmQualquerComando) {
    // Um config.ini copiado de outra instalação, sem a pasta dados/: cada comando que usa o banco
    // cria o banco embarcado, como no primeiro início.
    struct Caso {
        const char* database;
        QStringList comando;
        QByteArray entrada;
        const char* arquivo;
    } casos[] = {
        {"dados/QUENVAR.FDB",
         {QStringLiteral("empresa"), QStringLiteral("adicionar"), QStringLiteral("--cnpj"),
          QStringLiteral("11222333000181"), QStringLiteral("--nome"), QStringLiteral("Empresa"), QStringLiteral("--uf"),
          QStringLiteral("SP"), QStringLiteral("--serie"), QStringLiteral("01AB")},
         "senha\n",
         "dados/QUENVAR.FDB"},
        {"", {QStringLiteral("usuario"), QStringLiteral("listar")}, {}, "dados/QUENVAR.FDB"},
        {"base/funda/Q.FDB", {QStringLiteral("empresa"), QStringLiteral("listar")}, {}, "base/funda/Q.FDB"},
    };
    // Each case uses its own folder with only a config.ini. An empty DATABASE still yields
    // dados/QUENVAR.FDB, and the nested base/funda path has to be created by the command itself.
    for (const auto& c : casos) {
        QTemporaryDir pasta;
        ASSERT_TRUE(pasta.isValid());
        {
            QFile ini(pasta.path() + QStringLiteral("/config.ini"));
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
            // Only DATABASE changes between cases; SERVER, PORTA and SENHA stay empty.
            ini.write("[CONFIG]\nSERVER=\nPORTA=\nDATABASE=" + QByteArray(c.database) + "\nUSER=SYSDBA\nSENHA=\n");
        }
        const auto r = RodarEm(pasta.path(), c.comando, c.entrada);
        EXPECT_EQ(r.codigo, 0) << c.comando.join(QLatin1Char(' ')).toStdString() << ": " << r.erro.toStdString();
        EXPECT_TRUE(QFile::exists(pasta.path() + QLatin1Char('/') + QString::fromLatin1(c.arquivo))) << c.arquivo;
    }
}

// Passwords arrive as one line on stdin. An empty line is refused with a message naming "senha",
// and a missing login gives exit code 2.
TEST_F(Cli, UsuariosPelaEntradaPadrao) {
    auto r = Rodar({QStringLiteral("usuario"), QStringLiteral("adicionar"), QStringLiteral("Admin")}, "s3nha\n");
    ASSERT_EQ(r.codigo, 0) << r.erro.toStdString();
    r = Rodar({QStringLiteral("usuario"), QStringLiteral("adicionar"), QStringLiteral("vazio")}, "\n");
    EXPECT_NE(r.codigo, 0);
    EXPECT_TRUE(r.erro.contains(QStringLiteral("senha"))) << r.erro.toStdString();
    // 121 characters is one more than the limit of 120 that the error message must state.
    r = Rodar({QStringLiteral("usuario"), QStringLiteral("adicionar"), QString(121, QLatin1Char('a'))}, "x\n");
    EXPECT_NE(r.codigo, 0);
    EXPECT_TRUE(r.erro.contains(QStringLiteral("120"))) << r.erro.toStdString();
    r = Rodar({QStringLiteral("usuario"), QStringLiteral("adicionar")});
    EXPECT_EQ(r.codigo, 2);

    r = Rodar({QStringLiteral("usuario"), QStringLiteral("listar")});
    ASSERT_EQ(r.codigo, 0);
    // The listing is "id, tab, login" per line and must never echo the password.
    EXPECT_EQ(r.saida, QStringLiteral("1\tAdmin\n"));
    EXPECT_FALSE(r.saida.contains(QStringLiteral("s3nha")));

    r = Rodar({QStringLiteral("usuario"), QStringLiteral("remover"), QStringLiteral("ninguem")});
    EXPECT_NE(r.codigo, 0);
    // "ADMIN" removes the user added as "Admin", so removal matches logins regardless of case; the
    // listing afterwards is empty.
    r = Rodar({QStringLiteral("usuario"), QStringLiteral("remover"), QStringLiteral("ADMIN")});
    EXPECT_EQ(r.codigo, 0) << r.erro.toStdString();
    EXPECT_EQ(Rodar({QStringLiteral("usuario"), QStringLiteral("listar")}).saida, QString());
}

// definir-senha takes a number argument: 2 is accepted and 3 exits with 2. The check after it is
// case-sensitive: "suporte-1" does not match "Suporte-1".
TEST_F(Cli, SenhaDeSuporte) {
    auto r = Rodar({QStringLiteral("suporte"), QStringLiteral("definir-senha"), QStringLiteral("2")}, "Suporte-1\n");
    ASSERT_EQ(r.codigo, 0) << r.erro.toStdString();
    // The path is derived from the same home folder, so the check reads the config.ini that the
    // CLI process wrote.
    const auto config = CaminhoConfigIni(FTemp.path().toStdString());
    EXPECT_TRUE(SenhaSuporteConfere(config, QStringLiteral("Suporte-1")));
    EXPECT_FALSE(SenhaSuporteConfere(config, QStringLiteral("suporte-1")));
    EXPECT_EQ(Rodar({QStringLiteral("suporte"), QStringLiteral("definir-senha"), QStringLiteral("3")}, "x\n").codigo,
              2);
    EXPECT_NE(Rodar({QStringLiteral("suporte"), QStringLiteral("definir-senha")}, "\n").codigo, 0);
}

} // namespace
} // namespace quenvar::data
