// SPDX-License-Identifier: Apache-2.0
// Leitura e gravação do config.ini.
#include "data/ArquivoIni.h"

#include "data/ErroBanco.h"
#include "data/PastaInicial.h"

#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>

namespace quenvar::data {
namespace {

TEST(ArquivoIni, LeChavesSemDiferencaDeMaiusculasEFaltaEVazio) {
    const auto ini =
        TArquivoIni::DeTexto(QStringLiteral("; comentário\r\n[config]\r\nServer = host \r\nDATABASE=C:\\a=b.fdb\r\n"
                                            "\r\n[OUTRA]\r\nUSER=x\r\n"),
                             QStringLiteral("config.ini"));
    EXPECT_EQ(ini.Valor(QStringLiteral("CONFIG"), QStringLiteral("SERVER")), QStringLiteral("host"));
    EXPECT_EQ(ini.Valor(QStringLiteral("CONFIG"), QStringLiteral("DATABASE")), QStringLiteral("C:\\a=b.fdb"));
    EXPECT_EQ(ini.Valor(QStringLiteral("CONFIG"), QStringLiteral("USER")), QString()) << "USER é de outra seção";
    EXPECT_EQ(ini.Valor(QStringLiteral("NADA"), QStringLiteral("X")), QString());
}

TEST(ArquivoIni, LinhasDanificadasSaoRecusadasComALinha) {
    // Uma linha só com caracteres de controle não é linha em branco.
    for (const auto* texto : {"[CONFIG]\nSERVER\n", "[CONFIG\n", "=valor\n", "[]\n", "\x01\x02"}) {
        try {
            TArquivoIni::DeTexto(QString::fromUtf8(texto), QStringLiteral("config.ini"));
            ADD_FAILURE() << "aceitou: " << texto;
        } catch (const TErroBanco& e) {
            EXPECT_TRUE(e.Texto().contains(QStringLiteral("config.ini"))) << e.what();
            EXPECT_TRUE(e.Texto().contains(QStringLiteral("linha"))) << e.what();
        }
    }
}

TEST(ArquivoIni, DefinirMantemORestoEGravaSoParaODono) {
    QTemporaryDir temp;
    const std::filesystem::path caminho = temp.path().toStdString() + "/config.ini";
    {
        std::ofstream f(caminho);
        f << "; meu comentário\n[CONFIG]\nSERVER=\nDATABASE=dados/X.FDB\n";
    }
    auto ini = TArquivoIni::Ler(caminho);
    ini.Definir(QStringLiteral("SUPORTE"), QStringLiteral("SENHA1"), QStringLiteral("h1"));
    ini.Definir(QStringLiteral("CONFIG"), QStringLiteral("USER"), QStringLiteral("SYSDBA"));
    ini.Definir(QStringLiteral("suporte"), QStringLiteral("senha1"), QStringLiteral("h2"));
    ini.Gravar(caminho);
    const auto lido = TArquivoIni::Ler(caminho);
    EXPECT_EQ(lido.Texto(), QStringLiteral("; meu comentário\n[CONFIG]\nSERVER=\nDATABASE=dados/X.FDB\nUSER=SYSDBA\n\n"
                                           "[SUPORTE]\nSENHA1=h2\n"));
    EXPECT_EQ(std::filesystem::status(caminho).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(ArquivoIni, ArquivoAusenteEVazioELatin1EAceito) {
    QTemporaryDir temp;
    const std::filesystem::path caminho = temp.path().toStdString() + "/config.ini";
    EXPECT_EQ(TArquivoIni::Ler(caminho).Valor(QStringLiteral("CONFIG"), QStringLiteral("SERVER")), QString());
    {
        std::ofstream f(caminho, std::ios::binary);
        f << "[CONFIG]\nDATABASE=C:\\Distribui\xe7\xe3o\\B.FDB\n";
    }
    EXPECT_EQ(TArquivoIni::Ler(caminho).Valor(QStringLiteral("CONFIG"), QStringLiteral("DATABASE")),
              QStringLiteral("C:\\Distribuição\\B.FDB"));
}

TEST(PastaInicial, PrimeiroInicioGravaConfigPadraoUmaVez) {
    QTemporaryDir temp;
    const std::filesystem::path pasta = temp.path().toStdString();
    EXPECT_TRUE(PrepararPastaAplicacao(pasta));
    EXPECT_TRUE(std::filesystem::is_directory(pasta / "dados"));
    const auto ini = TArquivoIni::Ler(pasta / "config.ini");
    EXPECT_EQ(ini.Valor(QStringLiteral("CONFIG"), QStringLiteral("SERVER")), QString());
    EXPECT_EQ(ini.Valor(QStringLiteral("CONFIG"), QStringLiteral("DATABASE")), QStringLiteral("dados/QUENVAR.FDB"));
    {
        std::ofstream f(pasta / "config.ini", std::ios::app);
        f << "; editado\n";
    }
    EXPECT_FALSE(PrepararPastaAplicacao(pasta)) << "um config.ini existente nunca é reescrito";
    EXPECT_TRUE(TArquivoIni::Ler(pasta / "config.ini").Texto().contains(QStringLiteral("; editado")));
}

} // namespace
} // namespace quenvar::data
