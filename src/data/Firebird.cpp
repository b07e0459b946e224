// SPDX-License-Identifier: Apache-2.0
#include "data/Firebird.h"

#include "data/ErroBanco.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <ibase.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace quenvar::data {

namespace {

/// Texto de erro do vetor de status do Firebird.
QString TextoStatus(const ISC_STATUS* status) {
    // Handles the Firebird tasks that QtSql does not cover: setting FIREBIRD_LOCK for the embedded
    // engine, building the connection path, and running CREATE DATABASE through the native client
    // API. CriarBancoVazio first prepares the environment. It then builds the statement from
    // quoted literals and executes it with no open attachment. The resulting handle is owned by a
    // guard that detaches it on scope exit, and errors become TErroBanco with the messages from
    // fb_interpret.
    QString texto;
    std::array<char, 1024> buffer{};
    const ISC_STATUS* p = status;
    // fb_interpret advances p by one message per call and returns 0 once none remain; the messages
    // are joined with newlines.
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
    // Works byte by byte on the UTF-8 text and doubles each single quote, so a'b becomes 'a''b'.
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
    // A non-empty value already set by the user or a parent process is kept.
    if (definida && *definida)
        return;
    // Pasta fixa por usuário (não depende da sessão), para que o programa e o quenvar-cli usem a mesma.
    std::filesystem::path base;
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache)
        base = cache;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::filesystem::path(home) / ".cache";
    else
        base = std::filesystem::temp_directory_path() / ("quenvar-" + std::to_string(::getuid()));
    const auto pasta = base / "quenvar" / "firebird";
    std::error_code ec;
    std::filesystem::create_directories(pasta, ec);
    ::chmod(pasta.c_str(), S_IRWXU);
    ::setenv("FIREBIRD_LOCK", pasta.c_str(), 1);
}

QString CaminhoFirebird(const TParametrosConexao& p) {
    if (p.Embarcado())
        return p.Database;
    QString servidor = p.Server.trimmed();
    // Example: Server "db", Porta "3051", Database "/d/q.fdb" gives "db/3051:/d/q.fdb"; with an
    // empty port it gives "db:/d/q.fdb".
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
    // Starts with zero database and transaction handles; on success banco receives the attachment
    // that CREATE DATABASE opens.
    isc_dsql_execute_immediate(status, &banco, &transacao, 0, sql.c_str(), SQL_DIALECT_V6, nullptr);
    // The guard is taken before the status check, so the new attachment is detached both when the
    // code throws and when it returns.
    std::unique_ptr<isc_db_handle, TDesconectar> dono(&banco);
    // A status vector with 1 in slot 0 and a nonzero code in slot 1 signals an error.
    if (status[0] == 1 && status[1] != 0)
        throw TErroBanco(TextoStatus(status));
}

} // namespace quenvar::data
