// SPDX-License-Identifier: Apache-2.0
// As colunas das grades de documentos sobre a consulta da lista: a coluna escondida do id,
// a marca, os dois ícones (situação e manifestado), os campos, com os títulos da
// janela, e o prazo da manifestação.
#pragma once

#include <QAbstractTableModel>
#include <QDateTime>
#include <QString>
#include <functional>

namespace quenvar::data {
class TConsultaLista;
}

namespace quenvar::workspace {

class TModeloGrade : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Coluna {
        colId = 0,
        colSelecao = 1,
        colStatus = 2,
        colManifestado = 3,
        colCertificado = 6,
        colChave = 13,
        colDataDownload = 15,
        colAssinatura = 16,
        colPrazo = 17,
        kColunas = 18
    };

    explicit TModeloGrade(data::TConsultaLista& lista, QObject* pai = nullptr);

    data::TConsultaLista& Lista() { return FLista; }
    /// Campo da tabela xml da coluna (vazio nas colunas de ícone).
    static QString Campo(int coluna);
    /// Largura de desenho da coluna (0 = a do título).
    static int Largura(int coluna);
    /// Título da coluna da marca ("x" ou "o").
    void DefinirTituloMarca(const QString& titulo);
    const QString& TituloMarca() const { return FTituloMarca; }
    /// Lista de CT-e: a coluna do número se chama "Nº CT-e".
    void DefinirCTe(bool cte) { FCTe = cte; }
    /// Relógio da coluna "Prazo" (sem ele, o do sistema).
    void DefinirRelogio(std::function<QDateTime()> relogio) { FRelogio = std::move(relogio); }

    int rowCount(const QModelIndex& pai = {}) const override;
    int columnCount(const QModelIndex& pai = {}) const override;
    QVariant data(const QModelIndex& indice, int papel = Qt::DisplayRole) const override;
    QVariant headerData(int secao, Qt::Orientation orientacao, int papel = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& pai = {}) const override;
    void fetchMore(const QModelIndex& pai = {}) override;

private:
    data::TConsultaLista& FLista;
    QString FTituloMarca = QStringLiteral("x");
    bool FCTe = false;
    std::function<QDateTime()> FRelogio;
};

} // namespace quenvar::workspace
