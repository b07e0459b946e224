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

/// Imprime o resultado de um passo no formato do buscar-nfe (linhas nome=valor em `saida`, as
/// caixas em `erro`) e devolve o código de saída do passo.
int ImprimirPasso(const workspace::TResultadoTarefa& r, std::ostream& saida, std::ostream& erro);

/// Uma linha só para o registro do servico (journal): empresa, tipo e o que o passo fez.
std::string LinhaRegistro(const workspace::TResultadoTarefa& r);

} // namespace quenvar::cli
