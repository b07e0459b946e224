// SPDX-License-Identifier: Apache-2.0
// Exceção das operações da camada de dados: leva o texto pt-BR (ou o do próprio banco).
#pragma once

#include <QSqlError>
#include <QString>
#include <stdexcept>

namespace quenvar::data {

class TErroBanco : public std::runtime_error {
public:
    explicit TErroBanco(const QString& texto) : std::runtime_error(texto.toStdString()), FTexto(texto) {}
    /// Erro vindo do driver: o texto do usuário explica em português e traz o do driver depois
    /// ("Texto do banco: ..."), que o suporte precisa para achar a causa.
    explicit TErroBanco(const QSqlError& erro) : TErroBanco(TextoErroBanco(erro)) {
        FCodigo = erro.nativeErrorCode();
        FConflito = EhConflito(erro);
    }
    /// Erro vindo do banco (texto do cliente Firebird): se a vigia encerrou a conexão com um servidor
    /// que não respondia, leva a mensagem dela em pt-BR no lugar (VigiaBanco.h).
    static TErroBanco DoBanco(const QString& textoDoBanco);
    /// Erro vindo do driver: como o construtor acima, ou a mensagem da vigia quando ela encerrou a
    /// conexão com um servidor que não respondia.
    static TErroBanco DoBanco(const QSqlError& erro);
    /// O texto do erro como o usuário o vê.
    const QString& Texto() const noexcept { return FTexto; }
    /// Código nativo do driver (vazio se o erro não veio dele).
    const QString& Codigo() const noexcept { return FCodigo; }
    /// Outro processo alterou (ou travou) o mesmo registro ao mesmo tempo: vale tentar de novo.
    bool Conflito() const noexcept { return FConflito; }

    /// Frase em português para o erro do driver, seguida do texto original dele.
    static QString TextoErroBanco(const QSqlError& erro);
    /// Conflito de atualização, trava ou chave duplicada gravada por outra transação ao mesmo tempo.
    static bool EhConflito(const QSqlError& erro);

private:
    QString FTexto;
    QString FCodigo;
    bool FConflito = false;
};

} // namespace quenvar::data
