// SPDX-License-Identifier: Apache-2.0
// quenvar-cli banco criar | banco verificar: o banco de dados do config.ini.
#include "cli/BancoCli.h"
#include "cli/Comando.h"
#include "data/AplicacaoQt.h"
#include "data/DmConexao.h"
#include "data/ErroBanco.h"
#include "data/EstruturaBanco.h"
#include "data/Log.h"
#include "data/PastaInicial.h"
#include "dfe/xml/PastaAplicacao.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <filesystem>
#include <ostream>

namespace quenvar::cli {
namespace {

using data::TErroBanco;

// Order matters: the Qt application, the log and the application folder are set up before the
// parameters are read. Creation is refused only when the database is embedded and its file already
// exists.
int BancoCriar(Contexto& ctx) {
    data::GarantirAplicacaoQt();
    const auto pasta = dfe::PastaAplicacao();
    data::IniciarLog(pasta, "quenvar-cli");
    data::PrepararPastaAplicacao(pasta);
    data::TdmConexao dm(pasta);
    const auto p = dm.LerParametros();
    if (p.Embarcado() && std::filesystem::exists(p.Database.toStdString()))
        throw TErroBanco(QStringLiteral("O banco já existe: %1").arg(p.Database));
    dm.CriarBanco(p);
    // AlteraTabelas runs right after creation, on the new database.
    dm.AlteraTabelas();
    ctx.saida << "Banco criado: " << data::CaminhoFirebird(p).toStdString() << '\n';
    return 0;
}

int BancoVerificar(Contexto& ctx) {
    data::GarantirAplicacaoQt();
    const auto pasta = dfe::PastaAplicacao();
    data::IniciarLog(pasta, "quenvar-cli");
    data::TdmConexao dm(pasta);
    const auto p = dm.LerParametros();
    // For an embedded database, a missing file is reported with the creation command instead of a
    // connection attempt.
    if (p.Embarcado() && !std::filesystem::exists(p.Database.toStdString()))
        throw TErroBanco(QStringLiteral("O banco %1 não existe. Crie-o com: quenvar-cli banco criar").arg(p.Database));
    // The connection is opened through AbrirBancoEsperando, and then the structure is updated with
    // AlteraTabelas.
    AbrirBancoEsperando([&] { dm.Conectar(p); });
    dm.AlteraTabelas();

    ctx.saida << "Banco: " << data::CaminhoFirebird(p).toStdString() << '\n';
    QSqlQuery q(dm.Conexao());
    // Each of the four tables must return a non-empty column list. An empty list is reported as a
    // missing table.
    for (const auto* tabela : {"CERTIFICADO", "XML", "CONFIGURACOES", "USUARIO"}) {
        const QStringList colunas = data::ColunasDaTabela(q, QString::fromLatin1(tabela));
        if (colunas.isEmpty())
            throw TErroBanco(
                QStringLiteral("A tabela %1 não existe no banco.").arg(QString::fromLatin1(tabela).toLower()));
        ctx.saida << QString::fromLatin1(tabela).toLower().toStdString() << ": "
                  << colunas.join(QStringLiteral(", ")).toStdString() << '\n';
    }
    ctx.saida << "versaobd: " << data::VersaoBanco(q).toStdString() << '\n';
    return 0;
}

RegistrarComando rCriar{"banco criar", BancoCriar};
RegistrarComando rVerificar{"banco verificar", BancoVerificar};

} // namespace
} // namespace quenvar::cli
