// SPDX-License-Identifier: Apache-2.0
// Operações da tabela certificado (empresas): carregar, incluir, alterar, excluir e listar para a
// seleção. A senha do certificado vai cifrada para a coluna e volta em claro só para quem a usa.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace quenvar::data {

class TdmConexao;

/// As 27 UFs na ordem do seletor do cadastro.
const QStringList& UFsCadastro();

struct TEmpresa {
    int id = 0;
    QString CNPJ;
    QString nome;
    QString UF;
    QString senha;         ///< em claro (cifrada só na coluna)
    QString senhaGuardada; ///< o valor da coluna, como lido (só em CarregarEmpresa)
    /// Na alteração, grava senhaGuardada como está em vez de cifrar `senha` (senha que este usuário
    /// não consegue decifrar e que ninguém redigitou).
    bool manterSenhaGuardada = false;
    QString ultimonsu = QStringLiteral("0");
    QString email;
    QString numserie;
    QString empresa;
    QString pasta;
    QString validade;
};

/// Lê a empresa `id`; com `decifrar`, também a senha em claro. Lança TErroBanco se não existir, se
/// o banco falhar ou se a senha não puder ser decifrada.
TEmpresa CarregarEmpresa(TdmConexao& dm, int id, bool decifrar = true);
/// Inclui (id ignorado). Lança TErroBanco: Último NSU que não seja de 1 a 15 dígitos, erro do banco.
void IncluirEmpresa(TdmConexao& dm, const TEmpresa& e);
/// Altera a linha e.id. Lança TErroBanco (inclusive se a linha não existir mais).
void AlterarEmpresa(TdmConexao& dm, const TEmpresa& e);
/// Exclui a linha `id` (os documentos da empresa ficam). Lança TErroBanco.
void ExcluirEmpresa(TdmConexao& dm, int id);

struct TItemEmpresa {
    int id = 0;
    QString nome;
    QString CNPJ;
};
/// "SELECT * FROM certificado", na ordem devolvida. Lança TErroBanco.
std::vector<TItemEmpresa> ListarEmpresas(TdmConexao& dm);

} // namespace quenvar::data
