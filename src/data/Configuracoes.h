// SPDX-License-Identifier: Apache-2.0
// A linha única de configuracoes (id 1): intervalo da busca automática e pasta.
#pragma once

#include <QString>
#include <optional>

namespace quenvar::data {

class TdmConexao;

struct TConfiguracoes {
    std::optional<int> tempo; ///< minutos; vazio se nulo
    QString pasta;            ///< nulo vira texto vazio
};

/// Lê a linha id 1. Lança TErroBanco se o banco falhar ou a linha não existir.
TConfiguracoes LerConfiguracoes(TdmConexao& dm);
/// Grava tempo e pasta na linha id 1. Lança TErroBanco.
void SalvarConfiguracoes(TdmConexao& dm, int tempo, const QString& pasta);

} // namespace quenvar::data
