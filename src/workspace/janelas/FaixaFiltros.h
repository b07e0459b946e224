// SPDX-License-Identifier: Apache-2.0
// A faixa de filtros de cima das abas NF-e e CT-e em duas linhas, para que nenhuma caixa corte o
// seu texto ("Tod" em vez de "Todos") no tamanho normal da janela.
#pragma once

class QBoxLayout;
class QWidget;

namespace quenvar::workspace {

/// Leva `primeiraDaSegunda` e tudo o que vem depois dela na faixa para uma segunda linha logo
/// abaixo (com um espaço antes de `atualizar`, que fica na ponta direita), e deixa cada caixa de
/// escolha das duas linhas com a largura do seu texto mais longo.
void DividirFaixaFiltros(QBoxLayout* faixa, QWidget* primeiraDaSegunda, QWidget* atualizar);

} // namespace quenvar::workspace
