// SPDX-License-Identifier: Apache-2.0
// TDialogoExportacao: a exportação para o contador dos documentos escolhidos na área de trabalho,
// com a barra de progresso e Cancelar (o ZIP parcial não fica). A gravação roda numa thread de
// trabalho; o banco já foi lido pela janela.
#pragma once

#include "workspace/Exportacao.h"

#include <QDialog>
#include <QFutureWatcher>
#include <atomic>
#include <memory>
#include <vector>

namespace Ui {
class TDialogoExportacao;
}
namespace quenvar::app {
class IDialogos;
}

namespace quenvar::workspace {

class TDialogoExportacao : public QDialog {
    Q_OBJECT
public:
    enum TFim { fimConcluida, fimCancelada, fimErro };

    /// `descricao`: de onde vêm os documentos ("linhas marcadas", "filtro atual").
    TDialogoExportacao(app::IDialogos& dialogos, std::vector<TDocumentoExportacao> documentos, TGeradorPDF gerador,
                       const QString& descricao, QWidget* pai = nullptr);
    ~TDialogoExportacao() override;

    /// Começa a gravar no destino da caixa; falso (com o aviso) se faltar o destino.
    bool Iniciar();
    /// Durante a gravação: para e apaga o parcial. Parado: fecha a janela.
    void Cancelar();
    bool EmAndamento() const { return FEmAndamento; }

Q_SIGNALS:
    void Terminada(int fim);

protected:
    void closeEvent(QCloseEvent* evento) override;
    void reject() override;

private:
    void Terminar();
    void Progresso(int feitos, int total);

    std::unique_ptr<Ui::TDialogoExportacao> ui;
    app::IDialogos& FDialogos;
    std::vector<TDocumentoExportacao> FDocumentos;
    TGeradorPDF FGerador;
    // O que a thread de trabalho devolve: as exceções ficam nela.
    struct TFimTrabalho {
        TResultadoExportacao resultado;
        int fim = fimConcluida;
        QString erro;
    };
    QFutureWatcher<TFimTrabalho> FTrabalho;
    std::atomic<bool> FCancelar{false};
    bool FEmAndamento = false;
};

} // namespace quenvar::workspace
