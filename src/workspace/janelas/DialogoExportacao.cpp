// SPDX-License-Identifier: Apache-2.0
#include "workspace/janelas/DialogoExportacao.h"

#include "comum/Dialogos.h"
#include "ui_DialogoExportacao.h"

#include <QCloseEvent>
#include <QDir>
#include <QPushButton>
#include <QtConcurrent/QtConcurrentRun>

namespace quenvar::workspace {

// Fills the summary, sets the progress range and a default ZIP path in the home folder, and
// enables the PDF option only when a generator was given. The watcher's finished signal drives
// Terminar.
TDialogoExportacao::TDialogoExportacao(app::IDialogos& dialogos, std::vector<TDocumentoExportacao> documentos,
                                       TGeradorPDF gerador, const QString& descricao, QWidget* pai)
    : QDialog(pai), ui(std::make_unique<Ui::TDialogoExportacao>()), FDialogos(dialogos),
      FDocumentos(std::move(documentos)), FGerador(std::move(gerador)) {
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    const int total = static_cast<int>(FDocumentos.size());
    ui->LabelResumo->setText(QStringLiteral("%1 documento(s) das %2: os XML como recebidos, em pastas por CNPJ e "
                                            "mês, e o índice indice.csv.")
                                 .arg(total)
                                 .arg(descricao));
    // At least 1, so an empty document list does not leave the bar at range 0..0, which
    // QProgressBar shows as a busy indicator.
    ui->BarraProgresso->setRange(0, std::max(1, total));
    ui->BarraProgresso->setFormat(QStringLiteral("%v de %m"));
    ui->EditDestino->setText(QDir::home().filePath(QStringLiteral("documentos-contador.zip")));
    ui->CheckPDF->setEnabled(static_cast<bool>(FGerador));
    // Duas linhas reservadas: o texto final (com o caminho) não cobre a barra.
    ui->LabelProgresso->setMinimumHeight(ui->LabelProgresso->fontMetrics().lineSpacing() * 2 + 4);
    ui->LabelProgresso->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    connect(ui->btnEscolher, &QPushButton::clicked, this, [this] {
        const QString arquivo =
            FDialogos.SalvarArquivo(this, QStringLiteral("Arquivo ZIP para o contador"), ui->EditDestino->text(),
                                    QStringLiteral("Arquivos ZIP (*.zip)"));
        // An empty answer (save dialog cancelled) keeps the current path.
        if (!arquivo.isEmpty())
            ui->EditDestino->setText(arquivo);
    });
    connect(ui->btnExportar, &QPushButton::clicked, this, [this] { Iniciar(); });
    connect(ui->btnCancelar, &QPushButton::clicked, this, [this] { Cancelar(); });
    connect(&FTrabalho, &QFutureWatcher<TFimTrabalho>::finished, this, [this] { Terminar(); });
}

TDialogoExportacao::~TDialogoExportacao() {
    // The running job holds a pointer to FDocumentos and callbacks that capture this, so the
    // destructor asks it to stop and blocks until it ends before any member is destroyed.
    FCancelar = true;
    FTrabalho.waitForFinished();
}

bool TDialogoExportacao::Iniciar() {
    // A second call while a job runs returns false and starts nothing.
    if (FEmAndamento)
        return false;
    const QString destino = ui->EditDestino->text().trimmed();
    if (destino.isEmpty()) {
        FDialogos.Aviso(this, QStringLiteral("Exportar"), QStringLiteral("Informe o arquivo ZIP de destino."));
        return false;
    }
    FEmAndamento = true;
    FCancelar = false;
    // Inputs are locked for the whole job; Cancelar stays enabled so the user can stop it.
    for (QWidget* w : std::initializer_list<QWidget*>{ui->btnExportar, ui->btnEscolher, ui->EditDestino, ui->CheckPDF})
        w->setEnabled(false);
    ui->BarraProgresso->setValue(0);
    ui->LabelProgresso->setText(QStringLiteral("Exportando..."));
    TOpcoesExportacao opcoes;
    if (ui->CheckPDF->isChecked())
        opcoes.gerador = FGerador;
    // The worker polls this callback; FCancelar is atomic because the main thread writes it while
    // the worker reads it.
    opcoes.cancelado = [this] { return FCancelar.load(); };
    opcoes.progresso = [this](int feitos, int total) {
        // Called from the worker thread; the queued invoke runs Progresso on the dialog's thread,
        // so widgets are only touched there.
        QMetaObject::invokeMethod(
            this, [this, feitos, total] { Progresso(feitos, total); }, Qt::QueuedConnection);
    };
    const std::filesystem::path arquivo(destino.toStdString());
    // The documents go by pointer, not copied; the path and options are captured by value. Every
    // exception is turned into a TFimTrabalho inside the worker, so the future always ends with a
    // result for Terminar to read.
    FTrabalho.setFuture(QtConcurrent::run([documentos = &FDocumentos, arquivo, opcoes] {
        TFimTrabalho f;
        try {
            f.resultado = ExportarZip(*documentos, arquivo, opcoes);
        } catch (const EExportacaoCancelada&) {
            f.fim = fimCancelada;
        } catch (const std::exception& e) {
            f.fim = fimErro;
            f.erro = QString::fromUtf8(e.what());
        }
        return f;
    }));
    return true;
}

void TDialogoExportacao::Progresso(int feitos, int total) {
    // Drops queued progress calls that arrive after a cancel request or after Terminar has cleared
    // FEmAndamento.
    if (!FEmAndamento || FCancelar)
        return;
    ui->BarraProgresso->setValue(feitos);
    // When feitos reaches total, e.g. 40 of 40, the text switches to writing the ZIP, the last
    // step before the worker returns.
    ui->LabelProgresso->setText(feitos < total
                                    ? QStringLiteral("Exportando: %1 de %2 documentos.").arg(feitos).arg(total)
                                    : QStringLiteral("Gravando o arquivo ZIP..."));
}

void TDialogoExportacao::Cancelar() {
    // Idle: behaves as a plain reject and closes. Running: only raises the flag; the controls are
    // restored later by Terminar.
    if (!FEmAndamento) {
        QDialog::reject();
        return;
    }
    FCancelar = true;
    ui->btnCancelar->setEnabled(false);
    ui->LabelProgresso->setText(QStringLiteral("Cancelando..."));
}

void TDialogoExportacao::Terminar() {
    // Runs on the dialog's thread when the worker ends, whatever the outcome; it unlocks the
    // controls before showing the result.
    FEmAndamento = false;
    ui->btnCancelar->setEnabled(true);
    for (QWidget* w : std::initializer_list<QWidget*>{ui->btnExportar, ui->btnEscolher, ui->EditDestino})
        w->setEnabled(true);
    ui->CheckPDF->setEnabled(static_cast<bool>(FGerador));
    const TFimTrabalho f = FTrabalho.result();
    if (f.fim == fimConcluida) {
        ui->btnCancelar->setText(QStringLiteral("&Fechar"));
        const TResultadoExportacao& r = f.resultado;
        ui->BarraProgresso->setValue(ui->BarraProgresso->maximum());
        QString texto = QStringLiteral("Exportação concluída: %1 documento(s) no índice, %2 XML e %3 PDF em %4.")
                            .arg(r.documentos)
                            .arg(r.xmls)
                            .arg(r.pdfs)
                            .arg(ui->EditDestino->text().trimmed());
        ui->LabelProgresso->setText(texto);
        if (!r.avisos.isEmpty())
            texto += QStringLiteral("\r\rAvisos:\r") + r.avisos.join(QLatin1Char('\r'));
        FDialogos.Informacao(this, QStringLiteral("Exportar"), texto);
    } else if (f.fim == fimCancelada) {
        ui->BarraProgresso->setValue(0);
        ui->LabelProgresso->setText(QStringLiteral("Exportação cancelada; nenhum arquivo foi gravado."));
    } else {
        ui->LabelProgresso->setText(QStringLiteral("A exportação não foi concluída; nenhum arquivo foi gravado."));
        FDialogos.Erro(this, QStringLiteral("Erro"),
                       QStringLiteral("Ocorreu um erro ao exportar os documentos.\rErro:\r") + f.erro);
    }
    // Emitted for all three outcomes, after the controls are unlocked and any message box has been
    // dismissed.
    Q_EMIT Terminada(f.fim);
}

void TDialogoExportacao::closeEvent(QCloseEvent* evento) {
    // Closing during a job becomes a cancel request and the close is refused; the window stays
    // open until Terminar has run.
    if (FEmAndamento) {
        Cancelar();
        evento->ignore();
        return;
    }
    QDialog::closeEvent(evento);
}

void TDialogoExportacao::reject() {
    // Escape and other rejects go through Cancelar, so a running job is stopped, not left behind a
    // closed window.
    Cancelar();
}

} // namespace quenvar::workspace
