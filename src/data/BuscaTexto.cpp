// SPDX-License-Identifier: Apache-2.0
#include "data/BuscaTexto.h"

#include "data/DmConexao.h"
#include "data/EstruturaBanco.h"
#include "data/PalavrasNomes.h"

#include <QRegularExpression>
#include <QSqlQuery>

namespace quenvar::data {

namespace {

/// Acima de tantos nomes a busca confere as palavras linha a linha, na ordem da lista: palavra tão
/// comum enche a primeira tela logo, e listar os nomes no comando custaria mais.
constexpr int kMaxNomes = 500;
/// Até tantas linhas pelos índices dos filtros, a lista ordena só elas (cláusula PLAN).
constexpr int kPoucasLinhas = 5000;

/// Uma condição do filtro e os índices que a resolvem (vazio: conferida linha a linha).
struct TCondicao {
    QString sql;
    QStringList indices;
    std::vector<std::pair<QString, QVariant>> parametros;
};

/// Os dígitos de um texto que só tem dígitos e a pontuação do CNPJ/CPF; vazio nos outros casos.
QString DigitosDoCnpj(const QString& texto) {
    static const QRegularExpression re(QStringLiteral("^[0-9./\\-\\s]+$"));
    if (!re.match(texto).hasMatch())
        return {};
    QString digitos;
    for (const QChar c : texto)
        if (c.isDigit())
            digitos += c;
    return digitos;
}

TCondicao CondicaoNome(QSqlQuery& q, int empresa, const QString& texto) {
    std::vector<std::pair<QString, QVariant>> parametros;
    const QString cnpj = DigitosDoCnpj(texto);
    const QStringList palavras = PalavrasDoTexto(q, texto);
    const auto nomes = NomesComAsPalavras(q, empresa, palavras, kMaxNomes);
    QStringList ou;
    bool indexada = true;
    if (!nomes) {
        QStringList todas;
        for (qsizetype i = 0; i < palavras.size(); ++i) {
            const QString p = QStringLiteral("pPalavra%1").arg(i);
            todas << QStringLiteral("exists(select 1 from xml_palavra p where p.certificado = xml.certificado "
                                    "and p.nome = xml.emitenteNFe and p.palavra starting with :%1)")
                         .arg(p);
            parametros.emplace_back(p, palavras[i]);
        }
        ou << QLatin1Char('(') + todas.join(QStringLiteral(" and ")) + QLatin1Char(')');
        indexada = false;
    } else if (!nomes->isEmpty()) {
        QStringList marcas;
        for (qsizetype i = 0; i < nomes->size(); ++i) {
            const QString p = QStringLiteral("pNome%1").arg(i);
            marcas << QLatin1Char(':') + p;
            parametros.emplace_back(p, nomes->at(i));
        }
        ou << QStringLiteral("emitenteNFe in (") + marcas.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    if (!cnpj.isEmpty()) {
        ou << QStringLiteral("emitenteCNPJ starting with :pCnpj");
        parametros.emplace_back(QStringLiteral("pCnpj"), cnpj);
    }
    if (ou.isEmpty()) // nenhum nome confere: condição falsa que o índice do nome resolve sem ler a empresa
        ou << QStringLiteral("(emitenteNFe is null and emitenteNFe is not null)");
    TCondicao c{
        QStringLiteral("\n AND (") + ou.join(QStringLiteral(" or ")) + QLatin1Char(')'), {}, std::move(parametros)};
    if (indexada) {
        c.indices << QStringLiteral("IX_XML_ORDEM_EMITENTENFE");
        if (!cnpj.isEmpty())
            c.indices << QStringLiteral("IX_XML_ORDEM_EMITENTECNPJ");
    }
    return c;
}

/// O número fica gravado com os 9 dígitos da chave (zeros à esquerda); linhas antigas podem tê-lo sem
/// os zeros. As duas formas do número digitado valem.
TCondicao CondicaoNumero(const QString& texto) {
    QString numero = texto.trimmed();
    QString completo = numero;
    static const QRegularExpression digitos(QStringLiteral("^[0-9]+$"));
    if (digitos.match(numero).hasMatch()) {
        while (numero.size() > 1 && numero.startsWith(QLatin1Char('0')))
            numero.remove(0, 1);
        completo = numero.rightJustified(9, QLatin1Char('0'));
    }
    return {QStringLiteral("\n AND numNFE in (:pNum, :pNum9)"),
            {QStringLiteral("IX_XML_ORDEM_NUMNFE")},
            {{QStringLiteral("pNum"), numero}, {QStringLiteral("pNum9"), completo}}};
}

bool IndicesExistem(QSqlQuery& q, const QStringList& indices) {
    for (const auto& nome : indices)
        if (!IndiceExiste(q, nome))
            return false;
    return true;
}

} // namespace

TCondicoesBusca CondicoesBusca(const QSqlDatabase& banco, int empresa, const QString& nome, const QString& numero) {
    TCondicoesBusca r;
    if (nome.isEmpty() && numero.isEmpty())
        return r;
    QSqlQuery q(banco);
    std::vector<TCondicao> condicoes;
    if (!nome.isEmpty()) {
        if (PalavrasProntas(q, empresa)) {
            condicoes.push_back(CondicaoNome(q, empresa, nome));
        } else {
            // Índice de palavras ainda não preenchido para a empresa: a busca antiga, que lê tudo.
            const QString padrao = QLatin1Char('%') + nome + QLatin1Char('%');
            condicoes.push_back({QStringLiteral("\n AND ((emitenteNFe LIKE :pBusca) or "
                                                "(emitenteCNPJ LIKE cast(:pBusca2 as varchar(250))))"),
                                 {},
                                 {{QStringLiteral("pBusca"), padrao}, {QStringLiteral("pBusca2"), padrao}}});
        }
    }
    if (!numero.isEmpty())
        condicoes.push_back(CondicaoNumero(numero));

    QString indexadas;
    QStringList indices;
    std::map<QString, QVariant> parametros{{QStringLiteral("pEmpresa"), empresa}};
    for (const auto& c : condicoes) {
        r.sql += c.sql;
        r.parametros.insert(r.parametros.end(), c.parametros.begin(), c.parametros.end());
        if (!c.indices.isEmpty()) {
            indexadas += c.sql;
            indices += c.indices;
            parametros.insert(c.parametros.begin(), c.parametros.end());
        }
    }
    if (indices.isEmpty() || !IndicesExistem(q, indices))
        return r;
    const QString plano = QStringLiteral("\n PLAN (XML INDEX (%1))").arg(indices.join(QStringLiteral(", ")));
    // Quantas linhas os índices deixam, contadas só até passar do limite.
    Executar(q,
             QStringLiteral("select count(*) from (select 1 as u from xml where certificado = :pEmpresa") + indexadas +
                 plano + QStringLiteral("\n rows %1)").arg(kPoucasLinhas + 1),
             parametros);
    const long long linhas = q.next() ? q.value(0).toLongLong() : kPoucasLinhas + 1;
    Fechar(q);
    if (linhas <= kPoucasLinhas)
        r.plano = plano;
    return r;
}

QString SemPlano(const QString& sql) {
    static const QRegularExpression re(QStringLiteral("\\n PLAN \\(XML INDEX \\([A-Z_, ]*\\)\\)"));
    QString s = sql;
    return s.remove(re);
}

} // namespace quenvar::data
