// SPDX-License-Identifier: Apache-2.0
// Exceção das camadas de segurança e transporte (a camada DF-e deriva dela as suas).
#pragma once

#include "dfe/xml/Erros.h"

#include <stdexcept>
#include <string>

namespace quenvar::security {

/// A mesma exceção da camada DF-e (definida na camada mais baixa).
using dfe::EFiscalDFeException;

/// Falha de um passo da troca HTTP (a fachada a embrulha na mensagem composta).
class EFiscalWinReqResp : public EFiscalDFeException {
public:
    using EFiscalDFeException::EFiscalDFeException;
};

/// Falha da troca com o servidor (a mensagem composta de Enviar): só ela recebe, no quadro das
/// chamadas, o aviso de serviço fora do ar.
class EFiscalTransporte : public EFiscalDFeException {
public:
    using EFiscalDFeException::EFiscalDFeException;
};

} // namespace quenvar::security
