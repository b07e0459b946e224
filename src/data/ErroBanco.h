// SPDX-License-Identifier: Apache-2.0
// Exceção das operações da camada de dados: leva o texto pt-BR (ou o do próprio banco).
#pragma once

#include <QString>
#include <stdexcept>

namespace quenvar::data {

class TErroBanco : public std::runtime_error {
public:
    explicit TErroBanco(const QString& texto) : std::runtime_error(texto.toStdString()), FTexto(texto) {}
    /// Erro vindo do banco (texto do cliente Firebird): se a vigia encerrou a conexão com um servidor
    /// que não respondia, leva a mensagem dela em pt-BR no lugar (VigiaBanco.h).
    static TErroBanco DoBanco(const QString& textoDoBanco);
    /// O texto do erro como o usuário o vê.
    const QString& Texto() const noexcept { return FTexto; }

private:
    QString FTexto;
};

} // namespace quenvar::data
