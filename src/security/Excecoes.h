// SPDX-License-Identifier: Apache-2.0
// Exceção das camadas de segurança e transporte (a camada DF-e deriva dela as suas).
#pragma once

#include <stdexcept>
#include <string>

namespace quenvar::security {

/// Falha de certificado, transporte, assinatura ou validação, com mensagem em pt-BR.
class EFiscalDFeException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Falha de um passo da troca HTTP (a fachada a embrulha na mensagem composta).
class EFiscalWinReqResp : public EFiscalDFeException {
public:
    using EFiscalDFeException::EFiscalDFeException;
};

} // namespace quenvar::security
