// SPDX-License-Identifier: Apache-2.0
// Erros do Firebird em português, com o texto do driver depois para o suporte: comando recusado,
// registro duplicado, gravação disputada por duas conexões e banco que não abre.
#include "data/ErroBanco.h"

#include "BancoTemporario.h"
#include "data/ComandoRepetido.h"
#include "data/Transacao.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <chrono>
#include <map>
#include <optional>
#include <thread>

namespace quenvar::data::testes {
namespace {

using ErroBanco = BancoTemporario;

// Runs f and returns the TErroBanco it throws; other exception types pass through uncaught. If f
// finishes without throwing, the test is marked failed but keeps running, and an error built from
// an empty QString is returned so the caller's checks still compile and run.
TErroBanco ErroDe(const std::function<void()>& f) {
    try {
        f();
    } catch (const TErroBanco& e) {
        return e;
    }
    ADD_FAILURE() << "nenhum erro do banco";
    return TErroBanco(QString());
}

TEST_F(ErroBanco, MensagemEmPortuguesSeguidaDoTextoDoDriver) {
    auto dm = Abrir();
    QSqlQuery q(dm->Conexao());
    const auto desconhecida = ErroDe([&] { Executar(q, QStringLiteral("select * from tabela_que_nao_existe")); });
    EXPECT_TRUE(
        desconhecida.Texto().startsWith(QStringLiteral("O banco de dados não tem uma tabela que o programa usa")))
        << desconhecida.Texto().toStdString();
    // The Portuguese sentence comes first, and the driver's own text follows after this separator,
    // so the original table name is still in the message.
    EXPECT_TRUE(desconhecida.Texto().contains(QStringLiteral("\nTexto do banco: ")));
    EXPECT_TRUE(desconhecida.Texto().contains(QStringLiteral("TABELA_QUE_NAO_EXISTE")));
    // A missing table is not a conflict; in this test only the concurrent update expects
    // Conflito() to be true.
    EXPECT_FALSE(desconhecida.Conflito());

    // Creates id 1 so the next insert with the same id hits the duplicate-key error.
    Executar(q, QStringLiteral("insert into usuario (id, login, senha) values (1, 'a', 'b')"));
    const auto duplicado =
        ErroDe([&] { Executar(q, QStringLiteral("insert into usuario (id, login, senha) values (1, 'c', 'd')")); });
    EXPECT_TRUE(duplicado.Texto().startsWith(QStringLiteral("O registro já existe no banco de dados.")))
        << duplicado.Texto().toStdString();

    // Duas conexões alterando a mesma linha: a segunda espera a primeira confirmar e recebe um
    // conflito, explicado em português.
    Executar(q, QStringLiteral("update usuario set login = 'x' where id = 1"));
    Fechar(q);
    // The update below runs inside this transaction and stays unconfirmed until
    // primeira.Confirmar(), which keeps the row taken while the other connection tries to write
    // it.
    TTransacao primeira(dm->Conexao());
    Executar(q, QStringLiteral("update usuario set login = 'y' where id = 1"));
    std::optional<TErroBanco> conflito;
    // The second connection's update blocks until the first confirms, so it must run on its own
    // thread; otherwise the main thread would wait on itself.
    std::thread outra([&] {
        {
            // A separate connection named "outra" is cloned from the main one's settings, because
            // a Qt SQL connection may only be used in the thread that created it.
            QSqlDatabase banco = QSqlDatabase::cloneDatabase(dm->Conexao().connectionName(), QStringLiteral("outra"));
            // ASSERT_TRUE inside a lambda only returns from the lambda, so a failed open leaves
            // conflito empty and the has_value check after join fails.
            ASSERT_TRUE(banco.open()) << banco.lastError().text().toStdString();
            conflito = ErroDe([&] {
                TTransacao segunda(banco);
                QSqlQuery q2(banco);
                Executar(q2, QStringLiteral("update usuario set login = 'z' where id = 1"));
            });
        }
        // The inner braces destroy banco and the query before removeDatabase, which Qt requires so
        // that no object still uses the "outra" connection.
        QSqlDatabase::removeDatabase(QStringLiteral("outra"));
    });
    // The pause gives the other thread time to start its update and wait on the row before the
    // first transaction confirms, which is the order this test checks.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Fechar(q);
    primeira.Confirmar();
    // conflito is written by the other thread, so it is read only after join.
    outra.join();
    ASSERT_TRUE(conflito.has_value());
    EXPECT_TRUE(conflito->Conflito()) << conflito->Texto().toStdString();
    EXPECT_TRUE(
        conflito->Texto().startsWith(QStringLiteral("Outro usuário ou programa está alterando os mesmos dados")))
        << conflito->Texto().toStdString();
}

TEST_F(ErroBanco, BancoQueNaoAbreDizIssoEmPortugues) {
    PrepararPastaAplicacao(Pasta());
    TdmConexao dm(Pasta());
    TParametrosConexao p;
    p.Database = QString::fromStdString((Pasta() / "nao-existe" / "X.FDB").string());
    const auto erro = ErroDe([&] { dm.Conectar(p); });
    EXPECT_FALSE(erro.Texto().startsWith(QStringLiteral("Erro no banco de dados."))) << erro.Texto().toStdString();
    EXPECT_TRUE(erro.Texto().contains(QStringLiteral("Texto do banco: "))) << erro.Texto().toStdString();
    EXPECT_FALSE(erro.Texto().startsWith(QStringLiteral("Unable"))) << erro.Texto().toStdString();
}

// Runs the same steps twice: once in one transaction with ids 11..13, then with each command
// confirmed alone with ids 21..23. The ids 1, 2, 1, 3 make the third step repeat base+1, which
// must fail, while the same prepared commands still work for base+3.
TEST_F(ErroBanco, ComandoRepetidoSegueDepoisDeUmErroDentroEForaDaTransacao) {
    auto dm = Abrir();
    // Reads every login with a fresh query on the same connection and trims it; it is used to tell
    // the repeated id apart from the first one and to check the final table.
    const auto logins = [&] {
        QSqlQuery q(dm->Conexao());
        Executar(q, QStringLiteral("select login from usuario order by id"));
        QStringList r;
        while (q.next())
            r << q.value(0).toString().trimmed();
        return r;
    };
    for (const bool comTransacao : {true, false}) {
        SCOPED_TRACE(comTransacao ? "numa transação" : "cada comando confirmado sozinho");
        // Offsets the rounds so their ids never collide, for example 10+1=11 in the first round
        // and 20+1=21 in the second.
        const int base = comTransacao ? 10 : 20;
        std::optional<TTransacao> transacao;
        if (comTransacao)
            transacao.emplace(dm->Conexao());
        // Fora de uma transação, a leitura vê o que foi confirmado depois da primeira execução dela.
        TComandoRepetido inserir(dm->Conexao(),
                                 QStringLiteral("insert into usuario (id, login, senha) values (:pId, :pLogin, 'x')"),
                                 comTransacao);
        TComandoRepetido ler(dm->Conexao(), QStringLiteral("select login from usuario where id = :pId"), comTransacao);
        for (const int n : {1, 2, 1, 3}) {
            const std::map<QString, QVariant> linha{{QStringLiteral("pId"), base + n},
                                                    {QStringLiteral("pLogin"), QStringLiteral("u%1").arg(base + n)}};
            // Trace for base 10: n=1 inserts u11, n=2 inserts u12, n=1 again finds u11 and takes
            // this branch, and n=3 inserts u13.
            if (n == 1 && logins().contains(QStringLiteral("u%1").arg(base + 1))) {
                // A repetida: o erro do banco em português, e o comando segue servindo às próximas.
                const auto erro = ErroDe([&] { inserir.Executar(linha); });
                EXPECT_TRUE(erro.Texto().startsWith(QStringLiteral("O registro já existe no banco de dados.")))
                    << erro.Texto().toStdString();
                continue;
            }
            inserir.Executar(linha);
            inserir.Terminar();
            // Reads back the row just inserted through the second prepared command, using only its
            // id as the parameter.
            auto& q = ler.Executar({{QStringLiteral("pId"), base + n}});
            ASSERT_TRUE(q.next());
            EXPECT_EQ(q.value(0).toString().trimmed(), QStringLiteral("u%1").arg(base + n));
            ler.Terminar();
        }
        if (transacao)
            transacao->Confirmar();
    }
    // Each round commits three rows and neither duplicate is added, so the table holds exactly
    // these six logins in id order.
    EXPECT_EQ(logins(), (QStringList{QStringLiteral("u11"), QStringLiteral("u12"), QStringLiteral("u13"),
                                     QStringLiteral("u21"), QStringLiteral("u22"), QStringLiteral("u23")}));
}

} // namespace
} // namespace quenvar::data::testes
