// SPDX-License-Identifier: Apache-2.0
// Capturas das janelas dos testes, para conferência visual: <pasta de build>/capturas/NOME.png.
#pragma once

#include <QDir>
#include <QString>
#include <QWidget>
#include <cstdlib>

namespace quenvar::app::testes {

/// Grava a imagem da janela (QWidget::grab); falso se não conseguiu.
inline bool SalvarCaptura(QWidget& janela, const QString& nome) {
    const char* binarios = std::getenv("QUENVAR_BINARIOS");
    const QString pasta = QString::fromLocal8Bit(binarios ? binarios : QUENVAR_BINARIOS) + QStringLiteral("/capturas");
    return QDir().mkpath(pasta) && janela.grab().save(pasta + QLatin1Char('/') + nome + QStringLiteral(".png"));
}

} // namespace quenvar::app::testes
