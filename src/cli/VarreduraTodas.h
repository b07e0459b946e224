// SPDX-License-Identifier: Apache-2.0
// A varredura de várias empresas pelo quenvar-cli (buscar-nfe --todas e servico): os trabalhadores,
// a conexão de cada um e o texto de cada passo.
#pragma once

#include "workspace/VarreduraParalela.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace quenvar::data {
class TdmConexao;
}

namespace quenvar::cli {

/// `--paralelo N` dos argumentos ou, sem ele, [VARREDURA] PARALELO do config.ini. Lança ErroUso.
int TrabalhadoresPedidos(const std::vector<std::string>& args);

/// Conexão de um trabalhador: aberta como a do comando, esperando um banco embarcado ocupado.
std::unique_ptr<data::TdmConexao> ConectarBancoTrabalhador();

// Códigos de saída das buscas, para o cron: 0 consultado e gravado, 3 nada pedido (regra da hora
// ou outra varredura da empresa), 4 recusado ou bloqueado pela autoridade, 1 erro local.
inline constexpr int kGravado = 0;
inline constexpr int kErroLocal = 1;
inline constexpr int kNadaPedido = 3;
inline constexpr int kRecusado = 4;

/// O pior de dois códigos (o --todas devolve o pior): erro local > recusa > nada pedido > gravado.
int PiorCodigo(int a, int b);

/// Imprime o resultado de um passo no formato do buscar-nfe (linhas nome=valor em `saida`, as
/// caixas em `erro`) e devolve o código de saída do passo.
int ImprimirPasso(const workspace::TResultadoTarefa& r, std::ostream& saida, std::ostream& erro);

/// Uma linha só para o registro do servico (journal): empresa, tipo e o que o passo fez.
std::string LinhaRegistro(const workspace::TResultadoTarefa& r);

} // namespace quenvar::cli
