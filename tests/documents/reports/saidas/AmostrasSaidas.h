// SPDX-License-Identifier: Apache-2.0
// As amostras dos testes de saída (uma NF-e de 41 itens e um CT-e) e a aplicação Qt que a pintura
// precisa, vivendo até o fim do processo, como num programa.
#pragma once

#include <QGuiApplication>
#include <QString>

namespace saidas {

inline const QString kNFe =
    QStringLiteral(QUENVAR_FONTE "/../shared/reference/nfe/"
                                 "nfeProc-4.00_SP_41itens_ICMS00-20-40-70_anonimizado__nfelib.xml");
inline const QString kCTe = QStringLiteral(QUENVAR_FONTE "/tests/documents/cte/dados/cte-4.00-aereo.xml");

inline void GarantirAplicacao() {
    static int argc = 1;
    static char nome[] = "teste";
    static char* argv[] = {nome, nullptr};
    if (!QGuiApplication::instance())
        new QGuiApplication(argc, argv);
}

} // namespace saidas
