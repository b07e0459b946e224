// SPDX-License-Identifier: Apache-2.0
// Os lotes da janela Manifestação: os quatro botões de manifestação, "Download Manual do XML" e
// "Desacordo do CTe", com o painel de progresso e a grade de resultados.
#include "comum/Dialogos.h"
#include "data/DmConexao.h"
#include "data/ErroBanco.h"
#include "ui_FormXML.h"
#include "workspace/Execucao.h"
#include "workspace/janelas/FormXML.h"
#include "workspace/manifestacao/LoteManifestacao.h"
#include "workspace/manifestacao/janelas/FormJustificativa.h"
#include "workspace/manifestacao/janelas/PainelProgresso.h"

#include <QSqlQuery>
#include <QVariant>

namespace quenvar::workspace {

namespace {
const QString kAviso = QStringLiteral("Aviso");
const QString kNenhum = QStringLiteral("Nenhuma Registro selecionado!");
} // namespace

void TFormXML::IniciarLotes() {
    FCota = std::make_unique<TCotaConsultas>(FDm.Conexao());
    FServico = std::make_unique<TServicoManifestacao>(FDm, *FCota);
    FLote = new TLoteManifestacao(*FServico, FDm.FiscalNFe1(), FDm.FiscalCTe1(), this);
    FPainel = new TPainelProgresso(ui->TabNFe);
    FPainel->move(0, ui->DBGrid1->y());
    PedirJustificativa = [](QWidget* pai) { return TFormJustificativa::Pedir(pai); };

    const std::pair<QPushButton*, const char*> botoes[] = {{ui->btnCiencia, "teManifDestCiencia"},
                                                           {ui->btnConfirmacao, "teManifDestConfirmacao"},
                                                           {ui->btnDesconhecimento, "teManifDestDesconhecimento"},
                                                           {ui->btnNaoRealizada, "teManifDestOperNaoRealizada"}};
    for (const auto& [botao, operacao] : botoes) {
        botao->setEnabled(true);
        connect(botao, &QPushButton::clicked, this,
                [this, op = QString::fromLatin1(operacao)] { Tentar([this, &op] { ChamaManifestacao(op); }); });
    }
    ui->btnDownloadManual->setEnabled(true);
    connect(ui->btnDownloadManual, &QPushButton::clicked, this, [this] { Tentar([this] { ChamaDownload(); }); });
    ui->btnDesacordo->setEnabled(true);
    connect(ui->btnDesacordo, &QPushButton::clicked, this,
            [this] { Tentar([this] { ChamaManifestacaoCTe(QStringLiteral("tePrestDesacordo")); }); });

    connect(FLote, &TLoteManifestacao::Progresso, this, [this](int n, int total) {
        const QString verbo = FTipoLote == static_cast<int>(TLoteManifestacao::TTipo::Download)
                                  ? QStringLiteral("Fazendo download ")
                                  : QStringLiteral("Manifestando ");
        FPainel->DefinirProgresso(verbo + QString::number(n) + QStringLiteral(" de ") + QString::number(total));
    });
    connect(FLote, &TLoteManifestacao::Documento, this, [this](int n, const TLinhaResultado& l) {
        if (FTipoLote == static_cast<int>(TLoteManifestacao::TTipo::Desacordo)) {
            FResultadosCTe.push_back(l);
            return;
        }
        PreencheStringGrid(QString::number(n), l.data, l.chave, l.manifestacao, l.download);
        if (!l.erroEvento.isEmpty())
            FDialogos.Aviso(this, kAviso,
                            QStringLiteral("Ocorreu um erro ao manifestar o XML!\rErro:\r") + l.erroEvento);
    });
    connect(FLote, &TLoteManifestacao::Terminado, this, [this] { LoteTerminado(); });
}

void TFormXML::abrepanel() {
    FPainel->move(0, ui->DBGrid1->y());
    FPainel->abrepanel();
}

void TFormXML::limparGrid() {
    FPainel->limparGrid();
}

void TFormXML::PreencheStringGrid(const QString& identificacao, const QString& Data, const QString& chave,
                                  const QString& motivo, const QString& download) {
    FPainel->PreencheStringGrid(identificacao, Data, chave, motivo, download);
}

void TFormXML::IniciarLote(int tipo, const QList<int>& ids, const QString& texto, const QString& xJust, bool painel) {
    FTipoLote = tipo;
    FTotalLote = static_cast<int>(ids.size());
    FResultadosCTe.clear();
    if (painel) {
        FPainel->DefinirLinhas(std::max(30, FTotalLote + 1));
        FPainel->DefinirProgresso({});
    }
    FEmAndamento = std::make_unique<TOperacaoEmAndamento>();
    DefinirOcupado(true, QStringLiteral("Processando %1 documento(s)...").arg(FTotalLote));
    for (auto* b : {ui->btnCiencia, ui->btnConfirmacao, ui->btnDesconhecimento, ui->btnNaoRealizada,
                    ui->btnDownloadManual, ui->btnDesacordo})
        b->setEnabled(false);
    FLote->Iniciar(static_cast<TLoteManifestacao::TTipo>(tipo), ids, texto, xJust);
}

void TFormXML::ChamaManifestacao(const QString& operacao) {
    if (FLote->EmAndamento())
        return;
    limparGrid();
    FPainel->DefinirLinhas(30);
    abrepanel();
    if (!RegistroSelecionado()) {
        FDialogos.Aviso(this, kAviso, kNenhum);
        return;
    }
    QString xJust;
    if (operacao == u"teManifDestOperNaoRealizada") {
        // Uma justificativa para o lote todo; cancelar não envia nada.
        const auto j = PedirJustificativa(this);
        if (!j)
            return;
        xJust = *j;
    }
    IniciarLote(static_cast<int>(TLoteManifestacao::TTipo::Manifestacao), NFeMarcadas(FDm, FEmpresa), operacao, xJust,
                true);
}

void TFormXML::ChamaDownload() {
    if (FLote->EmAndamento())
        return;
    if (!RegistroSelecionado()) {
        FDialogos.Aviso(this, kAviso, kNenhum);
        return;
    }
    limparGrid();
    FPainel->DefinirLinhas(30);
    abrepanel();
    // As linhas marcadas na ordem da lista.
    QList<int> ids;
    auto& lista = FDm.FDQueryXML();
    for (int i = 0; i < lista.rowCount(); ++i)
        if (lista.Valor(i, QStringLiteral("SELECAO")).toInt() != 0)
            ids.push_back(lista.Valor(i, QStringLiteral("ID")).toInt());
    IniciarLote(static_cast<int>(TLoteManifestacao::TTipo::Download), ids, {}, {}, true);
}

void TFormXML::ChamaManifestacaoCTe(const QString&) {
    if (FLote->EmAndamento())
        return;
    if (!RegistroSelecionadoCTe()) {
        FDialogos.Aviso(this, kAviso, kNenhum);
        return;
    }
    // Um toque envia o desacordo do primeiro CT-e marcado da lista.
    auto& lista = FDm.FDQueryXMLCTe();
    for (int i = 0; i < lista.rowCount(); ++i)
        if (lista.Valor(i, QStringLiteral("SELECAO")).toInt() != 0) {
            IniciarLote(static_cast<int>(TLoteManifestacao::TTipo::Desacordo),
                        {lista.Valor(i, QStringLiteral("ID")).toInt()}, kObsDesacordo, {}, false);
            return;
        }
}

void TFormXML::LoteTerminado() {
    FEmAndamento.reset();
    DefinirOcupado(false);
    for (auto* b : {ui->btnCiencia, ui->btnConfirmacao, ui->btnDesconhecimento, ui->btnNaoRealizada,
                    ui->btnDownloadManual, ui->btnDesacordo})
        b->setEnabled(true);
    const auto tipo = static_cast<TLoteManifestacao::TTipo>(FTipoLote);
    if (tipo == TLoteManifestacao::TTipo::Download)
        return; // o painel fica com os resultados; marcas e lista não mudam
    if (tipo == TLoteManifestacao::TTipo::Desacordo) {
        // O resultado do evento, depois a mensagem fixa da consulta pela chave; o lote fecha normalmente.
        for (const TLinhaResultado& l : FResultadosCTe) {
            const QString evento =
                !l.erroEvento.isEmpty() ? QStringLiteral("Ocorreu um erro ao manifestar o XML!\rErro:\r") + l.erroEvento
                : !l.manifestacao.isEmpty() ? QStringLiteral("Desacordo do CT-e %1: %2").arg(l.chave, l.manifestacao)
                                            : l.download;
            FDialogos.Aviso(this, kAviso, evento);
            if (!l.recusado && !l.download.isEmpty())
                FDialogos.Aviso(this, kAviso, l.download);
        }
        return;
    }
    FPainel->hide();
    Tentar([this] { FDm.EscreverStatus(2, TextoPendentes(FDm)); });
    FDialogos.Aviso(this, kAviso, QStringLiteral("Manifestação Realizada!"));
    Tentar([this] {
        AtualizaSelecao();
        AtualizaGrid();
    });
}

} // namespace quenvar::workspace
