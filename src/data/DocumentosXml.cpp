// SPDX-License-Identifier: Apache-2.0
#include "data/DocumentosXml.h"

#include "data/DmConexao.h"
#include "data/ErroBanco.h"

#include <QSqlError>
#include <QSqlQuery>

namespace quenvar::data {

namespace {

// Moves to the first row, then closes the query with Fechar so its transaction ends. Only
// existence is reported: once it returns, the selected values can no longer be read from the
// query.
bool TemLinha(QSqlQuery& q) {
    const bool achou = q.next();
    Fechar(q);
    return achou;
}

// This is the shared column list for both export selects. It ends in "from xml " with a trailing
// space, so callers append a where clause directly. A condicaoLista that does not start with its
// own "where" would produce invalid SQL.
const QString kColunasExportacao = QStringLiteral(
    "select xml.id, xml.chaveNFe, xml.modelo, xml.numNFe, xml.dataemissao, xml.emitenteNFe, xml.emitenteCNPJ, "
    "xml.destNFe, xml.destCNPJ, xml.valorNFe, xml.cStat, xml.situacao, xml.assinatura, xml.assinaturamotivo from xml ");

// parametros is taken by value, so adding pAssinatura, pMotivo and pData does not touch the
// caller's map. condicao is raw SQL placed after WHERE and may only use names present in
// parametros. Unlike the other Gravar functions, this one closes the query itself.
void GravarAssinatura(QSqlQuery& q, const QString& condicao, std::map<QString, QVariant> parametros,
                      const QString& letra, const QVariant& motivo, const QDateTime& quando) {
    parametros[QStringLiteral("pAssinatura")] = letra;
    parametros[QStringLiteral("pMotivo")] = motivo;
    parametros[QStringLiteral("pData")] = quando;
    Executar(q,
             QStringLiteral("UPDATE xml set assinatura = :pAssinatura, assinaturamotivo = :pMotivo, "
                            "assinaturadata = :pData WHERE ") +
                 condicao,
             parametros);
    Fechar(q);
}

// The inner join with certificado supplies each row's folder. Documents whose certificado has no
// matching row are left out. The text ends inside the where clause so the overloads can append
// either an order or an id filter.
const QString kConferencia =
    QStringLiteral("select x.id, x.chaveNFe, x.modelo, x.situacao, c.pasta from xml x "
                   "join certificado c on c.id = x.certificado where x.certificado = :pEmpresa");

} // namespace

// Reads every column of one row. The query is left open, so the caller reads it and then calls
// Fechar.
void SelecionarDocumento(QSqlQuery& q, int id) {
    Executar(q, QStringLiteral("select * from xml where id = :pid"), {{QStringLiteral("pid"), id}});
}

// This and the other single-id selects below leave the query open for the caller. An unknown id
// simply yields no row.
void SelecionarChaveEmpresaSituacao(QSqlQuery& q, int id) {
    Executar(q, QStringLiteral("select x.chaveNFe, x.certificado, x.situacao from xml x where x.id = :pid"),
             {{QStringLiteral("pid"), id}});
}

void SelecionarFatosPrazo(QSqlQuery& q, int id) {
    Executar(q,
             QStringLiteral("select modelo, situacao, dataautorizacao, dataciencia, dataconclusao from xml "
                            "where id = :pid"),
             {{QStringLiteral("pid"), id}});
}

void SelecionarPassosDocumento(QSqlQuery& q, int id) {
    Executar(q,
             QStringLiteral("select certificado, chaveNFe, modelo, situacao, datadownload, dataautorizacao, "
                            "dataresumo, datacompleto from xml where id = :pid"),
             {{QStringLiteral("pid"), id}});
}

void SelecionarEmpresaEAutorizacao(QSqlQuery& q, int id) {
    Executar(q, QStringLiteral("select certificado, dataautorizacao from xml where id = :pid"),
             {{QStringLiteral("pid"), id}});
}

void SelecionarEmpresaDoDocumento(QSqlQuery& q, int id) {
    Executar(q, QStringLiteral("select certificado from xml where id = :pid"), {{QStringLiteral("pid"), id}});
}

void SelecionarChave(QSqlQuery& q, int id) {
    Executar(q, QStringLiteral("select chaveNFe from xml where id = :pid"), {{QStringLiteral("pid"), id}});
}

// Uses the same SQL text that ComandoDatasDaChave returns, bound by the key and the company.
void SelecionarDatasDaChave(QSqlQuery& q, int empresa, const QString& chave) {
    Executar(q, ComandoDatasDaChave(), {{QStringLiteral("pChave"), chave}, {QStringLiteral("pEmpresa"), empresa}});
}

// Covers every company that holds this key, ordered by id. It may return several rows for the same
// key.
void SelecionarLinhasDaChave(QSqlQuery& q, const QString& chave) {
    Executar(q, QStringLiteral("select id, certificado from xml where chaveNFe = :pchave order by id"),
             {{QStringLiteral("pchave"), chave}});
}

// Counts rows with situacao 'P'. If no row comes back, the result is 0, and the query is closed
// either way.
int ContarPendentes(QSqlQuery& q) {
    Executar(q, QStringLiteral("select count(*) from xml where situacao = :psituacao"),
             {{QStringLiteral("psituacao"), QStringLiteral("P")}});
    const int n = q.next() ? q.value(0).toInt() : 0;
    Fechar(q);
    return n;
}

bool ChaveGravada(QSqlQuery& q, int empresa, const QString& chave) {
    // "certificado + 0": a chave decide o índice. Com as estatísticas de um banco que cresceu do
    // zero o otimizador escolhe o índice da empresa e lê todas as linhas dela.
    Executar(q, ComandoChaveGravada(), {{QStringLiteral("pChave"), chave}, {QStringLiteral("pEmpresa"), empresa}});
    // Only existence matters here. The id that was selected is discarded when TemLinha closes the
    // query.
    return TemLinha(q);
}

// True only when this company already has the key in situacao 'M'. A row still in 'P' gives false.
bool ChaveColocada(QSqlQuery& q, int empresa, const QString& chave) {
    Executar(q,
             QStringLiteral("select 1 from xml where chaveNFe = :pchave and certificado + 0 = :pEmpresa "
                            "and situacao = :psituacao"),
             {{QStringLiteral("pchave"), chave},
              {QStringLiteral("pEmpresa"), empresa},
              {QStringLiteral("psituacao"), QStringLiteral("M")}});
    return TemLinha(q);
}

// True only when the row is in 'M' and XML_DOCUMENTO has content for the same certificado and key.
// An unknown id, or a row in any other situacao, gives false.
bool DocumentoNoBanco(QSqlQuery& q, int id) {
    Executar(q,
             QStringLiteral("select 1 from xml x where x.id = :pid and x.situacao = 'M' and exists (select "
                            "1 from XML_DOCUMENTO d where d.CERTIFICADO = x.certificado and d.CHAVE = "
                            "x.chaveNFe)"),
             {{QStringLiteral("pid"), id}});
    return TemLinha(q);
}

QString ComandoDatasDaChave() {
    return QStringLiteral("select id, modelo, situacao, dataautorizacao, dataresumo, dataciencia, dataconclusao "
                          "from xml where chaveNFe = :pChave and certificado + 0 = :pEmpresa");
}

QString ComandoChaveGravada() {
    // "certificado + 0": a chave decide o índice. Com as estatísticas de um banco que cresceu do
    // zero o otimizador escolhe o índice da empresa e lê todas as linhas dela.
    return QStringLiteral("select id from xml where chaveNFe = :pChave and certificado + 0 = :pEmpresa");
}

// The 15 columns and 15 placeholders match by position. The placeholder names mix "p"-prefixed and
// plain names, and they must match the keys in ParametrosNovoDocumento exactly.
QString ComandoInserirDocumento() {
    return QStringLiteral("INSERT INTO xml (cStat, modelo, certificado,numNFe,emitenteNFe,emitenteCNPJ,"
                          "destNFe,destCNPJ,valorNFe,dataemissao,chaveNFe,situacao,datadownload,dataautorizacao,"
                          "dataresumo)VALUES (:pcStat, :pmodelo, :pcertificado,:numNFe,:emitenteNFe,:emitenteCNPJ,"
                          ":destNFe,:destCNPJ,:valorNFe,:dataemissao,:chaveNFe,:situacao,:datadownload,"
                          ":pAutorizacao,:pResumo)");
}

// coalesce fills only columns that are still null. For example, if dataautorizacao is already set,
// a new :pAutorizacao is ignored, and a null parameter leaves the column unchanged.
QString ComandoGravarDatasDaChave() {
    return QStringLiteral("update xml set dataautorizacao = coalesce(dataautorizacao, :pAutorizacao), "
                          "dataresumo = coalesce(dataresumo, :pResumo) where chaveNFe = :pChave and "
                          "certificado + 0 = :pEmpresa");
}

// Invalid dates become typed null QVariants, so the columns receive NULL. Every new row starts in
// situacao 'P', and datadownload is bound from a default-constructed QString.
std::map<QString, QVariant> ParametrosNovoDocumento(const TNovoDocumento& d) {
    return {{QStringLiteral("pcStat"), d.cStat},
            {QStringLiteral("pmodelo"), d.modelo},
            {QStringLiteral("pcertificado"), d.empresa},
            {QStringLiteral("numNFe"), d.numero},
            {QStringLiteral("emitenteNFe"), d.emitenteNome},
            {QStringLiteral("emitenteCNPJ"), d.emitenteCNPJ},
            {QStringLiteral("destNFe"), d.destNome},
            {QStringLiteral("destCNPJ"), d.destCNPJ},
            {QStringLiteral("valorNFe"), d.valor},
            {QStringLiteral("dataemissao"),
             d.emissao.isValid() ? QVariant(d.emissao) : QVariant(QMetaType(QMetaType::QDate))},
            {QStringLiteral("chaveNFe"), d.chave},
            {QStringLiteral("situacao"), QStringLiteral("P")},
            {QStringLiteral("datadownload"), QString()},
            {QStringLiteral("pAutorizacao"),
             d.autorizacao.isValid() ? QVariant(d.autorizacao) : QVariant(QMetaType(QMetaType::QDateTime))},
            {QStringLiteral("pResumo"),
             d.resumo.isValid() ? QVariant(d.resumo) : QVariant(QMetaType(QMetaType::QDateTime))}};
}

// The query is not closed here. The caller must call Fechar to end the transaction.
void InserirDocumento(QSqlQuery& q, const TNovoDocumento& d) {
    Executar(q, ComandoInserirDocumento(), ParametrosNovoDocumento(d));
}

// Marks every row of this key for the company as 'M' and stores cStat along with the download
// date, passed as text. Note that :pID carries the key, not the row id.
void GravarColocado(QSqlQuery& q, int empresa, const QString& chave, const QString& cStat, const QString& data) {
    Executar(q,
             QStringLiteral("UPDATE xml set cStat = :pcStat, situacao = :pSituacao, datadownload =:pData "
                            "WHERE chaveNFe = :pID and certificado + 0 = :pEmpresa"),
             {{QStringLiteral("pcStat"), cStat},
              {QStringLiteral("pSituacao"), QStringLiteral("M")},
              {QStringLiteral("pData"), data},
              {QStringLiteral("pID"), chave},
              {QStringLiteral("pEmpresa"), empresa}});
}

// Same situacao change as GravarColocado, but selected by row id, and cStat is left as it was.
void GravarBaixado(QSqlQuery& q, int id, const QString& data) {
    Executar(q, QStringLiteral("UPDATE xml set situacao = :pSituacao, datadownload =:pData WHERE id = :pID"),
             {{QStringLiteral("pSituacao"), QStringLiteral("M")},
              {QStringLiteral("pData"), data},
              {QStringLiteral("pID"), id}});
}

void GravarDataEvento(QSqlQuery& q, int empresa, const QString& chave, bool ciencia, const QDateTime& quando) {
    // O nome da coluna vem das duas abaixo, nunca de fora.
    const QString coluna = ciencia ? QStringLiteral("dataciencia") : QStringLiteral("dataconclusao");
    // The "%1 is null" condition keeps the first date. When the same event is recorded again, it
    // updates zero rows instead of overwriting the date.
    Executar(
        q,
        QStringLiteral("update xml set %1 = :pData where chaveNFe = :pChave and certificado + 0 = :pEmpresa and "
                       "%1 is null")
            .arg(coluna),
        {{QStringLiteral("pData"), quando}, {QStringLiteral("pChave"), chave}, {QStringLiteral("pEmpresa"), empresa}});
}

// Sets datacompleto only once, and only while the row is in 'M'. In any other case zero rows are
// updated, without an error.
void GravarDataCompleto(QSqlQuery& q, int id, const QDateTime& quando) {
    Executar(q,
             QStringLiteral("update xml set datacompleto = :pData where id = :pid and situacao = 'M' and "
                            "datacompleto is null"),
             {{QStringLiteral("pData"), quando}, {QStringLiteral("pid"), id}});
}

// Unlike the other date writes, this one overwrites every time. Each attempt moves the mark
// forward.
void GravarTentativaDownload(QSqlQuery& q, int id, const QDateTime& quando) {
    Executar(q, QStringLiteral("update xml set tentativadownload = :pData where id = :pid"),
             {{QStringLiteral("pData"), quando}, {QStringLiteral("pid"), id}});
}

// Updates every row of this key for the company, and the query is closed afterwards.
void GravarAssinaturaDaChave(QSqlQuery& q, int empresa, const QString& chave, const QString& letra,
                             const QVariant& motivo, const QDateTime& quando) {
    // "certificado + 0": a chave decide o índice, como na gravação do documento.
    GravarAssinatura(q, QStringLiteral("chaveNFe = :pChave and certificado + 0 = :pEmpresa"),
                     {{QStringLiteral("pChave"), chave}, {QStringLiteral("pEmpresa"), empresa}}, letra, motivo, quando);
}

// Same assignment as the key form, limited to one row id.
void GravarAssinaturaDaLinha(QSqlQuery& q, int id, const QString& letra, const QVariant& motivo,
                             const QDateTime& quando) {
    GravarAssinatura(q, QStringLiteral("id = :pid"), {{QStringLiteral("pid"), id}}, letra, motivo, quando);
}

// Lists all documents of the company in id order.
void SelecionarParaConferencia(QSqlQuery& q, int empresa) {
    Executar(q, kConferencia + QStringLiteral(" order by x.id"), {{QStringLiteral("pEmpresa"), empresa}});
}

// Limited to one id. If that id belongs to another company, no row comes back.
void SelecionarParaConferencia(QSqlQuery& q, int empresa, int id) {
    Executar(q, kConferencia + QStringLiteral(" and x.id = :pid"),
             {{QStringLiteral("pEmpresa"), empresa}, {QStringLiteral("pid"), id}});
}

// Picks up to limite pending NF-e/NFC-e (55, 65) whose ciência or conclusão happened at or before
// corte, and whose last download attempt is absent or not later than corte. The same corte is
// bound three times, once per placeholder. Because limite is an int, only digits reach "first".
// For example, limite 50 gives "select first 50 id".
void SelecionarEsperandoDownload(QSqlQuery& q, int empresa, const QDateTime& corte, int limite) {
    // O relógio voltado para antes da manifestação (ou do último pedido) não conta como espera.
    Executar(q,
             QStringLiteral("select first %1 id from xml where certificado = :pEmpresa and modelo in ('55', '65') "
                            "and situacao = 'P' and ((dataciencia is not null and dataciencia <= :pCorte) or "
                            "(dataconclusao is not null and dataconclusao <= :pCorte2)) and (tentativadownload is "
                            "null or tentativadownload <= :pCorte3) order by id")
                 .arg(limite),
             {{QStringLiteral("pEmpresa"), empresa},
              {QStringLiteral("pCorte"), corte},
              {QStringLiteral("pCorte2"), corte},
              {QStringLiteral("pCorte3"), corte}});
}

// between includes both dates. When cte is false, :p57 is bound to "55", which repeats the first
// alternative, so model 57 rows are excluded.
void SelecionarExportacaoPeriodo(QSqlQuery& q, int empresa, const QDate& de, const QDate& ate, bool cte) {
    Executar(q,
             kColunasExportacao + QStringLiteral("where certificado = :pEmpresa and dataemissao between :pDe and :pAte "
                                                 "and (modelo = :p55 or modelo = :p65 or modelo = :p57) "
                                                 "order by dataemissao, id"),
             {{QStringLiteral("pEmpresa"), empresa},
              {QStringLiteral("pDe"), de},
              {QStringLiteral("pAte"), ate},
              {QStringLiteral("p55"), QStringLiteral("55")},
              {QStringLiteral("p65"), QStringLiteral("65")},
              {QStringLiteral("p57"), cte ? QStringLiteral("57") : QStringLiteral("55")}});
}

// condicaoLista is appended right after "from xml " and must already contain a where clause, since
// the marked filter starts with " and ". xml_marca holds the marks of this connection.
void SelecionarExportacaoLista(QSqlQuery& q, const QString& condicaoLista, bool marcadas,
                               const std::map<QString, QVariant>& parametros) {
    QString sql = kColunasExportacao + condicaoLista;
    if (marcadas)
        sql += QStringLiteral(" and xml.id in (select id from xml_marca)");
    Executar(q, sql + QStringLiteral(" order by xml.dataemissao, xml.id"), parametros);
}

// An empresa of 0 or below lists all companies. pEmpresa is bound only when its clause was added,
// and a failed exec throws TErroBanco with the driver text, as Executar does.
void SelecionarPrazosAbertos(QSqlQuery& q, int empresa) {
    q.prepare(QStringLiteral("select certificado, chaveNFe, modelo, numNFe, emitenteNFe, dataautorizacao, "
                             "dataciencia, dataconclusao from xml where dataconclusao is null and "
                             "modelo in ('55', '65', '57')") +
              (empresa > 0 ? QStringLiteral(" and certificado = :pEmpresa") : QString()) +
              QStringLiteral(" order by certificado, dataautorizacao, id"));
    if (empresa > 0)
        q.bindValue(QStringLiteral(":pEmpresa"), empresa);
    if (!q.exec())
        throw TErroBanco(q.lastError().text());
}

// Same conditional binding as SelecionarPrazosAbertos. With no company given, the rows for this
// key come from every company, ordered by certificado.
void SelecionarLinhasDaChavePorEmpresa(QSqlQuery& q, const QString& chave, int empresa) {
    q.prepare(QStringLiteral("select id, certificado from xml where chaveNFe = :pChave") +
              (empresa > 0 ? QStringLiteral(" and certificado = :pEmpresa") : QString()) +
              QStringLiteral(" order by certificado"));
    q.bindValue(QStringLiteral(":pChave"), chave);
    if (empresa > 0)
        q.bindValue(QStringLiteral(":pEmpresa"), empresa);
    if (!q.exec())
        throw TErroBanco(q.lastError().text());
}

// An empty modelo means every model. pModelo enters the map only when its clause is appended,
// which keeps the placeholders and the parameters in step.
void SelecionarDocumentosDaEmpresa(QSqlQuery& q, int empresa, const QString& modelo) {
    std::map<QString, QVariant> parametros{{QStringLiteral("pEmpresa"), empresa}};
    if (!modelo.isEmpty())
        parametros[QStringLiteral("pModelo")] = modelo;
    Executar(q,
             QStringLiteral(
                 "select id, modelo, chaveNFe, numNFe, emitenteCNPJ, emitenteNFe, valorNFe, dataemissao, "
                 "cStat, situacao, datadownload, dataciencia, dataconclusao from xml where certificado = :pEmpresa") +
                 (modelo.isEmpty() ? QString() : QStringLiteral(" and modelo = :pModelo")) +
                 QStringLiteral(" order by id"),
             parametros);
}

// This is the reverse of DocumentoNoBanco. It lists rows in 'M' that have no content in
// XML_DOCUMENTO, each with its company's folder.
void SelecionarSemXmlNoBanco(QSqlQuery& q) {
    Executar(q, QStringLiteral("select x.certificado, x.chaveNFe, c.pasta from xml x "
                               "join certificado c on c.id = x.certificado where x.situacao = 'M' and not exists "
                               "(select 1 from XML_DOCUMENTO d where d.CERTIFICADO = x.certificado and "
                               "d.CHAVE = x.chaveNFe)"));
}

} // namespace quenvar::data
