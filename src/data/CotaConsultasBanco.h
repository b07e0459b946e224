// SPDX-License-Identifier: Apache-2.0
// TCotaConsultasBanco: as consultas por NSU (consNSU) e por chave de acesso (consChNFe) que cada CNPJ
// ainda pode fazer na hora, contadas no banco. Todos os programas que usam o mesmo banco (estações,
// servidor com cron) gastam a mesma cota, e o bloqueio de uma hora depois de um 656 vale para todos.
#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <functional>

namespace quenvar::data {

class TCotaConsultasBanco {
public:
    using TRelogio = std::function<QDateTime()>;
    static constexpr int LimitePadrao = 20;

    explicit TCotaConsultasBanco(QSqlDatabase banco, int limite = LimitePadrao, TRelogio relogio = {});

    /// Reserva uma consulta para o CNPJ (só os dígitos contam). Sem saldo devolve falso e põe em
    /// `liberaEm` o momento em que a próxima fica livre. A consulta conta antes de sair: um pedido
    /// perdido no caminho também gasta. Lança TErroBanco.
    bool Reservar(const QString& cnpj, QDateTime* liberaEm = nullptr);
    /// A autoridade respondeu consumo indevido a uma consulta por NSU ou chave: nenhuma consulta
    /// desse tipo do CNPJ até uma hora depois de agora. Lança TErroBanco.
    void Bloquear(const QString& cnpj);
    /// Quantas consultas o CNPJ ainda tem nesta hora (0 se bloqueado). Lança TErroBanco.
    int Saldo(const QString& cnpj);

    QDateTime Agora() const { return FRelogio ? FRelogio() : QDateTime::currentDateTime(); }

private:
    struct TRegistro;
    /// Lê o registro do CNPJ travado para esta transação, aplica a alteração e grava quando ela
    /// devolve verdadeiro. Conflito com outro processo: tenta de novo algumas vezes.
    template <class TAlteracao> bool Alterar(const QString& cnpj, TAlteracao alteracao);

    QSqlDatabase FBanco;
    int FLimite;
    TRelogio FRelogio;
};

/// Só os dígitos do CNPJ ("11.222.333/0001-81" → "11222333000181").
QString DigitosCNPJ(const QString& cnpj);

} // namespace quenvar::data
