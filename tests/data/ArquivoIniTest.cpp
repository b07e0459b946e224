// SPDX-License-Identifier: Apache-2.0
// Leitura e gravação do config.ini.
#include "data/ArquivoIni.h"

#include "data/ErroBanco.h"
#include "data/MargemRelatorios.h"
#include "data/PastaInicial.h"

#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>

namespace quenvar::data {
namespace {

// Section and key names match regardless of case, and values are trimmed. Only the first '='
// splits a line, so "C:\a=b.fdb" comes back whole. CRLF line endings, ';' comments and blank lines
// are accepted, and a missing section or key reads as an empty string.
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

// The samples are a key with no '=', an unclosed section, an empty key, an empty section name, and
// control characters only. Each must throw TErroBanco with a text that names the file and its
// line.
TEST(ArquivoIni, LinhasDanificadasSaoRecusadasComALinha) {
    // Uma linha só com caracteres de controle não é linha em branco.
    for (const auto* texto : {"[CONFIG]\nSERVER\n", "[CONFIG\n", "=valor\n", "[]\n", "\x01\x02"}) {
        try {
            TArquivoIni::DeTexto(QString::fromUtf8(texto), QStringLiteral("config.ini"));
            // Reaching this line means DeTexto returned instead of throwing.
            ADD_FAILURE() << "aceitou: " << texto;
        } catch (const TErroBanco& e) {
            EXPECT_TRUE(e.Texto().contains(QStringLiteral("config.ini"))) << e.what();
            EXPECT_TRUE(e.Texto().contains(QStringLiteral("linha"))) << e.what();
        }
    }
}

// Definir appends a missing key at the end of its section, and appends a missing section at the
// end of the file after a blank line. The lowercase call finds the same [SUPORTE] entry and
// replaces h1 with h2. The comment and the existing lines survive, and Gravar leaves the file at
// owner read and write only.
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

// A missing file reads like an empty one. The bytes \xe7\xe3 are not valid UTF-8, and come back as
// the Latin-1 letters ç and ã.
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

// PrepararPastaAplicacao returns true only when it writes config.ini itself; it also creates the
// dados folder. The default DATABASE is relative to the application folder.
TEST(PastaInicial, PrimeiroInicioGravaConfigPadraoUmaVez) {
    QTemporaryDir temp;
    const std::filesystem::path pasta = temp.path().toStdString();
    EXPECT_TRUE(PrepararPastaAplicacao(pasta));
    EXPECT_TRUE(std::filesystem::is_directory(pasta / "dados"));
    const auto ini = TArquivoIni::Ler(pasta / "config.ini");
    EXPECT_EQ(ini.Valor(QStringLiteral("CONFIG"), QStringLiteral("SERVER")), QString());
    EXPECT_EQ(ini.Valor(QStringLiteral("CONFIG"), QStringLiteral("DATABASE")), QStringLiteral("dados/QUENVAR.FDB"));
    {
        // Appending a line gives the second call a change it would wipe out if it rewrote the
        // file.
        std::ofstream f(pasta / "config.ini", std::ios::app);
        f << "; editado\n";
    }
    EXPECT_FALSE(PrepararPastaAplicacao(pasta)) << "um config.ini existente nunca é reescrito";
    EXPECT_TRUE(TArquivoIni::Ler(pasta / "config.ini").Texto().contains(QStringLiteral("; editado")));
}

// LerMargemRelatorios returns an empty optional when MARGEM_MM is absent. GravarMargemRelatorios
// writes 6.5 as "6.5" under [RELATORIOS] and leaves [CONFIG] as it was.
TEST(ArquivoIni, MargemDosRelatoriosLidaEGravadaNaSuaSecao) {
    QTemporaryDir temp;
    const auto ini = CaminhoConfigIni(temp.path().toStdString());
    {
        std::ofstream f(ini);
        f << "[CONFIG]\nSERVER=host\n";
    }
    EXPECT_FALSE(LerMargemRelatorios(ini).has_value()) << "sem a chave vale o padrão dos relatórios";
    GravarMargemRelatorios(ini, 6.5);
    EXPECT_EQ(LerMargemRelatorios(ini), 6.5);
    EXPECT_EQ(TArquivoIni::Ler(ini).Valor(QStringLiteral("CONFIG"), QStringLiteral("SERVER")), QStringLiteral("host"));
    EXPECT_EQ(TArquivoIni::Ler(ini).Valor(QStringLiteral("RELATORIOS"), QStringLiteral("MARGEM_MM")),
              QStringLiteral("6.5"));

    struct Caso {
        const char* texto;
        std::optional<double> mm; ///< vazio: recusado com a mensagem
    };
    // " 5 " is trimmed to 5, and "4,5" takes the comma as the decimal separator, giving 4.5. A
    // word or a value with units must throw with the message prefix checked below.
    for (const Caso& c : {Caso{" 5 ", 5.0}, Caso{"4,5", 4.5}, Caso{"3.5", 3.5}, Caso{"quatro", std::nullopt},
                          Caso{"4mm", std::nullopt}}) {
        SCOPED_TRACE(c.texto);
        {
            // Opening the stream truncates the file, so each case sees only its own [RELATORIOS]
            // section.
            std::ofstream f(ini);
            f << "[RELATORIOS]\nMARGEM_MM=" << c.texto << "\n";
        }
        if (c.mm) {
            EXPECT_EQ(LerMargemRelatorios(ini), c.mm);
            continue;
        }
        try {
            LerMargemRelatorios(ini);
            ADD_FAILURE() << "aceitou";
        } catch (const TErroBanco& e) {
            EXPECT_TRUE(e.Texto().startsWith(QStringLiteral("[RELATORIOS] MARGEM_MM do config.ini deve ser a margem "
                                                            "em milímetros")))
                << e.what();
        }
    }
}

} // namespace
} // namespace quenvar::data
