// SPDX-License-Identifier: Apache-2.0
#include "data/ErroBanco.h"

#include <utility>

namespace quenvar::data {

namespace {

/// Trechos do texto do Firebird e do driver QIBASE (sempre em inglês) e o que querem dizer.
const std::pair<const char*, const char*> kTraducoes[] = {
    {"deadlock", "Outro usuário ou programa está alterando os mesmos dados agora; tente de novo em instantes."},
    {"update conflicts", "Outro usuário ou programa está alterando os mesmos dados agora; tente de novo em instantes."},
    {"lock conflict", "Outro usuário ou programa está alterando os mesmos dados agora; tente de novo em instantes."},
    {"lock time-out", "O banco de dados demorou demais esperando outro usuário liberar os dados; tente de novo."},
    {"violation of PRIMARY or UNIQUE KEY", "O registro já existe no banco de dados."},
    {"violation of FOREIGN KEY", "O registro está ligado a outro que não existe (ou que ainda o usa)."},
    {"exception", "O banco de dados recusou a gravação."},
    {"Error writing data to the connection", "A conexão com o banco de dados caiu."},
    {"Error reading data from the connection", "A conexão com o banco de dados caiu."},
    {"connection shutdown", "A conexão com o banco de dados caiu."},
    {"connection lost", "A conexão com o banco de dados caiu."},
    {"Unable to complete network request", "Não foi possível falar com o servidor do banco de dados."},
    {"Your user name and password are not defined", "Usuário ou senha do banco de dados recusados."},
    {"I/O error", "O banco de dados não conseguiu ler ou gravar o arquivo dele (disco cheio, sem permissão ou "
                  "arquivo ausente)."},
    {"disk", "O banco de dados não conseguiu gravar no disco (disco cheio?)."},
    {"Could not start transaction", "O banco de dados não conseguiu começar a gravação."},
    {"Unable to commit transaction", "O banco de dados não confirmou a gravação; nada foi gravado."},
    {"Unable to rollback transaction", "O banco de dados não conseguiu desfazer a gravação."},
    {"Error while trying to connect", "Não foi possível conectar ao banco de dados."},
    {"Error opening database", "Não foi possível conectar ao banco de dados."},
    {"Unable to open database", "Não foi possível conectar ao banco de dados."},
    {"Table unknown", "O banco de dados não tem uma tabela que o programa usa (banco de outra versão?)."},
    {"Column unknown", "O banco de dados não tem uma coluna que o programa usa (banco de outra versão?)."},
    {"Could not prepare statement", "O banco de dados recusou o comando."},
    {"Unable to create query", "O banco de dados recusou o comando."},
    {"Unable to execute query", "O banco de dados recusou o comando."},
    {"Could not fetch next item", "O banco de dados parou no meio da leitura."},
};

} // namespace

// Scans kTraducoes in table order and keeps the first fragment found case-insensitively, so
// earlier entries win. For example, "lock conflict on no wait transaction" followed by a user
// exception gets the conflict sentence, not the one for "exception", and "I/O error" is matched
// before the broader "disk". With no match, the generic sentence stays.
QString TErroBanco::TextoErroBanco(const QSqlError& erro) {
    // Trimmed so that a text of only whitespace counts as empty below.
    const QString original = erro.text().trimmed();
    QString frase = QStringLiteral("Erro no banco de dados.");
    for (const auto& [trecho, traducao] : kTraducoes)
        if (original.contains(QLatin1String(trecho), Qt::CaseInsensitive)) {
            frase = QString::fromUtf8(traducao);
            break;
        }
    // Empty driver text returns the sentence alone, without an empty "Texto do banco:" line.
    if (original.isEmpty())
        return frase;
    return frase + QStringLiteral("\nTexto do banco: ") + original;
}

// Checks the untrimmed driver text against the same five fragments that head kTraducoes: deadlock,
// update conflicts, lock conflict, lock time-out and a primary or unique key violation. The key
// violation counts because another transaction may have inserted the same key at the same moment,
// so a retry can succeed.
bool TErroBanco::EhConflito(const QSqlError& erro) {
    const QString t = erro.text();
    for (const char* trecho :
         {"deadlock", "update conflicts", "lock conflict", "lock time-out", "violation of PRIMARY or UNIQUE KEY"})
        if (t.contains(QLatin1String(trecho), Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace quenvar::data
