// SPDX-License-Identifier: Apache-2.0
#include "data/NsuRetidos.h"

#include "data/DmConexao.h"

#include <QSqlQuery>

namespace quenvar::data {

namespace {

// Keeps the retry queue of NSUs in nsu_retido, keyed by company, document kind (cte stored as 1 or
// 0) and NSU, with the NSU bound as an unsigned 64-bit value. ReterNSU and GravarTentativaNSU
// upsert on that key, and LiberarNSU deletes. TentativasNSU and NSUParaRepetir execute, read and
// close, while SelecionarNSURetidos leaves its rows open for the caller. Reasons are cut to 1000
// characters.
std::map<QString, QVariant> Chave(int empresa, bool cte, std::uint64_t nsu) {
    return {{QStringLiteral("pid"), empresa},
            {QStringLiteral("pcte"), cte ? 1 : 0},
            {QStringLiteral("pnsu"), static_cast<qulonglong>(nsu)}};
}

} // namespace

void ReterNSU(QSqlQuery& q, int empresa, bool cte, std::uint64_t nsu, const QString& motivo) {
    auto p = Chave(empresa, cte, nsu);
    // Only the reason is written here, so an existing row keeps its tentativas, ultima_tentativa
    // and rejeitado values.
    p[QStringLiteral("pmotivo")] = motivo.left(1000);
    Executar(q,
             QStringLiteral("update or insert into nsu_retido (certificado, cte, nsu, motivo) "
                            "values (:pid, :pcte, :pnsu, :pmotivo) matching (certificado, cte, nsu)"),
             p);
    Fechar(q);
}

void LiberarNSU(QSqlQuery& q, int empresa, bool cte, std::uint64_t nsu) {
    Executar(q,
             QStringLiteral("delete from nsu_retido where certificado = :pid and cte = :pcte and nsu = "
                            ":pnsu"),
             Chave(empresa, cte, nsu));
    Fechar(q);
}

int TentativasNSU(QSqlQuery& q, int empresa, bool cte, std::uint64_t nsu) {
    Executar(q,
             QStringLiteral("select tentativas from nsu_retido where certificado = :pid and cte = :pcte "
                            "and nsu = :pnsu"),
             Chave(empresa, cte, nsu));
    // A missing row gives no result, so 0 is returned.
    const int tentativas = q.next() ? q.value(0).toInt() : 0;
    Fechar(q);
    return tentativas;
}

// The count is not incremented here: the caller passes the new total, which replaces the stored
// one along with the time, reason and rejected flag.
void GravarTentativaNSU(QSqlQuery& q, int empresa, bool cte, std::uint64_t nsu, int tentativas, const QDateTime& quando,
                        const QString& motivo, bool rejeitado) {
    auto p = Chave(empresa, cte, nsu);
    p[QStringLiteral("ptentativas")] = tentativas;
    p[QStringLiteral("pquando")] = quando;
    p[QStringLiteral("pmotivo")] = motivo.left(1000);
    p[QStringLiteral("prejeitado")] = rejeitado ? 1 : 0;
    Executar(q,
             QStringLiteral("update or insert into nsu_retido (certificado, cte, nsu, tentativas, "
                            "ultima_tentativa, motivo, rejeitado) values (:pid, :pcte, :pnsu, "
                            ":ptentativas, :pquando, :pmotivo, :prejeitado) matching (certificado, cte, "
                            "nsu)"),
             p);
    Fechar(q);
}

std::vector<std::uint64_t> NSUParaRepetir(QSqlQuery& q, int empresa, bool cte, const QDateTime& tentadosAte,
                                          int limite) {
    std::vector<std::uint64_t> nsus;
    // The limit is formatted into "first %1" as an integer. Rows never tried come first, then the
    // oldest attempts, with ties broken by NSU. Example: with tentadosAte at 10:00, a row last
    // tried at 09:30 is returned and one tried at 10:30 is not.
    Executar(q,
             QStringLiteral("select first %1 nsu from nsu_retido where certificado = :pid and cte = :pcte "
                            "and rejeitado = 0 and (ultima_tentativa is null or ultima_tentativa <= :plimite) "
                            "order by ultima_tentativa nulls first, nsu")
                 .arg(limite),
             {{QStringLiteral("pid"), empresa},
              {QStringLiteral("pcte"), cte ? 1 : 0},
              {QStringLiteral("plimite"), tentadosAte}});
    while (q.next())
        nsus.push_back(q.value(0).toULongLong());
    Fechar(q);
    return nsus;
}

void SelecionarNSURetidos(QSqlQuery& q, std::optional<int> empresa) {
    std::map<QString, QVariant> parametros;
    if (empresa)
        parametros[QStringLiteral("pEmpresa")] = *empresa;
    Executar(q,
             QStringLiteral("select certificado, cte, nsu, tentativas, rejeitado, motivo from nsu_retido") +
                 (!empresa ? QString() : QStringLiteral(" where certificado = :pEmpresa")) +
                 QStringLiteral(" order by certificado, cte, nsu"),
             parametros);
}

} // namespace quenvar::data
