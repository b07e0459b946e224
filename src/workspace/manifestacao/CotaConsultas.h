// SPDX-License-Identifier: Apache-2.0
// TCotaConsultas: quantas consultas pela chave de acesso cada CNPJ ainda pode fazer nesta hora.
#pragma once

#include "data/CotaConsultasBanco.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>

namespace quenvar::workspace {

/// A autoridade aceita por volta de 20 consultas por chave ou NSU por hora de um CNPJ; passar disso
/// rende 656 (consumo indevido) para a empresa inteira, inclusive para a varredura. Criada sobre a
/// conexão, a cota é a do banco (tabela COTA_CONSULTA, data::TCotaConsultasBanco): a mesma para a
/// janela, a linha de comando, a varredura (consNSU) e os outros computadores que usam o banco.
/// Criada sobre uma pasta, é contada em arquivos dela ("consultas-chave"), só neste computador.
/// Conta a consulta antes de ela sair: um pedido perdido no caminho também gasta.
class TCotaConsultas {
public:
    using TRelogio = std::function<QDateTime()>;
    static constexpr int LimitePadrao = 20;

    explicit TCotaConsultas(std::filesystem::path pastaAplicacao, int limite = LimitePadrao, TRelogio relogio = {});
    /// Cota contada no banco da conexão (compartilhada por todos os programas que o usam).
    explicit TCotaConsultas(QSqlDatabase banco, int limite = LimitePadrao, TRelogio relogio = {});

    /// Reserva uma consulta para o CNPJ. Sem saldo devolve falso e põe em `liberaEm` o momento em
    /// que a próxima fica livre.
    bool Reservar(const QString& cnpj, QDateTime* liberaEm = nullptr);
    /// O serviço respondeu consumo indevido: nenhuma consulta do CNPJ até uma hora depois de agora.
    void Bloquear(const QString& cnpj);
    /// "Limite de consultas por chave atingido; tente após HH:MM".
    static QString Mensagem(const QDateTime& liberaEm);

    QDateTime Agora() const { return FRelogio ? FRelogio() : QDateTime::currentDateTime(); }

    struct Registro;

private:
    std::filesystem::path Arquivo(const QString& cnpj) const;
    /// Lê o registro do CNPJ sob trava (deste e de outros processos), aplica a alteração e grava
    /// quando ela devolve verdadeiro; devolve o que ela devolveu.
    template <class TAlteracao> bool Alterar(const QString& cnpj, TAlteracao alteracao);

    std::optional<data::TCotaConsultasBanco> FBanco;
    std::filesystem::path FPasta;
    int FLimite;
    TRelogio FRelogio;
    std::mutex FTrava;
};

} // namespace quenvar::workspace
