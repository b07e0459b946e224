// SPDX-License-Identifier: Apache-2.0
// Chaves tomadas por computador e operação, com prazo na hora do banco, e os eventos aceitos.
#include "workspace/manifestacao/CoordenacaoChaves.h"

#include "data/BancoTemporario.h"

#include <QSqlQuery>
#include <QVariant>

namespace quenvar::workspace {
namespace {

class Coordenacao : public data::testes::BancoTemporario {
protected:
    void SetUp() override {
        BancoTemporario::SetUp();
        dm = Abrir();
        ASSERT_TRUE(dm->Conectado());
    }
    /// Uma chave tomada por outro computador, com o prazo vencendo daqui a `segundos`.
    void DeOutro(const QString& chave, const QString& operacao, int segundos) {
        QSqlQuery q(dm->Conexao());
        q.prepare(QStringLiteral("update or insert into CHAVE_EM_USO (CHAVE, OPERACAO, DONO, ATE) values (:c, :o, "
                                 "'outro:1:1', dateadd(cast(:s as integer) second to current_timestamp)) "
                                 "matching (CHAVE, OPERACAO)"));
        q.bindValue(QStringLiteral(":c"), chave);
        q.bindValue(QStringLiteral(":o"), operacao);
        q.bindValue(QStringLiteral(":s"), segundos);
        ASSERT_TRUE(q.exec());
    }
    QString Dono(const QString& chave, const QString& operacao) {
        QSqlQuery q(dm->Conexao());
        q.prepare(QStringLiteral("select DONO from CHAVE_EM_USO where CHAVE = :c and OPERACAO = :o"));
        q.bindValue(QStringLiteral(":c"), chave);
        q.bindValue(QStringLiteral(":o"), operacao);
        EXPECT_TRUE(q.exec());
        return q.next() ? q.value(0).toString() : QString();
    }
    std::unique_ptr<data::TdmConexao> dm;
};

const QString K = QStringLiteral("35240511222333000181550010000000011000000010");
const QString E = QStringLiteral("evento-210210");

TEST_F(Coordenacao, ChaveDeOutroComputadorSoComPrazoVencido) {
    DeOutro(K, E, 120);
    EXPECT_FALSE(TomarChave(*dm, K, E));
    EXPECT_EQ(Dono(K, E), QStringLiteral("outro:1:1"));
    // Outra operação da mesma chave é independente.
    EXPECT_TRUE(TomarChave(*dm, K, QStringLiteral("download")));
    // Devolver só devolve a nossa.
    DevolverChave(*dm, K, E);
    EXPECT_EQ(Dono(K, E), QStringLiteral("outro:1:1"));

    // Prazo vencido (processo que caiu): a chave passa a este computador.
    DeOutro(K, E, -5);
    EXPECT_TRUE(TomarChave(*dm, K, E));
    EXPECT_EQ(Dono(K, E), DonoDestePrograma());
    EXPECT_TRUE(TomarChave(*dm, K, E)) << "quem já a tem a renova";
    DevolverChave(*dm, K, E);
    EXPECT_TRUE(Dono(K, E).isEmpty());
}

TEST_F(Coordenacao, SoEventosAceitosFicamRegistrados) {
    EXPECT_FALSE(EventoRegistrado(*dm, K, 210210));
    RegistrarEvento(*dm, K, 210210, 215, QStringLiteral("Rejeicao: falha no schema"));
    EXPECT_FALSE(EventoRegistrado(*dm, K, 210210));
    RegistrarEvento(*dm, K, 210210, 135, QStringLiteral("Evento registrado e vinculado a NF-e"));
    const auto r = EventoRegistrado(*dm, K, 210210);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->cStat, 135);
    EXPECT_EQ(r->xMotivo, QStringLiteral("Evento registrado e vinculado a NF-e"));
    EXPECT_FALSE(EventoRegistrado(*dm, K, 210200)) << "outro código, outro evento";
}

} // namespace
} // namespace quenvar::workspace
