// SPDX-License-Identifier: Apache-2.0
// Exceções da camada DF-e (mensagens em português, mostradas ao usuário).
#pragma once

#include <stdexcept>

namespace quenvar::dfe {

/// Falha das operações DF-e (tabela de serviços, chamadas, mensagens).
class EFiscalDFeException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Falha do componente da NF-e.
class EFiscalNFeException : public EFiscalDFeException {
public:
    using EFiscalDFeException::EFiscalDFeException;
};

/// Falha do componente do CT-e.
class EFiscalCTeException : public EFiscalDFeException {
public:
    using EFiscalDFeException::EFiscalDFeException;
};

} // namespace quenvar::dfe
