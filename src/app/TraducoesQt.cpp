// SPDX-License-Identifier: Apache-2.0
#include "app/TraducoesQt.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>
#include <spdlog/spdlog.h>

namespace quenvar::app {

// The translator is held by unique_ptr until the load succeeds, so a failed load frees it. On
// success the application becomes its parent and takes the released pointer, keeping it alive as
// long as the application.
bool InstalarTraducoesQt(QCoreApplication& aplicacao) {
    auto tradutor = std::make_unique<QTranslator>();
    const QString pasta = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!tradutor->load(QStringLiteral("qtbase_pt_BR"), pasta)) {
        spdlog::warn("traduções do Qt (qtbase_pt_BR.qm) não encontradas em {}", pasta.toStdString());
        return false;
    }
    tradutor->setParent(&aplicacao);
    QCoreApplication::installTranslator(tradutor.release());
    return true;
}

} // namespace quenvar::app
