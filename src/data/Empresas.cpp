// SPDX-License-Identifier: Apache-2.0
#include "data/Empresas.h"

#include "data/ChaveEscritorio.h"
#include "data/ControleEmpresas.h"
#include "data/DmConexao.h"
#include "data/ErroBanco.h"
#include "data/Segredos.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QVariant>
#include <spdlog/spdlog.h>

namespace quenvar::data {

namespace {

// Builds the bind map shared by IncluirEmpresa and AlterarEmpresa, and checks ultimonsu first, so
// an invalid NSU throws before any query is touched. The senha value is either senhaGuardada
// exactly as read (with manterSenhaGuardada) or the clear senha encrypted by
// ProtegerSenhaCertificado.
std::map<QString, QVariant> Parametros(TdmConexao& dm, const TEmpresa& e) {
    // The check runs on the trimmed text, and the trimmed text is what gets bound: " 123 " passes
    // and is stored as "123", while an empty string, "12a" or a 16-digit number throws.
    static const QRegularExpression nsu(QStringLiteral("^[0-9]{1,15}$"));
    if (!nsu.match(e.ultimonsu.trimmed()).hasMatch())
        throw TErroBanco(QStringLiteral("O Último NSU deve ter apenas dígitos (de 1 a 15)."));
    return {{QStringLiteral("CNPJ"), e.CNPJ},
            {QStringLiteral("nome"), e.nome},
            {QStringLiteral("UF"), e.UF},
            {QStringLiteral("senha"),
             e.manterSenhaGuardada ? e.senhaGuardada : ProtegerSenhaCertificado(dm.Conexao(), e.senha)},
            {QStringLiteral("ultimonsu"), e.ultimonsu.trimmed()},
            {QStringLiteral("email"), e.email},
            {QStringLiteral("numserie"), e.numserie},
            {QStringLiteral("empresa"), e.empresa},
            {QStringLiteral("pasta"), e.pasta},
            {QStringLiteral("validade"), e.validade}};
}

// Reads a column by name; callers pass the upper-case column names the driver reports.
QString Texto(const QSqlQuery& q, const char* campo) {
    return q.value(QString::fromLatin1(campo)).toString();
}

} // namespace

// Built once on first use and kept in a static, so every caller gets the same list in the same
// order.
const QStringList& UFsCadastro() {
    static const QStringList ufs =
        QStringLiteral("AC AL AP AM BA CE DF ES GO MA MT MS MG PA PB PR PE PI RJ RN RS RO RR SC SP SE TO")
            .split(QLatin1Char(' '));
    return ufs;
}

// Uses the connection's shared query and calls Fechar on both the missing-row path and the normal
// path before throwing or continuing. Decryption runs only after the query is closed, so a failure
// in RevelarSenhaEmpresa leaves the query free.
TEmpresa CarregarEmpresa(TdmConexao& dm, int id, bool decifrar) {
    auto& q = dm.FDQuery();
    SelecionarEmpresa(q, id);
    if (!q.next()) {
        Fechar(q);
        throw TErroBanco(QStringLiteral("A empresa %1 não existe mais.").arg(id));
    }
    TEmpresa e;
    e.id = q.value(QStringLiteral("ID")).toInt();
    e.CNPJ = Texto(q, "CNPJ");
    e.nome = Texto(q, "NOME");
    e.UF = Texto(q, "UF");
    // Keeps the column value as read, so a later AlterarEmpresa with manterSenhaGuardada can write
    // it back unchanged.
    e.senhaGuardada = Texto(q, "SENHA");
    e.ultimonsu = Texto(q, "ULTIMONSU");
    e.email = Texto(q, "EMAIL");
    e.numserie = Texto(q, "NUMSERIE");
    e.empresa = Texto(q, "EMPRESA");
    e.pasta = Texto(q, "PASTA");
    e.validade = Texto(q, "VALIDADE");
    Fechar(q);
    // Without decifrar, senha stays empty and only senhaGuardada is filled.
    if (decifrar)
        e.senha = RevelarSenhaEmpresa(dm.Conexao(), e.id, e.senhaGuardada);
    return e;
}

// Parametros runs before the query is taken, so an invalid NSU throws without executing anything;
// e.id is not bound, so the database assigns the id.
void IncluirEmpresa(TdmConexao& dm, const TEmpresa& e) {
    auto parametros = Parametros(dm, e);
    auto& q = dm.FDQuery();
    Executar(
        q,
        QStringLiteral("INSERT INTO  certificado (CNPJ,nome, UF, senha, ultimonsu, email, numserie, empresa, pasta, "
                       "validade) VALUES (:CNPJ, :nome, :UF, :senha, :ultimonsu, :email, :numserie, :empresa, "
                       ":pasta, :validade)"),
        parametros);
    Fechar(q);
    spdlog::info("empresa incluída: CNPJ {}", e.CNPJ.toStdString());
}

void AlterarEmpresa(TdmConexao& dm, const TEmpresa& e) {
    auto parametros = Parametros(dm, e);
    parametros[QStringLiteral("id")] = e.id;
    auto& q = dm.FDQuery();
    Executar(
        q,
        QStringLiteral("UPDATE  certificado SET  CNPJ = :CNPJ, nome = :nome, UF = :UF, senha = :senha, ultimonsu = "
                       ":ultimonsu, email = :email, numserie = :numserie, empresa = :empresa, pasta = :pasta, "
                       "validade = :validade WHERE id = :id"),
        parametros);
    // The count is read before Fechar closes the query; zero means no row had e.id, and that is
    // reported as a vanished company.
    const int alteradas = q.numRowsAffected();
    Fechar(q);
    if (alteradas == 0)
        throw TErroBanco(QStringLiteral("A empresa %1 não existe mais.").arg(e.id));
    spdlog::info("empresa alterada: id {}", e.id);
}

// The affected row count is not checked here, so deleting an id that no longer exists does not
// throw.
void ExcluirEmpresa(TdmConexao& dm, int id) {
    auto& q = dm.FDQuery();
    Executar(q, QStringLiteral("DELETE FROM certificado where id = :pid"), {{QStringLiteral("pid"), id}});
    Fechar(q);
    spdlog::info("empresa excluída: id {}", id);
}

// No ORDER BY, so items follow whatever order the database returns.
std::vector<TItemEmpresa> ListarEmpresas(TdmConexao& dm) {
    auto& q = dm.FDQuery();
    Executar(q, QStringLiteral("SELECT * FROM certificado"));
    std::vector<TItemEmpresa> r;
    while (q.next())
        r.push_back({q.value(QStringLiteral("ID")).toInt(), Texto(q, "NOME"), Texto(q, "CNPJ")});
    Fechar(q);
    return r;
}

} // namespace quenvar::data
