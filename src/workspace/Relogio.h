// SPDX-License-Identifier: Apache-2.0
// Relógio injetado onde o tempo decide o comportamento (a regra da hora das varreduras), para que
// os testes movam o tempo em vez de esperar.
#pragma once

#include <QDateTime>

namespace quenvar::workspace {

class IRelogio {
public:
    virtual ~IRelogio() = default;
    virtual QDateTime Agora() const = 0;
};

/// O relógio do sistema (hora local).
IRelogio& RelogioSistema();

} // namespace quenvar::workspace
