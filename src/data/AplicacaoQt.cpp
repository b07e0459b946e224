// SPDX-License-Identifier: Apache-2.0
#include "data/AplicacaoQt.h"

#include <QCoreApplication>

namespace quenvar::data {

void GarantirAplicacaoQt() {
    if (QCoreApplication::instance())
        return;
    // Static storage, because QCoreApplication keeps references to argc and argv for as long as it
    // exists, which here is until the process exits.
    static int argc = 1;
    static char nome[] = "quenvar-cli";
    static char* argv[] = {nome, nullptr};
    static QCoreApplication aplicacao(argc, argv);
}

} // namespace quenvar::data
