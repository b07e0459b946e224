// SPDX-License-Identifier: Apache-2.0
// quenvar-cli banco/usuario/suporte de ponta a ponta, numa pasta da aplicação temporária.
#include "data/PastaInicial.h"
#include "data/SenhasSuporte.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quenvar::data {
namespace {

struct Resultado {
    int codigo = -1;
    QString saida;
    QString erro;
};

class Cli : public ::testing::Test {
protected:
    Resultado Rodar(const QStringList& args, const QByteArray& entrada = {}) {
        QProcess p;
        QStringList tudo{QStringLiteral("--home"), FTemp.path()};
        tudo += args;
        auto ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert(QStringLiteral("XDG_CONFIG_HOME"), FTemp.path() + QStringLiteral("/xdg"));
        p.setProcessEnvironment(ambiente);
        p.start(QStringLiteral(QUENVAR_BINARIOS "/bin/quenvar-cli"), tudo);
        EXPECT_TRUE(p.waitForStarted());
        p.write(entrada);
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    QTemporaryDir FTemp;
};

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
    EXPECT_TRUE(r.saida.contains(QStringLiteral("\nconfiguracoes: id, tempo, pasta, versaobd\n")))
        << r.saida.toStdString();
    EXPECT_TRUE(r.saida.contains(QStringLiteral("ultimaconsulta\n")));
    EXPECT_TRUE(r.saida.contains(QStringLiteral("usuario: id, login, senha\n")));
    EXPECT_TRUE(r.saida.endsWith(QStringLiteral("versaobd: 23.6.13.0\n")));
}

TEST_F(Cli, UsuariosPelaEntradaPadrao) {
    auto r = Rodar({QStringLiteral("usuario"), QStringLiteral("adicionar"), QStringLiteral("Admin")}, "s3nha\n");
    ASSERT_EQ(r.codigo, 0) << r.erro.toStdString();
    r = Rodar({QStringLiteral("usuario"), QStringLiteral("adicionar"), QStringLiteral("vazio")}, "\n");
    EXPECT_NE(r.codigo, 0);
    EXPECT_TRUE(r.erro.contains(QStringLiteral("senha"))) << r.erro.toStdString();
    r = Rodar({QStringLiteral("usuario"), QStringLiteral("adicionar"), QString(121, QLatin1Char('a'))}, "x\n");
    EXPECT_NE(r.codigo, 0);
    EXPECT_TRUE(r.erro.contains(QStringLiteral("120"))) << r.erro.toStdString();
    r = Rodar({QStringLiteral("usuario"), QStringLiteral("adicionar")});
    EXPECT_EQ(r.codigo, 2);

    r = Rodar({QStringLiteral("usuario"), QStringLiteral("listar")});
    ASSERT_EQ(r.codigo, 0);
    EXPECT_EQ(r.saida, QStringLiteral("1\tAdmin\n"));
    EXPECT_FALSE(r.saida.contains(QStringLiteral("s3nha")));

    r = Rodar({QStringLiteral("usuario"), QStringLiteral("remover"), QStringLiteral("ninguem")});
    EXPECT_NE(r.codigo, 0);
    r = Rodar({QStringLiteral("usuario"), QStringLiteral("remover"), QStringLiteral("ADMIN")});
    EXPECT_EQ(r.codigo, 0) << r.erro.toStdString();
    EXPECT_EQ(Rodar({QStringLiteral("usuario"), QStringLiteral("listar")}).saida, QString());
}

TEST_F(Cli, SenhaDeSuporte) {
    auto r = Rodar({QStringLiteral("suporte"), QStringLiteral("definir-senha"), QStringLiteral("2")}, "Suporte-1\n");
    ASSERT_EQ(r.codigo, 0) << r.erro.toStdString();
    const auto config = CaminhoConfigIni(FTemp.path().toStdString());
    EXPECT_TRUE(SenhaSuporteConfere(config, QStringLiteral("Suporte-1")));
    EXPECT_FALSE(SenhaSuporteConfere(config, QStringLiteral("suporte-1")));
    EXPECT_EQ(Rodar({QStringLiteral("suporte"), QStringLiteral("definir-senha"), QStringLiteral("3")}, "x\n").codigo,
              2);
    EXPECT_NE(Rodar({QStringLiteral("suporte"), QStringLiteral("definir-senha")}, "\n").codigo, 0);
}

} // namespace
} // namespace quenvar::data
