// SPDX-License-Identifier: Apache-2.0
// Janela principal: início com e sem login, banco fora do ar, agendador da busca e portão do
// cadastro de empresas.
#include "Capturas.h"
#include "JanelasTemporarias.h"
#include "app/FormCertificados.h"
#include "app/FormLogin.h"
#include "app/FormOcorrencias.h"
#include "app/FormPrincipal.h"
#include "app/FormSelecionaEmpresa.h"
#include "comum/Dialogos.h"
#include "comum/DialogosDesvio.h"
#include "comum/TraducoesQt.h"
#include "data/PastaInicial.h"
#include "data/SenhasSuporte.h"
#include "data/Usuarios.h"
#include "data/Varredura.h"
#include "workspace/Execucao.h"

#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>

namespace quenvar::app::testes {
namespace {

/// Dublê da varredura: registra as chamadas e roda uma ação durante a chamada.
class VarreduraDeTeste : public data::IVarredura {
public:
    // Records ('N', emitente) for BuscaDFe and ('C', emitente) for BuscaDFeCTe, in call order.
    std::vector<std::pair<char, int>> chamadas;
    // Runs inside each search call. Tests use it to read the window mid-search, to call the timer
    // again or to throw.
    std::function<void()> durante;
    // Returned for any emitente. When it is empty, the status bar says "agora".
    std::optional<QDateTime> proxima;
    std::optional<QDateTime> ProximaConsulta(int) override { return proxima; }
    void BuscaDFe(int emitente) override {
        chamadas.emplace_back('N', emitente);
        if (durante)
            durante();
    }
    void BuscaDFeCTe(int emitente) override {
        chamadas.emplace_back('C', emitente);
        if (durante)
            durante();
    }
};

class Principal : public JanelasTemporarias {};

// With an argument, FormCreate skips the login. It sets `token` to "S" and leaves `empresa` at 0
// even though exactly one company exists.
TEST_F(Principal, InicioSemLoginComArgumento) {
    VarreduraDeTeste varredura;
    InserirEmpresa(QStringLiteral("Única"));
    TFormPrincipal janela(*dm, dialogos, &varredura, {QStringLiteral("auto")});
    ASSERT_TRUE(janela.FormCreate());
    EXPECT_EQ(token, QStringLiteral("S"));
    EXPECT_EQ(empresa, 0) << "sem seleção de empresa, mesmo com uma só cadastrada";
    EXPECT_EQ(janela.Painel(1), QStringLiteral("Olá, seja bem-vindo!"));
    EXPECT_EQ(janela.findChild<QLabel*>(QStringLiteral("PanelEmpresaNome"))->text(), QString());
    janela.show();
    EXPECT_TRUE(janela.Timer1().isActive());
    // With `empresa` at 0, neither the tick nor the manual search reaches the scan.
    janela.Timer1Timer();
    EXPECT_TRUE(varredura.chamadas.empty()) << "sem empresa, o tique não busca nada";
    janela.RodaDFE();
    EXPECT_TRUE(varredura.chamadas.empty()) << "nem a busca pedida";
    // Because a scan object was supplied, panel 3 still shows the prefix. The test without a scan
    // expects it to be empty.
    EXPECT_EQ(janela.Painel(3).left(13), QStringLiteral("Última Busca "));
}

// Two 'P' rows from certificates 1 and 2 count, and the 'M' row does not. That gives "2 XMLs
// Pendentes" across all companies.
TEST_F(Principal, AoMostrarContaPendentesDeTodasAsEmpresasEUsaOTempo) {
    Sql(QStringLiteral("update configuracoes set tempo = 90"));
    Sql(QStringLiteral("insert into xml (certificado, modelo, situacao) values (1, '55', 'P')"));
    Sql(QStringLiteral("insert into xml (certificado, modelo, situacao) values (2, '57', 'P')"));
    Sql(QStringLiteral("insert into xml (certificado, modelo, situacao) values (2, '55', 'M')"));
    // O tempo é lido da linha carregada na abertura do módulo de dados: reabre.
    dm = std::make_unique<data::TdmConexao>(Pasta());
    // The replacement module reopens the database and reads `tempo` = 90. It must report no error.
    ASSERT_EQ(dm->DataModuleCreate(), QString());
    TFormPrincipal janela(*dm, dialogos, nullptr, {QStringLiteral("x")});
    ASSERT_TRUE(janela.FormCreate());
    // The timer only starts when the window is shown.
    EXPECT_FALSE(janela.Timer1().isActive()) << "desligado até a janela aparecer";
    janela.show();
    EXPECT_EQ(janela.Painel(2), QStringLiteral("2 XMLs Pendentes"));
    EXPECT_EQ(janela.Painel(3), QString());
    EXPECT_TRUE(janela.Timer1().isActive());
    EXPECT_EQ(janela.TempoMinutos(), 90);
    // The interval is the short tick `kTiqueMs`, not 90 minutes. Each tick decides for itself
    // whether a search is due.
    EXPECT_EQ(janela.Timer1().interval(), TFormPrincipal::kTiqueMs) << "tique curto que lê a vez de cada busca";

    // Um tempo alterado agora só vale no próximo início.
    Sql(QStringLiteral("update configuracoes set tempo = 300"));
    // Hiding and showing again does not reread `tempo`, so it stays 90 although the database now
    // holds 300.
    janela.hide();
    janela.show();
    EXPECT_EQ(janela.TempoMinutos(), 90);
}

TEST_F(Principal, RelogioDoModuloEscreveOPainelZero) {
    TFormPrincipal janela(*dm, dialogos, nullptr, {QStringLiteral("x")});
    // The module's injected clock drives panel 0. The module's own `Timer1Timer` writes HH:mm:ss
    // into the window's panel, with no time zone.
    dm->DefinirRelogio([] { return QDateTime(QDate(2024, 3, 5), QTime(9, 5, 7)); });
    dm->Timer1Timer();
    EXPECT_EQ(janela.Painel(0), QStringLiteral("09:05:07")) << "só a hora, sem o nome do fuso";
    dm->DefinirRelogio([] { return QDateTime(QDate(2024, 3, 5), QTime(23, 59, 0)); });
    dm->Timer1Timer();
    EXPECT_EQ(janela.Painel(0), QStringLiteral("23:59:00"));

    janela.resize(1024, 600);
    janela.show();
    // The capture path comes only from the compile-time QUENVAR_BINARIOS here, not from the
    // environment variable `SalvarCaptura` reads.
    const auto pasta = std::filesystem::path(QUENVAR_BINARIOS) / "capturas";
    std::filesystem::create_directories(pasta);
    EXPECT_TRUE(janela.grab().save(QString::fromStdString((pasta / "principal-relogio.png").string())));
}

TEST_F(Principal, BuscaChamaAVarreduraDaEmpresaSelecionada) {
    VarreduraDeTeste varredura;
    const int id = InserirEmpresa(QStringLiteral("Matriz"));
    InserirEmpresa(QStringLiteral("Outra"));
    TFormPrincipal janela(*dm, dialogos, &varredura, {QStringLiteral("x")});
    // `empresa` is set after construction. The tick reads it at call time.
    empresa = id;
    QString painelDurante;
    // A varredura de verdade grava a hora da consulta feita em ultimaconsulta.
    varredura.durante = [&] {
        // Captures panel 3 during the call, then writes `ultimaconsulta` as the real scan would.
        painelDurante = janela.Painel(3);
        Sql(QStringLiteral("update certificado set ultimaconsulta = '2024-03-05 14:07:59' where id = %1").arg(id));
    };
    dm->DefinirRelogio([] { return QDateTime(QDate(2024, 3, 5), QTime(14, 7, 59)); });

    janela.Timer1Timer();
    ASSERT_EQ(varredura.chamadas.size(), 1u);
    EXPECT_EQ(varredura.chamadas[0], std::make_pair('N', id));
    // Before this first search `ultimaconsulta` was null, so only the prefix shows during the
    // call. After the call it shows 14:07, hours and minutes only, on the clock's same day.
    EXPECT_EQ(painelDurante, QStringLiteral("Última Busca ")) << "ultimaconsulta nula: nada depois do prefixo";
    EXPECT_EQ(janela.Painel(3), QStringLiteral("Última Busca 14:07"));

    varredura.durante = [&] { painelDurante = janela.Painel(3); };
    Sql(QStringLiteral("update certificado set ultimaconsulta = '2024-03-05 10:20:30' where id = %1").arg(id));
    janela.RodaDFECte();
    ASSERT_EQ(varredura.chamadas.size(), 2u);
    EXPECT_EQ(varredura.chamadas[1], std::make_pair('C', id));
    // Read during the call, the panel holds the stored 10:20:30 value with date and seconds. That
    // differs from the HH:mm form written after the timer search.
    EXPECT_EQ(painelDurante, QStringLiteral("Última Busca 05/03/2024 10:20:30"));
    // Successful searches show no box.
    EXPECT_TRUE(dialogos.mostrados.empty());
}

TEST_F(Principal, TiqueDuranteBuscaEsperaMasCaixaAbertaNao) {
    VarreduraDeTeste varredura;
    empresa = InserirEmpresa(QStringLiteral("Matriz"));
    TFormPrincipal janela(*dm, dialogos, &varredura, {QStringLiteral("x")});
    QDateTime agora(QDate(2024, 3, 5), QTime(8, 0));
    dm->DefinirRelogio([&agora] { return agora; });
    // Um tique no meio da busca (por exemplo, com uma caixa da varredura aberta) não entra.
    varredura.durante = [&] { janela.Timer1Timer(); };
    // The outer tick starts a search, and the scan calls the tick again from inside. Only one call
    // is recorded, so the nested tick is ignored.
    janela.Timer1Timer();
    EXPECT_EQ(varredura.chamadas.size(), 1u);

    // Uma caixa esquecida aberta não para as buscas da noite.
    varredura.durante = nullptr;
    QDialog modal;
    modal.setModal(true);
    modal.show();
    // One hour later, a search is due again under the default 60-minute `tempo`.
    agora = agora.addSecs(3600);
    janela.Timer1Timer();
    // An open modal dialog does not stop the automatic search.
    EXPECT_EQ(varredura.chamadas.size(), 2u) << "com uma janela modal aberta o tique busca do mesmo jeito";
    modal.hide();

    // Um lote em andamento (o componente ocupado) faz o tique esperar.
    {
        // While this object lives, both the tick and the manual search skip, although a search is
        // due.
        workspace::TOperacaoEmAndamento lote;
        agora = agora.addSecs(3600);
        janela.Timer1Timer();
        EXPECT_EQ(varredura.chamadas.size(), 2u);
        janela.RodaDFE();
        EXPECT_EQ(varredura.chamadas.size(), 2u) << "nem a busca manual entra no meio de um lote";
    }
    // The clock is unchanged since the skipped tick. A search was due then, so with the batch gone
    // this tick searches.
    janela.Timer1Timer();
    EXPECT_EQ(varredura.chamadas.size(), 3u) << "o lote acabou: o tique seguinte busca";
}

TEST_F(Principal, TempoEOMenorIntervaloEntreBuscasEARegraDaHoraEmpurra) {
    VarreduraDeTeste varredura;
    empresa = InserirEmpresa(QStringLiteral("Matriz"));
    TFormPrincipal janela(*dm, dialogos, &varredura, {QStringLiteral("x")});
    QDateTime agora(QDate(2024, 3, 5), QTime(8, 0));
    dm->DefinirRelogio([&agora] { return agora; });
    // On a fresh database `tempo` defaults to 60. It takes effect at show, so it is set before the
    // loop.
    janela.show(); // tempo = 60 (padrão do banco novo)
    ASSERT_EQ(janela.TempoMinutos(), 60);

    // Tiques a cada 30 s durante três horas: buscas às 9:00, 10:00 e 11:00 (mais os segundos que a
    // regra da hora soma), não a cada duas horas.
    std::vector<QTime> horas;
    varredura.durante = [&] {
        horas.push_back(agora.time());
        // A consulta leva 20 s e a regra da hora conta da resposta.
        varredura.proxima = agora.addSecs(20 + 3600);
    };
    // The loop runs 364 ticks starting one tick after 8:00. With the 30-second tick the existing
    // comment assumes, the last lands at 11:02, just past the third expected search.
    for (int i = 1; i <= 3 * 120 + 4; ++i) {
        agora = QDateTime(QDate(2024, 3, 5), QTime(8, 0)).addMSecs(static_cast<qint64>(i) * TFormPrincipal::kTiqueMs);
        janela.Timer1Timer();
    }
    // First search at 9:00, 60 minutes after the start. Each search pushes `proxima` to its own
    // time plus 1 h 20 s, so the next runs at the first tick after that, about 10:00:30, 11:01. If
    // the scheduler waited `tempo` after `proxima` instead, the searches would be two hours apart.
    ASSERT_EQ(horas.size(), 3u);
    EXPECT_EQ(horas[0], QTime(9, 0));
    EXPECT_LE(horas[1], QTime(10, 1)) << horas[1].toString().toStdString();
    EXPECT_LE(horas[2], QTime(11, 2)) << horas[2].toString().toStdString();

    // Um bloqueio da autoridade (656) que empurra a próxima consulta é respeitado.
    varredura.proxima = agora.addSecs(5 * 3600);
    varredura.durante = nullptr;
    const size_t antes = varredura.chamadas.size();
    // Two hours later `tempo` has elapsed, but `proxima` is 5 h ahead. No call is made, and
    // `ProximaBuscaAutomatica` reports exactly `proxima`.
    agora = agora.addSecs(2 * 3600);
    janela.Timer1Timer();
    EXPECT_EQ(varredura.chamadas.size(), antes);
    ASSERT_TRUE(janela.ProximaBuscaAutomatica().has_value());
    EXPECT_EQ(*janela.ProximaBuscaAutomatica(), *varredura.proxima);
}

TEST_F(Principal, BarraDizQuandoAEmpresaPodeConsultarDeNovo) {
    VarreduraDeTeste varredura;
    empresa = InserirEmpresa(QStringLiteral("Matriz"));
    TFormPrincipal janela(*dm, dialogos, &varredura, {QStringLiteral("x")});
    const QDateTime agora(QDate(2024, 3, 5), QTime(14, 7, 59));
    dm->DefinirRelogio([agora] { return agora; });

    varredura.proxima = agora.addSecs(3600);
    janela.RodaDFE();
    // On the clock's own day panel 4 shows HH:mm: 14:07:59 plus 3600 s gives 15:07.
    EXPECT_EQ(janela.Painel(4), QStringLiteral("Próxima consulta NF-e: 15:07"));
    varredura.proxima = agora.addSecs(12 * 3600);
    janela.EmpresaSelect();
    // Twelve hours later crosses midnight, so the date is added: 06/03/2024 02:07.
    EXPECT_EQ(janela.Painel(4), QStringLiteral("Próxima consulta NF-e: 06/03/2024 02:07"));
    varredura.proxima.reset();
    janela.EmpresaSelect();
    // With no restriction from the scan, the panel reads "agora". With `empresa` at 0 it is left
    // empty.
    EXPECT_EQ(janela.Painel(4), QStringLiteral("Próxima consulta NF-e: agora"));
    empresa = 0;
    janela.EmpresaSelect();
    EXPECT_EQ(janela.Painel(4), QString()) << "sem empresa selecionada, nada a dizer";

    empresa = 1;
    varredura.proxima = agora.addSecs(1800);
    janela.EmpresaSelect();
    janela.resize(1024, 600);
    janela.show();
    // 14:07:59 plus 1800 s gives 14:37, with seconds dropped.
    EXPECT_EQ(janela.Painel(4), QStringLiteral("Próxima consulta NF-e: 14:37"));
    EXPECT_TRUE(SalvarCaptura(janela, QStringLiteral("principal-proxima-consulta")));
}

TEST_F(Principal, FalhaDaBuscaAutomaticaVaiParaOcorrenciasSemCaixa) {
    VarreduraDeTeste varredura;
    empresa = InserirEmpresa(QStringLiteral("Matriz"));
    TFormPrincipal janela(*dm, dialogos, &varredura, {QStringLiteral("x")});
    // The scan's boxes go through this wrapper. During automatic searches they are diverted away
    // from `dialogos`, which stays empty, while during `RodaDFE` they reach it as "mensagem".
    TDialogosDesvio dialogosVarredura(dialogos);
    janela.DefinirDialogosVarredura(&dialogosVarredura);
    janela.EmpresaSelect();
    QDateTime agora(QDate(2024, 3, 5), QTime(22, 0));
    dm->DefinirRelogio([&agora] { return agora; });

    // Uma busca que falha a cada tique por um dia: nenhuma caixa, o tique seguinte roda.
    varredura.durante = [&] {
        // A varredura mostra as suas mensagens pelas caixas dela; o agendador as desvia.
        dialogosVarredura.Mensagem(nullptr, QStringLiteral("Quenvar"),
                                   QStringLiteral("Ocorreu um erro ao consultar o XML!\rErro:\rTempo esgotado"));
        // Each failing tick adds two occurrences: the diverted message and the thrown error. Over
        // 24 ticks that makes 48.
        throw std::runtime_error("Rejeição: 656 - Consumo Indevido");
    };
    // 24 ticks one hour apart. Each is due under the default 60-minute `tempo`, so every tick
    // searches despite the previous failure.
    for (int h = 0; h < 24; ++h) {
        janela.Timer1Timer();
        agora = agora.addSecs(3600);
    }
    EXPECT_EQ(varredura.chamadas.size(), 24u) << "o agendador seguiu buscando de hora em hora";
    EXPECT_TRUE(dialogos.mostrados.empty()) << "nenhuma caixa modal de uma busca automática";
    auto* ocorrencias = janela.Ocorrencias();
    ASSERT_EQ(ocorrencias->Quantidade(), 48);
    // Row 0 is the latest entry, from the last tick at 22:00 + 23 h = 21:00 on the next day. Its
    // error text comes from the exception, and row 1 holds the diverted message from that same
    // tick.
    EXPECT_EQ(ocorrencias->Texto(0, 0), QStringLiteral("06/03/2024 21:00"));
    EXPECT_EQ(ocorrencias->Texto(0, 1), QStringLiteral("11222333000181 - MATRIZ"));
    EXPECT_EQ(ocorrencias->Texto(0, 2), QStringLiteral("Rejeição: 656 - Consumo Indevido"));
    EXPECT_TRUE(ocorrencias->Texto(1, 2).contains(QStringLiteral("Tempo esgotado")));
    // No search succeeded, so nothing was written to `ultimaconsulta` and panel 3 keeps the
    // prefix.
    EXPECT_EQ(janela.Painel(3), QStringLiteral("Última Busca ")) << "nenhuma consulta feita: o painel não anda";
    auto* botao = janela.BotaoOcorrencias();
    EXPECT_FALSE(botao->isHidden());
    // The button shows the count and the time of the latest occurrence.
    EXPECT_EQ(botao->text(), QStringLiteral("48 ocorrências (21:00)"));

    janela.resize(1024, 600);
    janela.show();
    EXPECT_TRUE(SalvarCaptura(janela, QStringLiteral("principal-ocorrencias-barra")));
    // Clicking shows the list without making it modal.
    QTest::mouseClick(botao, Qt::LeftButton);
    EXPECT_TRUE(ocorrencias->isVisible());
    EXPECT_FALSE(ocorrencias->isModal());
    EXPECT_TRUE(SalvarCaptura(*ocorrencias, QStringLiteral("principal-ocorrencias-lista")));

    // A busca pedida por alguém continua mostrando a caixa de erro.
    janela.RodaDFE();
    // A manual search shows the scan's message and then the exception text as an error box. It
    // adds nothing to the occurrences, which stay at 48.
    ASSERT_EQ(dialogos.mostrados.size(), 2u);
    EXPECT_EQ(dialogos.mostrados[0].tipo, QStringLiteral("mensagem"));
    EXPECT_EQ(dialogos.mostrados[1].tipo, QStringLiteral("erro"));
    EXPECT_EQ(dialogos.mostrados[1].texto, QStringLiteral("Rejeição: 656 - Consumo Indevido"));
    EXPECT_EQ(ocorrencias->Quantidade(), 48);
}

TEST_F(Principal, FalhaDeTransporteChegaComAFraseDoProgramaAntesDoCodigo) {
    VarreduraDeTeste varredura;
    empresa = InserirEmpresa(QStringLiteral("Matriz"));
    TFormPrincipal janela(*dm, dialogos, &varredura, {QStringLiteral("x")});
    TDialogosDesvio dialogosVarredura(dialogos);
    janela.DefinirDialogosVarredura(&dialogosVarredura);
    janela.EmpresaSelect();
    const QDateTime agora(QDate(2024, 3, 5), QTime(22, 0));
    dm->DefinirRelogio([&agora] { return agora; });
    // O texto do transporte, como ele chega da camada de rede.
    const std::string transporte = "Erro Interno: 12002\r\nErro HTTP: 0\r\nURL: https://127.0.0.1:8443/ws\r\n"
                                   "Erro: 12002 - TimeOut de Requisição\r\n";
    // Only the exception is thrown and no message is shown, so a single tick yields one
    // occurrence.
    varredura.durante = [&] { throw std::runtime_error(transporte); };
    const QString frase = QStringLiteral("O servidor da SEFAZ não respondeu a tempo. Tente de novo em alguns minutos.");

    janela.Timer1Timer();
    auto* ocorrencias = janela.Ocorrencias();
    ASSERT_EQ(ocorrencias->Quantidade(), 1);
    const QString texto = ocorrencias->Texto(0, 2);
    // The program's own sentence leads. The transport text follows it, checked by the `indexOf`
    // comparison below.
    EXPECT_TRUE(texto.startsWith(frase)) << texto.toStdString();
    // O código e o texto de origem ficam depois, para o suporte.
    EXPECT_TRUE(texto.contains(QStringLiteral("Erro: 12002 - TimeOut de Requisição"))) << texto.toStdString();
    EXPECT_GT(texto.indexOf(QStringLiteral("Erro Interno: 12002")), texto.indexOf(frase));
    ocorrencias->show();
    ocorrencias->resize(900, 300);
    EXPECT_TRUE(SalvarCaptura(*ocorrencias, QStringLiteral("principal-ocorrencia-tempo-esgotado")));

    // Pedida pelo usuário: a caixa de erro começa pela mesma frase.
    janela.RodaDFE();
    ASSERT_FALSE(dialogos.mostrados.empty());
    EXPECT_EQ(dialogos.mostrados.back().tipo, QStringLiteral("erro"));
    // In the manual case the error box starts with the same sentence, then a blank line, then the
    // original text.
    EXPECT_TRUE(dialogos.mostrados.back().texto.startsWith(frase + QStringLiteral("\n\n")));
    EXPECT_TRUE(dialogos.mostrados.back().texto.contains(QStringLiteral("Erro: 12002 - TimeOut de Requisição")));
}

TEST_F(Principal, CabecalhoMostraAEmpresaEmMaiusculas) {
    TFormPrincipal janela(*dm, dialogos, nullptr, {QStringLiteral("x")});
    empresa = InserirEmpresa(QStringLiteral("Matriz - rj"), QStringLiteral("11.222.333/0001-81"));
    janela.EmpresaSelect();
    auto* cabecalho = janela.findChild<QLabel*>(QStringLiteral("PanelEmpresaNome"));
    // The CNPJ is kept as stored, with punctuation, and the name is uppercased.
    EXPECT_EQ(cabecalho->text(), QStringLiteral("11.222.333/0001-81 - MATRIZ - RJ"));
    Sql(QStringLiteral("delete from certificado"));
    janela.EmpresaSelect();
    // After the delete, the lookup finds no row and both parts are empty, leaving only " - ".
    EXPECT_EQ(cabecalho->text(), QStringLiteral(" - ")) << "empresa excluída: nenhuma linha";
}

TEST_F(Principal, LoginEUmaEmpresaSoSelecionadaSozinha) {
    data::AdicionarUsuario(*dm, QStringLiteral("admin"), QStringLiteral("123"));
    const int id = InserirEmpresa(QStringLiteral("Única"));
    TFormPrincipal janela(*dm, dialogos, nullptr, {});
    QString janelaModal;
    // The timer polls every 10 ms and acts inside FormCreate's modal loop. It must be armed before
    // FormCreate, which blocks.
    QuandoModalAbrir([&](QWidget* modal) {
        janelaModal = modal->objectName();
        // The user was created as "admin" but types "ADMIN". The login accepts it, and the
        // greeting shows the name as typed.
        QTest::keyClicks(modal->findChild<QLineEdit*>(QStringLiteral("EditUsuario")), QStringLiteral("ADMIN"));
        QTest::keyClicks(modal->findChild<QLineEdit*>(QStringLiteral("EditSenha")), QStringLiteral("123"));
        QTest::mouseClick(modal->findChild<QPushButton*>(QStringLiteral("btnEntrar")), Qt::LeftButton);
    });
    ASSERT_TRUE(janela.FormCreate());
    EXPECT_EQ(janelaModal, QStringLiteral("TFormLogin"));
    EXPECT_EQ(token, QStringLiteral("S"));
    EXPECT_EQ(janela.Painel(1), QStringLiteral("Olá, ADMIN, seja bem-vindo!"));
    // After a real login, the only company is selected automatically, unlike the start with an
    // argument.
    EXPECT_EQ(empresa, id);
    EXPECT_EQ(janela.findChild<QLabel*>(QStringLiteral("PanelEmpresaNome"))->text(),
              QStringLiteral("11222333000181 - ÚNICA"));
}

TEST_F(Principal, BancoForaDoArMostraMensagemEAindaPedeLogin) {
    // The old module is destroyed and config.ini is overwritten with an unreachable port before a
    // new module reads it.
    dm.reset();
    {
        std::ofstream f(Pasta() / "config.ini", std::ios::trunc);
        f << "[CONFIG]\nSERVER=127.0.0.1\nPORTA=1\nDATABASE=/nada.fdb\n";
    }
    dm = std::make_unique<data::TdmConexao>(Pasta());
    const QString erro = dm->DataModuleCreate();
    // The connection failure comes back as text, not an exception, and the window is still built.
    EXPECT_TRUE(erro.startsWith(QStringLiteral("Banco de dados não conectado!")));
    TFormPrincipal janela(*dm, dialogos, nullptr, {});
    QString janelaModal;
    QuandoModalAbrir([&](QWidget* modal) {
        janelaModal = modal->objectName();
        QTest::keyClicks(modal->findChild<QLineEdit*>(QStringLiteral("EditUsuario")), QStringLiteral("admin"));
        QTest::mouseClick(modal->findChild<QPushButton*>(QStringLiteral("btnEntrar")), Qt::LeftButton);
        // The click cannot succeed, so the modal is closed to end the login.
        modal->close();
    });
    EXPECT_FALSE(janela.FormCreate()) << "login fechado sem sucesso termina o programa";
    EXPECT_EQ(janelaModal, QStringLiteral("TFormLogin"));
    // Exactly one error box appears, from the login query against the unreachable database.
    ASSERT_EQ(dialogos.mostrados.size(), 1u) << "a consulta do login falha e o erro aparece";
    EXPECT_EQ(dialogos.mostrados[0].tipo, QStringLiteral("erro"));
    EXPECT_NE(token, QStringLiteral("S"));
}

TEST_F(Principal, PortaoDoCadastroDeEmpresas) {
    TFormPrincipal janela(*dm, dialogos, nullptr, {QStringLiteral("x")});
    const QString recusa = QStringLiteral("Operação não autorizada. Entre em contato com Suporte");

    // Cancelar ou não digitar nada: nada acontece.
    dialogos.proximosTextos = {std::nullopt, QString()};
    // The first prompt is cancelled and the second gets an empty text. Each records only the
    // prompt, so two entries.
    janela.Empresa1Click();
    janela.Empresa1Click();
    ASSERT_EQ(dialogos.mostrados.size(), 2u);
    EXPECT_EQ(dialogos.mostrados[0].titulo, QStringLiteral("Digite a senha para autorização"));
    EXPECT_EQ(dialogos.mostrados[0].texto, QStringLiteral("Autorização para edição de Empresas"));
    dialogos.mostrados.clear();

    // Sem senha de suporte configurada, nenhuma senha passa.
    dialogos.proximosTextos = {QStringLiteral("qualquer")};
    // With no support password configured, any text is refused: the prompt plus the refusal gives
    // two entries.
    janela.Empresa1Click();
    ASSERT_EQ(dialogos.mostrados.size(), 2u);
    EXPECT_EQ(dialogos.mostrados[1].texto, recusa);
    dialogos.mostrados.clear();

    data::DefinirSenhaSuporte(data::CaminhoConfigIni(Pasta()), 2, QStringLiteral("Chave-Suporte"));
    dialogos.proximosTextos = {QStringLiteral("chave-suporte")};
    janela.Empresa1Click();
    ASSERT_EQ(dialogos.mostrados.size(), 2u);
    // The lowercase variant is refused, so the comparison is case-sensitive.
    EXPECT_EQ(dialogos.mostrados[1].texto, recusa) << "a comparação diferencia maiúsculas";
    dialogos.mostrados.clear();

    QString aberta;
    // The correct password opens `TFormCertificados` modally, and the timer closes it.
    QuandoModalAbrir([&](QWidget* modal) {
        aberta = modal->objectName();
        modal->close();
    });
    dialogos.proximosTextos = {QStringLiteral("Chave-Suporte")};
    janela.Empresa1Click();
    EXPECT_EQ(aberta, QStringLiteral("TFormCertificados"));
    EXPECT_EQ(dialogos.mostrados.size(), 1u) << "só o pedido de senha";
}

TEST_F(Principal, SemVarreduraABarraNaoAnunciaBusca) {
    empresa = InserirEmpresa(QStringLiteral("Matriz"));
    TFormPrincipal janela(*dm, dialogos, nullptr, {QStringLiteral("x")});
    // Without a scan object, neither the tick nor `RodaDFECte` writes panel 3 or shows a box.
    janela.show();
    janela.Timer1Timer();
    janela.RodaDFECte();
    EXPECT_EQ(janela.Painel(3), QString()) << "nada foi consultado";
    EXPECT_TRUE(dialogos.mostrados.empty());
}

/// Preenche a janela de primeiro acesso (campos por nome) e clica em "Criar e entrar".
void PreencherPrimeiroAcesso(QWidget* janela, const std::vector<std::pair<const char*, QString>>& campos) {
    // Each named field is cleared before typing, so later calls replace only the fields they list
    // and the rest keep their text. A missing field's ASSERT only returns from the helper.
    for (const auto& [nome, texto] : campos) {
        auto* campo = janela->findChild<QLineEdit*>(QString::fromLatin1(nome));
        ASSERT_NE(campo, nullptr) << nome;
        campo->clear();
        QTest::keyClicks(campo, texto);
    }
    QTest::mouseClick(janela->findChild<QPushButton*>(QStringLiteral("btnCriar")), Qt::LeftButton);
}

TEST_F(Principal, PrimeiroAcessoCriaUsuarioESenhaDeSuporteEChegaAJanelaPrincipal) {
    TFormPrincipal janela(*dm, dialogos, nullptr, {});
    QString aberta;
    bool suporteVisivel = false;
    QuandoModalAbrir([&](QWidget* modal) {
        aberta = modal->objectName();
        // The support group is visible because no support password exists yet.
        suporteVisivel = modal->findChild<QGroupBox*>(QStringLiteral("GroupSuporte"))->isVisible();
        EXPECT_TRUE(SalvarCaptura(*modal, QStringLiteral("primeiro-acesso")));
        // Senhas que não conferem: nada gravado, a janela continua.
        PreencherPrimeiroAcesso(modal, {{"EditLogin", QStringLiteral("admin")},
                                        {"EditSenha", QStringLiteral("s3nha")},
                                        {"EditSenha2", QStringLiteral("outra")},
                                        {"EditSenhaSuporte", QStringLiteral("Suporte-1")},
                                        {"EditSenhaSuporte2", QStringLiteral("Suporte-1")}});
        // The second fill fixes the password confirmation, but the support confirmation differs
        // only in case. That is a second error, and no user is created yet.
        PreencherPrimeiroAcesso(
            modal, {{"EditSenha2", QStringLiteral("s3nha")}, {"EditSenhaSuporte2", QStringLiteral("suporte-1")}});
        EXPECT_FALSE(data::ExistemUsuarios(*dm));
        // Only the support confirmation changes. The other fields keep the values typed earlier,
        // so this submission succeeds.
        PreencherPrimeiroAcesso(modal, {{"EditSenhaSuporte2", QStringLiteral("Suporte-1")}});
    });
    ASSERT_TRUE(janela.FormCreate()) << "segue para a janela principal";
    EXPECT_EQ(aberta, QStringLiteral("TFormPrimeiroAcesso"));
    EXPECT_TRUE(suporteVisivel);
    EXPECT_EQ(token, QStringLiteral("S"));
    EXPECT_EQ(janela.Painel(1), QStringLiteral("Olá, admin, seja bem-vindo!"));
    EXPECT_TRUE(data::VerificarLogin(*dm, QStringLiteral("ADMIN"), QStringLiteral("s3nha")));
    const auto config = data::CaminhoConfigIni(Pasta());
    EXPECT_TRUE(data::SenhaSuporteConfere(config, QStringLiteral("Suporte-1")));

    // Sem empresa cadastrada, a seleção diz onde cadastrar e não reclama de número inválido.
    const QStringList textos = dialogos.Textos();
    // Three texts in order: the two mismatch errors, then the notice that no company exists, shown
    // as information and leaving `empresa` at 0.
    ASSERT_EQ(textos.size(), 3);
    EXPECT_EQ(textos[0], QStringLiteral("senha não confere!"));
    EXPECT_EQ(textos[1], QStringLiteral("senha de suporte não confere!"));
    EXPECT_EQ(textos[2], QStringLiteral("Nenhuma empresa cadastrada ainda.\nCadastre a primeira em "
                                        "Configurações > Empresa."));
    EXPECT_EQ(dialogos.mostrados[2].tipo, QStringLiteral("informacao"));
    EXPECT_EQ(empresa, 0);

    // Com usuário, o próximo início volta a ser o login.
    token.clear();
    // With a user now stored, a new window starts at the login. Closing it makes FormCreate return
    // false.
    TFormPrincipal outra(*dm, dialogos, nullptr, {});
    QuandoModalAbrir([&](QWidget* modal) {
        aberta = modal->objectName();
        modal->close();
    });
    EXPECT_FALSE(outra.FormCreate());
    EXPECT_EQ(aberta, QStringLiteral("TFormLogin"));
}

TEST_F(Principal, PrimeiroAcessoComSenhaDeSuporteJaDefinidaSoCriaOUsuario) {
    data::DefinirSenhaSuporte(data::CaminhoConfigIni(Pasta()), 2, QStringLiteral("Antiga"));
    TFormPrincipal janela(*dm, dialogos, nullptr, {});
    bool suporteVisivel = true;
    QuandoModalAbrir([&](QWidget* modal) {
        // An existing support password hides the group. The old password still matches afterwards.
        suporteVisivel = modal->findChild<QGroupBox*>(QStringLiteral("GroupSuporte"))->isVisible();
        PreencherPrimeiroAcesso(modal, {{"EditLogin", QStringLiteral("maria")},
                                        {"EditSenha", QStringLiteral("m")},
                                        {"EditSenha2", QStringLiteral("m")}});
    });
    ASSERT_TRUE(janela.FormCreate());
    EXPECT_FALSE(suporteVisivel);
    EXPECT_TRUE(data::VerificarLogin(*dm, QStringLiteral("maria"), QStringLiteral("m")));
    EXPECT_TRUE(data::SenhaSuporteConfere(data::CaminhoConfigIni(Pasta()), QStringLiteral("Antiga")));
}

TEST_F(Principal, PrimeiroAcessoFechadoTerminaOPrograma) {
    TFormPrincipal janela(*dm, dialogos, nullptr, {});
    // Closing the first-access window makes FormCreate return false, and no user is created.
    QuandoModalAbrir([](QWidget* modal) { modal->close(); });
    EXPECT_FALSE(janela.FormCreate());
    EXPECT_FALSE(data::ExistemUsuarios(*dm));
}

class CaixasDoQt : public JanelasTemporarias {
protected:
    void SetUp() override {
        JanelasTemporarias::SetUp();
        // The base SetUp already installed translations through `Aplicacao()`. This second call
        // checks that installing succeeds, so a missing translation package fails here rather than
        // in the assertions.
        ASSERT_TRUE(InstalarTraducoesQt(Aplicacao())) << "qt6-translations-l10n instalado?";
    }
};

TEST_F(CaixasDoQt, PerguntaPadraoEmPortugues) {
    QStringList botoes;
    QuandoModalAbrir([&](QWidget* modal) {
        for (auto* b : modal->findChildren<QPushButton*>())
            botoes << b->text().remove(QLatin1Char('&'));
        EXPECT_TRUE(SalvarCaptura(*modal, QStringLiteral("pergunta-sim-nao")));
        // The only modal open here is the one `QMessageBox::question` created, so the cast holds.
        static_cast<QMessageBox*>(modal)->button(QMessageBox::No)->click();
    });
    const auto resposta = QMessageBox::question(nullptr, QStringLiteral("Pergunta"),
                                                QStringLiteral("Você tem certeza que deseja remover o usuário "
                                                               "selecionado?"));
    EXPECT_EQ(resposta, QMessageBox::No);
    botoes.sort();
    EXPECT_EQ(botoes, (QStringList{QStringLiteral("Não"), QStringLiteral("Sim")}));
}

TEST_F(CaixasDoQt, SenhaDoPortaoComConfirmarCancelarE255Caracteres) {
    // `DialogosPadrao()` shows the real Qt input dialog, which the timer inspects.
    TFormPrincipal janela(*dm, DialogosPadrao(), nullptr, {QStringLiteral("x")});
    QStringList botoes;
    int limite = 0;
    int pontos = 0;
    QString titulo;
    QString rotulo;
    QuandoModalAbrir([&](QWidget* modal) {
        auto* caixa = qobject_cast<QInputDialog*>(modal);
        ASSERT_NE(caixa, nullptr);
        titulo = caixa->windowTitle();
        rotulo = caixa->labelText();
        for (auto* b : caixa->findChildren<QPushButton*>())
            botoes << b->text();
        auto* campo = caixa->findChild<QLineEdit*>();
        limite = campo->maxLength();
        pontos = campo->font().pointSize();
        EXPECT_EQ(campo->echoMode(), QLineEdit::Password);
        // Typing 300 characters leaves 255 in the field because of `maxLength`, which `valor`
        // confirms.
        QTest::keyClicks(campo, QString(300, QLatin1Char('x')));
        EXPECT_TRUE(SalvarCaptura(*caixa, QStringLiteral("senha-portao-empresas")));
        caixa->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    QString valor;
    EXPECT_TRUE(janela.InputQuerySenha(QStringLiteral("Digite a senha para autorização"),
                                       QStringLiteral("Autorização para edição de Empresas"), valor));
    EXPECT_EQ(titulo, QStringLiteral("Digite a senha para autorização"));
    EXPECT_EQ(rotulo, QStringLiteral("Autorização para edição de Empresas"));
    botoes.sort();
    EXPECT_EQ(botoes, (QStringList{QStringLiteral("Cancelar"), QStringLiteral("Confirmar")}));
    EXPECT_EQ(limite, 255);
    EXPECT_EQ(pontos, 12);
    EXPECT_EQ(valor, QString(255, QLatin1Char('x')));

    // Cancelar não devolve nada.
    QuandoModalAbrir([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    // When rejected, the call returns false and leaves the output string untouched.
    QString intacto = QStringLiteral("antes");
    EXPECT_FALSE(janela.InputQuerySenha(QStringLiteral("t"), QStringLiteral("p"), intacto));
    EXPECT_EQ(intacto, QStringLiteral("antes"));
}

} // namespace
} // namespace quenvar::app::testes
