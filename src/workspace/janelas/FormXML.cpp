// SPDX-License-Identifier: Apache-2.0
#include "workspace/janelas/FormXML.h"

#include "comum/Dialogos.h"
#include "comum/Mensagens.h"
#include "data/ConsultaLista.h"
#include "data/DmConexao.h"
#include "data/DocumentosXml.h"
#include "data/ErroBanco.h"
#include "data/ReconexaoBanco.h"
#include "ui_FormXML.h"
#include "workspace/ArquivosDocumentos.h"
#include "workspace/DocumentosNoBanco.h"
#include "workspace/Execucao.h"
#include "workspace/ImpressaoDocumentos.h"
#include "workspace/ListaDocumentos.h"
#include "workspace/janelas/ColunaPrazo.h"
#include "workspace/janelas/FaixaFiltros.h"
#include "workspace/janelas/FormDetalheP.h"
#include "workspace/janelas/Icones.h"
#include "workspace/janelas/ModeloGrade.h"
#include "workspace/manifestacao/LoteManifestacao.h"
#include "workspace/manifestacao/Manifestacao.h"
#include "workspace/manifestacao/janelas/PainelProgresso.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <QSqlQuery>
#include <QTableView>
#include <filesystem>
#include <spdlog/spdlog.h>

namespace quenvar::workspace {

namespace {

// Title of every error, warning and information box this window opens.
const QString kTitulo = QStringLiteral("Manifestação");

// Strict dd/MM/yyyy parse of the CT-e date fields. An empty or half-typed field fails the pattern
// and gives nullopt, so the filter gets no date on that side instead of an invalid one.
std::optional<QDate> DataDigitada(const QString& texto) {
    const QDate d = QDate::fromString(texto, QStringLiteral("dd/MM/yyyy"));
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

} // namespace

// setupUi must come first, since every later step uses ui. The two models read the NF-e and CT-e
// lists owned by FDm and are children of this window. The prazo filters are installed before
// DividirFaixaFiltros, so the new groups belong to the strips being split.
TFormXML::TFormXML(data::TdmConexao& dm, app::IDialogos& dialogos, int empresa, IImpressaoDocumentos* impressao,
                   QWidget* pai)
    : QDialog(pai), ui(std::make_unique<Ui::TFormXML>()), FDm(dm), FDialogos(dialogos), FEmpresa(empresa),
      FImpressao(impressao) {
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    QFont fonte(QStringLiteral("Tahoma"));
    fonte.setPixelSize(11);
    setFont(fonte);
    // O agendador da janela principal não pula o tique por esta janela estar aberta (modal).
    setProperty("quenvarPermiteBusca", true);

    FModeloNFe = new TModeloGrade(FDm.FDQueryXML(), this);
    FModeloCTe = new TModeloGrade(FDm.FDQueryXMLCTe(), this);
    FModeloCTe->DefinirCTe(true);
    ConfigurarGrade(ui->DBGrid1, FModeloNFe);
    ConfigurarGrade(ui->DBGrid2, FModeloCTe);
    // Prazos da manifestação: coluna e filtro "Prazo", com o relógio do módulo de dados.
    for (auto* modelo : {FModeloNFe, FModeloCTe})
        modelo->DefinirRelogio([this] { return FDm.Agora(); });
    // The clock lambdas capture this. The models are children of the window, so they are destroyed
    // with it and never call the lambda afterwards.
    for (auto* grade : {ui->DBGrid1, ui->DBGrid2})
        MostrarColunaPrazoNoInicio(grade);
    InstalarFiltroPrazo(ui->FaixaFiltrosNFe, ui->ImageAtualizarNFe, QStringLiteral("GroupPrazoNFe"));
    InstalarFiltroPrazo(ui->FaixaFiltrosCTe, ui->ImageAtualizarCTe, QStringLiteral("GroupPrazoCTe"));
    // Com o filtro "Prazo" a faixa não cabe numa linha só no tamanho normal da janela.
    DividirFaixaFiltros(ui->FaixaFiltrosNFe, ui->GroupModelo, ui->ImageAtualizarNFe);
    DividirFaixaFiltros(ui->FaixaFiltrosCTe, ui->GroupStatusCTe, ui->ImageAtualizarCTe);

    QFont botoes = fonte;
    botoes.setPixelSize(12);
    botoes.setBold(true);
    // Each action button gets bold 12-pixel text and a minimum height of 27.
    for (auto* b : {ui->btnCiencia, ui->btnDesconhecimento, ui->btnConfirmacao, ui->btnNaoRealizada, ui->btnBuscaManual,
                    ui->btnDownloadManual, ui->btnDesacordo, ui->btnBuscaManualCTe}) {
        b->setFont(botoes);
        b->setMinimumHeight(27);
    }
    // The icons are found by name: the group's object name plus "Icone0" to "Icone2" get status
    // icons 0 to 2, and "Icone3" gets the manifested icon. All four labels must exist in the form
    // under exactly these names.
    for (auto* legenda : {ui->GroupLegendaNFe, ui->GroupLegendaCTe}) {
        const QString n = legenda->objectName();
        for (int i = 0; i < 3; ++i)
            legenda->findChild<QLabel*>(n + QStringLiteral("Icone%1").arg(i))->setPixmap(IconeStatus(i));
        legenda->findChild<QLabel*>(n + QStringLiteral("Icone3"))->setPixmap(IconeManifestado());
    }
    for (auto* b : {ui->ImageAtualizarNFe, ui->ImageAtualizarCTe, ui->btnAtualizarNavegador})
        b->setIcon(QIcon(IconeAtualizar()));
    for (auto* b : {ui->btnImprimirNFe, ui->btnImprimirCTe})
        b->setIcon(QIcon(IconeImprimir()));
    // First and last use ToolButtonTextOnly with the "|◀" and "▶|" text, so their arrow type is
    // not what shows. Previous and next show plain arrows.
    ui->btnPrimeiro->setArrowType(Qt::LeftArrow);
    ui->btnPrimeiro->setText(QStringLiteral("|◀"));
    ui->btnPrimeiro->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ui->btnAnterior->setArrowType(Qt::LeftArrow);
    ui->btnProximo->setArrowType(Qt::RightArrow);
    ui->btnUltimo->setText(QStringLiteral("▶|"));
    ui->btnUltimo->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (auto* painel : {ui->PanelRodapeNFe, ui->PanelRodapeCTe}) {
        QPalette cinza = painel->palette();
        cinza.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0)); // 15790320
        painel->setPalette(cinza);
    }
    ui->ComboBoxMes->setEditText(QStringLiteral("Mês:"));
    // One validator is shared by both number fields and parented to the window. The pattern [0-9]*
    // accepts only digits and also the empty field.
    const auto soDigitos = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    ui->EditNumero->setValidator(soDigitos);
    ui->EditNumeroCTE->setValidator(soDigitos);
    QFont memo = fonte;
    memo.setPixelSize(13);
    ui->MemoOrientacoes->setFont(memo);
    ui->MemoOrientacoes->setPlainText(TextoOrientacoes());
    // Both footer labels start empty; AplicarOcupado and AtualizarProximaConsulta fill them later.
    ui->LabelStatus->clear();
    ui->LabelProximaConsulta->clear();

    // Each refresh goes through Tentar, so a database error shows a box and the window stays open.
    connect(ui->ImageAtualizarNFe, &QToolButton::clicked, this, [this] { Tentar([this] { AtualizaGrid(); }); });
    connect(ui->ImageAtualizarCTe, &QToolButton::clicked, this, [this] { Tentar([this] { AtualizaGridCTe(); }); });
    connect(ui->btnAtualizarNavegador, &QToolButton::clicked, this,
            [this] { Tentar([this] { FDm.FDQueryXML().Atualizar(); }); });
    // The search callbacks are empty until DefinirBuscas is called, hence the checks. Only the
    // NF-e search refreshes the next-consultation line, because that line is about NF-e only.
    connect(ui->btnBuscaManual, &QPushButton::clicked, this, [this] {
        if (FRodaDFE)
            FRodaDFE();
        AtualizarProximaConsulta();
    });
    connect(ui->btnBuscaManualCTe, &QPushButton::clicked, this, [this] {
        if (FRodaDFECte)
            FRodaDFECte();
    });
    IniciarLotes();
    IniciarAutenticidade();
    // All three close buttons go through close(), so closeEvent can refuse while a search or a lot
    // is running.
    for (auto* b : {ui->btnFechar, ui->btnRetornarCTe, ui->btnRetornarOrientacoes})
        connect(b, &QPushButton::clicked, this, [this] { close(); });
    connect(ui->btnImprimirNFe, &QToolButton::clicked, this, [this] { Imprimir(ui->DBGrid1, false); });
    connect(ui->btnImprimirCTe, &QToolButton::clicked, this, [this] { Imprimir(ui->DBGrid2, true); });

    // Navegador da lista NF-e.
    const auto irPara = [this](int linha) {
        auto* g = ui->DBGrid1;
        if (FModeloNFe->rowCount() == 0)
            return;
        linha = std::clamp(linha, 0, FModeloNFe->rowCount() - 1);
        g->setCurrentIndex(FModeloNFe->index(linha, TModeloGrade::colChave));
        g->scrollTo(g->currentIndex());
    };
    connect(ui->btnPrimeiro, &QToolButton::clicked, this, [irPara] { irPara(0); });
    connect(ui->btnAnterior, &QToolButton::clicked, this,
            [this, irPara] { irPara(ui->DBGrid1->currentIndex().row() - 1); });
    // Past the last loaded row it fetches one more batch first, so the next row can exist. If
    // nothing more can be fetched, the clamp keeps the last row.
    connect(ui->btnProximo, &QToolButton::clicked, this, [this, irPara] {
        const int proxima = ui->DBGrid1->currentIndex().row() + 1;
        if (proxima >= FModeloNFe->rowCount() && FModeloNFe->canFetchMore())
            FModeloNFe->fetchMore();
        irPara(proxima);
    });
    // BuscarTodas loads every row first, so rowCount() - 1 is the real last row. If that load
    // fails, Tentar shows the error and irPara still goes to the last row already loaded.
    connect(ui->btnUltimo, &QToolButton::clicked, this, [this, irPara] {
        Tentar([this] { FDm.FDQueryXML().BuscarTodas(); });
        irPara(FModeloNFe->rowCount() - 1);
    });
}

TFormXML::~TFormXML() = default;

// Each empty QString in the list becomes a blank line once the entries are joined with newlines.
QString TFormXML::TextoOrientacoes() {
    return QStringList{
        QStringLiteral("O que é a Distribuição DFe?"),
        QString(),
        QStringLiteral(
            "A Distribuição DFe é um web service de alcance nacional, compartilhado entre todas as Sefaz "
            "estaduais, que permite a consulta, a manifestação e então o download do XML da NF-e na qual "
            "o usuário é um dos atores da nota, podendo ser o destinatário, o transportador ou um terceiro."),
        QString(),
        QStringLiteral("Para baixar o XML é necessário ter certificado digital."),
        QString(),
        QStringLiteral("A SEFAZ entrega as notas dos últimos 90 dias."),
        QString(),
        QStringLiteral("Ao receber uma nota, verifique se a empresa realmente fez essa compra e então faça a "
                       "MANIFESTAÇÃO:"),
        QString(),
        QStringLiteral("1-Ciência da Emissão"),
        QStringLiteral("2-Confirmação da Operação"),
        QStringLiteral("3-Desconhecimento da Operação"),
        QStringLiteral("4-Operação Não Realizada"),
        QString(),
        QStringLiteral("Somente após a manifestação é que a SEFAZ libera o download do XML completo. Sem ela, "
                       "chega só o resumo da nota."),
        QString(),
        QStringLiteral("Para que o transportador ou o contador baixe também, é necessário que os CNPJs deles "
                       "constem no XML."),
        QString(),
        QStringLiteral("Existe um controle de consultas. Se ultrapassar o limite, a SEFAZ bloqueia as consultas e os "
                       "downloads durante 60 minutos."),
        QString(),
        QStringLiteral("ATENÇÃO:"),
        QStringLiteral("Cada documento é entregue uma vez só pela consulta automática. Se o contador o baixar com o "
                       "mesmo certificado em outro programa, ele não chegará aqui, e vice-versa."),
    }
        .join(QLatin1Char('\n'));
}

// Makes the grid read-only with single whole-row selection. Only columns with a positive Largura
// get an explicit width. The id and certificate columns stay hidden but remain in the model. The
// event filter catches the space key for marking.
void TFormXML::ConfigurarGrade(QTableView* grade, TModeloGrade* modelo) {
    grade->setModel(modelo);
    grade->setSelectionBehavior(QAbstractItemView::SelectRows);
    grade->setSelectionMode(QAbstractItemView::SingleSelection);
    grade->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grade->verticalHeader()->setDefaultSectionSize(20);
    grade->verticalHeader()->setVisible(false);
    grade->setIconSize(QSize(16, 16));
    auto* titulo = grade->horizontalHeader();
    titulo->setSectionsClickable(true);
    titulo->setHighlightSections(true);
    titulo->setSortIndicatorShown(false);
    for (int c = 0; c < TModeloGrade::kColunas; ++c)
        if (const int largura = TModeloGrade::Largura(c); largura > 0)
            grade->setColumnWidth(c, largura);
    grade->setColumnHidden(TModeloGrade::colId, true);
    grade->setColumnHidden(TModeloGrade::colCertificado, true);
    connect(titulo, &QHeaderView::sectionClicked, this, [this, grade](int c) { TituloClick(grade, c); });
    // Só a coluna da marca inverte a marca: olhar as linhas não marca nada.
    connect(grade, &QTableView::clicked, this, [this, grade](const QModelIndex& indice) {
        if (indice.column() == TModeloGrade::colSelecao)
            InverterMarcaAtual(grade);
    });
    connect(grade, &QTableView::doubleClicked, this, [this, grade] { AbrirDetalhe(grade); });
    grade->installEventFilter(this);
}

// Only DBGrid2 maps to the CT-e list; any other grid maps to the NF-e list. ModeloDa follows the
// same rule.
data::TConsultaLista& TFormXML::ListaDa(QTableView* grade) {
    return grade == ui->DBGrid2 ? FDm.FDQueryXMLCTe() : FDm.FDQueryXML();
}

TModeloGrade* TFormXML::ModeloDa(QTableView* grade) {
    return grade == ui->DBGrid2 ? FModeloCTe : FModeloNFe;
}

void TFormXML::DefinirBuscas(std::function<void()> rodaDFE, std::function<void()> rodaDFECte) {
    FRodaDFE = std::move(rodaDFE);
    FRodaDFECte = std::move(rodaDFECte);
}

void TFormXML::DefinirProximaConsulta(std::function<std::optional<QDateTime>()> proxima) {
    FProximaConsulta = std::move(proxima);
}

// A null execution is ignored. The connection has this window as its context, so it ends when the
// window is destroyed.
void TFormXML::DefinirExecucao(TExecucaoFundo* execucao) {
    if (execucao)
        connect(execucao, &TExecucaoFundo::Ocupado, this,
                [this](bool ocupado, const QString& status) { DefinirOcupado(ocupado, status); });
}

// FVarrendo covers only the search. AplicarOcupado combines it with FLoteRodando through
// Ocupado().
void TFormXML::DefinirOcupado(bool ocupado, const QString& status) {
    FVarrendo = ocupado;
    AplicarOcupado(status);
}

// The status label works in three cases. Busy with a status shows that status. Busy with an empty
// status keeps the previous text. Idle always clears it. The same Ocupado() flag enables or
// disables the whole list below at once.
void TFormXML::AplicarOcupado(const QString& status) {
    const bool ocupado = Ocupado();
    ui->BarraOcupado->setVisible(ocupado);
    if (!status.isEmpty() || !ocupado)
        ui->LabelStatus->setText(ocupado ? status : QString());
    // Uma operação da Distribuição DF-e por vez: enquanto uma busca ou um lote roda, nada começa outra.
    for (QWidget* w : std::initializer_list<QWidget*>{
             ui->btnBuscaManual, ui->btnBuscaManualCTe, ui->ImageAtualizarNFe, ui->ImageAtualizarCTe,
             ui->btnAtualizarNavegador, ui->btnFechar, ui->btnRetornarCTe, ui->btnRetornarOrientacoes,
             ui->btnImprimirNFe, ui->btnImprimirCTe, ui->DBGrid1, ui->DBGrid2, ui->btnCiencia, ui->btnConfirmacao,
             ui->btnDesconhecimento, ui->btnNaoRealizada, ui->btnDownloadManual, ui->btnDesacordo})
        w->setEnabled(!ocupado);
    // When idle again, the next-consultation line is refreshed, since the search that just ended
    // can change it.
    if (!ocupado)
        AtualizarProximaConsulta();
}

// Without a provider the label is left as it is. If the provider throws, the message is logged and
// the label is cleared, so the window never shows a stale time.
void TFormXML::AtualizarProximaConsulta() {
    if (!FProximaConsulta)
        return;
    try {
        const auto proxima = FProximaConsulta();
        ui->LabelProximaConsulta->setText(proxima ? QStringLiteral("Próxima consulta NF-e permitida às %1")
                                                        .arg(proxima->toString(QStringLiteral("dd/MM/yyyy HH:mm")))
                                                  : QStringLiteral("Consulta NF-e permitida agora"));
    } catch (const std::exception& e) {
        spdlog::warn("próxima consulta: {}", e.what());
        ui->LabelProximaConsulta->clear();
    }
}

void TFormXML::MostrarErro(const QString& texto) {
    FDialogos.Erro(this, kTitulo, app::ComFraseDoErro(texto, QStringLiteral("\n\n")));
}

// Reconnects first; a non-empty error is shown and the action is skipped. TErroBanco is caught
// before std::exception so its own Texto() is shown. Any other std::exception shows what(), and
// other exception types are not caught here.
void TFormXML::Tentar(const std::function<void()>& acao) {
    // Depois de uma queda do servidor de banco, a próxima operação conecta de novo.
    if (const QString erro = data::RestabelecerConexao(FDm); !erro.isEmpty()) {
        MostrarErro(erro);
        return;
    }
    try {
        acao();
    } catch (const data::TErroBanco& e) {
        MostrarErro(e.Texto());
    } catch (const std::exception& e) {
        MostrarErro(QString::fromUtf8(e.what()));
    }
}

// FMostrada limits this to the first show: hiding and showing the window again reloads nothing.
void TFormXML::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    if (!FMostrada) {
        FMostrada = true;
        // Depois de a janela aparecer: a busca da abertura não atrasa o desenho.
        QMetaObject::invokeMethod(
            this, [this] { FormShow(); }, Qt::QueuedConnection);
    }
}

// During a lot, the user is asked and the close is refused. During a search, the close is refused
// without a message. Otherwise FormClose clears the marks before the base class closes the window.
void TFormXML::closeEvent(QCloseEvent* evento) {
    if (FLoteRodando) {
        // Fechar destruiria a janela debaixo do lote: ela fecha quando ele terminar, se o usuário quiser.
        PedirFechamentoDuranteLote();
        evento->ignore();
        return;
    }
    if (FVarrendo) {
        evento->ignore();
        return;
    }
    FormClose();
    QDialog::closeEvent(evento);
}

// Esc during a lot asks about closing at the end. It then returns, because Ocupado() is still
// true, so neither case closes the dialog now.
void TFormXML::reject() {
    if (FLoteRodando)
        PedirFechamentoDuranteLote();
    if (Ocupado())
        return;
    QDialog::reject();
}

// The dates must be set before AtualizaGrid, which reads them into the filter. Marks are cleared
// before the lists load. The CT-e list is opened with the pEmpresa parameter. FRodaDFE runs even
// if the Tentar block failed, and the next-consultation line is refreshed before and after it.
void TFormXML::FormShow() {
    DatasIniciais();
    ui->PageControl1->setCurrentWidget(ui->TabNFe);
    FModeloNFe->DefinirTituloMarca(QStringLiteral("x"));
    FModeloCTe->DefinirTituloMarca(QStringLiteral("x"));
    Tentar([this] {
        AtualizaSelecao();
        // A lista NF-e abre já com os filtros da faixa: a primeira vista e as atualizações mostram o mesmo.
        AtualizaGrid();
        FDm.FDQueryXMLCTe().DefinirParametro(QStringLiteral("pEmpresa"), FEmpresa);
        FDm.FDQueryXMLCTe().Abrir();
    });
    AtualizarProximaConsulta();
    if (FRodaDFE)
        FRodaDFE();
    AtualizarProximaConsulta();
}

// The date comes from FDm.Agora(), the data module's clock, not the system clock.
void TFormXML::DatasIniciais() {
    // Os últimos 90 dias: o que a Distribuição DF-e ainda entrega, e as notas chegam dias depois
    // da emissão (hoje a hoje escondia as notas que acabaram de ser manifestadas).
    const QDate hoje = FDm.Agora().date();
    ui->EditaDatai->setDate(hoje.addDays(-kDiasFiltroData));
    ui->EditaDataf->setDate(hoje);
}

void TFormXML::FormClose() {
    Tentar([this] { AtualizaSelecao(); });
}

// Clears the marks in the database first, then sets SELECAO to 0 on any loaded row of either list
// that still has a mark. This way the grids match the database without a reload, and unmarked rows
// are not touched.
void TFormXML::AtualizaSelecao() {
    workspace::AtualizaSelecao(FDm);
    for (auto* lista : {&FDm.FDQueryXML(), &FDm.FDQueryXMLCTe()})
        for (int i = 0; i < lista->rowCount(); ++i)
            if (lista->Valor(i, QStringLiteral("SELECAO")).toInt() != 0)
                lista->DefinirValor(i, QStringLiteral("SELECAO"), 0);
}

// Builds the filter from the NF-e strip and always sends both dates from the date edits. The sort
// arrow is set again afterwards from the order the list has after reloading.
void TFormXML::AtualizaGrid() {
    TFiltroDocumentos f;
    f.nome = ui->EditNome->text();
    f.numero = ui->EditNumero->text();
    f.status = ui->ComboBoxStatus->currentText();
    f.modelo = ui->ComboBoxModelo->currentText();
    f.situacao = ui->ComboBoxbusca->currentText();
    f.dataInicial = ui->EditaDatai->date();
    f.dataFinal = ui->EditaDataf->date();
    f.assinatura = FiltroAssinatura(false);
    AplicarFiltroPrazo(this, QStringLiteral("GroupPrazoNFe"), FDm.Agora(), f);
    AtualizarListaNFe(FDm.FDQueryXML(), FEmpresa, f);
    AtualizarSetaOrdem(ui->DBGrid1);
}

// The CT-e filter has no model field, and its dates can be missing (see DataDigitada).
void TFormXML::AtualizaGridCTe() {
    TFiltroDocumentos f;
    f.nome = ui->EditNomeCTE->text();
    f.numero = ui->EditNumeroCTE->text();
    f.status = ui->ComboBoxStatusCTE->currentText();
    f.situacao = ui->ComboBoxbuscaCTE->currentText();
    f.dataInicial = DataDigitada(ui->EditaDataiCTE->text());
    f.dataFinal = DataDigitada(ui->EditaDatafCTE->text());
    f.assinatura = FiltroAssinatura(true);
    AplicarFiltroPrazo(this, QStringLiteral("GroupPrazoCTe"), FDm.Agora(), f);
    AtualizarListaCTe(FDm.FDQueryXMLCTe(), FEmpresa, f);
    AtualizarSetaOrdem(ui->DBGrid2);
}

void TFormXML::MarcarTodos(bool Value) {
    workspace::MarcarTodos(FDm, FDm.FDQueryXML(), Value);
}

void TFormXML::MarcarTodosCTe(bool Value) {
    workspace::MarcarTodos(FDm, FDm.FDQueryXMLCTe(), Value);
}

bool TFormXML::RegistroSelecionado() {
    return workspace::RegistroSelecionado(FDm, FDm.FDQueryXML());
}

bool TFormXML::RegistroSelecionadoCTe() {
    return workspace::RegistroSelecionado(FDm, FDm.FDQueryXMLCTe());
}

// In the mark column, the title "x" means the next click marks all rows and switches the title to
// "o"; "o" unmarks all and switches back to "x". ascendenteAgora is true only when the list is
// already ordered by this field with second false, which the arrow shows as ascending. The flag is
// passed on, so a second click on the same title reverses the order.
void TFormXML::TituloClick(QTableView* grade, int coluna) {
    auto* modelo = ModeloDa(grade);
    auto& lista = ListaDa(grade);
    Tentar([&] {
        if (coluna == TModeloGrade::colSelecao) {
            const bool marcar = modelo->TituloMarca() == QStringLiteral("x");
            workspace::MarcarTodos(FDm, lista, marcar);
            modelo->DefinirTituloMarca(marcar ? QStringLiteral("o") : QStringLiteral("x"));
            return;
        }
        const QString campo = TModeloGrade::Campo(coluna);
        // Columns with no field, or a list that is not open, do nothing.
        if (campo.isEmpty() || !lista.Aberta())
            return;
        const auto atual = OrdemLista(lista);
        const bool ascendenteAgora = atual && atual->first == campo && !atual->second;
        OrdenarLista(lista, campo, ascendenteAgora);
        AtualizarSetaOrdem(grade);
    });
}

// The loop keeps the last visible column whose field matches the order. Hidden columns are
// skipped, so ordering by id shows no arrow.
void TFormXML::AtualizarSetaOrdem(QTableView* grade) {
    auto* titulo = grade->horizontalHeader();
    const auto ordem = OrdemLista(ListaDa(grade));
    int coluna = -1;
    for (int c = 0; ordem && c < TModeloGrade::kColunas; ++c)
        if (!grade->isColumnHidden(c) && TModeloGrade::Campo(c) == ordem->first)
            coluna = c;
    // A ordem padrão (id) não é uma coluna à vista: sem seta.
    titulo->setSortIndicatorShown(coluna >= 0);
    if (coluna >= 0)
        titulo->setSortIndicator(coluna, ordem->second ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// Without a current row nothing happens. The row number is taken before Tentar and used inside it.
void TFormXML::InverterMarcaAtual(QTableView* grade) {
    const QModelIndex atual = grade->currentIndex();
    if (!atual.isValid())
        return;
    Tentar([&] { InverterMarca(FDm, ListaDa(grade), atual.row()); });
}

// Space on either grid toggles the mark of the current row and is consumed, so the view never
// receives it. All other events go on to QDialog.
bool TFormXML::eventFilter(QObject* objeto, QEvent* evento) {
    if (evento->type() == QEvent::KeyPress && (objeto == ui->DBGrid1 || objeto == ui->DBGrid2)) {
        if (static_cast<QKeyEvent*>(evento)->key() == Qt::Key_Space) {
            InverterMarcaAtual(static_cast<QTableView*>(objeto));
            return true;
        }
    }
    return QDialog::eventFilter(objeto, evento);
}

// With no current row the id is 0, and BuscaDetalhe then fills an empty window. reset() destroys
// the old detail window before the new one is made, so only one exists. The window is shown before
// the query, so a database error box appears over it.
void TFormXML::AbrirDetalhe(QTableView* grade) {
    const QModelIndex atual = grade->currentIndex();
    const int id = atual.isValid() ? ListaDa(grade).Valor(atual.row(), QStringLiteral("ID")).toInt() : 0;
    FDetalhe.reset();
    FDetalhe = std::make_unique<TFormDetalheP>(FDm, this);
    FDetalhe->show();
    Tentar([&] { FDetalhe->BuscaDetalhe(id); });
}

// The marked ids come from the database for this company. With none, the current row is printed
// through Danfe. emUso keeps every temporary XML alive until the lambda ends, after the print
// call. The warning lists at most 10 keys, for example "3 of 8" with the three keys below it. If
// every marked document is missing, it stops after the warning.
void TFormXML::Imprimir(QTableView* grade, bool cte) {
    Tentar([&] {
        // Com linhas marcadas, o documento de cada uma numa prévia só; sem marca, o da linha atual.
        const QList<int> marcadas = cte ? CTeMarcadas(FDm, FEmpresa) : NFeMarcadas(FDm, FEmpresa);
        if (marcadas.isEmpty()) {
            const QModelIndex atual = grade->currentIndex();
            Danfe(atual.isValid() ? ListaDa(grade).Valor(atual.row(), QStringLiteral("ID")).toInt() : 0);
            return;
        }
        QStringList arquivos;
        QStringList faltam;
        // Os XML trazidos do banco ficam em temporários até a impressão acabar.
        std::vector<TArquivoImpressao> emUso;
        for (const int id : marcadas) {
            TArquivoImpressao a = ArquivoParaImpressao(id);
            if (a.motivo.isEmpty())
                arquivos << a.caminho;
            else
                faltam << a.chave;
            emUso.push_back(std::move(a));
        }
        if (!faltam.isEmpty())
            FDialogos.Aviso(this, kTitulo,
                            QStringLiteral("%1 dos %2 documentos marcados não têm o XML completo na pasta da empresa e "
                                           "ficam fora da impressão (faça a Ciência da Emissão e o download):\n%3")
                                .arg(faltam.size())
                                .arg(marcadas.size())
                                .arg(faltam.mid(0, 10).join(QLatin1Char('\n'))));
        if (arquivos.isEmpty())
            return;
        if (!FImpressao) {
            FDialogos.Informacao(this, kTitulo, QStringLiteral("A impressão não está disponível nesta instalação."));
            return;
        }
        if (cte)
            FImpressao->ImprimirCTe(this, arquivos);
        else
            FImpressao->ImprimirNFe(this, arquivos);
    });
}

// Reads key, company and situation by column position. With no row the key stays empty, which
// leads to the "not found" reason. The file is looked up under the document's own company, not
// FEmpresa. The temporary is moved into the result, so it lives as long as that result does.
TFormXML::TArquivoImpressao TFormXML::ArquivoParaImpressao(int id) {
    TArquivoImpressao r;
    QString situacao;
    int empresaDoc = 0;
    auto& q = FDm.FDQuery();
    data::SelecionarChaveEmpresaSituacao(q, id);
    if (q.next()) {
        r.chave = q.value(0).toString().trimmed();
        empresaDoc = q.value(1).toInt();
        situacao = q.value(2).toString().trimmed();
    }
    data::Fechar(q);
    // Characters 21 and 22 of the access key hold the document model; "57" or "67" counts as CT-e.
    // An empty or short key gives an empty mid() and so NF-e.
    r.cte = r.chave.mid(20, 2) == QStringLiteral("57") || r.chave.mid(20, 2) == QStringLiteral("67");
    // O arquivo da pasta da empresa ou, sem ele neste computador, o XML guardado no banco.
    if (!r.chave.isEmpty()) {
        if (auto documento = ArquivoDoDocumento(FDm, empresaDoc, r.chave, r.cte)) {
            r.caminho = QString::fromStdString(documento->caminho.string());
            r.temporario = std::move(documento->temporario);
            return r;
        }
    }
    // Pendente: só o resumo chegou; a SEFAZ libera o XML completo depois da manifestação.
    r.motivo = situacao == QStringLiteral("P") && !r.cte
                   ? QStringLiteral("O XML completo desta nota ainda não foi baixado: registre a Ciência da Emissão "
                                    "e depois use \"Download Manual do XML\".")
                   : QStringLiteral("Não encontrado o xml, faça o download novamente!");
    return r;
}

// The second parameter is unused. It shows the reason as a warning or says that printing is not
// available, and otherwise prints a single file.
void TFormXML::Danfe(int id, const QString&) {
    Tentar([&] {
        const TArquivoImpressao a = ArquivoParaImpressao(id);
        if (!a.motivo.isEmpty()) {
            FDialogos.Aviso(this, kTitulo, a.motivo);
            return;
        }
        if (!FImpressao) {
            FDialogos.Informacao(this, kTitulo, QStringLiteral("A impressão não está disponível nesta instalação."));
            return;
        }
        if (a.cte)
            FImpressao->ImprimirCTe(this, {a.caminho});
        else
            FImpressao->ImprimirNFe(this, {a.caminho});
    });
}

// Danfe picks CT-e or NF-e from the key itself, not from which of these two methods was called.
void TFormXML::DanfeCTe(int id, const QString& identificacao) {
    Danfe(id, identificacao);
}

} // namespace quenvar::workspace
