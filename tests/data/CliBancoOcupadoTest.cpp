// SPDX-License-Identifier: Apache-2.0
// quenvar-cli com o banco embarcado aberto por outro programa do Quenvar: espera até 10 s e então
// explica em pt-BR quem o prende (em vez do erro de trava do Firebird em inglês).
#include "BancoTemporario.h"

#include <QProcess>
#include <chrono>
#include <sys/wait.h>
#include <unistd.h>

namespace quenvar::data::testes {
namespace {

class CliBancoOcupado : public BancoTemporario {
protected:
    void SetUp() override {
        BancoTemporario::SetUp();
        QProcess criar;
        Iniciar(criar, {QStringLiteral("banco"), QStringLiteral("criar")});
        ASSERT_TRUE(criar.waitForFinished(60000));
        ASSERT_EQ(criar.exitCode(), 0) << criar.readAllStandardError().toStdString();
    }
    void TearDown() override {
        if (FDono > 0)
            waitpid(FDono, nullptr, 0);
    }

    void Iniciar(QProcess& p, const QStringList& comando) {
        auto ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((Pasta() / "xdg").string()));
        p.setProcessEnvironment(ambiente);
        p.start(QStringLiteral(QUENVAR_BINARIOS "/bin/quenvar-cli"),
                QStringList{QStringLiteral("--home"), QString::fromStdString(Pasta().string())} + comando);
        ASSERT_TRUE(p.waitForStarted());
    }

    /// Outro processo (no papel do programa de janelas) abre o banco e o segura por `segundos`.
    /// Volta quando o banco já está aberto por ele.
    void SegurarBanco(int segundos) {
        int canal[2];
        ASSERT_EQ(pipe(canal), 0);
        FDono = fork();
        ASSERT_GE(FDono, 0);
        if (FDono == 0) {
            close(canal[0]);
            TdmConexao dm(Pasta());
            const bool aberto = dm.DataModuleCreate().isEmpty();
            (void)!write(canal[1], aberto ? "1" : "0", 1);
            close(canal[1]);
            if (aberto)
                sleep(static_cast<unsigned>(segundos));
            _exit(aberto ? 0 : 1);
        }
        close(canal[1]);
        char aberto = '0';
        (void)!read(canal[0], &aberto, 1);
        close(canal[0]);
        ASSERT_EQ(aberto, '1') << "o outro processo não abriu o banco";
    }

    pid_t FDono = -1;
};

} // namespace

TEST_F(CliBancoOcupado, EsperaOBancoEDepoisDizQuemOPrende) {
    const QStringList listar{QStringLiteral("usuario"), QStringLiteral("listar")};
    SegurarBanco(14);
    QProcess p;
    const auto inicio = std::chrono::steady_clock::now();
    Iniciar(p, listar);
    ASSERT_TRUE(p.waitForFinished(60000));
    const auto duracao = std::chrono::steady_clock::now() - inicio;
    const QString erro = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 1) << erro.toStdString();
    EXPECT_TRUE(erro.contains(QStringLiteral("O banco de dados está em uso por outro programa do Quenvar")))
        << erro.toStdString();
    EXPECT_FALSE(erro.contains(QStringLiteral("lock"), Qt::CaseInsensitive)) << erro.toStdString();
    EXPECT_GE(duracao, std::chrono::seconds(9)) << "desistiu sem esperar";
    waitpid(FDono, nullptr, 0);

    // Liberado durante a espera, o comando segue normalmente.
    SegurarBanco(2);
    QProcess q;
    Iniciar(q, listar);
    ASSERT_TRUE(q.waitForFinished(60000));
    EXPECT_EQ(q.exitCode(), 0) << q.readAllStandardError().toStdString();
}

} // namespace quenvar::data::testes
