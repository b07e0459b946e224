// SPDX-License-Identifier: Apache-2.0
// A área de trabalho na tela (offscreen) sobre um banco embarcado: filtros, ordem pelos títulos,
// marcas por clique, espaço e título, ícones, janela de detalhe, orientações e impressão.
#include "workspace/janelas/FormXML.h"

#include "app/DialogosRoteirizados.h"
#include "comum/TraducoesQt.h"
#include "data/BancoTemporario.h"
#include "workspace/Exportacao.h"
#include "workspace/ImpressaoDocumentos.h"
#include "workspace/ListaDocumentos.h"
#include "workspace/janelas/DialogoExportacao.h"
#include "workspace/janelas/FormDetalheP.h"
#include "workspace/janelas/Icones.h"
#include "workspace/janelas/ModeloGrade.h"
#include "workspace/manifestacao/LoteManifestacao.h"
#include "workspace/manifestacao/janelas/PainelProgresso.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <fstream>
#include <gmock/gmock.h>

namespace {

using namespace quenvar;
using workspace::TFormXML;
using workspace::TModeloGrade;

// Creates the process's only QApplication the first time it is called; later calls find the
// instance and do nothing. argc and argv are static because QApplication needs them to stay valid
// for its whole lifetime.
void GarantirQApplication() {
    if (!QApplication::instance()) {
        static int argc = 1;
        static char nome[] = "teste";
        static char* argv[] = {nome, nullptr};
        // Fica viva até o fim do processo: os recursos de fonte e de figura da janela são liberados
        // depois dos objetos estáticos, e uma QApplication estática sai antes deles.
        static auto* app = new QApplication(argc, argv);
        // Qt's translations are installed once, together with the application, so standard dialog
        // and widget texts come out in Portuguese for every test.
        quenvar::app::InstalarTraducoesQt(*app);
    }
}

// Saves a PNG of the widget into the capturas folder under the build's binaries, creating the
// folder if needed. The result of save is not checked, so a screenshot never makes a test fail.
void Capturar(QWidget& janela, const char* nome) {
    const QString pasta = QStringLiteral(QUENVAR_BINARIOS "/capturas");
    QDir().mkpath(pasta);
    janela.grab().save(pasta + QLatin1Char('/') + QString::fromLatin1(nome) + QStringLiteral(".png"));
}

/// Textos das caixas de escolha e de data das faixas de filtro de uma aba que não cabem na área em
/// que o estilo os escreve (o que o usuário veria cortado, como "Tod" em vez de "Todos").
QStringList TextosCortados(QWidget& aba) {
    QStringList cortados;
    for (auto* c : aba.findChildren<QComboBox*>()) {
        const bool filtro = c->objectName().startsWith(QStringLiteral("ComboBox")) ||
                            c->parentWidget()->objectName().startsWith(QStringLiteral("GroupPrazo"));
        if (!c->isVisible() || !filtro)
            continue;
        // The style option mirrors the combo's own editable and frame state, so subControlRect
        // returns the same text area that painting uses.
        QStyleOptionComboBox opcao;
        opcao.initFrom(c);
        opcao.editable = c->isEditable();
        opcao.frame = c->hasFrame();
        opcao.subControls = QStyle::SC_All;
        const QRect area = c->style()->subControlRect(QStyle::CC_ComboBox, &opcao, QStyle::SC_ComboBoxEditField, c);
        // Every item is measured, not just the current one, because the user can pick any of them.
        for (int i = 0; i < c->count(); ++i)
            if (c->fontMetrics().horizontalAdvance(c->itemText(i)) > area.width() - 2)
                cortados << QStringLiteral("%1: \"%2\" em %3 px")
                                .arg(c->objectName().isEmpty() ? c->parentWidget()->objectName() : c->objectName(),
                                     c->itemText(i))
                                .arg(area.width());
    }
    // A date edit is cut when its displayed text is wider than its inner line edit's content area
    // minus 4 px. A date edit without an inner QLineEdit is skipped.
    for (auto* d : aba.findChildren<QDateEdit*>()) {
        const auto* campo = d->findChild<QLineEdit*>();
        if (d->isVisible() && campo &&
            d->fontMetrics().horizontalAdvance(d->text()) > campo->contentsRect().width() - 4)
            cortados << QStringLiteral("%1: \"%2\"").arg(d->objectName(), d->text());
    }
    return cortados;
}

// Records each print request as its type followed by the file paths joined with ';'. A batch sent
// in one call shows up as one entry, and the tests count entries to check for a single preview.
class ImpressaoRegistrada final : public workspace::IImpressaoDocumentos {
public:
    QStringList pedidos;
    void ImprimirNFe(QWidget*, const QStringList& arquivos) override {
        pedidos << QStringLiteral("NFe ") + arquivos.join(QLatin1Char(';'));
    }
    void ImprimirCTe(QWidget*, const QStringList& arquivos) override {
        pedidos << QStringLiteral("CTe ") + arquivos.join(QLatin1Char(';'));
    }
};

class JanelaXML : public data::testes::BancoTemporario {
protected:
    // QApplication must exist before any widget is built. Company 1 gets a docs folder and company
    // 2 gets none, so printing and exporting have a real folder only for company 1.
    void SetUp() override {
        GarantirQApplication();
        BancoTemporario::SetUp();
        dm = Abrir();
        Comando(QStringLiteral("insert into certificado (CNPJ, nome, UF, empresa, pasta) values "
                               "('11222333000181', 'Empresa 1', 'SP', 'EMPRESA UM LTDA', '%1')")
                    .arg(QString::fromStdString((Pasta() / "docs").string())));
        Comando(QStringLiteral("insert into certificado (CNPJ, nome, UF, empresa) values "
                               "('11444777000161', 'Empresa 2', 'RJ', 'EMPRESA DOIS LTDA')"));
        std::filesystem::create_directories(Pasta() / "docs");
        // Emission dates are relative to today, so the date filters give the same rows whatever
        // day the tests run.
        const QDate hoje = QDate::currentDate();
        // modelo, número, emitente, CNPJ, situação (palavra), letra, data de emissão, empresa
        struct Linha {
            const char* modelo;
            const char* numero;
            const char* emitente;
            const char* cnpj;
            const char* cStat;
            const char* situacao;
            QDate emissao;
            int empresa;
        };
        // Company 1 gets NF-e 101–104 (models 55 and 65) and CT-e 201–202 (model 57). Company 2
        // gets only NF-e 301. Letter "M" marks a row as manifested and "P" as pending.
        const Linha linhas[] = {
            {"55", "000000101", "ABC Comercio de Pecas", "12345678000199", "Autorizado", "P", hoje, 1},
            {"55", "000000102", "Distribuidora XYZ", "98765432000111", "Cancelado", "M", hoje.addDays(-3), 1},
            {"65", "000000103", "Mercado ABCD", "11111111000191", "Denegado", "P", hoje, 1},
            {"55", "000000104", "Transportes Sul", "22222222000122", "Encerrado", "M", hoje.addDays(-10), 1},
            {"57", "000000201", "Transportadora Norte", "33333333000133", "Autorizado", "M", hoje, 1},
            {"57", "000000202", "Cargas ABC", "44444444000144", "Cancelado", "P", hoje.addDays(-1), 1},
            {"55", "000000301", "Outra Empresa", "55555555000155", "Autorizado", "P", hoje, 2},
        };
        int n = 0;
        for (const auto& l : linhas) {
            ++n;
            // The key is "352612" (6) + CNPJ (14) + model (2) + "001" (3) + number (9) + the row
            // counter padded to 10 digits, for 44 characters in all. For example, row 1 ends in
            // "0000000001". The counter keeps every key unique.
            const QString chave = QStringLiteral("352612") + QLatin1String(l.cnpj) + QLatin1String(l.modelo) +
                                  QStringLiteral("001") + QLatin1String(l.numero) +
                                  QStringLiteral("%1").arg(n, 10, 10, QLatin1Char('0'));
            QSqlQuery q(dm->Conexao());
            q.prepare(QStringLiteral(
                "insert into xml (certificado, modelo, chaveNFe, numNFe, dataemissao, emitenteNFe, emitenteCNPJ, "
                "destNFe, destCNPJ, valorNFe, cStat, situacao, datadownload) values (:e, :m, :c, :n, :d, :en, :ec, "
                ":dn, :dc, :v, :s, :si, :dd)"));
            q.bindValue(QStringLiteral(":e"), l.empresa);
            q.bindValue(QStringLiteral(":m"), QLatin1String(l.modelo));
            q.bindValue(QStringLiteral(":c"), chave.left(44));
            q.bindValue(QStringLiteral(":n"), QLatin1String(l.numero));
            q.bindValue(QStringLiteral(":d"), l.emissao);
            q.bindValue(QStringLiteral(":en"), QLatin1String(l.emitente));
            q.bindValue(QStringLiteral(":ec"), QLatin1String(l.cnpj));
            q.bindValue(QStringLiteral(":dn"),
                        l.empresa == 1 ? QStringLiteral("EMPRESA UM LTDA") : QStringLiteral("EMPRESA DOIS LTDA"));
            q.bindValue(QStringLiteral(":dc"),
                        l.empresa == 1 ? QStringLiteral("11222333000181") : QStringLiteral("11444777000161"));
            // Values grow with the row counter: row 4 (number 104) gets 402.0, which the detail
            // test expects as "402,00".
            q.bindValue(QStringLiteral(":v"), 100.5 * n);
            q.bindValue(QStringLiteral(":s"), QLatin1String(l.cStat));
            q.bindValue(QStringLiteral(":si"), QLatin1String(l.situacao));
            // Only "M" rows get a download date, formatted dd/MM/yy. "P" rows get an empty string.
            q.bindValue(QStringLiteral(":dd"), QString::fromLatin1(l.situacao) == QStringLiteral("M")
                                                   ? hoje.toString(QStringLiteral("dd/MM/yy"))
                                                   : QString());
            ASSERT_TRUE(q.exec());
        }
        // Uma marca esquecida de outra empresa: a abertura limpa todas.
        Comando(QStringLiteral("insert into xml_marca (id) select id from xml where certificado = 2"));
        // The window is opened for company 1 with scripted dialogs and the print recorder.
        // DefinirBuscas counts NF-e and CT-e search callbacks, so tests can see what the opening
        // triggers.
        janela = std::make_unique<TFormXML>(*dm, dialogos, 1, &impressao);
        janela->DefinirBuscas([this] { ++buscasNFe; }, [this] { ++buscasCTe; });
        // The layout test expects exactly this size.
        janela->resize(1010, 685);
        janela->show();
        janela->FormShow();
        grade1 = janela->findChild<QTableView*>(QStringLiteral("DBGrid1"));
        grade2 = janela->findChild<QTableView*>(QStringLiteral("DBGrid2"));
        ASSERT_NE(grade1, nullptr);
        ASSERT_NE(grade2, nullptr);
    }

    void TearDown() override {
        // The window is destroyed before the connection it was built on.
        janela.reset();
        dm.reset();
    }

    void Comando(const QString& sql) {
        QSqlQuery q(dm->Conexao());
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
    }
    // Returns -1 when the query yields no row.
    int Inteiro(const QString& sql) {
        QSqlQuery q(dm->Conexao());
        EXPECT_TRUE(q.exec(sql));
        return q.next() ? q.value(0).toInt() : -1;
    }
    /// Os números (coluna "Nº NFe") da grade, de cima para baixo.
    QStringList Numeros(QTableView* grade) {
        QStringList r;
        for (int i = 0; i < grade->model()->rowCount(); ++i)
            r << grade->model()->index(i, 7).data().toString();
        return r;
    }
    QStringList Coluna(QTableView* grade, int coluna) {
        QStringList r;
        for (int i = 0; i < grade->model()->rowCount(); ++i)
            r << grade->model()->index(i, coluna).data().toString();
        return r;
    }
    template <typename T> T* Filho(const char* nome) { return janela->findChild<T*>(QString::fromLatin1(nome)); }
    // Emits the header's signal directly. This is the same path a real header click takes, without
    // depending on where the section sits on screen.
    void ClicarTitulo(QTableView* grade, int coluna) { Q_EMIT grade->horizontalHeader()->sectionClicked(coluna); }
    void ClicarCelula(QTableView* grade, int linha, int coluna) {
        const QRect r = grade->visualRect(grade->model()->index(linha, coluna));
        // A real mouse click at the centre of the cell, so the cell must be visible and the view's
        // normal click handling runs.
        QTest::mouseClick(grade->viewport(), Qt::LeftButton, {}, r.center());
    }

    std::unique_ptr<data::TdmConexao> dm;
    app::testes::DialogosRoteirizados dialogos;
    ImpressaoRegistrada impressao;
    std::unique_ptr<TFormXML> janela;
    QTableView* grade1 = nullptr;
    QTableView* grade2 = nullptr;
    int buscasNFe = 0, buscasCTe = 0;
};

TEST_F(JanelaXML, AberturaLimpaAsMarcasAbreAsListasDaEmpresaEFazUmaBusca) {
    EXPECT_EQ(Inteiro(QStringLiteral("select count(*) from xml_marca")), 0);
    // The opening runs exactly one NF-e search and no CT-e search.
    EXPECT_EQ(buscasNFe, 1);
    EXPECT_EQ(buscasCTe, 0);
    // Grid 1 holds only company 1's NF-e (models 55 and 65, never the CT-e or company 2's 301). It
    // opens in descending number order, and grid 2 holds the two CT-e.
    EXPECT_EQ(Numeros(grade1), (QStringList{QStringLiteral("000000104"), QStringLiteral("000000103"),
                                            QStringLiteral("000000102"), QStringLiteral("000000101")}));
    EXPECT_EQ(grade2->model()->rowCount(), 2);
    EXPECT_EQ(grade1->model()->headerData(TModeloGrade::colSelecao, Qt::Horizontal).toString(), QStringLiteral("x"));
    EXPECT_TRUE(grade1->isColumnHidden(0));
    EXPECT_TRUE(grade1->isColumnHidden(6));
    // Grid 2's titles in column order. Column 7 reads "Nº CT-e" here, while grid 1 shows "Nº NFe".
    const QStringList titulos{QString(),
                              QStringLiteral("x"),
                              QString(),
                              QString(),
                              QStringLiteral("MODELO"),
                              QStringLiteral("EMISSÃO"),
                              QStringLiteral("Emitente"),
                              QStringLiteral("Nº CT-e"),
                              QStringLiteral("EMITENTE"),
                              QStringLiteral("CNPJ EMITENTE"),
                              QStringLiteral("DESTINATÁRIO"),
                              QStringLiteral("DESTINATÁRIO CNPJ"),
                              QStringLiteral("VALOR"),
                              QStringLiteral("CHAVE"),
                              QStringLiteral("SITUAÇÃO"),
                              QStringLiteral("DATA DOWNLOAD")};
    for (int c = 0; c < 16; ++c)
        EXPECT_EQ(grade2->model()->headerData(c, Qt::Horizontal).toString(), titulos[c]) << c;
    EXPECT_EQ(grade1->model()->headerData(7, Qt::Horizontal).toString(), QStringLiteral("Nº NFe"));
    // Os títulos inteiros à vista (nada de "DATA DOWNLOAI").
    for (auto* g : {grade1, grade2})
        for (int c = 4; c < 16; ++c)
            if (!g->isColumnHidden(c))
                EXPECT_GE(g->columnWidth(c), g->horizontalHeader()->fontMetrics().horizontalAdvance(
                                                 g->model()->headerData(c, Qt::Horizontal).toString()))
                    << c;
    // The manifestation and download buttons start enabled because the batch machinery is
    // connected.
    for (const char* nome :
         {"btnCiencia", "btnConfirmacao", "btnDesconhecimento", "btnNaoRealizada", "btnDownloadManual", "btnDesacordo"})
        EXPECT_TRUE(Filho<QPushButton>(nome)->isEnabled()) << nome; // os lotes estão ligados
    Capturar(*janela, "area-trabalho-nfe");
    Filho<QTabWidget>("PageControl1")->setCurrentIndex(1);
    Capturar(*janela, "area-trabalho-cte");
    Filho<QTabWidget>("PageControl1")->setCurrentIndex(2);
    Capturar(*janela, "area-trabalho-orientacoes");
    // Closing clears the marks again, as the opening did.
    janela->close();
    EXPECT_EQ(Inteiro(QStringLiteral("select count(*) from xml_marca")), 0);
}

TEST_F(JanelaXML, FaixaDeFiltrosMostraOTextoInteiroDeCadaCaixaNoTamanhoNormal) {
    // O tamanho normal da janela, com todos os filtros (Prazo inclusive) nas duas abas.
    EXPECT_EQ(janela->size(), QSize(1010, 685));
    auto* abas = Filho<QTabWidget>("PageControl1");
    // Events are processed after each tab switch so the layout settles before visibility and
    // widths are measured.
    for (const int aba : {0, 1}) {
        abas->setCurrentIndex(aba);
        QCoreApplication::processEvents();
        QWidget& pagina = *abas->widget(aba);
        int caixas = 0;
        for (auto* c : pagina.findChildren<QComboBox*>())
            caixas += c->isVisible() ? 1 : 0;
        // At least five visible filter combos on the NF-e tab and three on the CT-e tab.
        EXPECT_GE(caixas, aba == 0 ? 5 : 3) << "caixas de filtro à vista";
        const QStringList cortados = TextosCortados(pagina);
        EXPECT_TRUE(cortados.isEmpty()) << cortados.join(QStringLiteral("; ")).toStdString();
        // Nada da faixa passa da borda da aba.
        for (auto* w : pagina.findChildren<QGroupBox*>()) {
            // Legend boxes are left out. Every other group's right edge, mapped into page
            // coordinates, must stay within the page width.
            if (w->isVisible() && !w->objectName().startsWith(QStringLiteral("GroupLegenda"))) {
                EXPECT_LE(w->mapTo(&pagina, QPoint(w->width(), 0)).x(), pagina.width())
                    << w->objectName().toStdString();
            }
        }
    }
    abas->setCurrentIndex(0);
    Capturar(*janela, "area-trabalho-faixa-filtros-nfe");
    abas->setCurrentIndex(1);
    Capturar(*janela, "area-trabalho-faixa-filtros-cte");
}

// Every case sets every filter, so each case stands alone. With 0 days only today's 101 and 103
// appear. With 30 days all four appear, and 5 days drops 104, which is 10 days old. "ABC" matches
// both "ABC Comercio de Pecas" (101) and "Mercado ABCD" (103). "98765432" is a partial CNPJ that
// finds only 102.
TEST_F(JanelaXML, FiltrosMontamAsLinhasCertas) {
    struct Caso {
        const char* nome;
        const char* numero;
        const char* modelo;
        const char* status;
        const char* situacao;
        int diasInicio; // datas: hoje - diasInicio até hoje
        QStringList numeros;
    };
    const QDate hoje = QDate::currentDate();
    const std::vector<Caso> casos{
        {"", "", "Todos", "Todos", "Todas", 0, {QStringLiteral("000000103"), QStringLiteral("000000101")}},
        {"ABC", "", "Todos", "Todos", "Todas", 30, {QStringLiteral("000000103"), QStringLiteral("000000101")}},
        {"98765432", "", "Todos", "Todos", "Todas", 30, {QStringLiteral("000000102")}},
        {"", "104", "Todos", "Todos", "Todas", 30, {QStringLiteral("000000104")}},
        {"", "", "65", "Todos", "Todas", 30, {QStringLiteral("000000103")}},
        {"", "", "Todos", "Cancelado", "Todas", 30, {QStringLiteral("000000102")}},
        {"", "", "Todos", "Todos", "Manifestadas", 30, {QStringLiteral("000000104"), QStringLiteral("000000102")}},
        {"", "", "Todos", "Todos", "Pendentes", 30, {QStringLiteral("000000103"), QStringLiteral("000000101")}},
        {"",
         "",
         "Todos",
         "Todos",
         "Todas",
         5,
         {QStringLiteral("000000103"), QStringLiteral("000000102"), QStringLiteral("000000101")}},
    };
    for (const auto& c : casos) {
        Filho<QLineEdit>("EditNome")->setText(QString::fromLatin1(c.nome));
        Filho<QLineEdit>("EditNumero")->setText(QString::fromLatin1(c.numero));
        Filho<QComboBox>("ComboBoxModelo")->setCurrentText(QString::fromLatin1(c.modelo));
        Filho<QComboBox>("ComboBoxStatus")->setCurrentText(QString::fromLatin1(c.status));
        Filho<QComboBox>("ComboBoxbusca")->setCurrentText(QString::fromLatin1(c.situacao));
        Filho<QDateEdit>("EditaDatai")->setDate(hoje.addDays(-c.diasInicio));
        Filho<QDateEdit>("EditaDataf")->setDate(hoje);
        janela->AtualizaGrid();
        EXPECT_EQ(Numeros(grade1), c.numeros) << c.nome << "|" << c.numero << "|" << c.modelo << "|" << c.status << "|"
                                              << c.situacao << "|" << c.diasInicio;
    }
    // CT-e: a máscara intocada não filtra por data; datas digitadas filtram.
    janela->AtualizaGridCTe();
    // With the date masks untouched, both CT-e appear.
    EXPECT_EQ(grade2->model()->rowCount(), 2);
    Filho<QLineEdit>("EditaDataiCTE")->setText(hoje.toString(QStringLiteral("dd/MM/yyyy")));
    Filho<QLineEdit>("EditaDatafCTE")->setText(hoje.toString(QStringLiteral("dd/MM/yyyy")));
    janela->AtualizaGridCTe();
    // Today to today keeps 201. 202 was emitted yesterday.
    EXPECT_EQ(Numeros(grade2), QStringList{QStringLiteral("000000201")});
    Filho<QLineEdit>("EditNomeCTE")->setText(QStringLiteral("ABC"));
    Filho<QLineEdit>("EditaDataiCTE")->clear();
    janela->AtualizaGridCTe();
    // With no start date and today as the end, the name "ABC" finds "Cargas ABC", so 202 appears.
    EXPECT_EQ(Numeros(grade2), QStringList{QStringLiteral("000000202")});
}

TEST_F(JanelaXML, TituloOrdenaAscendenteDescendenteAscendente) {
    // The expected orders come from sorting the grid's own keys, so the check does not depend on
    // how the keys were built.
    QStringList chaves = Coluna(grade1, TModeloGrade::colChave);
    QStringList crescente = chaves;
    std::sort(crescente.begin(), crescente.end());
    QStringList decrescente = crescente;
    std::reverse(decrescente.begin(), decrescente.end());
    ClicarTitulo(grade1, TModeloGrade::colChave);
    EXPECT_EQ(Coluna(grade1, TModeloGrade::colChave), crescente);
    ClicarTitulo(grade1, TModeloGrade::colChave);
    EXPECT_EQ(Coluna(grade1, TModeloGrade::colChave), decrescente);
    ClicarTitulo(grade1, TModeloGrade::colChave);
    EXPECT_EQ(Coluna(grade1, TModeloGrade::colChave), crescente);
    // Outra coluna começa crescente.
    ClicarTitulo(grade1, 8);
    // A different column starts ascending, so "ABC Comercio de Pecas" comes first.
    EXPECT_EQ(Coluna(grade1, 8).first(), QStringLiteral("ABC Comercio de Pecas"));
}

TEST_F(JanelaXML, MarcasPorCliqueEspacoETitulo) {
    // Marks are rows in xml_marca, so counting them there checks what was stored, not just what is
    // painted.
    const auto marcadas = [&] { return Inteiro(QStringLiteral("select count(*) from xml_marca")); };
    // Olhar as linhas (clicar no nome, no valor, na chave) não marca nada.
    for (const int coluna : {5, 8, 12, static_cast<int>(TModeloGrade::colChave)})
        ClicarCelula(grade1, 0, coluna);
    EXPECT_EQ(marcadas(), 0);
    // Only the selection column toggles a mark. IconeMarca(0) is the marked picture and
    // IconeMarca(1) the empty one.
    ClicarCelula(grade1, 0, TModeloGrade::colSelecao);
    EXPECT_EQ(marcadas(), 1);
    EXPECT_EQ(grade1->model()->index(0, 1).data(Qt::DecorationRole).value<QPixmap>().toImage(),
              workspace::IconeMarca(0).toImage());
    // Space toggles the current row, which the previous click left on row 0, so the mark goes
    // away.
    QTest::keyClick(grade1, Qt::Key_Space);
    EXPECT_EQ(marcadas(), 0);
    EXPECT_EQ(grade1->model()->index(0, 1).data(Qt::DecorationRole).value<QPixmap>().toImage(),
              workspace::IconeMarca(1).toImage());
    EXPECT_FALSE(janela->RegistroSelecionado());
    // A header click marks every row in the list: four, leaving company 2's row out. The title
    // becomes "o", and a second click clears them all and restores "x".
    ClicarTitulo(grade1, TModeloGrade::colSelecao);
    EXPECT_EQ(marcadas(), 4) << "só as linhas da lista (NF-e da empresa)";
    EXPECT_EQ(grade1->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("o"));
    EXPECT_TRUE(janela->RegistroSelecionado());
    EXPECT_FALSE(janela->RegistroSelecionadoCTe());
    ClicarTitulo(grade1, TModeloGrade::colSelecao);
    EXPECT_EQ(marcadas(), 0);
    EXPECT_EQ(grade1->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("x"));
    // CT-e: a mesma caixa marcada e vazia.
    ClicarTitulo(grade2, 7);
    ClicarCelula(grade2, 0, TModeloGrade::colSelecao);
    EXPECT_EQ(grade2->model()->index(0, 1).data(Qt::DecorationRole).value<QPixmap>().toImage(),
              workspace::IconeMarca(0).toImage());
    EXPECT_EQ(grade2->model()->index(1, 1).data(Qt::DecorationRole).value<QPixmap>().toImage(),
              workspace::IconeMarca(1).toImage());
    // Lista vazia: o título troca e nada é marcado.
    Filho<QLineEdit>("EditNome")->setText(QStringLiteral("nenhum emitente assim"));
    janela->AtualizaGrid();
    // On an empty list the title still toggles, but no row is marked. The count stays at the
    // single CT-e mark made above.
    ClicarTitulo(grade1, TModeloGrade::colSelecao);
    EXPECT_EQ(grade1->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("o"));
    EXPECT_EQ(marcadas(), 1);
}

TEST_F(JanelaXML, MarcasSaoDeQuemMarcaOutroComputadorNaoAsVeNemApaga) {
    // Outro computador no mesmo banco: outra conexão, com a lista aberta da mesma empresa.
    auto outro = Abrir();
    workspace::AtualizarListaNFe(outro->FDQueryXML(), 1, {});
    ClicarTitulo(grade1, TModeloGrade::colSelecao);
    ASSERT_EQ(Inteiro(QStringLiteral("select count(*) from xml_marca")), 4);
    EXPECT_FALSE(workspace::RegistroSelecionado(*outro, outro->FDQueryXML()));
    for (int i = 0; i < outro->FDQueryXML().rowCount(); ++i)
        EXPECT_EQ(outro->FDQueryXML().Valor(i, QStringLiteral("SELECAO")).toInt(), 0);
    // A janela do outro abre e fecha (limpa as marcas dele): as daqui ficam.
    workspace::AtualizaSelecao(*outro);
    EXPECT_EQ(Inteiro(QStringLiteral("select count(*) from xml_marca")), 4);
    EXPECT_TRUE(janela->RegistroSelecionado());
}

TEST_F(JanelaXML, IconesPelaPalavraDaSituacao) {
    // Ascending by number, the rows are 101 Autorizado/P, 102 Cancelado/M, 103 Denegado/P and 104
    // Encerrado/M.
    ClicarTitulo(grade1, 7); // por número, crescente
    const auto icone = [&](int linha, int coluna) {
        return grade1->model()->index(linha, coluna).data(Qt::DecorationRole).value<QPixmap>().toImage();
    };
    EXPECT_EQ(icone(0, 2), workspace::IconeStatus(0).toImage());     // Autorizado
    EXPECT_EQ(icone(1, 2), workspace::IconeStatus(1).toImage());     // Cancelado
    EXPECT_EQ(icone(2, 2), workspace::IconeStatus(2).toImage());     // Denegado
    // Column 2's icon follows the status word, and a word with no icon (Encerrado) gives a null
    // image. Column 3 shows the manifested icon only for "M".
    EXPECT_TRUE(icone(3, 2).isNull());                               // Encerrado: sem ícone
    EXPECT_TRUE(icone(0, 3).isNull());                               // P
    EXPECT_EQ(icone(1, 3), workspace::IconeManifestado().toImage()); // M
}

TEST_F(JanelaXML, DuploCliqueTrocaAJanelaDeDetalhe) {
    // Row 0 in the opening's descending order is 104, whose value is 100.5 × 4 = 402.00.
    grade1->setCurrentIndex(grade1->model()->index(0, 8));
    janela->AbrirDetalhe(grade1);
    workspace::TFormDetalheP* primeira = janela->FormDetalheP();
    ASSERT_NE(primeira, nullptr);
    EXPECT_TRUE(primeira->isVisible());
    EXPECT_EQ(primeira->findChild<QLabel*>(QStringLiteral("LabelNroNFe"))->text(), QStringLiteral("000000104"));
    EXPECT_EQ(primeira->findChild<QLabel*>(QStringLiteral("LabelRazaoSocialemit"))->text(),
              QStringLiteral("Transportes Sul"));
    EXPECT_EQ(primeira->findChild<QLabel*>(QStringLiteral("LabelValor"))->text(), QStringLiteral("402,00"));
    Capturar(*primeira, "detalhe");
    // A QPointer becomes null when its object is deleted. The check after the second opening
    // therefore proves only one detail window exists at a time.
    QPointer<workspace::TFormDetalheP> antiga(primeira);
    ClicarTitulo(grade2, 7); // por número: 201, 202
    // Ascending by number, row 1 of grid 2 is CT-e 202.
    grade2->setCurrentIndex(grade2->model()->index(1, 8));
    janela->AbrirDetalhe(grade2);
    EXPECT_TRUE(antiga.isNull()) << "a janela anterior foi descartada";
    auto* segunda = janela->FormDetalheP();
    EXPECT_EQ(segunda->findChild<QLabel*>(QStringLiteral("LabelNroNFe"))->text(), QStringLiteral("000000202"));
    EXPECT_EQ(segunda->findChild<QLineEdit*>(QStringLiteral("EditChave"))->text().size(), 44);
    // Grade vazia: tudo vazio.
    Filho<QLineEdit>("EditNome")->setText(QStringLiteral("nenhum"));
    janela->AtualizaGrid();
    janela->AbrirDetalhe(grade1);
    EXPECT_TRUE(janela->FormDetalheP()->findChild<QLabel*>(QStringLiteral("LabelNroNFe"))->text().isEmpty());
    EXPECT_TRUE(janela->FormDetalheP()->findChild<QLineEdit*>(QStringLiteral("EditChave"))->text().isEmpty());
}

TEST_F(JanelaXML, OrientacoesEImpressao) {
    const QString texto = Filho<QPlainTextEdit>("MemoOrientacoes")->toPlainText();
    const QStringList linhas = texto.split(QLatin1Char('\n'));
    // The guidance text has 23 lines, one paragraph per line. No line may end in a space, and the
    // third line must end the paragraph about the carrier.
    EXPECT_EQ(linhas.size(), 23);
    EXPECT_EQ(linhas.first(), QStringLiteral("O que é a Distribuição DFe?"));
    // Cada parágrafo numa linha só, sem frases partidas nem os erros de digitação de antes.
    for (const QString& l : linhas) {
        EXPECT_FALSE(l.endsWith(QLatin1Char(' '))) << l.toStdString();
        EXPECT_FALSE(l.contains(QStringLiteral("fazer pode"))) << l.toStdString();
        EXPECT_FALSE(l.contains(QStringLiteral("essa compras"))) << l.toStdString();
    }
    EXPECT_TRUE(linhas[2].endsWith(QStringLiteral("o transportador ou um terceiro.")));

    // Sem o arquivo na pasta da empresa: o aviso; com ele, a impressão recebe o caminho.
    grade1->setCurrentIndex(grade1->model()->index(0, 8));
    QTest::mouseClick(Filho<QToolButton>("btnImprimirNFe"), Qt::LeftButton);
    ASSERT_EQ(dialogos.mostrados.size(), 1u);
    EXPECT_EQ(dialogos.mostrados[0].texto, QStringLiteral("Não encontrado o xml, faça o download novamente!"));
    const QString chave = grade1->model()->index(0, TModeloGrade::colChave).data().toString();
    // Once <key>-nfe.xml exists in the company folder, the same button sends that full path to the
    // printer.
    std::ofstream(Pasta() / "docs" / (chave.toStdString() + "-nfe.xml")) << "<nfeProc/>";
    QTest::mouseClick(Filho<QToolButton>("btnImprimirNFe"), Qt::LeftButton);
    ASSERT_EQ(impressao.pedidos.size(), 1);
    EXPECT_EQ(impressao.pedidos[0], QStringLiteral("NFe ") + QString::fromStdString((Pasta() / "docs").string()) +
                                        QLatin1Char('/') + chave + QStringLiteral("-nfe.xml"));
}

TEST_F(JanelaXML, FiltroDeDatasComecaNosUltimos90DiasEAbreComEle) {
    const QDate hoje = QDate::currentDate();
    // The opening starts the date filter kDiasFiltroData days before today and ends it today.
    EXPECT_EQ(Filho<QDateEdit>("EditaDatai")->date(), hoje.addDays(-TFormXML::kDiasFiltroData));
    EXPECT_EQ(Filho<QDateEdit>("EditaDataf")->date(), hoje);
    // Uma nota emitida há 120 dias fica fora já na abertura, e uma atualização mostra o mesmo.
    Comando(
        QStringLiteral("update xml set dataemissao = dateadd(-120 day to current_date) where numNFe = '000000102'"));
    // Reopening applies the start date at once. NF-e 102, moved to 120 days ago, is left out,
    // leaving three rows, and a refresh gives the same list.
    janela->FormShow();
    const QStringList abertura = Numeros(grade1);
    EXPECT_FALSE(abertura.contains(QStringLiteral("000000102")));
    EXPECT_EQ(abertura.size(), 3);
    janela->AtualizaGrid();
    EXPECT_EQ(Numeros(grade1), abertura);
}

TEST_F(JanelaXML, NumerosEmPortuguesOrdemComAcentosSetaEOrdemMantida) {
    Comando(QStringLiteral(
        "update xml set valorNFe = 27165.96, emitenteNFe = 'Têxtil Nordeste' where numNFe = '000000103'"));
    Comando(QStringLiteral("update xml set emitenteNFe = 'ágil Comércio' where numNFe = '000000102'"));
    janela->AtualizaGrid();
    // Sorting by emitter puts the accented "ágil Comércio" between "ABC" and "Têxtil". The header
    // shows the arrow on column 8, ascending.
    ClicarTitulo(grade1, 8);
    EXPECT_EQ(Coluna(grade1, 8), (QStringList{QStringLiteral("ABC Comercio de Pecas"), QStringLiteral("ágil Comércio"),
                                              QStringLiteral("Têxtil Nordeste"), QStringLiteral("Transportes Sul")}));
    auto* titulo = grade1->horizontalHeader();
    EXPECT_TRUE(titulo->isSortIndicatorShown());
    EXPECT_EQ(titulo->sortIndicatorSection(), 8);
    EXPECT_EQ(titulo->sortIndicatorOrder(), Qt::AscendingOrder);
    ClicarTitulo(grade1, 8);
    EXPECT_EQ(titulo->sortIndicatorOrder(), Qt::DescendingOrder);
    // Atualizar (o ícone da faixa, o fim de um lote) mantém a ordem e a seta.
    janela->AtualizaGrid();
    EXPECT_EQ(Coluna(grade1, 8).first(), QStringLiteral("Transportes Sul"));
    EXPECT_EQ(titulo->sortIndicatorSection(), 8);
    EXPECT_EQ(titulo->sortIndicatorOrder(), Qt::DescendingOrder);
    // Valores como se escrevem no Brasil.
    const int linha = static_cast<int>(Coluna(grade1, 7).indexOf(QStringLiteral("000000103")));
    ASSERT_GE(linha, 0);
    // 27165.96 is shown with Brazilian separators, both in the grid and in the detail window.
    EXPECT_EQ(grade1->model()->index(linha, 12).data().toString(), QStringLiteral("27.165,96"));
    grade1->setCurrentIndex(grade1->model()->index(linha, 8));
    janela->AbrirDetalhe(grade1);
    EXPECT_EQ(janela->FormDetalheP()->findChild<QLabel*>(QStringLiteral("LabelValor"))->text(),
              QStringLiteral("27.165,96"));
    Capturar(*janela, "area-trabalho-ordem-seta");
}

/// Espera o lote da janela terminar, com a janela viva.
bool EsperarLote(TFormXML& f) {
    QElapsedTimer t;
    t.start();
    while (f.Lote()->EmAndamento() && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    return !f.Lote()->EmAndamento();
}

TEST_F(JanelaXML, UmaOperacaoPorVezEFecharEsperaOLote) {
    // A abertura que o show() deixou na fila roda agora, e não no meio do lote.
    QCoreApplication::processEvents();
    const std::vector<const char*> acoes{"btnCiencia",      "btnConfirmacao",    "btnDesconhecimento",
                                         "btnNaoRealizada", "btnDownloadManual", "btnDesacordo",
                                         "btnBuscaManual",  "btnBuscaManualCTe", "btnFechar"};
    // Uma busca esperando a rede: nenhuma outra operação começa.
    janela->DefinirOcupado(true, QStringLiteral("Consultando a Distribuição DF-e..."));
    for (const char* nome : acoes)
        EXPECT_FALSE(Filho<QPushButton>(nome)->isEnabled()) << nome;
    Capturar(*janela, "area-trabalho-ocupada");
    janela->DefinirOcupado(false);
    for (const char* nome : acoes)
        EXPECT_TRUE(Filho<QPushButton>(nome)->isEnabled()) << nome;

    // Um lote (as chaves de teste não conferem: cada documento para antes de qualquer envio).
    ClicarTitulo(grade1, TModeloGrade::colSelecao);
    QTest::mouseClick(Filho<QPushButton>("btnCiencia"), Qt::LeftButton);
    ASSERT_TRUE(janela->Lote()->EmAndamento());
    // O fim de uma busca no meio do lote não devolve os botões nem o fechar.
    janela->DefinirOcupado(false);
    for (const char* nome : acoes)
        EXPECT_FALSE(Filho<QPushButton>(nome)->isEnabled()) << nome;
    // Fechar pergunta e só fecha quando o lote termina.
    dialogos.respostasPergunta = {true};
    janela->close();
    EXPECT_TRUE(janela->isVisible());
    EXPECT_TRUE(janela->FechaAoTerminar());
    ASSERT_TRUE(EsperarLote(*janela));
    EXPECT_FALSE(janela->isVisible()) << "fechada ao terminar o lote";
    auto* g = janela->PainelProgresso()->StringGrid1();
    // The test keys fail validation, so each of the four rows shows the invalid-key reason in
    // column 3. The summary counts four refusals, and the closing dialog uses the warning icon.
    ASSERT_GE(g->rowCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(g->item(i, 3)->text().contains(QStringLiteral("Chave de acesso inválida"))) << i;
    EXPECT_EQ(janela->PainelProgresso()->Progresso(),
              QStringLiteral("Concluído: 0 registrados, 0 já manifestados, 4 recusados"));
    ASSERT_FALSE(dialogos.mostrados.empty());
    EXPECT_EQ(dialogos.mostrados.back().tipo, QStringLiteral("aviso")) << "recusas: ícone de aviso";
    EXPECT_TRUE(dialogos.mostrados.back().texto.startsWith(QStringLiteral("Manifestação concluída com pendências")));
}

TEST_F(JanelaXML, EventosSemVoltaPedemConfirmacaoComAsChavesECancelarParaOLote) {
    // A abertura que o show() deixou na fila roda agora, e não no meio do lote.
    QCoreApplication::processEvents();
    ClicarTitulo(grade1, TModeloGrade::colSelecao);
    const QString chave = grade1->model()->index(0, TModeloGrade::colChave).data().toString();
    // Não: nada sai, nenhum painel fica aberto.
    dialogos.respostasPergunta = {false};
    QTest::mouseClick(Filho<QPushButton>("btnDesconhecimento"), Qt::LeftButton);
    EXPECT_FALSE(janela->Lote()->EmAndamento());
    EXPECT_FALSE(janela->PainelProgresso()->isVisible());
    ASSERT_EQ(dialogos.mostrados.size(), 1u);
    EXPECT_EQ(dialogos.mostrados[0].tipo, QStringLiteral("pergunta"));
    EXPECT_TRUE(dialogos.mostrados[0].texto.startsWith(
        QStringLiteral("Enviar o evento \"Desconhecimento da Operação\" para 4 documentos?")));
    EXPECT_TRUE(dialogos.mostrados[0].texto.contains(chave));
    // A justificativa cancelada também não deixa painel vazio aberto.
    dialogos.respostasPergunta = {true};
    // The confirmation is accepted, but the justification prompt returns an empty optional
    // (cancelled), so no batch starts and the panel stays hidden.
    janela->PedirJustificativa = [](QWidget*) { return std::optional<QString>(); };
    QTest::mouseClick(Filho<QPushButton>("btnNaoRealizada"), Qt::LeftButton);
    EXPECT_FALSE(janela->Lote()->EmAndamento());
    EXPECT_FALSE(janela->PainelProgresso()->isVisible());
    EXPECT_TRUE(dialogos.mostrados.back().texto.contains(QStringLiteral("Operação não Realizada")));
    // Ciência não pergunta; "Cancelar" logo no começo: nada enviado, as marcas ficam.
    dialogos.mostrados.clear();
    // Ciência runs without a question. Cancelling at once leaves the panel open with a summary of
    // four unsent documents, and all four marks remain.
    QTest::mouseClick(Filho<QPushButton>("btnCiencia"), Qt::LeftButton);
    ASSERT_TRUE(janela->Lote()->EmAndamento());
    auto* cancelar = janela->PainelProgresso()->findChild<QPushButton*>(QStringLiteral("btnCancelar"));
    ASSERT_NE(cancelar, nullptr);
    EXPECT_TRUE(cancelar->isEnabled());
    EXPECT_EQ(janela->PainelProgresso()->Titulo(), QStringLiteral("MANIFESTANDO NF-E..."));
    QTest::mouseClick(cancelar, Qt::LeftButton);
    ASSERT_TRUE(EsperarLote(*janela));
    EXPECT_TRUE(janela->PainelProgresso()->isVisible()) << "o painel fica com o resumo";
    EXPECT_TRUE(janela->PainelProgresso()->Progresso().endsWith(QStringLiteral("lote cancelado: 4 não enviados")))
        << janela->PainelProgresso()->Progresso().toStdString();
    EXPECT_EQ(Inteiro(QStringLiteral("select count(*) from xml_marca")), 4) << "os que faltaram continuam marcados";
    ASSERT_FALSE(dialogos.mostrados.empty());
    EXPECT_EQ(dialogos.mostrados.back().tipo, QStringLiteral("aviso"));
    Capturar(*janela, "area-trabalho-lote-cancelado");

    // Desacordo: todos os CT-e marcados, com confirmação e o painel na aba CT-e.
    dialogos.mostrados.clear();
    // On the CT-e tab, both CT-e are marked. The disagreement event asks for "2 documentos", and
    // its progress panel is placed inside TabCTe with its own title.
    Filho<QTabWidget>("PageControl1")->setCurrentIndex(1);
    ClicarTitulo(grade2, TModeloGrade::colSelecao);
    dialogos.respostasPergunta = {true};
    QTest::mouseClick(Filho<QPushButton>("btnDesacordo"), Qt::LeftButton);
    ASSERT_FALSE(dialogos.mostrados.empty());
    EXPECT_TRUE(dialogos.mostrados[0].texto.contains(QStringLiteral("para 2 documentos")));
    ASSERT_TRUE(EsperarLote(*janela));
    EXPECT_EQ(janela->PainelProgresso()->parentWidget()->objectName(), QStringLiteral("TabCTe"));
    EXPECT_EQ(janela->PainelProgresso()->Titulo(), QStringLiteral("DESACORDO DE CT-E..."));
    auto* g = janela->PainelProgresso()->StringGrid1();
    ASSERT_GE(g->rowCount(), 2);
    EXPECT_NE(g->item(0, 1), nullptr);
    // Each marked CT-e gets a row in the progress grid.
    EXPECT_NE(g->item(1, 1), nullptr) << "o segundo CT-e marcado também teve a sua linha";
    Capturar(*janela, "area-trabalho-desacordo");
}

TEST_F(JanelaXML, ImprimirComMarcasImprimeCadaMarcadoNumaPreviaSo) {
    // Sorted ascending, rows 0, 1 and 2 are 101, 102 and 103. XML files are written only for 101
    // and 103.
    ClicarTitulo(grade1, 7); // por número: 101, 102, 103, 104
    const QString c1 = grade1->model()->index(0, TModeloGrade::colChave).data().toString();
    const QString c3 = grade1->model()->index(2, TModeloGrade::colChave).data().toString();
    std::ofstream(Pasta() / "docs" / (c1.toStdString() + "-nfe.xml")) << "<nfeProc/>";
    std::ofstream(Pasta() / "docs" / (c3.toStdString() + "-nfe.xml")) << "<nfeProc/>";
    for (const int linha : {0, 1, 2})
        ClicarCelula(grade1, linha, TModeloGrade::colSelecao);
    QTest::mouseClick(Filho<QToolButton>("btnImprimirNFe"), Qt::LeftButton);
    // All three marked rows go into one print request holding the two existing files, in grid
    // order. The row without a file (102) is left out, and one dialog explains "1 dos 3".
    ASSERT_EQ(impressao.pedidos.size(), 1) << "uma prévia só";
    const QString docs = QString::fromStdString((Pasta() / "docs").string()) + QLatin1Char('/');
    EXPECT_EQ(impressao.pedidos[0], QStringLiteral("NFe ") + docs + c1 + QStringLiteral("-nfe.xml;") + docs + c3 +
                                        QStringLiteral("-nfe.xml"));
    // O marcado sem o XML completo (pendente) fica fora, e a janela diz por quê.
    ASSERT_EQ(dialogos.mostrados.size(), 1u);
    EXPECT_TRUE(dialogos.mostrados[0].texto.startsWith(QStringLiteral("1 dos 3 documentos marcados")))
        << dialogos.mostrados[0].texto.toStdString();

    // Sem marcas, a linha atual; pendente sem arquivo: diz que falta a Ciência.
    ClicarTitulo(grade1, TModeloGrade::colSelecao);
    ClicarTitulo(grade1, TModeloGrade::colSelecao);
    dialogos.mostrados.clear();
    // Row 2 is 103, which is pending. Both its file and the copy stored in XML_DOCUMENTO are
    // removed, so the message asks for the Ciência event instead.
    grade1->setCurrentIndex(grade1->model()->index(2, 8)); // 103, pendente
    std::filesystem::remove(Pasta() / "docs" / (c3.toStdString() + "-nfe.xml"));
    {
        // A impressão anterior guardou o XML no banco (para os outros computadores): sem ele também.
        QSqlQuery q(dm->Conexao());
        q.prepare(QStringLiteral("delete from XML_DOCUMENTO where CHAVE = :c"));
        q.bindValue(QStringLiteral(":c"), c3);
        ASSERT_TRUE(q.exec());
    }
    QTest::mouseClick(Filho<QToolButton>("btnImprimirNFe"), Qt::LeftButton);
    ASSERT_EQ(dialogos.mostrados.size(), 1u);
    EXPECT_TRUE(dialogos.mostrados[0].texto.contains(QStringLiteral("registre a Ciência da Emissão")));
}

} // namespace

// ---------------------------------------------------------------- autenticidade e exportação

TEST_F(JanelaXML, ColunaFiltroEDetalheDaAssinatura) {
    // 101 is marked valid ('V'), 102 invalid ('I') with a reason, and 104 'N' with a reason; 103
    // keeps no status. The grid then shows four distinct labels in descending order: 104 "Não
    // verificada", 103 "Não verificável", 102 "Inválida" and 101 "Válida".
    Comando(QStringLiteral("update xml set assinatura = 'V' where numNFe = '000000101'"));
    Comando(QStringLiteral("update xml set assinatura = 'I', assinaturamotivo = 'O conteúdo do documento foi "
                           "alterado depois de assinado (o resumo não confere)', assinaturadata = current_timestamp "
                           "where numNFe = '000000102'"));
    Comando(QStringLiteral("update xml set assinatura = 'N', assinaturamotivo = 'Arquivo do documento não "
                           "encontrado' where numNFe = '000000104'"));
    auto* combo = Filho<QComboBox>("ComboBoxAssinatura");
    ASSERT_NE(combo, nullptr);
    // Período largo: as datas da abertura (hoje) deixariam só as linhas de hoje.
    Filho<QDateEdit>("EditaDatai")->setDate(QDate::currentDate().addDays(-30));
    EXPECT_EQ(combo->count(), 4);
    const struct {
        const char* filtro;
        QStringList numeros;
    } casos[] = {
        {"Válida", {QStringLiteral("000000101")}},
        {"Inválida", {QStringLiteral("000000102")}},
        {"Não verificada", {QStringLiteral("000000104"), QStringLiteral("000000103")}},
        {"Todas",
         {QStringLiteral("000000104"), QStringLiteral("000000103"), QStringLiteral("000000102"),
          QStringLiteral("000000101")}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.filtro);
        // Changing the combo text refreshes the list by itself, with no AtualizaGrid call. "Não
        // verificada" covers both 104 and 103.
        combo->setCurrentText(QString::fromUtf8(c.filtro)); // a troca atualiza a lista
        EXPECT_EQ(Numeros(grade1), c.numeros);
    }
    EXPECT_EQ(Coluna(grade1, TModeloGrade::colAssinatura),
              (QStringList{QStringLiteral("Não verificada"), QStringLiteral("Não verificável"),
                           QStringLiteral("Inválida"), QStringLiteral("Válida")}));
    // Row 2 is 102, the invalid one. Its tooltip carries the stored reason, and it has a
    // decoration icon.
    const QModelIndex invalida = grade1->model()->index(2, TModeloGrade::colAssinatura);
    EXPECT_THAT(invalida.data(Qt::ToolTipRole).toString().toStdString(),
                ::testing::HasSubstr("alterado depois de assinado"));
    EXPECT_FALSE(invalida.data(Qt::DecorationRole).value<QPixmap>().isNull());
    EXPECT_EQ(grade1->model()->headerData(TModeloGrade::colAssinatura, Qt::Horizontal).toString(),
              QStringLiteral("ASSINATURA"));
    // A coluna à vista, ao lado da chave, para a captura.
    for (int c = 4; c <= 12; ++c)
        grade1->setColumnHidden(c, true);
    combo->showPopup();
    Capturar(*janela, "area-trabalho-assinatura");
    combo->hidePopup();
    for (int c = 4; c <= 12; ++c)
        grade1->setColumnHidden(c, c == TModeloGrade::colCertificado);

    grade1->setCurrentIndex(grade1->model()->index(2, TModeloGrade::colChave));
    janela->AbrirDetalhe(grade1);
    auto* detalhe = janela->FormDetalheP();
    ASSERT_NE(detalhe, nullptr);
    EXPECT_EQ(detalhe->findChild<QLabel*>(QStringLiteral("LabelAssinatura"))->text(), QStringLiteral("Inválida"));
    EXPECT_THAT(detalhe->findChild<QLabel*>(QStringLiteral("LabelAssinaturaMotivo"))->text().toStdString(),
                ::testing::HasSubstr("o resumo não confere"));
    // Processing events lets the detail window's layout resize it before checking that it is tall
    // enough for the full reason.
    QApplication::processEvents();
    EXPECT_GE(detalhe->height(), detalhe->sizeHint().height()) << "o motivo cabe inteiro";
    Capturar(*detalhe, "detalhe-assinatura");
}

namespace {

// Gerador de PDF lento, para o cancelamento pegar a exportação no meio.
workspace::TGeradorPDF GeradorLento() {
    return [](const QString&, bool) {
        // Each PDF takes 300 ms, so a cancel arrives while the export is still in progress.
        QThread::msleep(300);
        return QByteArray("%PDF-1.4 teste");
    };
}

} // namespace

TEST_F(JanelaXML, ExportarDoFiltroComProgressoECancelar) {
    // As NF-e "M" da lista têm o XML na pasta; as "P", só o resumo.
    const auto docs = workspace::DocumentosDaLista(*dm, 1, dm->FDQueryXML());
    ASSERT_EQ(docs.size(), 4u);
    for (const auto& d : docs)
        if (d.completo)
            std::ofstream(d.arquivo) << "<nfeProc>" << d.chave.toStdString() << "</nfeProc>";

    // Pelo botão da aba: a janela aberta com os documentos do filtro, gravação até o fim.
    Filho<QPushButton>("btnExportar")->click();
    auto* dialogo = janela->DialogoExportacao();
    ASSERT_NE(dialogo, nullptr);
    const std::filesystem::path zip = Pasta() / "contador.zip";
    dialogo->findChild<QLineEdit*>(QStringLiteral("EditDestino"))->setText(QString::fromStdString(zip.string()));
    QSignalSpy terminada(dialogo, &workspace::TDialogoExportacao::Terminada);
    ASSERT_TRUE(dialogo->Iniciar());
    // Waits up to 20 s for Terminada, whose first argument must be fimConcluida, and for the zip
    // file to exist.
    ASSERT_TRUE(terminada.wait(20000));
    EXPECT_EQ(terminada.at(0).at(0).toInt(), workspace::TDialogoExportacao::fimConcluida);
    EXPECT_TRUE(std::filesystem::exists(zip));
    EXPECT_THAT(dialogos.Textos().join(QLatin1Char('|')).toStdString(),
                ::testing::HasSubstr("Exportação concluída: 4 documento(s) no índice, 2 XML e 0 PDF"));
    Capturar(*dialogo, "exportar-concluida");
    dialogo->close();

    // Cancelar no meio: nada fica no destino.
    std::vector<workspace::TDocumentoExportacao> muitos;
    // Ten copies of the four documents make 40. With PDF on, each takes 300 ms, so the cancel
    // comes well before the end.
    for (int i = 0; i < 10; ++i)
        muitos.insert(muitos.end(), docs.begin(), docs.end());
    workspace::TDialogoExportacao lento(dialogos, muitos, GeradorLento(), QStringLiteral("linhas do filtro atual"));
    lento.show();
    const std::filesystem::path cancelado = Pasta() / "cancelado.zip";
    lento.findChild<QLineEdit*>(QStringLiteral("EditDestino"))->setText(QString::fromStdString(cancelado.string()));
    lento.findChild<QCheckBox*>(QStringLiteral("CheckPDF"))->setChecked(true);
    QSignalSpy fim(&lento, &workspace::TDialogoExportacao::Terminada);
    ASSERT_TRUE(lento.Iniciar());
    auto* barra = lento.findChild<QProgressBar*>(QStringLiteral("BarraProgresso"));
    // Waits until the bar shows progress, so the cancel lands in the middle of the export.
    QTRY_VERIFY_WITH_TIMEOUT(barra->value() >= 1, 10000);
    EXPECT_TRUE(lento.EmAndamento());
    Capturar(lento, "exportar-progresso");
    lento.findChild<QPushButton*>(QStringLiteral("btnCancelar"))->click();
    // Terminada may already have been emitted before the wait starts, so an existing count is
    // checked first.
    ASSERT_TRUE(fim.count() > 0 || fim.wait(20000));
    EXPECT_EQ(fim.at(0).at(0).toInt(), workspace::TDialogoExportacao::fimCancelada);
    EXPECT_FALSE(std::filesystem::exists(cancelado));
    // A cancelled export writes neither the destination nor any ".parcial" file in the folder.
    for (const auto& e : std::filesystem::directory_iterator(Pasta()))
        EXPECT_EQ(e.path().filename().string().find(".parcial"), std::string::npos) << e.path();
    EXPECT_EQ(lento.findChild<QLabel*>(QStringLiteral("LabelProgresso"))->text(),
              QStringLiteral("Exportação cancelada; nenhum arquivo foi gravado."));
}
