// SPDX-License-Identifier: Apache-2.0
#include "workspace/janelas/ColunaPrazo.h"

#include "data/ConsultaLista.h"
#include "workspace/EventosDocumento.h"
#include "workspace/janelas/ModeloGrade.h"

#include <QBoxLayout>
#include <QBrush>
#include <QColor>
#include <QComboBox>
#include <QHeaderView>
#include <QSpinBox>
#include <QTableView>

namespace quenvar::workspace {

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
    QStringList dica;
    const QString aguardando = TextoAguardando(modelo, valor("SITUACAO").toString(), fatos.ciencia, fatos.conclusao);
    if (!aguardando.isEmpty())
        dica << aguardando;
    if (p.relogioAntesDaAutorizacao)
        dica << QStringLiteral("O relógio deste computador está antes da autorização do documento; confira a data e a "
                               "hora.");
    return dica.isEmpty() ? QVariant() : QVariant(dica.join(QLatin1Char('\n')));
}

TGrupoFiltroPrazo::TGrupoFiltroPrazo(QWidget* pai)
    : QGroupBox(kTituloColunaPrazo, pai), FCaixa(new QComboBox(this)), FDias(new QSpinBox(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(FCaixa);
    layout->addWidget(FDias);
    FDias->setRange(0, kDiasConclusivo);
    FDias->setValue(kDiasAvisoPadrao);
    FDias->setToolTip(QStringLiteral("Dias de \"Vence em até N dias\""));
    const auto preencher = [this] {
        const int atual = std::max(0, FCaixa->currentIndex());
        FCaixa->clear();
        for (auto f : {TFiltroPrazo::Todos, TFiltroPrazo::Vencido, TFiltroPrazo::VenceEm, TFiltroPrazo::EmDia,
                       TFiltroPrazo::Concluido})
            FCaixa->addItem(TextoFiltroPrazo(f, FDias->value()), static_cast<int>(f));
        FCaixa->setCurrentIndex(atual);
    };
    preencher();
    connect(FDias, &QSpinBox::valueChanged, this, preencher);
}

TFiltroPrazo TGrupoFiltroPrazo::Filtro() const {
    return static_cast<TFiltroPrazo>(FCaixa->currentData().toInt());
}

int TGrupoFiltroPrazo::Dias() const {
    return FDias->value();
}

void MostrarColunaPrazoNoInicio(QTableView* grade) {
    auto* titulos = grade->horizontalHeader();
    titulos->moveSection(titulos->visualIndex(TModeloGrade::colPrazo), TModeloGrade::colManifestado + 1);
    grade->setColumnWidth(TModeloGrade::colPrazo, kLarguraColunaPrazo);
}

TGrupoFiltroPrazo* InstalarFiltroPrazo(QBoxLayout* faixa, QWidget* antes, const QString& nome) {
    auto* grupo = new TGrupoFiltroPrazo(faixa->parentWidget());
    grupo->setObjectName(nome);
    const int posicao = faixa->indexOf(antes);
    faixa->insertWidget(posicao < 0 ? faixa->count() : posicao, grupo);
    return grupo;
}

void AplicarFiltroPrazo(const QWidget* janela, const QString& nome, const QDateTime& agora, TFiltroDocumentos& f) {
    const auto* grupo = janela->findChild<TGrupoFiltroPrazo*>(nome);
    if (!grupo)
        return;
    f.prazo = grupo->Filtro();
    f.diasPrazo = grupo->Dias();
    f.agora = agora;
}

} // namespace quenvar::workspace
