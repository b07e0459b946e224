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
        // Varreduras sem perda nem consumo indevido: a vez de um só processo por empresa e tipo de
        // documento (com prazo, para a de um processo morto vencer sozinha) e a cota de consultas por
        // NSU e por chave de cada CNPJ, vistas por todos os programas que usam o mesmo banco.
        {"CONCESSAO", "CREATE TABLE CONCESSAO (RECURSO VARCHAR(80) NOT NULL PRIMARY KEY, "
                      "DONO VARCHAR(120) NOT NULL, ATE TIMESTAMP NOT NULL)"},
        {"COTA_CONSULTA", "CREATE TABLE COTA_CONSULTA (CNPJ VARCHAR(14) NOT NULL PRIMARY KEY, "
                          "CONSULTAS VARCHAR(1000), BLOQUEIO_ATE BIGINT)"},
        // A chave do escritório, que cifra as senhas dos certificados para todos os computadores do
        // banco: aqui só o identificador e um verificador (a chave fica em cada computador).
        {"CHAVE_ESCRITORIO", "CREATE TABLE CHAVE_ESCRITORIO (ID SMALLINT NOT NULL PRIMARY KEY, "
                             "ESCRITORIO VARCHAR(32) NOT NULL, VERIFICADOR VARCHAR(64) NOT NULL)"},
        // O XML de cada documento gravado, comprimido (qCompress) e com o SHA-256 do conteúdo: a
        // impressão e a exportação funcionam em qualquer computador do escritório.
        {"XML_DOCUMENTO", "CREATE TABLE XML_DOCUMENTO (CERTIFICADO INTEGER NOT NULL, CHAVE VARCHAR(44) NOT NULL, "
                          "TAMANHO INTEGER NOT NULL, RESUMO CHAR(64) NOT NULL, CONTEUDO BLOB SUB_TYPE 0 NOT NULL, "
                          "CONSTRAINT PK_XML_DOCUMENTO PRIMARY KEY (CERTIFICADO, CHAVE))"},
        // Chave tomada por um computador para um evento ou um download, até ATE (hora do servidor):
        // dois computadores não mandam o mesmo evento nem pedem o mesmo documento ao mesmo tempo.
        {"CHAVE_EM_USO", "CREATE TABLE CHAVE_EM_USO (CHAVE VARCHAR(44) NOT NULL, OPERACAO VARCHAR(20) NOT NULL, "
                         "DONO VARCHAR(100) NOT NULL, ATE TIMESTAMP NOT NULL, "
                         "CONSTRAINT PK_CHAVE_EM_USO PRIMARY KEY (CHAVE, OPERACAO))"},
        // Eventos aceitos pela autoridade, por chave e código: respondidos daqui, sem novo envio.
        {"EVENTO_REGISTRADO",
         "CREATE TABLE EVENTO_REGISTRADO (CHAVE VARCHAR(44) NOT NULL, TPEVENTO INTEGER NOT NULL, "
         "CSTAT INTEGER NOT NULL, XMOTIVO VARCHAR(255), QUANDO TIMESTAMP NOT NULL, DONO VARCHAR(100), "
         "CONSTRAINT PK_EVENTO_REGISTRADO PRIMARY KEY (CHAVE, TPEVENTO))"},
        // Os eventos de cada chave, os registrados por este programa (ORIGEM 'N') e os vistos na
        // distribuição (ORIGEM 'D', de outros atores ou de outro programa): o histórico e os prazos.
        {"EVENTO_DFE", "CREATE TABLE EVENTO_DFE (CERTIFICADO INTEGER NOT NULL, CHAVENFE VARCHAR(44) NOT NULL, "
                       "TPEVENTO VARCHAR(6) NOT NULL, NSEQEVENTO SMALLINT NOT NULL, ORIGEM CHAR(1) NOT NULL, "
                       "XEVENTO VARCHAR(100), AUTOR VARCHAR(14), DHEVENTO TIMESTAMP, DHREGISTRO TIMESTAMP, "
                       "NPROT VARCHAR(20), CONSTRAINT PK_EVENTO_DFE PRIMARY KEY (CERTIFICADO, CHAVENFE, TPEVENTO, "
                       "NSEQEVENTO))"},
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
    static const std::vector<TColunaAdicional> colunas{
        // Varreduras sem perda nem consumo indevido: a hora da última consulta CT-e (a regra da hora
        // vale para os dois tipos) e, por NSU retido, as tentativas, a última delas, o motivo da
        // última falha e se já foi desistido dele ("Rejeitados").
        {"certificado", "ULTIMACONSULTACTE", "TIMESTAMP"},
        {"NSU_RETIDO", "TENTATIVAS", "INTEGER DEFAULT 0 NOT NULL"},
        {"NSU_RETIDO", "ULTIMA_TENTATIVA", "TIMESTAMP"},
        {"NSU_RETIDO", "MOTIVO", "VARCHAR(1000)"},
        {"NSU_RETIDO", "REJEITADO", "SMALLINT DEFAULT 0 NOT NULL"},
        // Conferência da autenticidade do documento completo: "V" válida, "I" inválida, "N" não
        // verificada (o motivo diz por quê), "R" só o resumo; nula enquanto não conferido.
        {"xml", "assinatura", "varchar(1)"},
        {"xml", "assinaturamotivo", "varchar(500)"},
        {"xml", "assinaturadata", "timestamp"},
        // Prazos da manifestação e espera do XML completo: a autorização vem do resumo ou do
        // documento completo; Ciência e evento conclusivo, do primeiro registro (nosso ou visto);
        // resumo e XML completo, de quando chegaram.
        {"XML", "DATAAUTORIZACAO", "TIMESTAMP"},
        {"XML", "DATACIENCIA", "TIMESTAMP"},
        {"XML", "DATACONCLUSAO", "TIMESTAMP"},
        {"XML", "DATARESUMO", "TIMESTAMP"},
        {"XML", "DATACOMPLETO", "TIMESTAMP"},
        // Último pedido automático do XML completo pela chave (um a cada espera, dentro da cota).
        {"XML", "TENTATIVADOWNLOAD", "TIMESTAMP"},
        // Ciência automática dos resumos novos, desligada até a empresa pedir.
        {"CERTIFICADO", "CIENCIAAUTOMATICA", "SMALLINT DEFAULT 0"},
    };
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
