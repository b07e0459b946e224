// SPDX-License-Identifier: Apache-2.0
// Prévia modal de uma execução de relatórios, com "Imprimir" e "Salvar PDF" (o botão padrão).
#pragma once

#include "documents/reports/comum/Pagina.h"

#include <QDialog>
#include <QPrinter>
#include <functional>
#include <memory>
#include <vector>

class QPrintPreviewWidget;
class QPushButton;

namespace quenvar::documents::relatorios {

class TDialogoVisualizacao : public QDialog {
    Q_OBJECT
public:
    /// `titulo` é o da janela ("DANFe" para a NF-e). As páginas vêm já montadas.
    TDialogoVisualizacao(QWidget* pai, const QString& titulo, std::vector<TDocumentoRelatorio> documentos);
    ~TDialogoVisualizacao() override;

    /// Escolha do arquivo do PDF (sugestão → caminho; vazio cancela). Padrão: o seletor comum.
    /// Os testes trocam por uma resposta pronta.
    std::function<QString(QWidget*, const QString&)> EscolherArquivoPDF;
    /// Aviso ao usuário (título, texto). Padrão: QMessageBox.
    std::function<void(QWidget*, const QString&, const QString&)> Avisar;
    /// Informação ao usuário (o PDF gravado). Padrão: QMessageBox::information.
    std::function<void(QWidget*, const QString&, const QString&)> Informar;
    /// Nome de arquivo sugerido a partir do título do documento (sem ":" e outros caracteres proibidos).
    static QString NomeSugerido(const QString& titulo);

    const std::vector<TDocumentoRelatorio>& Documentos() const { return FDocumentos; }
    QPushButton* BotaoSalvarPDF() const { return FSalvarPDF; }
    QPushButton* BotaoImprimir() const { return FImprimir; }

    /// Pede o arquivo e grava o PDF; verdadeiro quando gravou.
    bool SalvarPDF();
    /// Abre o diálogo da impressora e imprime.
    void Imprimir();

private:
    /// No máximo 900 x 1000, dentro da área livre da tela.
    void AjustarATela();
    std::vector<TDocumentoRelatorio> FDocumentos;
    QPrinter FImpressora;
    QPrintPreviewWidget* FPrevia = nullptr;
    QPushButton* FSalvarPDF = nullptr;
    QPushButton* FImprimir = nullptr;
};

} // namespace quenvar::documents::relatorios
