// SPDX-License-Identifier: Apache-2.0
// A coluna e o filtro "Prazo" da área de trabalho e o histórico da janela de detalhe, na tela
// (offscreen) sobre um banco embarcado com o relógio do módulo de dados parado; com capturas.
#include "app/Capturas.h"
#include "app/DialogosRoteirizados.h"
#include "comum/TraducoesQt.h"
#include "data/BancoTemporario.h"
#include "workspace/EventosDocumento.h"
#include "workspace/janelas/ColunaPrazo.h"
#include "workspace/janelas/FormDetalheP.h"
#include "workspace/janelas/FormXML.h"
#include "workspace/janelas/ModeloGrade.h"
#include "workspace/janelas/PainelHistorico.h"

#include <QApplication>
#include <QBrush>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>

// Textos legíveis nas falhas.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

using namespace quenvar;
using namespace quenvar::workspace;

const QDateTime kAgora(QDate(2026, 12, 15), QTime(9, 0));

void GarantirQApplication() {
    if (!QApplication::instance()) {
        // QApplication holds on to argc and argv, so they are static and outlive the application
        // object, which itself is kept in a static pointer for the rest of the process.
        static int argc = 1;
        static char nome[] = "teste";
        static char* argv[] = {nome, nullptr};
        static auto* app = new QApplication(argc, argv);
        quenvar::app::InstalarTraducoesQt(*app);
    }
}

// Fixture that fills a temporary database with one certificate, five NF-e rows and one CT-e row,
// then opens the main window over it with the emission-date filter widened so that every row is
// listed.
class JanelaPrazos : public data::testes::BancoTemporario {
protected:
    void SetUp() override {
        GarantirQApplication();
        BancoTemporario::SetUp();
        dm = Abrir();
        // The clock is frozen before the window opens, so deadlines, overdue state and waiting
        // times are computed against kAgora rather than the real clock.
        dm->DefinirRelogio([] { return kAgora; });
        // The certificate goes in first because every xml row below is inserted with certificado
        // 1.
        Comando(QStringLiteral("insert into certificado (CNPJ, nome, UF, empresa) values ('11222333000181', "
                               "'Empresa 1', 'SP', 'EMPRESA UM LTDA')"));
        // A null QVariant of QDateTime type, so the unset authorization, Ciência and conclusion
        // columns are bound as typed nulls.
        const QVariant nulo(QMetaType(QMetaType::QDateTime));
        struct Linha {
            const char* modelo;
            const char* numero;
            const char* emitente;
            const char* situacao;
            QVariant autorizacao, ciencia, conclusao;
        };
        // Em ordem de id: a grade NF-e mostra do maior para o menor.
        const Linha linhas[] = {
            {"55", "000000101", "Distribuidora Norte", "P", kAgora.addDays(-5), nulo, nulo},             // Ciência
            {"55", "000000102", "Comercial Sul", "P", kAgora.addDays(-190), kAgora.addDays(-189), nulo}, // vencida
            {"55", "000000103", "Mercado Central", "M", kAgora.addDays(-40), nulo, kAgora.addDays(-39)}, // concluída
            {"55", "000000104", "Atacado Leste", "P", nulo, nulo, nulo},                                 // sem data
            {"55", "000000105", "Industria Oeste", "P", kAgora.addDays(-30), kAgora.addDays(-29), nulo}, // esperando
            {"57", "000000201", "Transportadora Rapida", "M", kAgora.addDays(-44), nulo, nulo},          // desacordo
        };
        // Row counter starting at 1; it makes the key, emission date and value distinct for each
        // row.
        int n = 0;
        for (const auto& l : linhas) {
            ++n;
            QSqlQuery q(dm->Conexao());
            q.prepare(QStringLiteral(
                "insert into xml (certificado, modelo, chaveNFe, numNFe, dataemissao, emitenteNFe, emitenteCNPJ, "
                "destNFe, destCNPJ, valorNFe, cStat, situacao, datadownload, dataautorizacao, dataciencia, "
                "dataconclusao) values (1, :m, :c, :n, :d, :en, '12345678000199', 'EMPRESA UM LTDA', "
                "'11222333000181', :v, 'Autorizado', :s, '', :a, :ci, :co)"));
            q.bindValue(QStringLiteral(":m"), QLatin1String(l.modelo));
            // The key is 44 characters: a 25-character fixed prefix, the 9-digit number and n
            // padded to 10 digits, so for the first row "000000101" is followed by "0000000001";
            // left(44) caps the length.
            q.bindValue(QStringLiteral(":c"), QStringLiteral("3526121234567800019955001%1%2")
                                                  .arg(QLatin1String(l.numero))
                                                  .arg(n, 10, 10, QLatin1Char('0'))
                                                  .left(44));
            q.bindValue(QStringLiteral(":n"), QLatin1String(l.numero));
            // Emission dates run from 14/12/2026 (n = 1) down to 09/12/2026 (n = 6), all inside
            // the 01/01/2026 to 15/12/2026 range set at the end of SetUp.
            q.bindValue(QStringLiteral(":d"), kAgora.date().addDays(-n));
            q.bindValue(QStringLiteral(":en"), QLatin1String(l.emitente));
            q.bindValue(QStringLiteral(":v"), 250.75 * n);
            q.bindValue(QStringLiteral(":s"), QLatin1String(l.situacao));
            q.bindValue(QStringLiteral(":a"), l.autorizacao);
            q.bindValue(QStringLiteral(":ci"), l.ciencia);
            q.bindValue(QStringLiteral(":co"), l.conclusao);
            // An ASSERT in a void SetUp only ends SetUp; a failed insert reports the database
            // error text.
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        }
        // The window gets the data module by reference and works on certificate 1.
        janela = std::make_unique<TFormXML>(*dm, dialogos, 1, nullptr);
        janela->DefinirBuscas([] {}, [] {});
        janela->resize(1010, 685);
        janela->show();
        // This is called after show. Opening puts today's date in both date fields, so they are
        // widened only afterwards.
        janela->FormShow();
        // Both grids are found by object name; the tests below use DBGrid1 for the NF-e rows and
        // DBGrid2 for the single CT-e row.
        grade1 = janela->findChild<QTableView*>(QStringLiteral("DBGrid1"));
        grade2 = janela->findChild<QTableView*>(QStringLiteral("DBGrid2"));
        ASSERT_TRUE(grade1 && grade2);
        // As datas de emissão do filtro abrangem as linhas (a abertura põe o dia de hoje nas duas).
        janela->findChild<QDateEdit*>(QStringLiteral("EditaDatai"))->setDate(QDate(2026, 1, 1));
        janela->findChild<QDateEdit*>(QStringLiteral("EditaDataf"))->setDate(kAgora.date());
    }
    // The window is destroyed before the data module it references.
    void TearDown() override {
        janela.reset();
        dm.reset();
    }

    void Comando(const QString& sql) {
        QSqlQuery q(dm->Conexao());
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
    }
    // Returns the text of the Prazo column at the given row for the chosen role, such as
    // Qt::ToolTipRole for the hint.
    QString Prazo(QTableView* grade, int linha, int papel = Qt::DisplayRole) {
        return grade->model()->index(linha, TModeloGrade::colPrazo).data(papel).toString();
    }
    /// Linha da grade com o número dado.
    int Linha(QTableView* grade, const char* numero) {
        // Linear search on column 7, which holds the number. It returns -1 when the number is
        // absent, which yields an invalid index and therefore empty data in Prazo.
        for (int i = 0; i < grade->model()->rowCount(); ++i)
            if (grade->model()->index(i, 7).data().toString() == QLatin1String(numero))
                return i;
        return -1;
    }
    // Returns the numbers in display order, used to check both the filter result and the
    // descending id order.
    QStringList Numeros(QTableView* grade) {
        QStringList r;
        for (int i = 0; i < grade->model()->rowCount(); ++i)
            r << grade->model()->index(i, 7).data().toString();
        return r;
    }

    std::unique_ptr<data::TdmConexao> dm;
    app::testes::DialogosRoteirizados dialogos;
    std::unique_ptr<TFormXML> janela;
    QTableView* grade1 = nullptr;
    QTableView* grade2 = nullptr;
};

// Checks the column header and position, the text for each deadline state, the hint, the download
// column and the colours, then saves screenshots.
TEST_F(JanelaPrazos, ColunaPrazoMostraOPrazoQueValeAgoraComCorEDica) {
    EXPECT_EQ(grade1->model()->headerData(TModeloGrade::colPrazo, Qt::Horizontal).toString(), QStringLiteral("Prazo"));
    EXPECT_EQ(grade1->horizontalHeader()->visualIndex(TModeloGrade::colPrazo), TModeloGrade::colManifestado + 1)
        << "a coluna aparece logo depois dos ícones";
    // Row 101 was authorized 10/12/2026 09:00 without Ciência, so the deadline shown is 20/12/2026
    // 09:00, ten days later.
    EXPECT_EQ(Prazo(grade1, Linha(grade1, "000000101")), QStringLiteral("Ciência até 20/12/2026 09:00"));
    // Row 102 was authorized 08/06/2026; 180 days later is 05/12/2026, already past at kAgora, so
    // it shows as overdue.
    EXPECT_EQ(Prazo(grade1, Linha(grade1, "000000102")), QStringLiteral("Vencido: conclusiva até 05/12/2026"));
    EXPECT_EQ(Prazo(grade1, Linha(grade1, "000000103")), QStringLiteral("Concluído"));
    EXPECT_EQ(Prazo(grade1, Linha(grade1, "000000104")), QStringLiteral("Sem data de autorização"));
    // Row 105 has Ciência, so the conclusive deadline applies: 15/11/2026 09:00 plus 180 days
    // gives 14/05/2027 09:00. The hint dates the wait from the Ciência at 16/11 09:00.
    EXPECT_EQ(Prazo(grade1, Linha(grade1, "000000105")), QStringLiteral("Conclusiva até 14/05/2027 09:00"));
    EXPECT_EQ(Prazo(grade1, Linha(grade1, "000000105"), Qt::ToolTipRole),
              QStringLiteral("Aguardando XML completo desde 16/11 09:00"));
    EXPECT_TRUE(Prazo(grade1, Linha(grade1, "000000101"), Qt::ToolTipRole).isEmpty());
    // A espera pelo XML completo aparece na "DATA DOWNLOAD", vazia enquanto o arquivo não chega.
    const auto download = [&](const char* numero) {
        return grade1->model()->index(Linha(grade1, numero), TModeloGrade::colDataDownload).data().toString();
    };
    EXPECT_EQ(download("000000105"), QStringLiteral("Aguardando XML completo desde 16/11 09:00"));
    EXPECT_TRUE(download("000000101").isEmpty()) << "sem manifestação não há espera";
    // The only CT-e row, authorized 01/11/2026 09:00, shows a deadline 45 days later, 16/12/2026
    // 09:00.
    EXPECT_EQ(Prazo(grade2, 0), QStringLiteral("Desacordo até 16/12/2026 09:00"));
    const auto cor = [&](const char* numero) {
        return grade1->model()
            ->index(Linha(grade1, numero), TModeloGrade::colPrazo)
            .data(Qt::ForegroundRole)
            .value<QBrush>()
            .color();
    };
    // The overdue row and the pending-Ciência row are expected with distinct foreground colours.
    EXPECT_EQ(cor("000000102"), QColor(0xC0, 0x00, 0x00));
    EXPECT_EQ(cor("000000101"), QColor(0xB3, 0x5C, 0x00));
    EXPECT_TRUE(app::testes::SalvarCaptura(*janela, QStringLiteral("prazos-grade-nfe")));
    // O filtro escolhido (o texto mais longo) e a aba CT-e com a mesma coluna.
    auto* grupo = janela->findChild<TGrupoFiltroPrazo*>(QStringLiteral("GroupPrazoNFe"));
    // Index 2 is "Vence em até 7 dias". The screenshots are taken with this filter chosen, first
    // on the CT-e tab and then back on the NF-e tab.
    grupo->Caixa()->setCurrentIndex(2);
    janela->findChild<QTabWidget*>(QStringLiteral("PageControl1"))->setCurrentIndex(1);
    EXPECT_TRUE(app::testes::SalvarCaptura(*janela, QStringLiteral("prazos-grade-cte")));
    janela->findChild<QTabWidget*>(QStringLiteral("PageControl1"))->setCurrentIndex(0);
    EXPECT_TRUE(app::testes::SalvarCaptura(*janela, QStringLiteral("prazos-grade-nfe-filtro")));
}

// Checks the filter options of both tabs and which rows each option leaves in the grid.
TEST_F(JanelaPrazos, FiltroPrazoDasDuasAbas) {
    auto* grupo = janela->findChild<TGrupoFiltroPrazo*>(QStringLiteral("GroupPrazoNFe"));
    ASSERT_NE(grupo, nullptr);
    EXPECT_EQ(grupo->title(), QStringLiteral("Prazo"));
    QStringList itens;
    for (int i = 0; i < grupo->Caixa()->count(); ++i)
        itens << grupo->Caixa()->itemText(i);
    EXPECT_EQ(itens,
              (QStringList{QStringLiteral("Todos"), QStringLiteral("Vencido"), QStringLiteral("Vence em até 7 dias"),
                           QStringLiteral("Vence em até 15 dias"), QStringLiteral("Vence em até 30 dias"),
                           QStringLiteral("Em dia"), QStringLiteral("Concluído")}));
    const std::pair<int, QStringList> casos[] = {
        {1, {QStringLiteral("000000102")}},
        {2, {QStringLiteral("000000101")}},
        {3, {QStringLiteral("000000101")}},
        {4, {QStringLiteral("000000101")}},
        {5, {QStringLiteral("000000105")}},
        {6, {QStringLiteral("000000103")}},
        {0,
         {QStringLiteral("000000105"), QStringLiteral("000000104"), QStringLiteral("000000103"),
          QStringLiteral("000000102"), QStringLiteral("000000101")}},
    };
    for (const auto& [item, numeros] : casos) {
        grupo->Caixa()->setCurrentIndex(item);
        // The grid is refreshed explicitly after each change of the combo.
        janela->AtualizaGrid();
        EXPECT_EQ(Numeros(grade1), numeros) << grupo->Caixa()->currentText().toStdString();
    }
    // Index 4 maps to the VenceEm filter with a 30-day window.
    grupo->Caixa()->setCurrentIndex(4);
    EXPECT_EQ(grupo->Filtro(), TFiltroPrazo::VenceEm);
    EXPECT_EQ(grupo->Dias(), 30);

    auto* grupoCTe = janela->findChild<TGrupoFiltroPrazo*>(QStringLiteral("GroupPrazoCTe"));
    ASSERT_NE(grupoCTe, nullptr);
    // With the 7-day option the CT-e row, due one day after kAgora, remains; with Vencido it is
    // dropped.
    grupoCTe->Caixa()->setCurrentIndex(2);
    janela->AtualizaGridCTe();
    EXPECT_EQ(grade2->model()->rowCount(), 1);
    grupoCTe->Caixa()->setCurrentIndex(1);
    janela->AtualizaGridCTe();
    EXPECT_EQ(grade2->model()->rowCount(), 0);
}

// Adds a summary date and two events to row 105, opens its detail window and checks the deadline,
// the wait label and the timeline in date order.
TEST_F(JanelaPrazos, DetalheMostraOPrazoAEsperaEALinhaDoTempo) {
    QSqlQuery q(dm->Conexao());
    ASSERT_TRUE(q.exec(QStringLiteral("select id, chaveNFe from xml where numNFe = '000000105'")) && q.next());
    const int id = q.value(0).toInt();
    const QString chave = q.value(1).toString();
    // Adding 0.1 day puts the summary 2 h 24 min after authorization, which is 15/11/2026 11:24 in
    // the timeline.
    Comando(QStringLiteral("update xml set dataresumo = dataautorizacao + 0.1 where id = %1").arg(id));
    TEventoChave ciencia;
    ciencia.chave = chave;
    ciencia.tpEvento = kTpCiencia;
    ciencia.dhRegistro = kAgora.addDays(-29);
    ciencia.nProt = QStringLiteral("891260000000042");
    // This event is marked as our own, and the timeline shows it as "registrado por este
    // programa". The second event is not marked, so it shows as seen in distribution with its
    // author.
    ciencia.nosso = true;
    ASSERT_TRUE(RegistrarEvento(*dm, 1, ciencia));
    TEventoChave cce;
    cce.chave = chave;
    cce.tpEvento = QStringLiteral("110110");
    cce.autor = QStringLiteral("12345678000199");
    cce.dhRegistro = kAgora.addDays(-20);
    cce.nProt = QStringLiteral("135260000000077");
    ASSERT_TRUE(RegistrarEvento(*dm, 1, cce));

    // The grid is refreshed after the writes above, before row 105 is selected and its detail is
    // opened.
    janela->AtualizaGrid();
    grade1->setCurrentIndex(grade1->model()->index(Linha(grade1, "000000105"), 7));
    janela->AbrirDetalhe(grade1);
    auto* detalhe = janela->FormDetalheP();
    ASSERT_NE(detalhe, nullptr);
    auto* h = detalhe->PainelHistorico();
    EXPECT_EQ(h->LabelPrazo()->text(), QStringLiteral("Conclusiva até 14/05/2027 09:00"));
    EXPECT_EQ(h->LabelAguardando()->text(), QStringLiteral("Aguardando XML completo desde 16/11 09:00"));
    QStringList passos;
    // Each timeline row is joined as date|description|protocol; the authorization and summary rows
    // have an empty protocol.
    for (int i = 0; i < h->Linhas()->rowCount(); ++i)
        passos << h->Linhas()->item(i, 0)->text() + QLatin1Char('|') + h->Linhas()->item(i, 1)->text() +
                      QLatin1Char('|') + h->Linhas()->item(i, 2)->text();
    EXPECT_EQ(passos, (QStringList{
                          QStringLiteral("15/11/2026 09:00|NF-e autorizada|"),
                          QStringLiteral("15/11/2026 11:24|Resumo recebido|"),
                          QStringLiteral("16/11/2026 09:00|Ciência da Emissão, registrado por este programa|"
                                         "891260000000042"),
                          QStringLiteral("25/11/2026 09:00|Carta de Correção, visto na distribuição (autor "
                                         "12345678000199)|135260000000077"),
                      }));
    EXPECT_TRUE(app::testes::SalvarCaptura(*detalhe, QStringLiteral("prazos-detalhe-historico")));

    // Linha inexistente: tudo vazio.
    detalhe->BuscaDetalhe(0);
    EXPECT_TRUE(h->LabelPrazo()->text().isEmpty());
    EXPECT_EQ(h->Linhas()->rowCount(), 0);
}

} // namespace
