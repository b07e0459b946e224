// SPDX-License-Identifier: Apache-2.0
// O seletor de arquivos e pastas de todas as janelas: o do próprio Qt (não o do ambiente gráfico),
// traduzido, com tamanho e colunas que mostram os títulos inteiros.
#pragma once

#include <QString>

class QFileDialog;
class QWidget;

namespace quenvar::app {

enum class TEscolhaArquivo { Abrir, Salvar, Pasta };

/// Abre o seletor modal e devolve o caminho escolhido; vazio se cancelado.
QString EscolherArquivo(QWidget* pai, TEscolhaArquivo escolha, const QString& titulo, const QString& inicial,
                        const QString& filtro = QString());

/// Prepara um QFileDialog já criado: seletor do Qt em detalhes, do tamanho da tela disponível, e
/// colunas "Tamanho", "Tipo" e "Data de modificação" ajustadas aos títulos ao aparecer.
void PrepararDialogoArquivo(QFileDialog& dialogo);

} // namespace quenvar::app
