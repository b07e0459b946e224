// SPDX-License-Identifier: Apache-2.0
// Consulta permanente das listas: roda o SELECT, traz todas as linhas para a memória e encerra a
// transação de leitura; é o modelo das grades (ordenadas na janela por QSortFilterProxyModel).
#pragma once

#include <QAbstractTableModel>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QVariant>
#include <utility>
#include <vector>

namespace quenvar::data {

class TConsultaMemoria : public QAbstractTableModel {
    Q_OBJECT
public:
    TConsultaMemoria(QString sql, QObject* pai = nullptr);

    void DefinirConexao(const QSqlDatabase& banco) { FBanco = banco; }
    const QString& SQL() const { return FSQL; }
    /// Valor de um parâmetro (":pEmpresa" → "pEmpresa").
    void DefinirParametro(const QString& nome, const QVariant& valor);

    /// Roda a consulta e guarda as linhas. Lança TErroBanco com o texto do banco se falhar
    /// (as linhas anteriores ficam como estavam).
    void Abrir();
    /// Roda de novo com os mesmos parâmetros.
    void Atualizar() { Abrir(); }
    void Fechar();
    bool Aberta() const { return FAberta; }

    /// Linha inteira (nomes de coluna como o Firebird devolve, em maiúsculas).
    const QSqlRecord& Registro(int linha) const { return FLinhas.at(static_cast<size_t>(linha)); }
    /// Valor de um campo por nome (sem diferença de maiúsculas); inválido se a linha não existir.
    QVariant Valor(int linha, const QString& campo) const;
    int Coluna(const QString& campo) const { return FCampos.indexOf(campo); }

    int rowCount(const QModelIndex& pai = {}) const override;
    int columnCount(const QModelIndex& pai = {}) const override;
    QVariant data(const QModelIndex& indice, int papel = Qt::DisplayRole) const override;
    QVariant headerData(int secao, Qt::Orientation orientacao, int papel = Qt::DisplayRole) const override;

private:
    QString FSQL;
    QSqlDatabase FBanco;
    std::vector<std::pair<QString, QVariant>> FParametros;
    QSqlRecord FCampos;
    std::vector<QSqlRecord> FLinhas;
    bool FAberta = false;
};

} // namespace quenvar::data
