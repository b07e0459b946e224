// SPDX-License-Identifier: Apache-2.0
#include "workspace/Relogio.h"

namespace quenvar::workspace {

namespace {

// Reads the machine's local wall clock on every call and keeps no state of its own.
class TRelogioSistema final : public IRelogio {
public:
    QDateTime Agora() const override { return QDateTime::currentDateTime(); }
};

} // namespace

IRelogio& RelogioSistema() {
    // One shared instance, built on the first call.
    static TRelogioSistema relogio;
    return relogio;
}

} // namespace quenvar::workspace
