// SPDX-License-Identifier: Apache-2.0
#include "workspace/janelas/ColunaPrazo.h"

#include "data/ConsultaLista.h"
#include "workspace/EventosDocumento.h"
#include "workspace/janelas/ModeloGrade.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QBrush>
#include <QColor>
#include <QComboBox>
#include <QHeaderView>
#include <QTableView>

namespace quenvar::workspace {

// Answers only the display, text-color and tooltip roles; the other roles return an invalid
// QVariant before any column is read. All three answers come from one CalcularPrazo call on MODELO
// and the three date columns against `agora`.
QVariant DadoColunaPrazo(const data::TConsultaLista& lista, int linha, int papel, const QDateTime& agora) {
    if (papel != Qt::DisplayRole && papel != Qt::ForegroundRole && papel != Qt::ToolTipRole)
        return {};
    const auto valor = [&](const char* campo) { return lista.Valor(linha, QString::fromLatin1(campo)); };
    const QString modelo = valor("MODELO").toString();
    const TFatosPrazo fatos =
        FatosDoRegistro(modelo, valor("DATAAUTORIZACAO"), valor("DATACIENCIA"), valor("DATACONCLUSAO"));
    const TPrazo p = CalcularPrazo(fatos, agora);
    if (papel == Qt::DisplayRole)
        return TextoPrazo(p);
    if (papel == Qt::ForegroundRole) {
        // Vencido is dark red, VenceEm orange-brown and Concluido green; any other state returns
        // an invalid value, so the view keeps its default text color.
        switch (p.estado) {
        case TEstadoPrazo::Vencido:
            return QBrush(QColor(0xC0, 0x00, 0x00));
        case TEstadoPrazo::VenceEm:
            return QBrush(QColor(0xB3, 0x5C, 0x00));
        case TEstadoPrazo::Concluido:
            return QBrush(QColor(0x00, 0x70, 0x20));
        default:
            return {};
        }
    }
    // The tooltip has up to two lines: the awaiting text when it is not empty, then the clock
    // warning; with neither, no tooltip is shown.
    QStringList dica;
    const QString aguardando = TextoAguardando(modelo, valor("SITUACAO").toString(), fatos.ciencia, fatos.conclusao);
    if (!aguardando.isEmpty())
        dica << aguardando;
    if (p.relogioAntesDaAutorizacao)
        dica << QStringLiteral("O relógio deste computador está antes da autorização do documento; confira a data e a "
                               "hora.");
    return dica.isEmpty() ? QVariant() : QVariant(dica.join(QLatin1Char('\n')));
}

// Each item stores the pair [filter as int, days] as its data; Filtro and Dias read the two
// entries back from the current item.
TGrupoFiltroPrazo::TGrupoFiltroPrazo(QWidget* pai) : QGroupBox(kTituloColunaPrazo, pai), FCaixa(new QComboBox(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(FCaixa);
    // O N de "Vence em até N dias" vai no próprio item: a faixa de filtros é estreita.
    const auto item = [this](TFiltroPrazo f, int dias) {
        FCaixa->addItem(TextoFiltroPrazo(f, dias), QList<QVariant>{static_cast<int>(f), dias});
    };
    // Filters that are not VenceEm still carry kDiasAvisoPadrao, so every item's data has the same
    // two entries.
    item(TFiltroPrazo::Todos, kDiasAvisoPadrao);
    item(TFiltroPrazo::Vencido, kDiasAvisoPadrao);
    // Three VenceEm items, one per day count, so the N is picked together with the filter in a
    // single box.
    for (const int dias : {kDiasAvisoPadrao, 15, 30})
        item(TFiltroPrazo::VenceEm, dias);
    item(TFiltroPrazo::EmDia, kDiasAvisoPadrao);
    item(TFiltroPrazo::Concluido, kDiasAvisoPadrao);
    // A faixa de filtros é apertada: a caixa fechada mostra o começo do texto longo, a lista aberta
    // mostra tudo.
    FCaixa->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    FCaixa->setMinimumContentsLength(11);
    // The open list is as wide as its widest item plus 24 px, while the closed box stays at about
    // 11 characters.
    FCaixa->view()->setMinimumWidth(FCaixa->view()->sizeHintForColumn(0) + 24);
}

TFiltroPrazo TGrupoFiltroPrazo::Filtro() const {
    // With no current item, value(0) is an invalid QVariant, toInt gives 0 and the cast yields the
    // enum's zero value.
    return static_cast<TFiltroPrazo>(FCaixa->currentData().toList().value(0).toInt());
}

int TGrupoFiltroPrazo::Dias() const {
    // Entry 1 of the pair; 0 when there is no current item.
    return FCaixa->currentData().toList().value(1).toInt();
}

QString TextoAguardandoDaLinha(const data::TConsultaLista& lista, int linha) {
    const auto momento = [&](const char* campo) {
        const QVariant v = lista.Valor(linha, QString::fromLatin1(campo));
        // Null columns become an invalid QDateTime directly instead of going through toDateTime.
        return v.isNull() ? QDateTime() : v.toDateTime();
    };
    return TextoAguardando(lista.Valor(linha, QStringLiteral("MODELO")).toString(),
                           lista.Valor(linha, QStringLiteral("SITUACAO")).toString(), momento("DATACIENCIA"),
                           momento("DATACONCLUSAO"));
}

void MostrarColunaPrazoNoInicio(QTableView* grade) {
    auto* titulos = grade->horizontalHeader();
    // moveSection works on visual positions: it finds where colPrazo is now shown and moves it to
    // visual position colManifestado + 1, using the logical index of colManifestado as that
    // position.
    titulos->moveSection(titulos->visualIndex(TModeloGrade::colPrazo), TModeloGrade::colManifestado + 1);
    grade->setColumnWidth(TModeloGrade::colPrazo, kLarguraColunaPrazo);
    grade->setColumnWidth(TModeloGrade::colDataDownload, 270);
}

TGrupoFiltroPrazo* InstalarFiltroPrazo(QBoxLayout* faixa, QWidget* antes, const QString& nome) {
    // The group is parented to the strip's widget; when `antes` is not in the strip (indexOf gives
    // -1) it is appended at the end.
    auto* grupo = new TGrupoFiltroPrazo(faixa->parentWidget());
    grupo->setObjectName(nome);
    const int posicao = faixa->indexOf(antes);
    faixa->insertWidget(posicao < 0 ? faixa->count() : posicao, grupo);
    return grupo;
}

void AplicarFiltroPrazo(const QWidget* janela, const QString& nome, const QDateTime& agora, TFiltroDocumentos& f) {
    // Searches the window's descendants by object name; when no group has that name, `f` is left
    // as it was, prazo fields included.
    const auto* grupo = janela->findChild<TGrupoFiltroPrazo*>(nome);
    if (!grupo)
        return;
    f.prazo = grupo->Filtro();
    f.diasPrazo = grupo->Dias();
    f.agora = agora;
}

} // namespace quenvar::workspace
