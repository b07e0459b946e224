// SPDX-License-Identifier: Apache-2.0
#include "app/FormPrincipal.h"

#include "app/FormCertificados.h"
#include "app/FormConfiguracao.h"
#include "app/FormLogin.h"
#include "app/FormOcorrencias.h"
#include "app/FormPrimeiroAcesso.h"
#include "app/FormSelecionaEmpresa.h"
#include "app/FormUsuarios.h"
#include "app/Globais.h"
#include "app/Logo.h"
#include "comum/Dialogos.h"
#include "comum/DialogosDesvio.h"
#include "comum/Mensagens.h"
#include "data/ControleEmpresas.h"
#include "data/DmConexao.h"
#include "data/ErroBanco.h"
#include "data/PastaInicial.h"
#include "data/ReconexaoBanco.h"
#include "data/SenhasSuporte.h"
#include "data/Usuarios.h"
#include "data/Varredura.h"
#include "dfe/xml/MensagemErro.h"
#include "ui_FormPrincipal.h"
#include "workspace/AcompanhamentoPasso.h"
#include "workspace/Execucao.h"
#include "workspace/Prazos.h"
#include "workspace/manifestacao/Manifestacao.h"

#include <QApplication>
#include <QDateTime>
#include <QShowEvent>
#include <QSqlQuery>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <algorithm>
#include <optional>
#include <spdlog/spdlog.h>

namespace quenvar::app {

namespace {

// Default minimum number of minutes between automatic searches. It is used when the "TEMPO"
// configuration value is missing, null or not positive.
constexpr int kTempoPadraoMinutos = 60;

/// Marca a busca em andamento enquanto existir (também quando a varredura lança).
class TMarcaBusca {
public:
    // Sets the referenced flag when constructed and clears it when destroyed, so FBuscando goes
    // back to false even when the scan throws out of Rodar. Copying is deleted so that only one
    // object resets the flag.
    explicit TMarcaBusca(bool& marca) : FMarca(marca) { FMarca = true; }
    ~TMarcaBusca() { FMarca = false; }
    TMarcaBusca(const TMarcaBusca&) = delete;
    TMarcaBusca& operator=(const TMarcaBusca&) = delete;

private:
    bool& FMarca;
};

} // namespace

// Builds the header, the six status-bar panels and the occurrences button, and wires the menu
// actions. Login and company selection wait for FormCreate, and the scheduler timer starts only
// when the window is first shown.
TFormPrincipal::TFormPrincipal(data::TdmConexao& dm, IDialogos& dialogos, data::IVarredura* varredura,
                               QStringList argumentos, QWidget* pai)
    : QMainWindow(pai), ui(std::make_unique<Ui::TFormPrincipal>()), FDm(dm), FDialogos(dialogos), FVarredura(varredura),
      FArgumentos(std::move(argumentos)) {
    ui->setupUi(this);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setWindowIcon(LogoQuenvar(64));

    // The header strip takes the palette's highlight colour as its background. The company-name
    // panel is forced to black text on white.
    QPalette cabecalho = ui->PanelCabecalho->palette();
    cabecalho.setColor(QPalette::Window, cabecalho.color(QPalette::Highlight));
    ui->PanelCabecalho->setPalette(cabecalho);
    QPalette nome = ui->PanelEmpresaNome->palette();
    nome.setColor(QPalette::Window, Qt::white);
    nome.setColor(QPalette::WindowText, Qt::black);
    ui->PanelEmpresaNome->setPalette(nome);
    ui->ImageLogo->setPixmap(LogoQuenvar(220));

    // O último painel: as NF-e com a manifestação vencendo (escrito a cada passo da varredura).
    const std::array<std::pair<int, const char*>, 6> paineis{
        {{80, "Hora"}, {280, "Bem Vindo"}, {170, "Total"}, {210, "Ultima Busca"}, {220, ""}, {300, ""}}};
    // Panels are created in order and reached by index 0 to 5 through FPaineis. Only the last
    // panel gets stretch factor 1, so it takes up the spare width of the status bar.
    for (size_t i = 0; i < paineis.size(); ++i) {
        auto* painel = new QLabel(QString::fromUtf8(paineis[i].second), ui->StatusBar1);
        painel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        painel->setMinimumWidth(paineis[i].first);
        painel->setFrameShape(QFrame::StyledPanel);
        ui->StatusBar1->addWidget(painel, i == paineis.size() - 1 ? 1 : 0);
        FPaineis[i] = painel;
    }
    FOcorrencias = new TFormOcorrencias(this);
    // The button stays hidden until AdicionarOcorrencia records a failure. It is hidden again only
    // when the occurrence list reports a count of zero.
    FBotaoOcorrencias = new QToolButton(ui->StatusBar1);
    FBotaoOcorrencias->setObjectName(QStringLiteral("btnOcorrencias"));
    FBotaoOcorrencias->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
    FBotaoOcorrencias->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FBotaoOcorrencias->setAutoRaise(true);
    FBotaoOcorrencias->hide();
    ui->StatusBar1->addPermanentWidget(FBotaoOcorrencias);
    connect(FBotaoOcorrencias, &QToolButton::clicked, this, [this] {
        FOcorrencias->show();
        FOcorrencias->raise();
    });
    // Only a zero count acts here. Any other count leaves the button text and visibility as
    // AdicionarOcorrencia last set them.
    connect(FOcorrencias, &TFormOcorrencias::Alterada, this, [this](int n) {
        if (n == 0)
            FBotaoOcorrencias->hide();
    });
    // Inserted before Sair1 so that exit stays the last entry of the menu.
    auto* verOcorrencias = new QAction(QStringLiteral("Ocorrências"), this);
    verOcorrencias->setObjectName(QStringLiteral("Ocorrencias1"));
    ui->MainMenu1->insertAction(ui->Sair1, verOcorrencias);
    connect(verOcorrencias, &QAction::triggered, this, [this] {
        FOcorrencias->show();
        FOcorrencias->raise();
    });
    // The connection module reports progress by panel index. An index outside 0 to 5 is dropped by
    // EscreverPainel.
    connect(&FDm, &data::TdmConexao::Status, this,
            [this](int painel, const QString& texto) { EscreverPainel(painel, texto); });

    // Single-shot: AtualizarProximaConsulta stops it and restarts it with the delay to the next
    // allowed query, so panel 4 is rewritten, usually to "agora", when that moment arrives.
    FTimerProximaConsulta.setSingleShot(true);
    connect(&FTimerProximaConsulta, &QTimer::timeout, this, [this] { AtualizarProximaConsulta(); });

    FTimer1.setObjectName(QStringLiteral("Timer1"));
    connect(&FTimer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

    // Disabled until DefinirAreaTrabalho supplies a non-empty opener. The trigger checks again, so
    // an empty function is never called.
    ui->Manifestao2->setEnabled(false);
    connect(ui->Manifestao2, &QAction::triggered, this, [this] {
        if (FAbrirAreaTrabalho)
            FAbrirAreaTrabalho(this);
    });
    connect(ui->SelecionarEmpresa1, &QAction::triggered, this, [this] { SelecionarEmpresa1Click(); });
    connect(ui->Empresa1, &QAction::triggered, this, [this] { Empresa1Click(); });
    connect(ui->empo1, &QAction::triggered, this, [this] { empo1Click(); });
    connect(ui->U1, &QAction::triggered, this, [this] { U1Click(); });
    connect(ui->Sair1, &QAction::triggered, this, [this] { close(); });
}

TFormPrincipal::~TFormPrincipal() = default;

// Passing an empty function disables the menu item again.
void TFormPrincipal::DefinirAreaTrabalho(std::function<void(QWidget*)> abrir) {
    FAbrirAreaTrabalho = std::move(abrir);
    ui->Manifestao2->setEnabled(static_cast<bool>(FAbrirAreaTrabalho));
}

QString TFormPrincipal::Painel(int i) const {
    return (i >= 0 && i < static_cast<int>(FPaineis.size())) ? FPaineis[static_cast<size_t>(i)]->text() : QString();
}

void TFormPrincipal::EscreverPainel(int i, const QString& texto) {
    if (i >= 0 && i < static_cast<int>(FPaineis.size()))
        FPaineis[static_cast<size_t>(i)]->setText(texto);
}

// Returns false only when the global token is not "S" after the login or first-access dialog. A
// non-empty first command-line argument sets the token directly and skips both login and company
// selection.
bool TFormPrincipal::FormCreate() {
    if (!FArgumentos.isEmpty() && !FArgumentos.first().isEmpty()) {
        // Início sem operador: sem login e sem seleção de empresa.
        token = QStringLiteral("S");
        EscreverPainel(1, QStringLiteral("Olá, seja bem-vindo!"));
        spdlog::info("início sem login (argumento de linha de comando)");
        return true;
    }
    // If the server is not connected, or counting users throws, primeiroAcesso stays false and the
    // normal login dialog is shown.
    bool primeiroAcesso = false;
    if (FDm.Conectado()) {
        try {
            primeiroAcesso = !data::ExistemUsuarios(FDm);
        } catch (const data::TErroBanco& e) {
            spdlog::warn("contagem de usuários: {}", e.what());
        }
    }
    if (primeiroAcesso) {
        // Ninguém passaria pelo login com a tabela vazia: cria-se o primeiro usuário.
        TFormPrimeiroAcesso primeiro(FDm, FDialogos, this);
        primeiro.exec();
    } else {
        TFormLogin login(FDm, FDialogos, this);
        login.exec();
    }
    // The login and first-access dialogs report success only through the global token.
    if (token != QStringLiteral("S"))
        return false;
    // Company selection runs only when no company is set yet. If the dialog leaves empresa below
    // 1, it is normalised to 0 and the header is not filled. This also leaves panel 4 empty.
    if (empresa < 1) {
        TFormSelecionaEmpresa selecao(FDm, FDialogos, this);
        selecao.exec();
        if (empresa < 1)
            empresa = 0;
        else
            EmpresaSelect();
    }
    return true;
}

// Spontaneous show events, such as the system restoring the window, are skipped, and FMostrada
// lets FormShow run only once. This keeps the timer and FMostradaEm from being reset on later
// shows.
void TFormPrincipal::showEvent(QShowEvent* evento) {
    QMainWindow::showEvent(evento);
    if (!FMostrada && !evento->spontaneous()) {
        FMostrada = true;
        FormShow();
    }
}

// A database error while counting only skips the panel 2 and deadline texts. The interval is still
// read and the timer still starts.
void TFormPrincipal::FormShow() {
    try {
        // Contados pelo banco: trazer as linhas para contá-las leva segundos numa base grande.
        EscreverPainel(2, workspace::TextoPendentes(FDm));
        // Todas as empresas: cada passo da varredura reescreve com as da empresa do passo.
        EscreverPainel(
            workspace::kPainelPrazos,
            workspace::TextoVencendo(workspace::ContarVencendo(FDm, 0, workspace::kDiasAvisoPadrao, FDm.Agora()),
                                     workspace::kDiasAvisoPadrao));
    } catch (const data::TErroBanco& e) {
        spdlog::warn("contagem de pendentes: {}", e.what());
    }
    // Panel 3 stays empty until a search writes a time into it.
    EscreverPainel(3, QString());

    // Example: TEMPO = 15 gives 15 minutes. TEMPO null, 0 or negative keeps 60 and logs a warning.
    int tempo = kTempoPadraoMinutos;
    auto& config = FDm.FDQueryConfiguracoes();
    const QVariant valor = config.Valor(0, QStringLiteral("TEMPO"));
    if (valor.isValid() && !valor.isNull() && valor.toInt() > 0)
        tempo = valor.toInt();
    else
        spdlog::warn("configuração de tempo indisponível; usando {} minutos", tempo);
    FTempoMinutos = tempo;
    // Reference time for the first automatic search of a company that has no recorded attempt yet.
    FMostradaEm = FDm.Agora();
    // Um tique curto que só lê quando é a vez: o intervalo entre duas buscas fica sendo o "Tempo",
    // e não o "Tempo" mais o que sobrar da regra da hora.
    FTimer1.setInterval(kTiqueMs);
    FTimer1.start();
    AtualizarProximaConsulta();
}

// Stopping first leaves only the latest schedule pending. With no scanner or no company selected,
// the panel is cleared and no timer runs.
void TFormPrincipal::AtualizarProximaConsulta() {
    FTimerProximaConsulta.stop();
    if (!FVarredura || empresa < 1) {
        EscreverPainel(4, QString());
        return;
    }
    std::optional<QDateTime> quando;
    try {
        quando = FVarredura->ProximaConsulta(empresa);
    } catch (const std::exception& e) {
        spdlog::warn("próxima consulta da empresa {}: {}", empresa, e.what());
        EscreverPainel(4, QString());
        return;
    }
    const QString prefixo = QStringLiteral("Próxima consulta NF-e: ");
    const QDateTime agora = FDm.Agora();
    // An empty answer from ProximaConsulta means nothing holds the next query back, so it reads
    // "agora", just like a time already past.
    if (!quando || *quando <= agora) {
        EscreverPainel(4, prefixo + QStringLiteral("agora"));
        return;
    }
    // Same-day times show only hours and minutes; other days include the date. The timer delay
    // adds one second and is capped at 24 hours. Example: a query allowed 90 minutes from now
    // starts the timer at 5,401,000 ms. A later time is recomputed when the capped timer fires.
    EscreverPainel(4, prefixo + quando->toString(quando->date() == agora.date() ? QStringLiteral("HH:mm")
                                                                                : QStringLiteral("dd/MM/yyyy HH:mm")));
    // Um segundo de folga: no instante exato a regra da hora ainda recusaria.
    FTimerProximaConsulta.start(static_cast<int>(std::min<qint64>(agora.msecsTo(*quando) + 1000, 24LL * 3600 * 1000)));
}

// Takes the later of two times: the scanner's next allowed query, and Tempo minutes after the last
// attempt for the selected company (or after the window appeared, when there is no attempt yet).
// Example: last attempt at 10:00 with Tempo 60 and scanner allowing 10:30 gives 11:00. With the
// scanner allowing 11:20 it gives 11:20.
std::optional<QDateTime> TFormPrincipal::ProximaBuscaAutomatica() const {
    std::optional<QDateTime> quando;
    const auto tentativa = FUltimaTentativa.find(empresa);
    const QDateTime base = tentativa != FUltimaTentativa.end() ? tentativa->second : FMostradaEm;
    if (base.isValid())
        quando = base.addSecs(static_cast<qint64>(FTempoMinutos) * 60);
    // A scanner error here is only logged, so the Tempo-based time still decides.
    if (FVarredura && empresa > 0) {
        try {
            if (const auto regra = FVarredura->ProximaConsulta(empresa); regra && (!quando || *regra > *quando))
                quando = regra;
        } catch (const std::exception& e) {
            spdlog::warn("próxima consulta da empresa {}: {}", empresa, e.what());
        }
    }
    return quando;
}

// The order matters. First the busy check, so a running search or batch is never entered. Then the
// reconnection, then the due-time test against ProximaBuscaAutomatica.
void TFormPrincipal::Timer1Timer() {
    // Só uma operação da Distribuição DF-e por vez: uma busca ou um lote em andamento fazem o tique
    // esperar o próximo. Uma caixa aberta não: quem a deixou aberta de noite não perde as buscas.
    if (FBuscando || workspace::TExecucaoFundo::AlgumaEmAndamento()) {
        spdlog::info("tique da busca adiado: outra operação em andamento");
        return;
    }
    // Depois de uma queda do servidor de banco, o tique conecta de novo (ou avisa que ainda não deu).
    if (!ConferirConexao().isEmpty())
        return;
    if (const auto quando = ProximaBuscaAutomatica(); quando && FDm.Agora() < *quando)
        return;
    // FDesacompanhada sends FalhaBusca to Occurrences instead of a modal box. The optional scope
    // also diverts the scanner's own dialogs there while RodaDFE runs. The flag is cleared even
    // when RodaDFE throws, and the scope ends when the function unwinds.
    FDesacompanhada = true;
    std::optional<TDialogosDesvio::TEscopo> desvio;
    if (FDialogosVarredura)
        desvio.emplace(*FDialogosVarredura, [this](const QString& texto) { AdicionarOcorrencia(texto); });
    try {
        RodaDFE();
    } catch (...) {
        FDesacompanhada = false;
        throw;
    }
    FDesacompanhada = false;
}

// Called before each operation. FSemConexao turns repeated failures into one occurrence per
// outage, and the recovery time is written to panel 1 only once, on the first success after an
// outage.
QString TFormPrincipal::ConferirConexao() {
    const QString erro = data::RestabelecerConexao(FDm);
    if (erro.isEmpty()) {
        if (FSemConexao) {
            FSemConexao = false;
            EscreverPainel(1, QStringLiteral("Banco de dados conectado de novo às %1")
                                  .arg(FDm.Agora().toString(QStringLiteral("HH:mm"))));
        }
        return {};
    }
    EscreverPainel(1, QStringLiteral("Sem conexão com o banco de dados"));
    // Uma ocorrência por queda, não uma por tique.
    if (!FSemConexao) {
        FSemConexao = true;
        AdicionarOcorrencia(erro);
    }
    return erro;
}

// With no company loaded, the header reads "-" after trimming (empty CNPJ and name around " - ").
// That is dropped, so the occurrence carries an empty name.
void TFormPrincipal::AdicionarOcorrencia(const QString& mensagem) {
    const QDateTime agora = FDm.Agora();
    QString nome = ui->PanelEmpresaNome->text().trimmed();
    if (nome == QStringLiteral("-"))
        nome.clear();
    spdlog::error("busca automática da empresa {} ({}): {}", empresa, nome.toStdString(), mensagem.toStdString());
    FOcorrencias->Adicionar(agora, nome, mensagem);
    const int n = FOcorrencias->Quantidade();
    // Curto, para caber ao lado dos painéis numa tela de 1024; o resto fica na dica e na lista.
    FBotaoOcorrencias->setText((n == 1 ? QStringLiteral("1 ocorrência") : QStringLiteral("%1 ocorrências").arg(n)) +
                               QStringLiteral(" (%1)").arg(agora.toString(QStringLiteral("HH:mm"))));
    // The button label keeps only the count and the time, for example "3 ocorrências (14:05)". The
    // full message goes to the tooltip with carriage returns replaced by spaces.
    QString resumo = mensagem;
    resumo.replace(QLatin1Char('\r'), QLatin1Char(' '));
    FBotaoOcorrencias->setToolTip(resumo);
    FBotaoOcorrencias->show();
}

// Both destinations receive the same text, built by ComFraseDoErro with a blank line as the
// separator.
void TFormPrincipal::FalhaBusca(const QString& erro) {
    const QString texto = ComFraseDoErro(erro, QStringLiteral("\n\n"));
    if (FDesacompanhada)
        AdicionarOcorrencia(texto);
    else
        FDialogos.Erro(this, TituloPrograma(), texto);
}

// On a database error the panel keeps its current text rather than showing an empty time.
void TFormPrincipal::EscreverUltimaBusca() {
    QString texto;
    try {
        const QDateTime quando = data::UltimaConsulta(FDm.FDQuery1(), empresa, false);
        if (quando.isValid())
            texto = quando.toString(quando.date() == FDm.Agora().date() ? QStringLiteral("HH:mm")
                                                                        : QStringLiteral("dd/MM/yyyy HH:mm"));
    } catch (const data::TErroBanco& e) {
        spdlog::warn("última busca: {}", e.what());
        return;
    }
    EscreverPainel(3, QStringLiteral("Última Busca ") + texto);
}

// NF-e and CT-e share Rodar. Only NF-e searches record an attempt time for the scheduler.
void TFormPrincipal::RodaDFE() {
    Rodar(false);
}

void TFormPrincipal::RodaDFECte() {
    Rodar(true);
}

// Each early return happens before FBuscando is set and before an attempt time is recorded, so a
// refused call leaves the scheduler state unchanged.
void TFormPrincipal::Rodar(bool cte) {
    if (FBuscando) {
        spdlog::info("busca já em andamento; pedido ignorado");
        return;
    }
    if (!FVarredura) {
        // Sem a área de trabalho nada é consultado, então a barra não anuncia busca nenhuma.
        spdlog::warn("nenhuma varredura instalada; busca não executada");
        return;
    }
    if (workspace::TExecucaoFundo::AlgumaEmAndamento()) {
        // Um lote usa o componente: a busca não entra no meio dele.
        spdlog::info("lote em andamento; busca não executada");
        return;
    }
    // A busca pedida pela área de trabalho também volta ao servidor depois de uma queda.
    if (!FDesacompanhada) {
        // Unattended searches skip this step because Timer1Timer has already called
        // ConferirConexao before RodaDFE.
        if (const QString erro = ConferirConexao(); !erro.isEmpty()) {
            FalhaBusca(erro);
            return;
        }
    }
    // From here until the function returns, FBuscando is true. Requests arriving in the meantime
    // are ignored by the first guard, and ticks are postponed.
    TMarcaBusca marca(FBuscando);
    // Recorded before the query runs, so even a failed attempt waits a full Tempo before the next
    // automatic try.
    if (!cte)
        FUltimaTentativa[empresa] = FDm.Agora();
    auto& q = FDm.FDQuery1();
    try {
        data::SelecionarEmpresa(q, empresa);
    } catch (const data::TErroBanco& e) {
        FalhaBusca(e.Texto());
        return;
    }
    // linha0 remembers whether the company row existed. That decides later whether panel 3 is
    // refreshed from the database.
    bool linha = q.next();
    const bool linha0 = linha;
    QString ultima;
    // Preview text for panel 3. If the row lacks the column (invalid QVariant), it shows the
    // current time. A null value, or no row at all, leaves it empty. Otherwise it shows the stored
    // timestamp with seconds.
    const QVariant valor = linha ? q.value(QStringLiteral("ULTIMACONSULTA")) : QVariant();
    if (linha && !valor.isValid())
        ultima = FDm.Agora().time().toString(QStringLiteral("hh:mm"));
    else if (!valor.isNull())
        ultima = valor.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    EscreverPainel(3, QStringLiteral("Última Busca ") + ultima);

    try {
        // Each selected row's ID is passed to the scanner. An exception stops the loop at the
        // first failing row.
        while (linha) {
            const int id = q.value(QStringLiteral("ID")).toInt();
            if (cte)
                FVarredura->BuscaDFeCTe(id);
            else
                FVarredura->BuscaDFe(id);
            linha = q.next();
        }
    } catch (const std::exception& e) {
        spdlog::error("erro na busca: {}", e.what());
        // Database errors keep their own text; any other exception becomes a message through
        // dfe::MensagemErro. Panel 4 is still refreshed before returning.
        const auto* erroBanco = dynamic_cast<const data::TErroBanco*>(&e);
        FalhaBusca(erroBanco ? erroBanco->Texto() : QString::fromStdString(dfe::MensagemErro(e)));
        AtualizarProximaConsulta();
        return;
    }
    // Reached only when every row succeeded. CT-e writes the current clock time. NF-e reads the
    // stored last-query time, and only if a company row existed.
    data::Fechar(q);
    // A hora da consulta feita de fato: um passo que a regra da hora pulou não move o painel.
    if (cte)
        EscreverPainel(3, QStringLiteral("Última Busca ") + FDm.Agora().time().toString(QStringLiteral("hh:mm")));
    else if (linha0)
        EscreverUltimaBusca();
    AtualizarProximaConsulta();
}

// On a database error the box is shown and CNPJ and name stay empty, so the header reads " - ".
// Either way, panel 4 is recomputed for the current company.
void TFormPrincipal::EmpresaSelect() {
    QString cnpj;
    QString nome;
    try {
        auto& q = FDm.FDQuery();
        data::SelecionarEmpresa(q, empresa);
        if (q.next()) {
            cnpj = q.value(QStringLiteral("CNPJ")).toString();
            nome = q.value(QStringLiteral("NOME")).toString();
        }
        data::Fechar(q);
    } catch (const data::TErroBanco& e) {
        FDialogos.Erro(this, TituloPrograma(), e.Texto());
    }
    ui->PanelEmpresaNome->setText((cnpj + QStringLiteral(" - ") + nome).toUpper());
    AtualizarProximaConsulta();
}

// A cancelled prompt returns false and leaves Value untouched.
bool TFormPrincipal::InputQuerySenha(const QString& ACaption, const QString& APrompt, QString& Value) {
    const auto texto = FDialogos.PedirTexto(this, ACaption, APrompt, true);
    if (!texto)
        return false;
    Value = *texto;
    return true;
}

void TFormPrincipal::Empresa1Click() {
    QString senha;
    InputQuerySenha(QStringLiteral("Digite a senha para autorização"),
                    QStringLiteral("Autorização para edição de Empresas"), senha);
    // Cancel and a blank entry both leave senha empty and end here without a message.
    if (senha.isEmpty())
        return;
    bool autorizado = false;
    try {
        // The password is checked against the configuration ini in the application folder. Only a
        // match opens the company list.
        autorizado = data::SenhaSuporteConfere(data::CaminhoConfigIni(FDm.PastaAplicacao()), senha);
    } catch (const data::TErroBanco& e) {
        FDialogos.Erro(this, TituloPrograma(), e.Texto());
        return;
    }
    if (!autorizado) {
        spdlog::warn("autorização do cadastro de empresas recusada");
        FDialogos.Aviso(this, TituloPrograma(),
                        QStringLiteral("Operação não autorizada. Entre em contato com Suporte"));
        return;
    }
    TFormCertificados lista(FDm, FDialogos, this);
    lista.exec();
}

// The inner block destroys the dialog before the header and panel 4 are refreshed. Unlike
// FormCreate, EmpresaSelect runs here even when no company was chosen.
void TFormPrincipal::SelecionarEmpresa1Click() {
    {
        TFormSelecionaEmpresa selecao(FDm, FDialogos, this);
        selecao.exec();
    }
    EmpresaSelect();
}

void TFormPrincipal::empo1Click() {
    TFormConfiguracao configuracao(FDm, FDialogos, this);
    configuracao.exec();
}

void TFormPrincipal::U1Click() {
    TFormUsuarios usuarios(FDm, FDialogos, this);
    usuarios.exec();
}

} // namespace quenvar::app
