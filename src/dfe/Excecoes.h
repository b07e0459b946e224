// SPDX-License-Identifier: Apache-2.0
// Exceções da camada DF-e (mensagens em português, mostradas ao usuário).
#pragma once

#include "dfe/xml/Erros.h"

namespace quenvar::dfe {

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
