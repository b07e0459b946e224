// SPDX-License-Identifier: Apache-2.0
// TFormXML, autenticidade e exportação: o filtro "Assinatura" das duas abas, a conferência das
// assinaturas a pedido e a exportação para o contador (linhas marcadas ou o filtro atual).
#include "comum/Dialogos.h"
#include "data/ConsultaLista.h"
#include "data/DmConexao.h"
#include "ui_FormXML.h"
#include "workspace/Autenticidade.h"
#include "workspace/Exportacao.h"
#include "workspace/ListaDocumentos.h"
#include "workspace/janelas/DialogoExportacao.h"
#include "workspace/janelas/FormXML.h"
#include "workspace/janelas/GeradorPDF.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <map>

namespace quenvar::workspace {

namespace {

// O filtro "Assinatura" fica no rodapé, onde há espaço: a faixa de filtros de cima já está cheia.
QComboBox* FiltroNoRodape(QWidget* pai, QBoxLayout* rodape, int posicao, const QString& nome) {
    // Puts the label at posicao and the combo at posicao + 1, so both end up just before the
    // widget that held posicao. The item texts matter, because FiltroAssinatura returns
    // currentText and not the index.
    auto* rotulo = new QLabel(QStringLiteral("Assinatura:"), pai);
    rotulo->setObjectName(QStringLiteral("LabelAssinatura") + nome);
    auto* combo = new QComboBox(pai);
    combo->setObjectName(QStringLiteral("ComboBoxAssinatura") + nome);
    // Index 0, "Todas", is the item selected at creation, so a new tab starts with no signature
    // filter.
    combo->addItems({QStringLiteral("Todas"), QStringLiteral("Válida"), QStringLiteral("Inválida"),
                     QStringLiteral("Não verificada")});
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    rotulo->setBuddy(combo);
    rodape->insertWidget(posicao, rotulo);
    rodape->insertWidget(posicao + 1, combo);
    return combo;
}

// Inserts the button at the given footer index. The caller works out the index so each new widget
// lands in a fixed order ahead of the tab's closing button.
QPushButton* Botao(QWidget* pai, QBoxLayout* rodape, int posicao, const QString& nome, const QString& texto) {
    auto* b = new QPushButton(texto, pai);
    b->setObjectName(nome);
    rodape->insertWidget(posicao, b);
    return b;
}

} // namespace

// Builds the footer of each tab around the button in antes. Example: with btnFechar at index 4,
// the label goes to 4, the combo to 5, Verificar to 6 and Exportar to 7, and btnFechar moves to 8.
void TFormXML::IniciarAutenticidade() {
    // Filtro e botões no rodapé de cada aba, antes do fechar.
    const struct {
        QTableView* grade;
        QBoxLayout* rodape;
        QWidget* antes;
        QString sufixo;
        // Points at the form member that receives the new combo, so one loop fills both
        // FComboAssinatura and FComboAssinaturaCTe.
        QComboBox** combo;
        bool cte;
    } abas[] = {{ui->DBGrid1, ui->RodapeNFe, ui->btnFechar, QString(), &FComboAssinatura, false},
                {ui->DBGrid2, ui->RodapeCTe, ui->btnRetornarCTe, QStringLiteral("CTe"), &FComboAssinaturaCTe, true}};
    for (const auto& a : abas) {
        // The new widgets take the parent of the anchor button, so they share the footer's owner.
        QWidget* pai = a.antes->parentWidget();
        // Read once, before any insertion; the offsets pos + 2 and pos + 3 count the two filter
        // widgets already inserted.
        const int pos = a.rodape->indexOf(a.antes);
        *a.combo = FiltroNoRodape(pai, a.rodape, pos, a.cte ? QStringLiteral("CTE") : QString());
        auto* verificar = Botao(pai, a.rodape, pos + 2, QStringLiteral("btnVerificarAssinaturas") + a.sufixo,
                                QStringLiteral("&Verificar Assinaturas"));
        auto* exportar =
            Botao(pai, a.rodape, pos + 3, QStringLiteral("btnExportar") + a.sufixo, QStringLiteral("E&xportar"));
        verificar->setToolTip(QStringLiteral("Confere a assinatura das linhas marcadas (ou de todas as do filtro)"));
        exportar->setToolTip(QStringLiteral("ZIP para o contador com as linhas marcadas (ou todas as do filtro)"));
        // Copied into locals so the lambdas capture by value; abas is a local array that no longer
        // exists once the signals fire.
        QTableView* grade = a.grade;
        const bool cte = a.cte;
        // Longe do botão de atualizar: a troca do filtro já atualiza a lista.
        connect(*a.combo, &QComboBox::currentIndexChanged, this,
                [this, cte] { Tentar([this, cte] { cte ? AtualizaGridCTe() : AtualizaGrid(); }); });
        // Each tab's button passes its own grid, so the check and the export act on that tab's
        // list.
        connect(verificar, &QPushButton::clicked, this, [this, grade] { VerificarAssinaturas(grade); });
        connect(exportar, &QPushButton::clicked, this, [this, grade] { Exportar(grade); });
    }
}

// Returns an empty string while the combo pointer is still null, before IniciarAutenticidade has
// created it.
QString TFormXML::FiltroAssinatura(bool cte) const {
    const QComboBox* c = cte ? FComboAssinaturaCTe : FComboAssinatura;
    return c ? c->currentText() : QString();
}

// Gathers the ids from DocumentosDaLista, verifies them, and counts the results by situation.
// Example: 5 ids with 3 valid and 2 invalid report "5 documento(s) conferido(s): 3 válida(s), 2
// inválida(s), 0 não verificada(s), 0 só com o resumo."
void TFormXML::VerificarAssinaturas(QTableView* grade) {
    Tentar([&] {
        auto& lista = ListaDa(grade);
        QList<int> ids;
        for (const auto& d : DocumentosDaLista(FDm, FEmpresa, lista))
            ids << d.id;
        if (ids.isEmpty()) {
            FDialogos.Informacao(this, QStringLiteral("Assinaturas"), QStringLiteral("Nenhum documento na lista."));
            return;
        }
        DefinirOcupado(true, QStringLiteral("Conferindo as assinaturas..."));
        std::map<security::TSituacaoAssinatura, int> contagem;
        // If verification throws, the busy state is cleared and the exception is rethrown to
        // Tentar, so the window is not left marked as busy.
        try {
            for (const auto& l : VerificarDocumentos(FDm, FEmpresa, ids))
                ++contagem[l.resultado.Situacao];
        } catch (...) {
            DefinirOcupado(false);
            throw;
        }
        DefinirOcupado(false);
        // The list is refreshed only after a complete pass, so its rows show the situations just
        // recorded.
        lista.Atualizar();
        using S = security::TSituacaoAssinatura;
        // std::map::operator[] inserts 0 for a situation that never appeared, so every placeholder
        // gets a number.
        FDialogos.Informacao(this, QStringLiteral("Assinaturas"),
                             QStringLiteral("%1 documento(s) conferido(s): %2 válida(s), %3 inválida(s), %4 não "
                                            "verificada(s), %5 só com o resumo.")
                                 .arg(ids.size())
                                 .arg(contagem[S::saValida])
                                 .arg(contagem[S::saInvalida])
                                 .arg(contagem[S::saNaoVerificada])
                                 .arg(contagem[S::saNaoVerificavel]));
    });
}

void TFormXML::Exportar(QTableView* grade) {
    Tentar([&] {
        auto& lista = ListaDa(grade);
        // Read before the documents are taken; it only picks the wording passed to the dialog.
        const bool marcadas = workspace::RegistroSelecionado(FDm, lista);
        auto documentos = DocumentosDaLista(FDm, FEmpresa, lista);
        if (documentos.empty()) {
            FDialogos.Informacao(this, QStringLiteral("Exportar"),
                                 QStringLiteral("Nenhum documento na lista para exportar."));
            return;
        }
        // Deleting null is a no-op, so the first export needs no check. Any earlier dialog is
        // destroyed before the new one replaces it.
        delete FDialogoExportacao;
        // The documents are moved into the dialog and are not used again here.
        FDialogoExportacao = new TDialogoExportacao(
            FDialogos, std::move(documentos), GeradorPDFRelatorios(),
            marcadas ? QStringLiteral("linhas marcadas") : QStringLiteral("linhas do filtro atual"), this);
        // The dialog survives closing, so FDialogoExportacao stays valid until the next export or
        // until its parent deletes it.
        FDialogoExportacao->setAttribute(Qt::WA_DeleteOnClose, false);
        // QDialog::open is window-modal and returns at once, so Tentar ends before the user acts
        // in the dialog.
        FDialogoExportacao->open();
    });
}

} // namespace quenvar::workspace
