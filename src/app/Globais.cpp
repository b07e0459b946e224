// SPDX-License-Identifier: Apache-2.0
#include "app/Globais.h"

namespace quenvar::app {

int empresa = 0;
QString token;

} // namespace quenvar::app
