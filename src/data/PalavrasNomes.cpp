// SPDX-License-Identifier: Apache-2.0
#include "data/PalavrasNomes.h"

#include "data/DmConexao.h"
#include "data/ErroBanco.h"
#include "data/EstruturaBanco.h"
#include "data/Transacao.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <spdlog/spdlog.h>
#include <vector>

namespace quenvar::data {

namespace {

constexpr int kTamanhoNome = 200; ///< o tamanho de xml.emitenteNFe

// Palavra = sequência de letras e dígitos; as letras acentuadas do português (e vizinhas) valem a
// letra sem acento, e tudo o mais separa palavras. Palavras maiores que a coluna ficam cortadas
// (e o texto buscado é cortado do mesmo jeito, então o prefixo continua valendo).
const char* const kProcedimento = R"(CREATE OR ALTER PROCEDURE XML_PALAVRAS (TEXTO VARCHAR(200))
RETURNS (PALAVRA VARCHAR(40) CHARACTER SET ASCII)
AS
DECLARE I INTEGER = 1;
DECLARE N INTEGER;
DECLARE P INTEGER;
DECLARE C VARCHAR(1);
DECLARE T VARCHAR(200);
DECLARE W VARCHAR(200) CHARACTER SET ASCII = '';
BEGIN
  T = UPPER(TEXTO);
  N = COALESCE(CHAR_LENGTH(T), 0);
  WHILE (I <= N + 1) DO
  BEGIN
    C = IIF(I <= N, SUBSTRING(T FROM I FOR 1), ' ');
    IF (C BETWEEN 'A' AND 'Z' OR C BETWEEN '0' AND '9') THEN
      W = W || C;
    ELSE
    BEGIN
      P = POSITION(C IN 'ÁÀÂÃÄÅÇÉÈÊËÍÌÎÏÑÓÒÔÕÖÚÙÛÜÝ');
      IF (P > 0) THEN
        W = W || SUBSTRING('AAAAAACEEEEIIIINOOOOOUUUUY' FROM P FOR 1);
      ELSE IF (W <> '') THEN
      BEGIN
        PALAVRA = LEFT(W, 40);
        SUSPEND;
        W = '';
      END
    END
    I = I + 1;
  END
END)";

// Um nome entra no índice uma vez por empresa (as linhas seguintes do mesmo emitente só conferem);
// sai quando a última linha da empresa com ele deixa de usá-lo.
const char* const kGatilho = R"(CREATE OR ALTER TRIGGER XML_PALAVRAS_NOMES FOR XML
ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 0
AS
BEGIN
  IF (INSERTING OR (UPDATING AND (NEW.CERTIFICADO IS DISTINCT FROM OLD.CERTIFICADO
      OR NEW.EMITENTENFE IS DISTINCT FROM OLD.EMITENTENFE))) THEN
  BEGIN
    IF (NEW.CERTIFICADO IS NOT NULL AND NEW.EMITENTENFE IS NOT NULL AND NOT EXISTS(
        SELECT 1 FROM XML_PALAVRA WHERE CERTIFICADO = NEW.CERTIFICADO AND NOME = NEW.EMITENTENFE)) THEN
      INSERT INTO XML_PALAVRA (CERTIFICADO, PALAVRA, NOME)
        SELECT DISTINCT NEW.CERTIFICADO, PALAVRA, NEW.EMITENTENFE FROM XML_PALAVRAS(NEW.EMITENTENFE);
  END
  IF (DELETING OR (UPDATING AND (NEW.CERTIFICADO IS DISTINCT FROM OLD.CERTIFICADO
      OR NEW.EMITENTENFE IS DISTINCT FROM OLD.EMITENTENFE))) THEN
  BEGIN
    IF (NOT EXISTS(SELECT 1 FROM XML WHERE CERTIFICADO = OLD.CERTIFICADO AND EMITENTENFE = OLD.EMITENTENFE)) THEN
      DELETE FROM XML_PALAVRA WHERE CERTIFICADO = OLD.CERTIFICADO AND NOME = OLD.EMITENTENFE;
  END
END)";

const std::pair<const char*, const char*> kIndices[] = {
    // A busca: as palavras da empresa que começam pelo texto.
    {"IX_XML_PALAVRA", "CREATE INDEX IX_XML_PALAVRA ON XML_PALAVRA (CERTIFICADO, PALAVRA)"},
    // O gatilho e a conferência das outras palavras de um nome.
    {"IX_XML_PALAVRA_NOME", "CREATE INDEX IX_XML_PALAVRA_NOME ON XML_PALAVRA (CERTIFICADO, NOME)"},
};

/// Comando sem parâmetros e com o texto como está: o corpo dos procedimentos usa ":variável", que a
/// preparação do Qt tomaria por parâmetro.
void ExecutarDireto(QSqlQuery& q, const QString& sql) {
    q.finish();
    if (!q.exec(sql))
        throw TErroBanco(q.lastError().text());
    Fechar(q);
}

bool Existe(QSqlQuery& q, const QString& consulta, const QString& nome) {
    Executar(q, consulta, {{QStringLiteral("pnome"), nome}});
    const bool achou = q.next();
    Fechar(q);
    return achou;
}

bool ExisteGatilho(QSqlQuery& q) {
    return Existe(q,
                  QStringLiteral("select 1 from rdb$triggers where rdb$trigger_name = :pnome "
                                 "and coalesce(rdb$trigger_inactive, 0) = 0"),
                  QStringLiteral("XML_PALAVRAS_NOMES"));
}

/// Procedimento, índices e gatilho. Antes do gatilho, as empresas existentes ficam pendentes: as
/// linhas gravadas a partir dele ganham as palavras na hora, as anteriores pelo preenchimento.
void CriarObjetos(QSqlQuery& q) {
    if (!Existe(q, QStringLiteral("select 1 from rdb$procedures where rdb$procedure_name = :pnome"),
                QStringLiteral("XML_PALAVRAS"))) {
        spdlog::info("criando o procedimento XML_PALAVRAS");
        ExecutarDireto(q, QString::fromUtf8(kProcedimento));
    }
    for (const auto& [nome, definicao] : kIndices) {
        if (IndiceExiste(q, QString::fromLatin1(nome)))
            continue;
        spdlog::info("criando o índice {}", nome);
        ExecutarDireto(q, QString::fromLatin1(definicao));
    }
    if (!ExisteGatilho(q)) {
        ExecutarDireto(q,
                       QStringLiteral("insert into xml_palavra_pendente (certificado) select c.id from certificado c "
                                      "where not exists(select 1 from xml_palavra_pendente p "
                                      "where p.certificado = c.id)"));
        spdlog::info("criando o gatilho XML_PALAVRAS_NOMES");
        ExecutarDireto(q, QString::fromUtf8(kGatilho));
    }
}

/// As palavras dos nomes de uma empresa gravados antes do gatilho, e a empresa deixa de estar
/// pendente, numa transação. O número da empresa vem da tabela, nunca de fora do programa.
void PreencherEmpresa(const QSqlDatabase& banco, int empresa) {
    TTransacao t(banco);
    QSqlQuery q(banco);
    ExecutarDireto(q, QStringLiteral(R"(EXECUTE BLOCK AS
DECLARE N VARCHAR(200);
BEGIN
  FOR SELECT DISTINCT EMITENTENFE FROM XML WHERE CERTIFICADO = %1 AND EMITENTENFE IS NOT NULL INTO :N DO
    IF (NOT EXISTS(SELECT 1 FROM XML_PALAVRA WHERE CERTIFICADO = %1 AND NOME = :N)) THEN
      INSERT INTO XML_PALAVRA (CERTIFICADO, PALAVRA, NOME) SELECT DISTINCT %1, PALAVRA, :N FROM XML_PALAVRAS(:N);
  DELETE FROM XML_PALAVRA_PENDENTE WHERE CERTIFICADO = %1;
END)")
                          .arg(empresa));
    t.Confirmar();
}

} // namespace

void GarantirPalavrasDosNomes(const QSqlDatabase& banco) {
    QSqlQuery q(banco);
    try {
        CriarObjetos(q);
    } catch (const TErroBanco& e) {
        // Sem o índice a busca por nome só fica lenta (usa o LIKE); a próxima conexão tenta de novo.
        Fechar(q);
        spdlog::warn("índice de palavras dos nomes não criado: {}", e.what());
        return;
    }
    std::vector<int> pendentes;
    try {
        Executar(q, QStringLiteral("select certificado from xml_palavra_pendente order by certificado"));
        while (q.next())
            pendentes.push_back(q.value(0).toInt());
        Fechar(q);
    } catch (const TErroBanco& e) {
        Fechar(q);
        spdlog::warn("empresas pendentes do índice de palavras não lidas: {}", e.what());
        return;
    }
    if (pendentes.empty())
        return;
    spdlog::info("preenchendo o índice de palavras dos nomes de {} empresa(s); a busca por nome dessas empresas "
                 "usa o LIKE até o fim",
                 pendentes.size());
    QElapsedTimer total;
    total.start();
    for (size_t i = 0; i < pendentes.size(); ++i) {
        QElapsedTimer tempo;
        tempo.start();
        try {
            PreencherEmpresa(banco, pendentes[i]);
        } catch (const TErroBanco& e) {
            spdlog::warn("palavras dos nomes da empresa {} não preenchidas: {}", pendentes[i], e.what());
            return;
        }
        spdlog::info("palavras dos nomes da empresa {} preenchidas ({} de {}) em {} ms", pendentes[i], i + 1,
                     pendentes.size(), tempo.elapsed());
    }
    spdlog::info("índice de palavras dos nomes preenchido em {} ms", total.elapsed());
}

bool PalavrasProntas(QSqlQuery& q, int empresa) {
    // Sem o gatilho as linhas novas não ganhariam palavras; com a empresa pendente faltam as antigas.
    Executar(q,
             QStringLiteral("select 1 from rdb$database where exists(select 1 from rdb$triggers "
                            "where rdb$trigger_name = 'XML_PALAVRAS_NOMES' and coalesce(rdb$trigger_inactive, 0) = 0) "
                            "and not exists(select 1 from xml_palavra_pendente where certificado = :pEmpresa)"),
             {{QStringLiteral("pEmpresa"), empresa}});
    const bool prontas = q.next();
    Fechar(q);
    return prontas;
}

QStringList PalavrasDoTexto(QSqlQuery& q, const QString& texto) {
    Executar(q, QStringLiteral("select palavra from xml_palavras(:ptexto)"),
             {{QStringLiteral("ptexto"), texto.left(kTamanhoNome)}});
    QStringList palavras;
    while (q.next()) {
        const QString p = q.value(0).toString();
        if (!palavras.contains(p))
            palavras << p;
    }
    Fechar(q);
    return palavras;
}

std::optional<QStringList> NomesComAsPalavras(QSqlQuery& q, int empresa, const QStringList& palavras, int limite) {
    if (palavras.isEmpty())
        return QStringList{};
    // A palavra com menos nomes conduz; as outras são conferidas nos nomes dela, pelo índice do nome.
    qsizetype condutora = 0;
    if (palavras.size() > 1) {
        constexpr int kContarAte = 10000;
        long long menor = -1;
        for (qsizetype i = 0; i < palavras.size(); ++i) {
            Executar(
                q,
                QStringLiteral("select count(*) from (select 1 as u from xml_palavra where certificado = :pEmpresa "
                               "and palavra starting with :pPalavra rows %1)")
                    .arg(kContarAte),
                {{QStringLiteral("pEmpresa"), empresa}, {QStringLiteral("pPalavra"), palavras[i]}});
            const long long n = q.next() ? q.value(0).toLongLong() : 0;
            Fechar(q);
            if (menor < 0 || n < menor) {
                menor = n;
                condutora = i;
            }
        }
    }
    QString sql = QStringLiteral("select distinct p.nome from xml_palavra p where p.certificado = :pEmpresa "
                                 "and p.palavra starting with :pPalavra0");
    std::map<QString, QVariant> parametros{{QStringLiteral("pEmpresa"), empresa},
                                           {QStringLiteral("pPalavra0"), palavras[condutora]}};
    int n = 0;
    for (qsizetype i = 0; i < palavras.size(); ++i) {
        if (i == condutora)
            continue;
        const QString nome = QStringLiteral("pPalavra%1").arg(++n);
        sql += QStringLiteral(" and exists(select 1 from xml_palavra o where o.certificado = p.certificado "
                              "and o.nome = p.nome and o.palavra starting with :%1)")
                   .arg(nome);
        parametros.emplace(nome, palavras[i]);
    }
    Executar(q, sql, parametros);
    QStringList nomes;
    while (q.next()) {
        if (nomes.size() >= limite) {
            Fechar(q);
            return std::nullopt;
        }
        nomes << q.value(0).toString();
    }
    Fechar(q);
    return nomes;
}

} // namespace quenvar::data
