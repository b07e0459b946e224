// SPDX-License-Identifier: Apache-2.0
#include "workspace/janelas/FormDetalheP.h"

#include "data/DmConexao.h"
#include "data/DocumentosXml.h"
#include "ui_FormDetalheP.h"
#include "workspace/janelas/PainelAssinatura.h"
#include "workspace/janelas/PainelHistorico.h"

#include <QCoreApplication>
#include <QDate>
#include <QLayout>
#include <QLocale>
#include <QSqlQuery>
#include <algorithm>

namespace quenvar::workspace {

// Qt::Window makes this a separate top-level window even when it has a parent. FHistorico is built
// in the initializer list with this window as its parent, so Qt deletes it together with the
// window.
TFormDetalheP::TFormDetalheP(data::TdmConexao& dm, QWidget* pai)
    : QWidget(pai, Qt::Window), ui(std::make_unique<Ui::TFormDetalheP>()), FDm(dm),
      FHistorico(new TPainelHistorico(this)) {
    ui->setupUi(this);
    // O histórico fica embaixo dos três painéis do resumo; a janela cresce para ele.
    ui->LayoutDetalhe->addWidget(FHistorico);
    resize(780, 560);
    ui->LabelValor->setMinimumWidth(120);
    // The window gets a light grey Window colour and the three summary panels get white, so each
    // panel shows as a separate block on the grey.
    QPalette fundo = palette();
    fundo.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
    setPalette(fundo);
    for (auto* painel : {ui->PanelGeral, ui->PanelEmitente, ui->PanelDestinatario}) {
        QPalette branco = painel->palette();
        branco.setColor(QPalette::Window, Qt::white);
        painel->setPalette(branco);
    }
    // O resultado da conferência de autenticidade, num painel abaixo do destinatário.
    FPainelAssinatura = new TPainelAssinatura(this);
    ui->LayoutDetalhe->addWidget(FPainelAssinatura);
}

TFormDetalheP::~TFormDetalheP() = default;

// FId is stored before the query, so Id() reports the requested row even when no row is found.
// When next() finds no row, every text comes back empty, the null date and value give empty
// labels, and the signature panel is cleared instead of filled.
void TFormDetalheP::BuscaDetalhe(int id) {
    FId = id;
    auto& q = FDm.FDQuery();
    data::SelecionarDocumento(q, id);
    const bool linha = q.next();
    const auto texto = [&](const char* campo) {
        return linha ? q.value(QString::fromLatin1(campo)).toString() : QString();
    };
    const QVariant data = linha ? q.value(QStringLiteral("DATAEMISSAO")) : QVariant();
    ui->LabelDataEmissao->setText(data.isNull() ? QString() : data.toDate().toString(QStringLiteral("dd/MM/yyyy")));
    ui->LabelNroNFe->setText(texto("NUMNFE"));
    const QVariant valor = linha ? q.value(QStringLiteral("VALORNFE")) : QVariant();
    ui->LabelValor->setText(
        valor.isNull() ? QString() : QLocale(QLocale::Portuguese, QLocale::Brazil).toString(valor.toDouble(), 'f', 2));
    ui->EditChave->setText(texto("CHAVENFE"));
    ui->LabelRazaoSocialemit->setText(texto("EMITENTENFE"));
    ui->LabelCNPJemit->setText(texto("EMITENTECNPJ"));
    ui->LabelRazaoSocialdest->setText(texto("DESTNFE"));
    ui->LabelCNPJdest->setText(texto("DESTCNPJ"));
    // O motivo pode ocupar várias linhas: a janela cresce para mostrá-lo inteiro.
    if (linha)
        FPainelAssinatura->Mostrar(q.value(QStringLiteral("ASSINATURA")), texto("ASSINATURAMOTIVO"),
                                   q.value(QStringLiteral("ASSINATURADATA")), texto("SITUACAO"));
    else
        FPainelAssinatura->Limpar();
    // Os pedidos de leiaute do painel primeiro: só então a altura dele conta o motivo.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The width is kept and the height becomes the largest of the current height, the size hint
    // and the layout's height for that width. The window can grow to fit a long reason but never
    // shrinks here.
    resize(width(), std::max({height(), sizeHint().height(), layout()->totalHeightForWidth(width())}));
    // Closed only after every field, including the signature columns, has been read from the
    // current row.
    data::Fechar(q);
    FHistorico->Mostrar(FDm, id, FDm.Agora());
}

} // namespace quenvar::workspace
