// SPDX-License-Identifier: Apache-2.0
// Consulta permanente de uma lista grande (documentos da tabela xml): abre o cursor e traz as linhas
// aos poucos (canFetchMore/fetchMore), de modo que abrir a lista e ordená-la pelo banco (ORDER BY)
// custe a primeira tela, e não a tabela inteira.
#pragma once

#include <QAbstractTableModel>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <memory>
#include <utility>
#include <vector>

namespace quenvar::data {

class TConsultaLista : public QAbstractTableModel {
    Q_OBJECT
public:
    /// Linhas trazidas por vez (uma tela cheia com folga).
    static constexpr int kLote = 200;

    explicit TConsultaLista(QString sql, QObject* pai = nullptr);
    ~TConsultaLista() override;

    void DefinirConexao(const QSqlDatabase& banco);
    const QSqlDatabase& Conexao() const { return FBanco; }
    const QString& SQL() const { return FSQL; }
    /// Troca o comando (a consulta fica fechada até Abrir) e esquece os parâmetros anteriores.
    void DefinirSQL(const QString& sql);
    /// Valor de um parâmetro (":pEmpresa" ou "pEmpresa").
    void DefinirParametro(const QString& nome, const QVariant& valor);
    const std::vector<std::pair<QString, QVariant>>& Parametros() const { return FParametros; }

    /// Roda o comando e traz o primeiro lote. Lança TErroBanco com o texto do banco (a lista
    /// anterior fica como estava).
    void Abrir();
    /// Roda de novo com os mesmos parâmetros e traz pelo menos as linhas que já estavam na tela.
    void Atualizar();
    void Fechar();
    bool Aberta() const { return FAberta; }
    /// Traz todas as linhas que faltam (para quem precisa percorrer a lista inteira).
    void BuscarTodas();

    /// Linha já trazida (nomes de coluna como o Firebird devolve, em maiúsculas).
    const QSqlRecord& Registro(int linha) const { return FLinhas.at(static_cast<size_t>(linha)); }
    /// Valor de um campo por nome (sem diferença de maiúsculas); inválido se a linha não existir.
    QVariant Valor(int linha, const QString& campo) const;
    /// Troca o valor guardado de um campo (depois de gravá-lo no banco), sem reler a lista.
    void DefinirValor(int linha, const QString& campo, const QVariant& valor);
    int Coluna(const QString& campo) const { return FCampos.indexOf(campo); }
    /// Linha cujo campo ID vale `id`, entre as já trazidas; -1 se não estiver.
    int LinhaDoId(int id) const;

    int rowCount(const QModelIndex& pai = {}) const override;
    int columnCount(const QModelIndex& pai = {}) const override;
    QVariant data(const QModelIndex& indice, int papel = Qt::DisplayRole) const override;
    QVariant headerData(int secao, Qt::Orientation orientacao, int papel = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& pai = {}) const override;
    void fetchMore(const QModelIndex& pai = {}) override;

private:
    /// Lê até `quantas` linhas do cursor aberto para `destino`; fecha o cursor no fim.
    void Ler(std::vector<QSqlRecord>& destino, int quantas);
    std::unique_ptr<QSqlQuery> Executar();

    QString FSQL;
    QSqlDatabase FBanco;
    std::vector<std::pair<QString, QVariant>> FParametros;
    std::unique_ptr<QSqlQuery> FCursor;
    QSqlRecord FCampos;
    std::vector<QSqlRecord> FLinhas;
    bool FAberta = false;
};

} // namespace quenvar::data
