// SPDX-License-Identifier: Apache-2.0
// Painel de progresso dos lotes e pedido da justificativa, offscreen, com as capturas.
#include "comum/TraducoesQt.h"
#include "workspace/manifestacao/janelas/FormJustificativa.h"
#include "workspace/manifestacao/janelas/PainelProgresso.h"

#include <QApplication>
#include <QDate>
#include <QDialogButtonBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using quenvar::workspace::TFormJustificativa;
using quenvar::workspace::TPainelProgresso;

// Creates one QApplication on first call and hands the same one to every test in the process. argc
// and argv are static because QApplication keeps referring to them for its whole lifetime.
QApplication& Aplicacao() {
    static int argc = 1;
    static char nome[] = "teste";
    static char* argv[] = {nome, nullptr};
    // Fica viva até o fim do processo: destruí-la depois dos estáticos do Qt derruba a saída.
    static auto* app = new QApplication(argc, argv);
    // The static initialiser installs the Qt translations only once, on the first call. Its result
    // is ignored.
    static const bool traduzido = quenvar::app::InstalarTraducoesQt(*app);
    (void)traduzido;
    return *app;
}

// Saves a PNG of the widget under QUENVAR_BINARIOS/capturas and creates the folder when it is
// missing. A failed save fails the test, but ASSERT_TRUE returns only from this helper, so the
// calling test keeps running.
void Capturar(QWidget& w, const QString& nome) {
    const QString pasta = QStringLiteral(QUENVAR_BINARIOS "/capturas");
    QDir().mkpath(pasta);
    ASSERT_TRUE(w.grab().save(pasta + QLatin1Char('/') + nome));
}

// Builds a 44-character key: the fixed 25-digit prefix plus n zero-padded to 19 digits. For
// example, n = 7 gives the prefix followed by eighteen zeros and a 7. Distinct n give distinct
// keys.
QString Chave(int n) {
    return QStringLiteral("3526121122233300018155001%1").arg(n, 19, 10, QLatin1Char('0'));
}

TEST(PainelProgresso, TitulosLimpezaEUmaLinhaVisivelPorDocumentoNumLoteDe35) {
    Aplicacao();
    QWidget aba;
    aba.resize(1280, 720);
    auto* painel = new TPainelProgresso(&aba);
    painel->move(30, 60);
    aba.show();
    auto* g = painel->StringGrid1();

    painel->limparGrid();
    painel->DefinirLinhas(30);
    painel->abrepanel();
    EXPECT_TRUE(painel->isVisible());
    // The panel was moved to x 30, so this expectation shows that abrepanel repositions it to the
    // left edge of its parent.
    EXPECT_EQ(painel->x(), 0);
    const QStringList titulos{QStringLiteral("DATA"), QStringLiteral("CHAVE"), QStringLiteral("SITUAÇÃO MANIFESTAÇÃO"),
                              QStringLiteral("DOWNLOAD")};
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(g->horizontalHeaderItem(c)->text(), titulos[c]);
    // A chave inteira cabe; a última coluna estica até a borda.
    EXPECT_EQ(g->columnWidth(0), 100);
    // The key column must be at least 300 px wide and at least as wide as a full 44-character key
    // in the grid's own font.
    EXPECT_GE(g->columnWidth(1), std::max(300, g->fontMetrics().horizontalAdvance(Chave(1))));
    EXPECT_EQ(g->columnWidth(2), 350);
    EXPECT_EQ(g->rowCount(), 29);

    const QString hoje = QDate::currentDate().toString(QStringLiteral("dd/MM/yy"));
    // Writes 35 rows, more than the 29 present before, so the grid has to grow. Row 7 carries a
    // rejection text and rows 21 to 35 carry the long consultation-limit text, to check wide
    // cells.
    for (int n = 1; n <= 35; ++n) {
        painel->DefinirProgresso(QStringLiteral("Manifestando %1 de 35").arg(n));
        painel->PreencheStringGrid(QString::number(n), hoje, Chave(n),
                                   n == 7 ? QStringLiteral("Rejeicao: Duplicidade de evento")
                                          : QStringLiteral("Evento registrado e vinculado a NF-e"),
                                   n > 20 ? QStringLiteral("Limite de consultas por chave atingido; tente após 11:05")
                                          : QStringLiteral("Download Efetuado"));
        // Lets pending layout and scroll updates run, so visualItemRect measures the row where it
        // is actually shown.
        QApplication::processEvents();
        // A linha acabada de escrever está dentro da área visível da grade.
        const QRect r = g->visualItemRect(g->item(n - 1, 0));
        EXPECT_TRUE(g->viewport()->rect().contains(r)) << "linha " << n;
    }
    EXPECT_EQ(g->rowCount(), 35);
    for (int n = 1; n <= 35; ++n)
        EXPECT_EQ(g->item(n - 1, 1)->text(), Chave(n));
    EXPECT_EQ(painel->Progresso(), QStringLiteral("Manifestando 35 de 35"));
    Capturar(aba, QStringLiteral("painel-progresso-35.png"));
    // Scrolls back to the top for a second capture that shows the first rows.
    g->scrollToTop();
    QApplication::processEvents();
    Capturar(aba, QStringLiteral("painel-progresso-inicio.png"));

    // After clearing, one empty row stays (its item is null) and the header titles are kept.
    painel->limparGrid();
    EXPECT_EQ(g->rowCount(), 1);
    EXPECT_EQ(g->item(0, 0), nullptr);
    EXPECT_EQ(g->horizontalHeaderItem(0)->text(), QStringLiteral("DATA"));

    painel->findChild<QPushButton*>(QStringLiteral("btnFechar"))->click();
    EXPECT_FALSE(painel->isVisible());
}

TEST(FormJustificativa, TamanhoConferidoAoDigitarECancelarNaoDevolveNada) {
    Aplicacao();
    TFormJustificativa f;
    f.show();
    auto* edit = f.findChild<QPlainTextEdit*>(QStringLiteral("EditJustificativa"));
    auto* ok = f.findChild<QDialogButtonBox*>(QStringLiteral("botoes"))->button(QDialogButtonBox::Ok);
    auto* contagem = f.findChild<QLabel*>(QStringLiteral("LabelContagem"));
    EXPECT_FALSE(ok->isEnabled());
    QTest::keyClicks(edit, QStringLiteral("Nao entregue"));
    EXPECT_FALSE(ok->isEnabled());
    // "Nao entregue" has 12 characters, below the minimum of 15, so OK stays disabled. Appending "
    // ao destino" brings it to 23.
    EXPECT_EQ(contagem->text(), QStringLiteral("12 de 255 caracteres (mínimo 15)"));
    QTest::keyClicks(edit, QStringLiteral(" ao destino"));
    EXPECT_TRUE(ok->isEnabled());
    Capturar(f, QStringLiteral("justificativa.png"));
    // 300 characters are cut to the 255-character limit.
    edit->setPlainText(QString(300, QLatin1Char('x')));
    EXPECT_EQ(edit->toPlainText().size(), 255);
    EXPECT_TRUE(ok->isEnabled());
    // Fifteen spaces reach the minimum length but still disable OK, because blank text does not
    // count.
    edit->setPlainText(QStringLiteral("               "));
    EXPECT_FALSE(ok->isEnabled()); // só brancos não contam
    f.hide();

    // Cancelar: nada é devolvido (o lote não envia nada).
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<TFormJustificativa*>(w); d && d->isVisible())
                d->reject();
    });
    // Pedir blocks in its own modal loop. The zero-delay timer queued just before fires inside
    // that loop and acts on whichever visible TFormJustificativa it finds among the top-level
    // widgets.
    EXPECT_FALSE(TFormJustificativa::Pedir(nullptr).has_value());
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<TFormJustificativa*>(w); d && d->isVisible()) {
                QTest::keyClicks(d->findChild<QPlainTextEdit*>(), QStringLiteral("  Mercadoria devolvida  "));
                d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            }
    });
    // The returned text is trimmed: "  Mercadoria devolvida  " comes back as "Mercadoria
    // devolvida".
    EXPECT_EQ(TFormJustificativa::Pedir(nullptr), std::optional<QString>(QStringLiteral("Mercadoria devolvida")));
}

} // namespace
