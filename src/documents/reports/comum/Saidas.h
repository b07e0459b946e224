// SPDX-License-Identifier: Apache-2.0
// Saídas de uma execução de relatórios: os documentos montados, na ordem, viram um só PDF, um
// trabalho de impressão ou imagens de página.
#pragma once

#include "documents/reports/comum/Pagina.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <vector>

class QPrinter;

namespace quenvar::documents::relatorios {

/// Grava todas as páginas dos documentos num PDF (texto vetorial, fontes embutidas), escrito
/// direto com QPdfWriter. O arquivo só aparece completo: grava ao lado e renomeia. Lança
/// std::runtime_error com mensagem em pt-BR quando não consegue gravar.
void GravarPDF(const std::vector<TDocumentoRelatorio>& documentos, const QString& caminho);
/// O mesmo PDF em memória.
QByteArray GerarPDF(const std::vector<TDocumentoRelatorio>& documentos);
/// Imagem de uma página a `dpi` pontos por polegada, fundo branco.
QImage ImagemPagina(const TPagina& pagina, double dpi);
/// Uma imagem PNG por página na pasta ("pagina-001.png", ...), na ordem da execução; devolve os
/// caminhos. Lança std::runtime_error quando a pasta ou um arquivo não pode ser gravado.
QStringList GravarPNG(const std::vector<TDocumentoRelatorio>& documentos, const QString& pasta, double dpi);
/// Pinta todas as páginas na impressora (ou na impressora da prévia), uma folha por página.
void ImprimirPaginas(const std::vector<TDocumentoRelatorio>& documentos, QPrinter& impressora);
/// Quantidade de páginas da execução.
int TotalPaginas(const std::vector<TDocumentoRelatorio>& documentos);

} // namespace quenvar::documents::relatorios
