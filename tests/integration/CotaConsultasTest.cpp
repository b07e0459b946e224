// SPDX-License-Identifier: Apache-2.0
// Cota de consultas pela chave: 20 por hora por CNPJ, contadas em arquivo, e o bloqueio de uma
// hora depois de um consumo indevido; o relógio é movido, não esperado.
#include "workspace/manifestacao/CotaConsultas.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using quenvar::workspace::TCotaConsultas;

TEST(CotaConsultas, VinteNaHoraPorCNPJDepoisLiberaAPrimeiraEBloqueioDeUmaHora) {
    QTemporaryDir dir;
    QDateTime agora(QDate(2026, 12, 15), QTime(9, 0));
    const auto relogio = [&agora] { return agora; };
    TCotaConsultas cota(dir.path().toStdString(), 20, relogio);
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(cota.Reservar(QStringLiteral("11.222.333/0001-81"))) << i;
        agora = agora.addSecs(60);
    }
    QDateTime libera;
    EXPECT_FALSE(cota.Reservar(QStringLiteral("11222333000181"), &libera));
    EXPECT_EQ(libera, QDateTime(QDate(2026, 12, 15), QTime(10, 0)));
    EXPECT_EQ(TCotaConsultas::Mensagem(libera),
              QStringLiteral("Limite de consultas por chave atingido; tente após 10:00"));
    // Outro CNPJ tem a sua própria cota; outra instância (outro processo) vê a mesma contagem.
    EXPECT_TRUE(cota.Reservar(QStringLiteral("11444777000161")));
    TCotaConsultas outra(dir.path().toStdString(), 20, relogio);
    EXPECT_FALSE(outra.Reservar(QStringLiteral("11222333000181")));

    agora = QDateTime(QDate(2026, 12, 15), QTime(10, 0));
    EXPECT_TRUE(cota.Reservar(QStringLiteral("11222333000181")));
    EXPECT_FALSE(cota.Reservar(QStringLiteral("11222333000181"))); // a das 9:01 só sai às 10:01

    cota.Bloquear(QStringLiteral("11444777000161"));
    agora = agora.addSecs(3599);
    EXPECT_FALSE(cota.Reservar(QStringLiteral("11444777000161"), &libera));
    EXPECT_EQ(libera, QDateTime(QDate(2026, 12, 15), QTime(11, 0)));
    agora = agora.addSecs(1);
    EXPECT_TRUE(cota.Reservar(QStringLiteral("11444777000161")));
}

} // namespace
