// SPDX-License-Identifier: Apache-2.0
// Volta ao servidor de banco depois de uma conexão perdida (servidor reiniciado, parado além da
// ESPERA, rede que caiu): a janela aberta segue trabalhando na próxima operação, sem que o programa
// precise ser aberto de novo.
#pragma once

#include <QString>

namespace quenvar::data {

class TdmConexao;

/// Banco num servidor: confere se a conexão ainda responde e, perdida, conecta de novo e reabre as
/// consultas permanentes que estavam abertas (as listas voltam com pelo menos as linhas que
/// mostravam); as janelas ficam. Devolve vazio com a conexão em uso; senão a mensagem do servidor
/// fora do ar, e a próxima chamada tenta de novo. No banco embarcado não faz nada. Nunca lança.
QString RestabelecerConexao(TdmConexao& dm);

} // namespace quenvar::data
