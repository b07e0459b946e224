// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QSqlQuery>
#include <vector>

namespace quenvar::data {

/// Tabela que o banco ganhou depois do roteiro de criação.
struct TTabelaAdicional {
    const char* nome;
    const char* definicao;
};

/// Coluna que uma tabela existente ganhou depois do roteiro de criação.
struct TColunaAdicional {
    const char* tabela;
    const char* coluna;
    const char* tipo;
};

/// O que cada assunto acrescentou ao banco, em ordem de criação (uma coluna pode depender de uma
/// tabela anterior). Cada assunto mantém a sua parte da lista no arquivo .cpp.
const std::vector<TTabelaAdicional>& TabelasAdicionais();
const std::vector<TColunaAdicional>& ColunasAdicionais();

/// Cria na conexão as tabelas e colunas adicionais que faltarem, procuradas pelo nome nas tabelas de
/// sistema: um banco antigo também as ganha e a versaobd não muda.
void GarantirEstruturasAdicionais(QSqlQuery& consulta);

} // namespace quenvar::data
