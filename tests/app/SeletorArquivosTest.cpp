// SPDX-License-Identifier: Apache-2.0
// Os seletores de arquivo e de pasta das janelas e da prévia: tudo em português, títulos das
// colunas inteiros e o seletor dentro da tela.
#include "Capturas.h"
#include "JanelasTemporarias.h"
#include "comum/DialogoArquivo.h"
#include "comum/Dialogos.h"
#include "comum/TraducoesQt.h"
#include "documents/reports/comum/DialogoVisualizacao.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTreeView>
#include <fstream>
#include <functional>
#include <utime.h>

namespace quenvar::app::testes {
namespace {

/// Palavras do seletor do Qt que não podem aparecer em inglês.
const QStringList kIngles = {
    QStringLiteral("Folder"),    QStringLiteral("File"),          QStringLiteral("Name"),
    QStringLiteral("Size"),      QStringLiteral("Type"),          QStringLiteral("Date Modified"),
    QStringLiteral("Open"),      QStringLiteral("Save"),          QStringLiteral("Cancel"),
    QStringLiteral("Look in"),   QStringLiteral("Files of type"), QStringLiteral("Choose"),
    QStringLiteral("Directory"), QStringLiteral("Drive"),         QStringLiteral("document"),
    QStringLiteral("Dec"),       QStringLiteral("Jan"),           QStringLiteral("PM"),
    QStringLiteral("AM")};

/// Textos que o usuário vê no seletor: rótulos, botões (e dicas), listas, cabeçalhos e células.
QStringList TextosVisiveis(QFileDialog& dialogo) {
    // The window title is collected first; after that, every visible child widget adds its tooltip
    // plus the text specific to its kind, so hidden widgets never cause a failure.
    QStringList textos{dialogo.windowTitle()};
    for (auto* w : dialogo.findChildren<QWidget*>()) {
        if (!w->isVisible())
            continue;
        textos << w->toolTip();
        if (auto* l = qobject_cast<QLabel*>(w))
            textos << l->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            textos << b->text();
        else if (auto* c = qobject_cast<QComboBox*>(w)) {
            // Every combo item is read, not only the selected one, so each filter and entry in the
            // list is checked.
            for (int i = 0; i < c->count(); ++i)
                textos << c->itemText(i);
        } else if (auto* e = qobject_cast<QLineEdit*>(w))
            textos << e->placeholderText();
        else if (auto* v = qobject_cast<QAbstractItemView*>(w)) {
            const QAbstractItemModel* m = v->model();
            // A view without a model adds only its tooltip; continue skips the header and cell
            // reading below.
            if (!m)
                continue;
            // Reading under the view's root index limits the header and cells to the folder being
            // shown, not the whole model.
            const QModelIndex raiz = v->rootIndex();
            for (int c = 0; c < m->columnCount(raiz); ++c)
                textos << m->headerData(c, Qt::Horizontal).toString();
            // Every cell of every column is read, so the type and date columns are checked too;
            // the December afternoon times set in SetUp make an English "Dec" or "PM" show up
            // here.
            for (int r = 0; r < m->rowCount(raiz); ++r)
                for (int c = 0; c < m->columnCount(raiz); ++c)
                    textos << m->index(r, c, raiz).data().toString();
        }
    }
    return textos;
}

/// Palavras em inglês achadas (palavra inteira, com maiúsculas como o Qt as escreve).
QStringList Ingles(const QStringList& textos) {
    QStringList achadas;
    for (const QString& palavra : kIngles) {
        // The word is escaped and wrapped in word boundaries, and the match is case-sensitive:
        // "File" is not found inside "Filename", and "Name" is not found inside "Names".
        const QRegularExpression re(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(palavra)));
        for (const QString& t : textos)
            if (re.match(QString(t).remove(QLatin1Char('&'))).hasMatch())
                achadas << QStringLiteral("%1 em \"%2\"").arg(palavra, t);
    }
    return achadas;
}

// This fixture does not use JanelasTemporarias; it works only with its own temporary folder and
// the application's translations.
class SeletorArquivos : public ::testing::Test {
protected:
    void SetUp() override {
        Aplicacao();
        // The test stops here if the Qt translations cannot be installed; the message names the
        // package to check.
        ASSERT_TRUE(InstalarTraducoesQt(Aplicacao())) << "qt6-translations-l10n instalado?";
        ASSERT_TRUE(FTemp.isValid());
        // One subfolder and two files give the selector folder rows and file rows, and the folder
        // name has a non-ASCII letter.
        QDir(FTemp.path()).mkpath(QStringLiteral("notas de março"));
        for (const char* nome : {"nota.pdf", "nota.xml"})
            std::ofstream(FTemp.filePath(QString::fromLatin1(nome)).toStdString()) << "conteúdo";
        // Dezembro e tarde: o mês e a hora em inglês apareceriam como "Dec" e "PM".
        for (const QString& nome : QDir(FTemp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            // The same local time, December 15 at 15:30, is set on every entry in the folder.
            const auto hora = static_cast<time_t>(QDateTime(QDate(2026, 12, 15), QTime(15, 30)).toSecsSinceEpoch());
            const utimbuf tempos{hora, hora};
            // utime sets the access time and the modification time, and a failure stops SetUp.
            ASSERT_EQ(::utime(FTemp.filePath(nome).toLocal8Bit().constData(), &tempos), 0);
        }
    }
    // Every top-level widget still open is deleted, so a dialog or a preview from one test does
    // not remain for the next one.
    void TearDown() override {
        for (auto* w : QApplication::topLevelWidgets())
            delete w;
    }

    /// Abre o seletor por `abrir`, confere-o quando aparece e o cancela.
    void Conferir(const QString& captura, const std::function<QString()>& abrir) {
        // visto shows that the callback really ran; without it, an empty result from abrir would
        // also pass when no dialog opened.
        bool visto = false;
        QuandoModalAbrir([&](QWidget* modal) {
            auto* dialogo = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialogo, nullptr);
            visto = true;
            auto* arvore = dialogo->findChild<QTreeView*>(QStringLiteral("treeView"));
            ASSERT_NE(arvore, nullptr);
            // A pasta é lida em segundo plano; os tipos só aparecem com as linhas.
            EXPECT_TRUE(QTest::qWaitFor([&] { return arvore->model()->rowCount(arvore->rootIndex()) > 0; }, 5000));
            QTest::qWait(100);
            // The header checks below need the tree view, which is only visible in detail mode.
            EXPECT_TRUE(arvore->isVisible()) << "seletor em detalhes";

            const QStringList achadas = Ingles(TextosVisiveis(*dialogo));
            EXPECT_TRUE(achadas.isEmpty()) << achadas.join(QStringLiteral("; ")).toStdString();

            const QHeaderView& cabecalho = *arvore->header();
            // Each visible section gets three checks: it is at least as wide as its header hint,
            // it is at least as wide as its content hint (except column 0), and its right edge
            // stays inside the viewport.
            for (int i = 0; i < cabecalho.count(); ++i) {
                if (cabecalho.isSectionHidden(i))
                    continue;
                const QString titulo = arvore->model()->headerData(i, Qt::Horizontal).toString();
                EXPECT_GE(cabecalho.sectionSize(i), cabecalho.sectionSizeHint(i))
                    << "título cortado: " << titulo.toStdString();
                if (i > 0)
                    EXPECT_GE(cabecalho.sectionSize(i), static_cast<QAbstractItemView*>(arvore)->sizeHintForColumn(i))
                        << "conteúdo cortado na coluna " << titulo.toStdString();
                // Example: a section at position 400 with width 150 needs a viewport at least 550
                // wide.
                EXPECT_LE(cabecalho.sectionViewportPosition(i) + cabecalho.sectionSize(i),
                          cabecalho.viewport()->width())
                    << "título fora da vista: " << titulo.toStdString();
            }
            // frameGeometry includes the window frame, so the whole dialog must fit in the usable
            // area of the screen.
            const QRect livre = dialogo->screen()->availableGeometry();
            EXPECT_TRUE(livre.contains(dialogo->frameGeometry())) << "seletor fora da tela";
            EXPECT_TRUE(SalvarCaptura(*dialogo, captura));
            // Cancelling makes abrir return an empty string, which is checked after the dialog
            // closes.
            dialogo->reject();
        });
        EXPECT_TRUE(abrir().isEmpty());
        EXPECT_TRUE(visto);
    }

    QTemporaryDir FTemp;
};

TEST_F(SeletorArquivos, AbrirSalvarPastaEPDFDaPreviaEmPortuguesComColunasInteiras) {
    IDialogos& dialogos = DialogosPadrao();
    Conferir(QStringLiteral("seletor-abrir"), [&] {
        return dialogos.AbrirArquivo(nullptr, QStringLiteral("Importar certificado A1"), FTemp.path(),
                                     QStringLiteral("Certificados (*.pfx *.p12);;Todos os arquivos (*)"));
    });
    Conferir(QStringLiteral("seletor-salvar"), [&] {
        return dialogos.SalvarArquivo(nullptr, QStringLiteral("Arquivo ZIP para o contador"),
                                      FTemp.filePath(QStringLiteral("contador.zip")),
                                      QStringLiteral("Arquivos ZIP (*.zip)"));
    });
    Conferir(QStringLiteral("seletor-pasta"),
             [&] { return dialogos.EscolherPasta(nullptr, QStringLiteral("Pasta Personalizada"), FTemp.path()); });

    // The preview is created without a parent and with an empty third argument; it is then passed
    // as the parent of its own PDF selector.
    documents::relatorios::TDialogoVisualizacao previa(nullptr, QStringLiteral("DANFe"), {});
    Conferir(QStringLiteral("seletor-salvar-pdf"),
             [&] { return previa.EscolherArquivoPDF(&previa, FTemp.filePath(QStringLiteral("DANFe 1.pdf"))); });
}

TEST_F(SeletorArquivos, SugestaoDoSalvarVemPreenchidaNaPastaCerta) {
    QString nome;
    QString pasta;
    QuandoModalAbrir([&](QWidget* modal) {
        auto* dialogo = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialogo, nullptr);
        pasta = dialogo->directory().absolutePath();
        if (auto* campo = dialogo->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            nome = campo->text();
        static_cast<QDialog*>(dialogo)->accept(); // o accept() do seletor, como o botão "Salvar"
    });
    // The suggested full path must split into the selector's folder and its name field, and
    // accepting must return the same path; the name keeps all of its dots, as in "CT-e
    // 000.000.317.pdf".
    const QString escolhido =
        EscolherArquivo(nullptr, TEscolhaArquivo::Salvar, QStringLiteral("Salvar PDF"),
                        FTemp.filePath(QStringLiteral("CT-e 000.000.317.pdf")), QStringLiteral("Arquivos PDF (*.pdf)"));
    EXPECT_EQ(nome, QStringLiteral("CT-e 000.000.317.pdf"));
    // Both sides are turned into absolute paths, so the comparison does not depend on how the
    // temporary path is written.
    EXPECT_EQ(pasta, QDir(FTemp.path()).absolutePath());
    EXPECT_EQ(escolhido, FTemp.filePath(QStringLiteral("CT-e 000.000.317.pdf")));
}

} // namespace
} // namespace quenvar::app::testes
