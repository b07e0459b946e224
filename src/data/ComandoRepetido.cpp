// SPDX-License-Identifier: Apache-2.0
#include "data/ComandoRepetido.h"

#include "data/ErroBanco.h"
#include "data/VigiaBanco.h"

#include <QSqlError>

namespace quenvar::data {

TComandoRepetido::TComandoRepetido(const QSqlDatabase& banco, QString sql, bool naTransacao)
    : FConsulta(banco), FSQL(std::move(sql)), FNaTransacao(naTransacao) {}

QSqlQuery& TComandoRepetido::Executar(const std::map<QString, QVariant>& parametros) {
    const TEsperaServidor espera;
    // finish() releases the previous execution's result before it is prepared or executed again.
    // Outside a transaction the command is prepared again on every call. Parameter names are
    // accepted with or without the leading ':'.
    FConsulta.finish();
    if (!FPreparado || !FNaTransacao) {
        if (!FConsulta.prepare(FSQL))
            throw TErroBanco::DoBanco(FConsulta.lastError());
        FPreparado = true;
    }
    for (const auto& [nome, valor] : parametros)
        FConsulta.bindValue(nome.startsWith(QLatin1Char(':')) ? nome : QLatin1Char(':') + nome, valor);
    if (!FConsulta.exec()) {
        // Conexão caída ou comando recusado: a próxima vez prepara de novo.
        FPreparado = false;
        // The error is copied before finish(), so the exception carries the exec() failure.
        const QSqlError erro = FConsulta.lastError();
        FConsulta.finish();
        throw TErroBanco::DoBanco(erro);
    }
    return FConsulta;
}

void TComandoRepetido::Terminar() {
    const TEsperaServidor espera;
    // Only the result is released. FPreparado stays as it is, so the next Executar reuses the
    // preparation inside the transaction.
    FConsulta.finish();
}

} // namespace quenvar::data
