// SPDX-License-Identifier: Apache-2.0
#include "data/EstruturasAdicionais.h"

#include "data/DmConexao.h"

#include <spdlog/spdlog.h>

namespace quenvar::data {

const std::vector<TTabelaAdicional>& TabelasAdicionais() {
    static const std::vector<TTabelaAdicional> tabelas{
        // As marcas das listas são da sessão de quem as faz: numa tabela temporária da conexão,
        // "marcar todos" não grava (nem espera o disco por) dezenas de milhares de linhas da tabela
        // xml, e as marcas de um computador não apagam nem somam às de outro que usa o mesmo banco.
        {"XML_MARCA", "CREATE GLOBAL TEMPORARY TABLE XML_MARCA (ID INTEGER NOT NULL PRIMARY KEY) "
                      "ON COMMIT PRESERVE ROWS"},
        // Os documentos que a varredura não conseguiu gravar, pedidos de novo por NSU nos passos
        // seguintes: voltar o ultNSU da empresa rende 656 da autoridade e perde o documento.
        {"NSU_RETIDO", "CREATE TABLE NSU_RETIDO (CERTIFICADO INTEGER NOT NULL, CTE SMALLINT NOT NULL, "
                       "NSU BIGINT NOT NULL, CONSTRAINT PK_NSU_RETIDO PRIMARY KEY (CERTIFICADO, CTE, NSU))"},
        // As palavras dos nomes dos emitentes, por empresa, para a busca por nome das listas
        // (mantidas pelo gatilho e pelo preenchimento de data/PalavrasNomes.cpp).
        {"XML_PALAVRA", "CREATE TABLE XML_PALAVRA (CERTIFICADO INTEGER NOT NULL, "
                        "PALAVRA VARCHAR(40) CHARACTER SET ASCII NOT NULL, NOME VARCHAR(200) NOT NULL)"},
        // Empresas cujos nomes gravados antes do gatilho ainda não estão em XML_PALAVRA.
        {"XML_PALAVRA_PENDENTE", "CREATE TABLE XML_PALAVRA_PENDENTE (CERTIFICADO INTEGER NOT NULL PRIMARY KEY)"},
    };
    return tabelas;
}

const std::vector<TColunaAdicional>& ColunasAdicionais() {
    static const std::vector<TColunaAdicional> colunas{};
    return colunas;
}

namespace {

bool Existe(QSqlQuery& q, const QString& consulta, const std::map<QString, QVariant>& parametros) {
    Executar(q, consulta, parametros);
    const bool achou = q.next();
    Fechar(q);
    return achou;
}

} // namespace

void GarantirEstruturasAdicionais(QSqlQuery& q) {
    for (const auto& t : TabelasAdicionais()) {
        const auto nome = QString::fromLatin1(t.nome);
        if (Existe(q, QStringLiteral("select 1 from rdb$relations where rdb$relation_name = :pnome"),
                   {{QStringLiteral("pnome"), nome}}))
            continue;
        spdlog::info("criando a tabela {}", t.nome);
        Executar(q, QString::fromLatin1(t.definicao));
        Fechar(q);
    }
    for (const auto& c : ColunasAdicionais()) {
        // Nomes sem aspas são guardados em maiúsculas nas tabelas de sistema.
        const auto tabela = QString::fromLatin1(c.tabela).toUpper();
        const auto coluna = QString::fromLatin1(c.coluna).toUpper();
        if (Existe(q,
                   QStringLiteral("select 1 from rdb$relation_fields where rdb$relation_name = :ptabela "
                                  "and trim(rdb$field_name) = :pcoluna"),
                   {{QStringLiteral("ptabela"), tabela}, {QStringLiteral("pcoluna"), coluna}}))
            continue;
        spdlog::info("criando a coluna {}.{}", c.tabela, c.coluna);
        // Nomes e tipos vêm da lista fixa acima, nunca de fora do programa.
        Executar(q, QStringLiteral("ALTER TABLE %1 ADD %2 %3").arg(tabela, coluna, QString::fromLatin1(c.tipo)));
        Fechar(q);
    }
}

} // namespace quenvar::data
