// SPDX-License-Identifier: Apache-2.0
#include "comum/DialogoArquivo.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QScreen>
#include <QTreeView>
#include <algorithm>

namespace quenvar::app {

namespace {

/// Largura e altura pedidas; numa tela menor o seletor ocupa a área livre.
constexpr int kLargura = 820;
constexpr int kAltura = 480;

/// Tamanho, tipo e data em pt-BR qualquer que seja o idioma do sistema: o modelo de arquivos do Qt
/// escreve "Dec", "PM" e "PDF document" com o idioma do ambiente gráfico.
class TColunasPtBR final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& indice, int papel) const override {
        const auto* arquivos = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (papel != Qt::DisplayRole || !arquivos || indice.column() < 1 || indice.column() > 3)
            return QIdentityProxyModel::data(indice, papel);
        const QModelIndex origem = mapToSource(indice);
        const QFileInfo info = arquivos->fileInfo(origem);
        const QLocale ptBR(QLocale::Portuguese, QLocale::Brazil);
        switch (indice.column()) {
        case 1:
            return info.isDir() ? QString() : ptBR.formattedDataSize(info.size());
        case 2:
            if (info.isDir() || info.suffix().isEmpty())
                return QIdentityProxyModel::data(indice, papel); // "Pasta", "Unidade", "Arquivo"
            return QCoreApplication::translate("QFileDialog", "%1 File").arg(info.suffix().toUpper());
        default:
            return ptBR.toString(info.lastModified(), QStringLiteral("dd/MM/yyyy HH:mm"));
        }
    }
};

/// As colunas só ganham títulos (traduzidos) e a largura do conteúdo quando o seletor aparece:
/// o ajuste espera o primeiro Show.
class TAjusteColunas final : public QObject {
public:
    using QObject::QObject;

    /// A pasta é lida em segundo plano: ao chegar, as colunas se ajustam também ao conteúdo.
    void PastaLida(QFileDialog& dialogo) {
        if (auto* arvore = dialogo.findChild<QTreeView*>(QStringLiteral("treeView")); arvore && dialogo.isVisible())
            Ajustar(*arvore);
    }

protected:
    bool eventFilter(QObject* alvo, QEvent* evento) override {
        if (evento->type() == QEvent::Show) {
            if (auto* arvore = alvo->findChild<QTreeView*>(QStringLiteral("treeView")))
                Ajustar(*arvore);
        }
        return QObject::eventFilter(alvo, evento);
    }

private:
    static void Ajustar(QTreeView& arvore) {
        QHeaderView& cabecalho = *arvore.header();
        cabecalho.setStretchLastSection(false);
        cabecalho.setMinimumSectionSize(40);
        int demais = 0;
        for (int i = 1; i < cabecalho.count(); ++i) {
            if (cabecalho.isSectionHidden(i))
                continue;
            // O título inteiro (com margens e a seta de ordem) e o conteúdo já lido.
            const int largura =
                std::max(cabecalho.sectionSizeHint(i), static_cast<QAbstractItemView&>(arvore).sizeHintForColumn(i));
            cabecalho.resizeSection(i, largura);
            demais += largura;
        }
        // O nome fica com o resto, e nunca com menos que o próprio título.
        const int resto = arvore.viewport()->width() - demais;
        cabecalho.resizeSection(0, std::max(cabecalho.sectionSizeHint(0), resto));
    }
};

} // namespace

void PrepararDialogoArquivo(QFileDialog& dialogo) {
    dialogo.setOption(QFileDialog::DontUseNativeDialog, true);
    dialogo.setViewMode(QFileDialog::Detail);
    QSize tamanho(kLargura, kAltura);
    if (const QScreen* tela = dialogo.screen()) {
        const QRect livre = tela->availableGeometry();
        // A moldura do gerenciador de janelas fica fora do tamanho pedido.
        tamanho = tamanho.boundedTo(QSize(livre.width() - 16, livre.height() - 40));
    }
    dialogo.resize(tamanho);
    dialogo.setProxyModel(new TColunasPtBR(&dialogo));
    auto* ajuste = new TAjusteColunas(&dialogo);
    dialogo.installEventFilter(ajuste);
    if (auto* arquivos = dialogo.findChild<QFileSystemModel*>())
        QObject::connect(arquivos, &QFileSystemModel::directoryLoaded, ajuste,
                         [ajuste, &dialogo] { ajuste->PastaLida(dialogo); });
}

QString EscolherArquivo(QWidget* pai, TEscolhaArquivo escolha, const QString& titulo, const QString& inicial,
                        const QString& filtro) {
    QFileDialog dialogo(pai, titulo, inicial, filtro);
    switch (escolha) {
    case TEscolhaArquivo::Abrir:
        dialogo.setAcceptMode(QFileDialog::AcceptOpen);
        dialogo.setFileMode(QFileDialog::ExistingFile);
        break;
    case TEscolhaArquivo::Salvar:
        dialogo.setAcceptMode(QFileDialog::AcceptSave);
        dialogo.setFileMode(QFileDialog::AnyFile);
        break;
    case TEscolhaArquivo::Pasta:
        dialogo.setAcceptMode(QFileDialog::AcceptOpen);
        dialogo.setFileMode(QFileDialog::Directory);
        dialogo.setOption(QFileDialog::ShowDirsOnly, true);
        break;
    }
    PrepararDialogoArquivo(dialogo);
    if (dialogo.exec() != QDialog::Accepted || dialogo.selectedFiles().isEmpty())
        return {};
    return dialogo.selectedFiles().constFirst();
}

} // namespace quenvar::app
