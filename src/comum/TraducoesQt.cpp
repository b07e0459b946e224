// SPDX-License-Identifier: Apache-2.0
#include "comum/TraducoesQt.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstring>
#include <memory>
#include <spdlog/spdlog.h>

namespace quenvar::app {

namespace {

/// O Qt 6.4 passou os tipos da coluna "Tipo" do seletor de arquivos ("Folder", "%1 File", "Drive")
/// para o contexto QAbstractFileIconProvider, que o qtbase_pt_BR.qm do Debian ainda não tem: sem
/// isto a coluna mostra "Folder". Os mesmos textos estão traduzidos no contexto QFileDialog.
class TTradutorQt final : public QTranslator {
public:
    QString translate(const char* contexto, const char* texto, const char* desambiguacao, int n) const override {
        QString traduzido = QTranslator::translate(contexto, texto, desambiguacao, n);
        if (traduzido.isEmpty() && contexto && std::strcmp(contexto, "QAbstractFileIconProvider") == 0)
            traduzido = QTranslator::translate("QFileDialog", texto, desambiguacao, n);
        return traduzido;
    }
};

} // namespace

bool InstalarTraducoesQt(QCoreApplication& aplicacao) {
    if (aplicacao.findChild<TTradutorQt*>(QString(), Qt::FindDirectChildrenOnly))
        return true;
    auto tradutor = std::make_unique<TTradutorQt>();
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
