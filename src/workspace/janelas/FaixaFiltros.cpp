// SPDX-License-Identifier: Apache-2.0
#include "workspace/janelas/FaixaFiltros.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLayoutItem>
#include <QWidget>

namespace quenvar::workspace {

namespace {

/// As caixas de escolha nunca ficam mais estreitas que o texto mais longo; o que sobra ou falta de
/// largura fica com os campos de texto ("Nome ou CNPJ", "Número").
void CaixasComTextoInteiro(QBoxLayout* linha) {
    for (int i = 0; i < linha->count(); ++i) {
        QWidget* w = linha->itemAt(i)->widget();
        if (!w)
            continue;
        auto caixas = w->findChildren<QComboBox*>();
        if (auto* c = qobject_cast<QComboBox*>(w))
            caixas << c;
        for (QComboBox* c : caixas) {
            c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
            c->setSizePolicy(QSizePolicy::Minimum, c->sizePolicy().verticalPolicy());
        }
    }
}

} // namespace

void DividirFaixaFiltros(QBoxLayout* faixa, QWidget* primeiraDaSegunda, QWidget* atualizar) {
    auto* pai = qobject_cast<QBoxLayout*>(faixa->parent());
    const int inicio = faixa->indexOf(primeiraDaSegunda);
    if (!pai || inicio < 0)
        return;
    auto* segunda = new QHBoxLayout;
    segunda->setObjectName(faixa->objectName() + QStringLiteral("2"));
    while (faixa->count() > inicio) {
        QLayoutItem* item = faixa->takeAt(inicio);
        // Os espaços da linha antiga saem: os filtros ficam juntos à esquerda e o botão de
        // atualizar na ponta direita.
        if (item->spacerItem())
            delete item;
        else
            segunda->addItem(item);
    }
    const int pos = segunda->indexOf(atualizar);
    segunda->insertStretch(pos < 0 ? segunda->count() : pos, 1);
    pai->insertLayout(pai->indexOf(faixa) + 1, segunda);
    CaixasComTextoInteiro(faixa);
    CaixasComTextoInteiro(segunda);
}

} // namespace quenvar::workspace
