// SPDX-License-Identifier: Apache-2.0
// TPainelProgresso: o painel sobre a lista de NF-e durante um lote (título, progresso, "Fechar")
// com a grade de resultados StringGrid1, uma linha por documento.
#pragma once

#include <QFrame>
#include <memory>

class QTableWidget;

namespace Ui {
class TPainelProgresso;
}

namespace quenvar::workspace {

class TPainelProgresso : public QFrame {
    Q_OBJECT
public:
    explicit TPainelProgresso(QWidget* pai = nullptr);
    ~TPainelProgresso() override;

    /// Mostra o painel à esquerda do pai, por cima da lista, com as larguras e os títulos das
    /// quatro colunas.
    void abrepanel();
    /// Apaga as células das linhas 1 em diante e deixa a grade com 2 linhas (a dos títulos, que é
    /// o cabeçalho da grade, e uma vazia).
    void limparGrid();
    /// Linhas da grade contando a dos títulos. Nunca menos que as já escritas.
    void DefinirLinhas(int linhas);
    /// Escreve a linha `identificacao` (a partir de 1); a grade cresce se preciso e rola até ela,
    /// para cada documento do lote ter a sua linha visível.
    void PreencheStringGrid(const QString& identificacao, const QString& Data, const QString& chave,
                            const QString& motivo, const QString& download);
    /// O texto do progresso ("Manifestando 1 de 3").
    void DefinirProgresso(const QString& texto);
    QString Progresso() const;

    QTableWidget* StringGrid1() const;

    /// Título da faixa de cima ("MANIFESTANDO NF-E...", "DOWNLOAD DE NF-E...").
    void DefinirTitulo(const QString& titulo);
    QString Titulo() const;
    /// Durante o lote: "Cancelar" habilitado e "Fechar" não (os resultados ficam à vista até o fim);
    /// depois, o contrário.
    void DefinirEmAndamento(bool emAndamento);

Q_SIGNALS:
    /// "Cancelar": o lote para depois do documento em andamento.
    void Cancelar();

private:
    std::unique_ptr<Ui::TPainelProgresso> ui;
};

} // namespace quenvar::workspace
