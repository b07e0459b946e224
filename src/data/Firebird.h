// SPDX-License-Identifier: Apache-2.0
// Detalhes do Firebird que o QtSql não cobre: ambiente do motor embarcado e CREATE DATABASE.
#pragma once

#include <QString>
#include <chrono>

namespace quenvar::data {

/// Onde e como chegar ao banco (config.ini, seção CONFIG).
struct TParametrosConexao {
    QString Server;   ///< vazio = motor embarcado, no arquivo local Database
    QString Porta;    ///< porta TCP do servidor; vazio = 3050
    QString Database; ///< caminho do arquivo do banco (no servidor, ou local)
    QString User;
    QString Senha;
    /// Espera máxima por uma resposta do servidor (ESPERA, em segundos; padrão 60). Sem efeito no
    /// banco embarcado.
    std::chrono::milliseconds Espera{std::chrono::seconds(60)};

    bool Embarcado() const { return Server.trimmed().isEmpty(); }
};

/// Prepara o ambiente do motor embarcado antes do primeiro uso do cliente Firebird: sem
/// FIREBIRD_LOCK definida, usa a pasta de travas ~/.cache/quenvar/firebird (a padrão, /tmp/firebird,
/// pode ter sido criada por outro usuário e ficar sem permissão). Todos os processos do mesmo
/// usuário usam a mesma pasta. Chamar antes de conectar.
void PrepararAmbienteFirebird();

/// Cria um banco vazio (UTF8, dialeto 3) pelo cliente Firebird. Lança TErroBanco com o texto do
/// Firebird se falhar (arquivo já existente, servidor fora do ar, senha errada...).
void CriarBancoVazio(const TParametrosConexao& p);

/// Caminho no formato do Firebird: "servidor/porta:arquivo" ou só o arquivo (embarcado).
QString CaminhoFirebird(const TParametrosConexao& p);

} // namespace quenvar::data
