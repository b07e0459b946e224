// SPDX-License-Identifier: Apache-2.0
// Hash das senhas, cifragem da senha do certificado e senhas de suporte.
#include "data/Segredos.h"

#include "data/ErroBanco.h"
#include "data/PastaInicial.h"
#include "data/SenhasSuporte.h"

#include <QTemporaryDir>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace quenvar::data {
namespace {

// Each test points XDG_CONFIG_HOME at its own temporary directory, so the per-user key file is
// created there and starts out missing.
class Segredos : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("XDG_CONFIG_HOME", FTemp.path().toUtf8().constData(), 1); }
    std::filesystem::path Pasta() const { return FTemp.path().toStdString(); }
    QTemporaryDir FTemp;
};

TEST_F(Segredos, HashDeSenhaTemSalECabeNaColuna) {
    const QString a = HashSenha(QStringLiteral("segredo"));
    const QString b = HashSenha(QStringLiteral("segredo"));
    // The same password hashed twice gives different strings, and both must fit in 120 characters.
    EXPECT_NE(a, b) << "cada hash tem o seu sal";
    EXPECT_TRUE(a.startsWith(QStringLiteral("$argon2id$")));
    EXPECT_LE(a.size(), 120);
    EXPECT_TRUE(ConfereHashSenha(a, QStringLiteral("segredo")));
    EXPECT_FALSE(ConfereHashSenha(a, QStringLiteral("Segredo")));
    // A value that is not a hash is never accepted as one, even when it equals the password.
    EXPECT_FALSE(ConfereHashSenha(QStringLiteral("segredo"), QStringLiteral("segredo"))) << "texto em claro não é hash";
}

TEST_F(Segredos, SenhaAntigaCifradaComChaveDoUsuario) {
    const QString senha = QStringLiteral("1234 ção");
    const QString coluna = ProtegerComChaveDoUsuario(senha);
    EXPECT_TRUE(coluna.startsWith(QStringLiteral("enc:v1:")));
    EXPECT_TRUE(SenhaComChaveDoUsuario(coluna));
    EXPECT_FALSE(coluna.contains(QStringLiteral("1234")));
    // Encrypting the same password twice gives different columns, and both decrypt to the
    // original.
    EXPECT_NE(coluna, ProtegerComChaveDoUsuario(senha)) << "nonce novo a cada cifragem";
    EXPECT_EQ(RevelarSenhaCertificado(coluna), senha);
    // A value without the prefix is treated as a legacy plaintext password and returned unchanged.
    EXPECT_EQ(RevelarSenhaCertificado(QStringLiteral("antiga")), QStringLiteral("antiga")) << "valor legado em claro";
    // An empty password stays empty instead of becoming ciphertext.
    EXPECT_EQ(ProtegerComChaveDoUsuario(QString()), QString());

    const auto chave = CaminhoChaveUsuario();
    EXPECT_EQ(chave, Pasta() / "quenvar" / "chave-senhas");
    // The first encryption creates the key file: 32 bytes, readable and writable only by its
    // owner.
    EXPECT_EQ(std::filesystem::file_size(chave), 32u);
    EXPECT_EQ(std::filesystem::status(chave).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // Chave com permissão aberta demais é recusada.
    std::filesystem::permissions(chave, std::filesystem::perms::group_read, std::filesystem::perm_options::add);
    // Adding only group read permission is enough for decryption to throw.
    EXPECT_THROW(RevelarSenhaCertificado(coluna), TErroBanco);
    // Sem a chave (outro usuário): a senha não abre, o erro diz o que fazer e nenhuma chave é criada.
    std::filesystem::remove(chave);
    // With the key removed, decryption throws, and the check below shows it does not create a new
    // key.
    EXPECT_THROW(RevelarSenhaCertificado(coluna), TErroBanco);
    EXPECT_FALSE(std::filesystem::exists(chave));
    // Valor adulterado.
    EXPECT_THROW(RevelarSenhaCertificado(QStringLiteral("enc:v1:@@@")), TErroBanco);
    // Malformed content and an unknown version after the prefix both throw instead of returning
    // text.
    EXPECT_THROW(RevelarSenhaCertificado(QStringLiteral("enc:v2:../../x:AAAA")), TErroBanco);
}

TEST_F(Segredos, SenhasDeSuporteNoConfigIni) {
    PrepararPastaAplicacao(Pasta());
    const auto config = CaminhoConfigIni(Pasta());
    // With no support password set, every attempt is refused, the empty string included.
    EXPECT_FALSE(SenhaSuporteConfere(config, QStringLiteral("qualquer"))) << "sem senha definida o portão recusa";
    EXPECT_FALSE(SenhaSuporteConfere(config, QString()));

    // Slots 1 and 2 each hold a password, and either one is accepted; the match is exact and
    // case-sensitive, and a prefix does not count.
    DefinirSenhaSuporte(config, 1, QStringLiteral("Suporte#1"));
    DefinirSenhaSuporte(config, 2, QStringLiteral("outra"));
    EXPECT_TRUE(SenhaSuporteConfere(config, QStringLiteral("Suporte#1")));
    EXPECT_TRUE(SenhaSuporteConfere(config, QStringLiteral("outra")));
    EXPECT_FALSE(SenhaSuporteConfere(config, QStringLiteral("suporte#1"))) << "maiúsculas contam";
    EXPECT_FALSE(SenhaSuporteConfere(config, QStringLiteral("Suporte#")));

    std::ifstream f(config);
    const std::string texto((std::istreambuf_iterator<char>(f)), {});
    // The file is read as raw text: the password must not appear in it, and the DATABASE line
    // written by PrepararPastaAplicacao must still be there.
    EXPECT_EQ(texto.find("Suporte#1"), std::string::npos) << "a senha nunca fica em claro";
    EXPECT_NE(texto.find("DATABASE=dados/QUENVAR.FDB"), std::string::npos) << "o resto do arquivo fica";

    // Slot 3 and an empty password are rejected with TErroBanco.
    EXPECT_THROW(DefinirSenhaSuporte(config, 3, QStringLiteral("x")), TErroBanco);
    EXPECT_THROW(DefinirSenhaSuporte(config, 1, QString()), TErroBanco);
}

} // namespace
} // namespace quenvar::data
