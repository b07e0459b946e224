// SPDX-License-Identifier: Apache-2.0
// Tabelas usuario e certificado: login, senhas antigas em claro, cadastro de empresas.
#include "BancoTemporario.h"
#include "data/Configuracoes.h"
#include "data/Empresas.h"
#include "data/ErroBanco.h"
#include "data/Segredos.h"
#include "data/Usuarios.h"

#include <QSqlQuery>
#include <QVariant>

namespace quenvar::data::testes {
namespace {

// Every test gets a fresh database opened through Abrir. Setup stops if it is not connected, and
// dm is shared by the helpers below.
class Tabelas : public BancoTemporario {
protected:
    void SetUp() override {
        BancoTemporario::SetUp();
        dm = Abrir();
        ASSERT_TRUE(dm->Conectado());
    }
    // Reads the senha column directly, bypassing the data functions, so tests can see what is
    // stored. The table name is pasted into the SQL, so it is only called with literal names.
    QString SenhaGuardada(const QString& tabela, int id) {
        QSqlQuery q(dm->Conexao());
        q.prepare(QStringLiteral("select senha from %1 where id = :pid").arg(tabela));
        q.bindValue(QStringLiteral(":pid"), id);
        EXPECT_TRUE(q.exec() && q.next());
        return q.value(0).toString();
    }
    // Inserts login and password with no hashing, to create rows like the old plaintext ones.
    // RETURNING gives back the generated id.
    int InserirCru(const QString& login, const QString& senha) {
        QSqlQuery q(dm->Conexao());
        q.prepare(QStringLiteral("insert into usuario (login, senha) values (:l, :s) returning id"));
        q.bindValue(QStringLiteral(":l"), login);
        q.bindValue(QStringLiteral(":s"), senha);
        EXPECT_TRUE(q.exec() && q.next());
        return q.value(0).toInt();
    }
    std::unique_ptr<TdmConexao> dm;
};

// The login is matched regardless of case, while the password must match exactly. A 121-character
// login never matches, and the stored value is an argon2id hash.
TEST_F(Tabelas, LoginSemDiferencaDeMaiusculasESenhaExata) {
    EXPECT_FALSE(VerificarLogin(*dm, QStringLiteral("admin"), QStringLiteral("x"))) << "tabela vazia: ninguém entra";
    AdicionarUsuario(*dm, QStringLiteral("Admin"), QStringLiteral("Senha1"));
    for (const auto* login : {"ADMIN", "admin", "Admin"})
        EXPECT_TRUE(VerificarLogin(*dm, QString::fromLatin1(login), QStringLiteral("Senha1"))) << login;
    EXPECT_FALSE(VerificarLogin(*dm, QStringLiteral("admin"), QStringLiteral("senha1")));
    EXPECT_FALSE(VerificarLogin(*dm, QStringLiteral("outro"), QStringLiteral("Senha1")));
    EXPECT_FALSE(VerificarLogin(*dm, QString(121, QLatin1Char('a')), QStringLiteral("Senha1")));
    EXPECT_TRUE(SenhaGuardada(QStringLiteral("usuario"), ListarUsuarios(*dm).at(0).id)
                    .startsWith(QStringLiteral("$argon2id$")));

    // Dois usuários com o mesmo login em outra caixa: a senha de qualquer um deixa entrar.
    AdicionarUsuario(*dm, QStringLiteral("ADMIN"), QStringLiteral("Outra"));
    // With "Admin" and "ADMIN" both registered, either user's password lets "admin" in.
    EXPECT_TRUE(VerificarLogin(*dm, QStringLiteral("admin"), QStringLiteral("Outra")));
    EXPECT_TRUE(VerificarLogin(*dm, QStringLiteral("admin"), QStringLiteral("Senha1")));
}

TEST_F(Tabelas, SenhaAntigaEmClaroEntraUmaVezEViraHash) {
    const int id = InserirCru(QStringLiteral("velho"), QStringLiteral("abc123"));
    // The wrong case of the password fails, and the check below shows the plaintext column is left
    // untouched.
    EXPECT_FALSE(VerificarLogin(*dm, QStringLiteral("VELHO"), QStringLiteral("ABC123")));
    EXPECT_EQ(SenhaGuardada(QStringLiteral("usuario"), id), QStringLiteral("abc123")) << "falha não altera nada";
    // A successful login with the plaintext password replaces the column with a hash of it. After
    // that, the same password still works, but the hash string itself does not.
    EXPECT_TRUE(VerificarLogin(*dm, QStringLiteral("VELHO"), QStringLiteral("abc123")));
    const QString guardada = SenhaGuardada(QStringLiteral("usuario"), id);
    EXPECT_TRUE(ConfereHashSenha(guardada, QStringLiteral("abc123")));
    EXPECT_TRUE(VerificarLogin(*dm, QStringLiteral("velho"), QStringLiteral("abc123")));
    EXPECT_FALSE(VerificarLogin(*dm, QStringLiteral("velho"), guardada)) << "o próprio hash não serve de senha";
}

TEST_F(Tabelas, IncluirAlterarExcluirUsuario) {
    AdicionarUsuario(*dm, QStringLiteral("maria"), QStringLiteral("m1"));
    const int id = ListarUsuarios(*dm).at(0).id;
    // An empty new password changes only the login and keeps the stored hash.
    AlterarUsuario(*dm, id, QStringLiteral("maria.s"), QString());
    EXPECT_TRUE(VerificarLogin(*dm, QStringLiteral("maria.s"), QStringLiteral("m1")))
        << "senha vazia mantém a guardada";
    AlterarUsuario(*dm, id, QStringLiteral("maria.s"), QStringLiteral("m2"));
    EXPECT_FALSE(VerificarLogin(*dm, QStringLiteral("maria.s"), QStringLiteral("m1")));
    EXPECT_TRUE(VerificarLogin(*dm, QStringLiteral("maria.s"), QStringLiteral("m2")));
    EXPECT_EQ(CarregarUsuario(*dm, id)->login, QStringLiteral("maria.s"));

    // Limits checked here: 121 characters and a blank login throw, an unknown id throws, and
    // exactly 120 characters is accepted.
    EXPECT_THROW(AdicionarUsuario(*dm, QString(121, QLatin1Char('x')), QStringLiteral("s")), TErroBanco);
    EXPECT_THROW(AdicionarUsuario(*dm, QStringLiteral("  "), QStringLiteral("s")), TErroBanco);
    EXPECT_THROW(AlterarUsuario(*dm, id + 100, QStringLiteral("z"), QString()), TErroBanco);
    AdicionarUsuario(*dm, QString(120, QLatin1Char('x')), QStringLiteral("s"));
    EXPECT_EQ(ListarUsuarios(*dm).size(), 2u);

    RemoverUsuario(*dm, id);
    // A removed user comes back as an empty optional, not as an exception.
    EXPECT_FALSE(CarregarUsuario(*dm, id).has_value());
    EXPECT_EQ(ListarUsuarios(*dm).size(), 1u);
}

TEST_F(Tabelas, EmpresaComSenhaProtegidaNuncaEmClaro) {
    TEmpresa e;
    e.CNPJ = QStringLiteral("11222333000181");
    e.nome = QStringLiteral("Matriz - RJ");
    e.UF = QStringLiteral("RJ");
    e.senha = QStringLiteral("senha-do-pfx");
    e.ultimonsu = QStringLiteral("0");
    e.email = QStringLiteral("a@b.c");
    e.numserie = QStringLiteral("0A1B");
    e.empresa = QStringLiteral("EMPRESA TESTE LTDA");
    e.pasta = QStringLiteral("/tmp/xml");
    e.validade = QStringLiteral("31/12/2030");
    IncluirEmpresa(*dm, e);
    const auto lista = ListarEmpresas(*dm);
    ASSERT_EQ(lista.size(), 1u);
    const int id = lista[0].id;
    EXPECT_EQ(lista[0].nome, QStringLiteral("Matriz - RJ"));

    const QString coluna = SenhaGuardada(QStringLiteral("certificado"), id);
    // The certificate password is stored with the "enc:v2:" prefix, unlike the "enc:v1:" that
    // ProtegerComChaveDoUsuario produces.
    EXPECT_TRUE(coluna.startsWith(QStringLiteral("enc:v2:")));
    EXPECT_FALSE(coluna.contains(QStringLiteral("senha-do-pfx")));

    auto lida = CarregarEmpresa(*dm, id);
    EXPECT_EQ(lida.senha, QStringLiteral("senha-do-pfx"));
    EXPECT_EQ(lida.CNPJ, e.CNPJ);
    EXPECT_EQ(lida.validade, e.validade);

    lida.ultimonsu = QStringLiteral("000000000001234");
    lida.nome = QStringLiteral("Filial");
    AlterarEmpresa(*dm, lida);
    const auto alterada = CarregarEmpresa(*dm, id);
    EXPECT_EQ(alterada.ultimonsu, QStringLiteral("000000000001234"));
    EXPECT_EQ(alterada.nome, QStringLiteral("Filial"));
    // Saving the company again keeps the password in the protected form.
    EXPECT_TRUE(SenhaGuardada(QStringLiteral("certificado"), id).startsWith(QStringLiteral("enc:v2:")));

    // Último NSU inválido: nada muda.
    lida.ultimonsu = QStringLiteral("12a");
    // A ultimonsu with a non-digit character is rejected, and the check below shows the previous
    // value is still stored.
    EXPECT_THROW(AlterarEmpresa(*dm, lida), TErroBanco);
    EXPECT_EQ(CarregarEmpresa(*dm, id).ultimonsu, QStringLiteral("000000000001234"));

    // Texto maior que a coluna: erro do banco, nada gravado pela metade.
    TEmpresa grande = e;
    grande.UF = QStringLiteral("RJX");
    // A three-letter UF does not fit its column, so the insert throws, and the list still holds
    // only the first company.
    EXPECT_THROW(IncluirEmpresa(*dm, grande), TErroBanco);
    EXPECT_EQ(ListarEmpresas(*dm).size(), 1u);

    ExcluirEmpresa(*dm, id);
    EXPECT_TRUE(ListarEmpresas(*dm).empty());
    // After deletion, loading the company throws, while a missing user comes back as an empty
    // optional.
    EXPECT_THROW(CarregarEmpresa(*dm, id), TErroBanco);
}

TEST_F(Tabelas, SenhaLegadaDoCertificadoEProtegidaAoSalvar) {
    int id = 0;
    {
        QSqlQuery q(dm->Conexao());
        ASSERT_TRUE(q.exec(QStringLiteral("insert into certificado (CNPJ, nome, UF, senha, ultimonsu) "
                                          "values ('11222333000181', 'Antiga', 'SP', 'clara', '5') returning id")));
        ASSERT_TRUE(q.next());
        id = q.value(0).toInt();
    }
    auto e = CarregarEmpresa(*dm, id);
    EXPECT_EQ(e.senha, QStringLiteral("clara"));
    // Saving the legacy company without changes is enough to rewrite its plaintext password in
    // protected form, and it still reads back as the same text.
    AlterarEmpresa(*dm, e);
    const QString coluna = SenhaGuardada(QStringLiteral("certificado"), id);
    EXPECT_TRUE(coluna.startsWith(QStringLiteral("enc:v2:")));
    EXPECT_EQ(CarregarEmpresa(*dm, id).senha, QStringLiteral("clara"));
}

TEST_F(Tabelas, ConfiguracoesLidasESalvas) {
    auto c = LerConfiguracoes(*dm);
    // Defaults before anything is saved: tempo is 60 and pasta is empty.
    EXPECT_EQ(c.tempo, 60);
    EXPECT_EQ(c.pasta, QString());
    SalvarConfiguracoes(*dm, 300, QString());
    c = LerConfiguracoes(*dm);
    EXPECT_EQ(c.tempo, 300);
    QSqlQuery q(dm->Conexao());
    ASSERT_TRUE(q.exec(QStringLiteral("select pasta from configuracoes where id = 1")) && q.next());
    // Saving an empty pasta writes a non-null value to the column.
    EXPECT_FALSE(q.value(0).isNull()) << "pasta nula volta como texto vazio";
}

} // namespace
} // namespace quenvar::data::testes
