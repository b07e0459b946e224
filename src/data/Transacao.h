// SPDX-License-Identifier: Apache-2.0
// Transação explícita da conexão: confirmada só por Confirmar; desfeita no destrutor em qualquer
// outro caminho (exceção, retorno antecipado), para nada ficar gravado pela metade.
#pragma once

#include "data/ErroBanco.h"
#include "data/VigiaBanco.h"

#include <QSqlDatabase>
#include <QSqlError>

namespace quenvar::data {

class TTransacao {
public:
    /// Inicia a transação. Lança TErroBanco se o banco recusar (ou já houver uma aberta).
    explicit TTransacao(QSqlDatabase banco) : FBanco(std::move(banco)) {
        const TEsperaServidor espera;
        if (!FBanco.transaction())
            throw TErroBanco::DoBanco(FBanco.lastError());
    }
    ~TTransacao() {
        const TEsperaServidor espera;
        if (!FConfirmada)
            FBanco.rollback();
    }
    TTransacao(const TTransacao&) = delete;
    TTransacao& operator=(const TTransacao&) = delete;

    /// Confirma. Lança TErroBanco se o banco recusar (aí tudo é desfeito).
    void Confirmar() {
        const TEsperaServidor espera;
        if (!FBanco.commit()) {
            const QSqlError erro = FBanco.lastError();
            FBanco.rollback();
            FConfirmada = true;
            throw TErroBanco::DoBanco(erro);
        }
        FConfirmada = true;
    }

private:
    QSqlDatabase FBanco;
    bool FConfirmada = false;
};

} // namespace quenvar::data
