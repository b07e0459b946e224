// SPDX-License-Identifier: Apache-2.0
// Os lotes da janela Manifestação: os quatro botões de manifestação, "Download Manual do XML" e
// "Desacordo do CTe", com o painel de progresso, a grade de resultados e o resumo.
#include "comum/Dialogos.h"
#include "data/DmConexao.h"
#include "data/ErroBanco.h"
#include "ui_FormXML.h"
#include "workspace/Execucao.h"
#include "workspace/janelas/FormXML.h"
#include "workspace/manifestacao/LoteManifestacao.h"
#include "workspace/manifestacao/janelas/FormJustificativa.h"
#include "workspace/manifestacao/janelas/PainelProgresso.h"

#include <QCloseEvent>
#include <QSqlQuery>
#include <QVariant>

namespace quenvar::workspace {

namespace {
const QString kTituloJanela = QStringLiteral("Manifestação");
const QString kAviso = QStringLiteral("Aviso");
const QString kPergunta = QStringLiteral("Pergunta");
const QString kNenhum = QStringLiteral("Nenhuma Registro selecionado!");
/// Quantas chaves a confirmação mostra antes de resumir o resto.
constexpr int kChavesNaConfirmacao = 10;

// Example: Contagem(1, "documento", "documentos") gives "1 documento"; with 0 or 12 it gives "0
// documentos" and "12 documentos".
QString Contagem(int n, const QString& singular, const QString& plural) {
    return QString::number(n) + QLatin1Char(' ') + (n == 1 ? singular : plural);
}

/// O nome do evento irreversível que pede confirmação; vazio para os demais.
QString EventoQueConfirma(const QString& operacao) {
    // Only these three operations ask first. Ciência and Confirmação return empty, so
    // ConfirmarEvento lets them through with no question.
    if (operacao == u"teManifDestDesconhecimento")
        return QStringLiteral("Desconhecimento da Operação");
    if (operacao == u"teManifDestOperNaoRealizada")
        return QStringLiteral("Operação não Realizada");
    if (operacao == u"tePrestDesacordo")
        return QStringLiteral("Prestação de serviço em desacordo");
    return {};
}
} // namespace

// Order matters: FServico keeps a reference to *FCota, and FLote uses *FServico. The panel starts
// on the NF-e tab, and abrepanel moves it to another tab later when needed.
void TFormXML::IniciarLotes() {
    FCota = std::make_unique<TCotaConsultas>(FDm.Conexao());
    FServico = std::make_unique<TServicoManifestacao>(FDm, *FCota);
    FLote = new TLoteManifestacao(*FServico, FDm.FiscalNFe1(), FDm.FiscalCTe1(), this);
    FPainel = new TPainelProgresso(ui->TabNFe);
    FPainel->move(0, ui->DBGrid1->y());
    // Stored as a callable member so ChamaManifestacao asks for the justification through it and
    // not through the dialog class directly.
    PedirJustificativa = [](QWidget* pai) { return TFormJustificativa::Pedir(pai); };

    // Each button is paired with the operation name it sends. The name is turned into a QString
    // once, when connecting, and captured by value.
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
    // Cancelling only signals the batch. ResumoLote later counts what was not sent from
    // FLote->Feitos().
    connect(FPainel, &TPainelProgresso::Cancelar, this, [this] { FLote->Cancelar(); });

    // The wording follows FTipoLote. Example: the third of ten documents shows "Fazendo download 3
    // de 10" or "Manifestando 3 de 10".
    connect(FLote, &TLoteManifestacao::Progresso, this, [this](int n, int total) {
        const QString verbo = FTipoLote == static_cast<int>(TLoteManifestacao::TTipo::Download)
                                  ? QStringLiteral("Fazendo download ")
                                  : QStringLiteral("Manifestando ");
        FPainel->DefinirProgresso(verbo + QString::number(n) + QStringLiteral(" de ") + QString::number(total));
    });
    // Each result is counted before its row is added, so the summary in LoteTerminado matches the
    // rows.
    connect(FLote, &TLoteManifestacao::Documento, this, [this](int n, const TLinhaResultado& l) {
        ContarResultado(l);
        // A falha do evento fica na linha do documento: o lote não para numa caixa a cada recusa.
        const QString manifestacao = l.erroEvento.isEmpty() ? l.manifestacao : QStringLiteral("Erro: ") + l.erroEvento;
        PreencheStringGrid(QString::number(n), l.data, l.chave, manifestacao, l.download);
    });
    connect(FLote, &TLoteManifestacao::Terminado, this, [this] { LoteTerminado(); });
}

// A Desacordo batch shows the panel on the CT-e tab; every other type uses the NF-e tab. FTipoLote
// must already be set, because the tab and the title both depend on it.
void TFormXML::abrepanel() {
    // O painel fica sobre a lista da aba do lote (NF-e ou, no desacordo, CT-e).
    const bool cte = FTipoLote == static_cast<int>(TLoteManifestacao::TTipo::Desacordo);
    QWidget* aba = cte ? ui->TabCTe : ui->TabNFe;
    // Reparents only when the tab changes, so a repeated batch of the same type keeps its widget
    // where it is.
    if (FPainel->parentWidget() != aba)
        FPainel->setParent(aba);
    FPainel->move(0, (cte ? ui->DBGrid2 : ui->DBGrid1)->y());
    FPainel->DefinirTitulo(TituloDoLote());
    FPainel->abrepanel();
}

void TFormXML::limparGrid() {
    FPainel->limparGrid();
}

void TFormXML::PreencheStringGrid(const QString& identificacao, const QString& Data, const QString& chave,
                                  const QString& motivo, const QString& download) {
    FPainel->PreencheStringGrid(identificacao, Data, chave, motivo, download);
}

// Any value other than Download or Desacordo falls through to the manifestation title.
QString TFormXML::TituloDoLote() const {
    switch (static_cast<TLoteManifestacao::TTipo>(FTipoLote)) {
    case TLoteManifestacao::TTipo::Download:
        return QStringLiteral("DOWNLOAD DE NF-E...");
    case TLoteManifestacao::TTipo::Desacordo:
        return QStringLiteral("DESACORDO DE CT-E...");
    case TLoteManifestacao::TTipo::Manifestacao:
        break;
    }
    return QStringLiteral("MANIFESTANDO NF-E...");
}

// Shows at most kChavesNaConfirmacao keys. Example: 13 ids show 10 keys plus "... e mais 3", and
// the count reads "13 documentos". Returns the user's answer.
bool TFormXML::ConfirmarEvento(const QString& operacao, const QList<int>& ids) {
    const QString evento = EventoQueConfirma(operacao);
    if (evento.isEmpty())
        return true;
    const QStringList chaves = ChavesDasLinhas(FDm, ids);
    QStringList mostradas = chaves.mid(0, kChavesNaConfirmacao);
    if (chaves.size() > kChavesNaConfirmacao)
        mostradas << QStringLiteral("... e mais %1").arg(chaves.size() - kChavesNaConfirmacao);
    const QString texto =
        QStringLiteral("Enviar o evento \"%1\" para %2?\n\n%3\n\nO evento fica registrado na SEFAZ e não pode ser "
                       "desfeito.")
            .arg(evento,
                 Contagem(static_cast<int>(ids.size()), QStringLiteral("documento"), QStringLiteral("documentos")),
                 mostradas.join(QLatin1Char('\n')));
    return FDialogos.Pergunta(this, kPergunta, texto);
}

// Sets the type, the total and the zeroed summary before FLote->Iniciar, because the Progresso and
// Documento handlers read them. Rows are max(30, total + 1): 50 ids give 51 rows and 5 ids give
// 30.
void TFormXML::IniciarLote(int tipo, const QList<int>& ids, const QString& texto, const QString& xJust, bool painel) {
    FTipoLote = tipo;
    FTotalLote = static_cast<int>(ids.size());
    FResumoLote = {};
    if (painel) {
        FPainel->DefinirLinhas(std::max(30, FTotalLote + 1));
        FPainel->DefinirProgresso({});
    }
    FEmAndamento = std::make_unique<TOperacaoEmAndamento>();
    FLoteRodando = true;
    FPainel->DefinirEmAndamento(true);
    AplicarOcupado(QStringLiteral("Processando %1...")
                       .arg(Contagem(FTotalLote, QStringLiteral("documento"), QStringLiteral("documentos"))));
    FLote->Iniciar(static_cast<TLoteManifestacao::TTipo>(tipo), ids, texto, xJust);
}

// For a download, only kDownloadEfetuado counts as done. Otherwise a refusal or event error wins
// over any cStat. Example: 573 with recusado set counts as refused; 135 or 136 with no error
// counts as registered; 573 or 631 with no error counts as already manifested.
void TFormXML::ContarResultado(const TLinhaResultado& l) {
    auto& r = FResumoLote;
    if (FTipoLote == static_cast<int>(TLoteManifestacao::TTipo::Download)) {
        (l.download == kDownloadEfetuado ? r.registrados : r.recusados)++;
        return;
    }
    if (l.recusado || !l.erroEvento.isEmpty())
        ++r.recusados;
    else if (l.cStatEvento == 573 || l.cStatEvento == 631)
        ++r.jaManifestados; // duplicidade de evento (NF-e 573, CT-e 631)
    else if (l.cStatEvento == 135 || l.cStatEvento == 136)
        ++r.registrados;
    else
        ++r.recusados;
}

// Example: "3 registrados, 1 já manifestado, 0 recusados"; if 4 of 10 were done before a cancel,
// it appends "; lote cancelado: 6 não enviados".
QString TFormXML::ResumoLote() const {
    const auto& r = FResumoLote;
    QString texto;
    if (FTipoLote == static_cast<int>(TLoteManifestacao::TTipo::Download))
        texto = Contagem(r.registrados, QStringLiteral("baixado"), QStringLiteral("baixados")) + QStringLiteral(", ") +
                Contagem(r.recusados, QStringLiteral("não baixado"), QStringLiteral("não baixados"));
    else
        texto = Contagem(r.registrados, QStringLiteral("registrado"), QStringLiteral("registrados")) +
                QStringLiteral(", ") +
                Contagem(r.jaManifestados, QStringLiteral("já manifestado"), QStringLiteral("já manifestados")) +
                QStringLiteral(", ") + Contagem(r.recusados, QStringLiteral("recusado"), QStringLiteral("recusados"));
    if (FLote->Cancelado())
        texto += QStringLiteral("; lote cancelado: ") +
                 Contagem(FTotalLote - FLote->Feitos(), QStringLiteral("não enviado"), QStringLiteral("não enviados"));
    return texto;
}

// Returns silently while a batch runs or the form is busy. The type and the cleared grid are set
// before the selection check. Confirmation comes before the justification, and the panel opens
// only after both.
void TFormXML::ChamaManifestacao(const QString& operacao) {
    if (FLote->EmAndamento() || Ocupado())
        return;
    FTipoLote = static_cast<int>(TLoteManifestacao::TTipo::Manifestacao);
    limparGrid();
    FPainel->DefinirLinhas(30);
    if (!RegistroSelecionado()) {
        FDialogos.Aviso(this, kAviso, kNenhum);
        return;
    }
    // The ids are read from the database for the company, not from the rows shown in the grid.
    const QList<int> ids = NFeMarcadas(FDm, FEmpresa);
    if (!ConfirmarEvento(operacao, ids))
        return;
    QString xJust;
    if (operacao == u"teManifDestOperNaoRealizada") {
        // Uma justificativa para o lote todo; cancelar não envia nada nem deixa painel vazio aberto.
        const auto j = PedirJustificativa(this);
        if (!j)
            return;
        xJust = *j;
    }
    abrepanel();
    IniciarLote(static_cast<int>(TLoteManifestacao::TTipo::Manifestacao), ids, operacao, xJust, true);
}

// Unlike ChamaManifestacao, this checks the selection before touching the panel, so the warning
// leaves the panel unchanged.
void TFormXML::ChamaDownload() {
    if (FLote->EmAndamento() || Ocupado())
        return;
    if (!RegistroSelecionado()) {
        FDialogos.Aviso(this, kAviso, kNenhum);
        return;
    }
    FTipoLote = static_cast<int>(TLoteManifestacao::TTipo::Download);
    limparGrid();
    FPainel->DefinirLinhas(30);
    abrepanel();
    // Todas as marcadas da empresa, pelo banco: a lista pode ter trazido só as primeiras linhas.
    IniciarLote(static_cast<int>(TLoteManifestacao::TTipo::Download), NFeMarcadas(FDm, FEmpresa), {}, {}, true);
}

// An empty operacao is confirmed as tePrestDesacordo. The batch receives kObsDesacordo as its
// text, not operacao. The type is set only after the user confirms.
void TFormXML::ChamaManifestacaoCTe(const QString& operacao) {
    if (FLote->EmAndamento() || Ocupado())
        return;
    if (!RegistroSelecionadoCTe()) {
        FDialogos.Aviso(this, kAviso, kNenhum);
        return;
    }
    const QList<int> ids = CTeMarcadas(FDm, FEmpresa);
    if (!ConfirmarEvento(operacao.isEmpty() ? QStringLiteral("tePrestDesacordo") : operacao, ids))
        return;
    FTipoLote = static_cast<int>(TLoteManifestacao::TTipo::Desacordo);
    limparGrid();
    FPainel->DefinirLinhas(30);
    abrepanel();
    IniciarLote(static_cast<int>(TLoteManifestacao::TTipo::Desacordo), ids, kObsDesacordo, {}, true);
}

// Clears the running state before the dialogs, so the form is no longer busy while they are open.
// Download batches skip the status write, the messages and the refresh.
void TFormXML::LoteTerminado() {
    FEmAndamento.reset();
    FLoteRodando = false;
    FPainel->DefinirEmAndamento(false);
    AplicarOcupado();
    const auto tipo = static_cast<TLoteManifestacao::TTipo>(FTipoLote);
    const QString resumo = ResumoLote();
    // O painel fica aberto com as linhas e o resumo até o usuário fechá-lo.
    FPainel->DefinirProgresso(QStringLiteral("Concluído: ") + resumo);
    const bool completo = !FLote->Cancelado();
    if (tipo != TLoteManifestacao::TTipo::Download) {
        // Wrapped in its own Tentar, so a failed status write still lets the message and the
        // refresh run.
        Tentar([this] { FDm.EscreverStatus(2, TextoPendentes(FDm)); });
        const bool cte = tipo == TLoteManifestacao::TTipo::Desacordo;
        // Documents that were already manifested do not block the success message; only refusals
        // or a cancel lead to the warning.
        if (completo && FResumoLote.recusados == 0)
            FDialogos.Informacao(this, kTituloJanela,
                                 cte ? QStringLiteral("Desacordo realizado!")
                                     : QStringLiteral("Manifestação Realizada!"));
        else
            FDialogos.Aviso(this, kAviso,
                            (cte ? QStringLiteral("Desacordo concluído com pendências:\n")
                                 : QStringLiteral("Manifestação concluída com pendências:\n")) +
                                resumo + QStringLiteral("\n\nVeja o motivo de cada documento na lista do painel."));
        // As marcas só saem quando o lote foi até o fim: os que faltaram continuam marcados.
        Tentar([this, completo, cte] {
            if (completo)
                AtualizaSelecao();
            if (cte)
                AtualizaGridCTe();
            else
                AtualizaGrid();
        });
    }
    // The flag is cleared before close, so the request set by PedirFechamentoDuranteLote is
    // carried out once.
    if (FFecharAoTerminar) {
        FFecharAoTerminar = false;
        close();
    }
}

// Asks only once per batch. The answer is stored, and LoteTerminado closes the window if it was
// yes.
void TFormXML::PedirFechamentoDuranteLote() {
    if (FFecharAoTerminar)
        return;
    FFecharAoTerminar = FDialogos.Pergunta(
        this, kPergunta,
        QStringLiteral("Um lote está em andamento. A janela será fechada quando ele terminar (ou use \"Cancelar\" "
                       "no painel para parar depois do documento atual).\n\nFechar ao terminar?"));
}

} // namespace quenvar::workspace
