// SPDX-License-Identifier: Apache-2.0
// Conferência do cadastro de uma empresa antes de gravar: nome, CNPJ/CPF com os dígitos
// verificadores, UF, e um certificado que existe neste computador, vale hoje e é da mesma empresa.
#pragma once

#include "data/Empresas.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

namespace quenvar::app {

/// O primeiro problema do cadastro: o campo (nome do controle na janela) e a mensagem para ele.
struct TCampoInvalido {
    QString campo;
    QString mensagem;
};

/// O que o repositório diz do certificado de um número de série.
struct TCertificadoCadastro {
    QString CNPJ; ///< CNPJ (14) ou CPF (11) do titular
    QDateTime validade;
};

/// Procura o certificado pelo número de série; vazio = não está neste computador. Pode lançar
/// (repositório ilegível): a mensagem vai para o campo do número de série.
using TProcurarCertificado = std::function<std::optional<TCertificadoCadastro>(const QString& numeroSerie)>;

/// Só os dígitos do CNPJ/CPF digitado (pontos, barras e traços saem).
QString SoDigitosDocumento(const QString& texto);

/// Vazio quando o cadastro pode ser gravado.
std::optional<TCampoInvalido> ValidarEmpresa(const data::TEmpresa& e, const TProcurarCertificado& procurar,
                                             const QDateTime& agora);

} // namespace quenvar::app
