// SPDX-License-Identifier: Apache-2.0
// O banco num servidor Firebird de verdade: duas pastas da aplicação (dois computadores) no mesmo
// banco ao mesmo tempo, o que o motor embarcado não permite.
#include "apoio/ServidorFirebird.h"

#include "BancoTemporario.h"
#include "data/Usuarios.h"

#include <QProcess>
#include <fstream>

namespace quenvar::data::testes {
namespace {

class ServidorFirebird : public BancoTemporario {
protected:
    std::filesystem::path Maquina(const char* nome) {
        const auto pasta = Pasta() / nome;
        std::filesystem::create_directories(pasta);
        std::ofstream(pasta / "config.ini") << FServidor.SecaoConfig("ESCRITORIO.FDB");
        return pasta;
    }
    int Cli(const std::filesystem::path& pasta, const QStringList& args, const QByteArray& entrada = {}) {
        QProcess p;
        auto ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((pasta / "xdg").string()));
        p.setProcessEnvironment(ambiente);
        p.start(QStringLiteral(QUENVAR_BINARIOS "/bin/quenvar-cli"),
                QStringList{QStringLiteral("--home"), QString::fromStdString(pasta.string())} + args);
        EXPECT_TRUE(p.waitForStarted());
        p.write(entrada);
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return p.exitCode();
    }
    teste::ServidorFirebird FServidor;
};

TEST_F(ServidorFirebird, DuasPastasNoMesmoBancoAoMesmoTempo) {
    const auto a = Maquina("a"), b = Maquina("b");
    ASSERT_EQ(Cli(a, {QStringLiteral("banco"), QStringLiteral("criar")}), 0);
    EXPECT_TRUE(std::filesystem::exists(FServidor.CaminhoBanco("ESCRITORIO.FDB")));

    // B fica conectado enquanto A grava: com o banco embarcado a segunda abertura seria recusada.
    TdmConexao dmB(b);
    const QString erro = dmB.DataModuleCreate();
    ASSERT_TRUE(erro.isEmpty()) << erro.toStdString();
    EXPECT_FALSE(ExistemUsuarios(dmB));
    ASSERT_EQ(Cli(a, {QStringLiteral("usuario"), QStringLiteral("adicionar"), QStringLiteral("Contador")}, "s3nha\n"),
              0);
    const auto usuarios = ListarUsuarios(dmB);
    ASSERT_EQ(usuarios.size(), 1U);

    // Um servidor que cai e volta na mesma porta atende os próximos processos.
    FServidor.Reiniciar();
    EXPECT_EQ(Cli(b, {QStringLiteral("usuario"), QStringLiteral("listar")}), 0);
}

} // namespace
} // namespace quenvar::data::testes
