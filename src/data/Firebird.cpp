// SPDX-License-Identifier: Apache-2.0
#include "data/Firebird.h"

#include "data/ErroBanco.h"

#include <QDir>
#include <QStandardPaths>
#include <array>
#include <cstdlib>
#include <ibase.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace quenvar::data {

namespace {

/// Texto de erro do vetor de status do Firebird.
QString TextoStatus(const ISC_STATUS* status) {
    QString texto;
    std::array<char, 1024> buffer{};
    const ISC_STATUS* p = status;
    while (fb_interpret(buffer.data(), static_cast<unsigned>(buffer.size()), &p) > 0) {
        if (!texto.isEmpty())
            texto += QLatin1Char('\n');
        texto += QString::fromLocal8Bit(buffer.data());
    }
    return texto;
}

/// Literal de texto SQL: aspas simples dobradas.
std::string Literal(const QString& s) {
    std::string r = "'";
    for (char c : s.toStdString()) {
        r += c;
        if (c == '\'')
            r += '\'';
    }
    return r + "'";
}

/// Conexão aberta por CREATE DATABASE; desconecta ao sair do escopo.
struct TDesconectar {
    void operator()(isc_db_handle* h) const {
        if (h && *h) {
            ISC_STATUS_ARRAY status{};
            isc_detach_database(status, h);
        }
    }
};

} // namespace

void PrepararAmbienteFirebird() {
    const char* definida = std::getenv("FIREBIRD_LOCK");
    if (definida && *definida)
        return;
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty())
        base = QDir::tempPath() + QStringLiteral("/quenvar-%1").arg(::getuid());
    const QString pasta = base + QStringLiteral("/quenvar-firebird");
    const std::string caminho = pasta.toStdString();
    QDir().mkpath(pasta);
    ::chmod(caminho.c_str(), S_IRWXU);
    ::setenv("FIREBIRD_LOCK", caminho.c_str(), 1);
}

QString CaminhoFirebird(const TParametrosConexao& p) {
    if (p.Embarcado())
        return p.Database;
    QString servidor = p.Server.trimmed();
    if (!p.Porta.trimmed().isEmpty())
        servidor += QLatin1Char('/') + p.Porta.trimmed();
    return servidor + QLatin1Char(':') + p.Database;
}

void CriarBancoVazio(const TParametrosConexao& p) {
    PrepararAmbienteFirebird();
    std::string sql = "CREATE DATABASE " + Literal(CaminhoFirebird(p));
    if (!p.User.isEmpty())
        sql += " USER " + Literal(p.User);
    if (!p.Senha.isEmpty())
        sql += " PASSWORD " + Literal(p.Senha);
    sql += " PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8";

    isc_db_handle banco = 0;
    isc_tr_handle transacao = 0;
    ISC_STATUS_ARRAY status{};
    isc_dsql_execute_immediate(status, &banco, &transacao, 0, sql.c_str(), SQL_DIALECT_V6, nullptr);
    std::unique_ptr<isc_db_handle, TDesconectar> dono(&banco);
    if (status[0] == 1 && status[1] != 0)
        throw TErroBanco(TextoStatus(status));
}

} // namespace quenvar::data
