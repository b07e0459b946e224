// SPDX-License-Identifier: Apache-2.0
// Pontos de entrada do DACTE para a área de trabalho (prévia) e para o quenvar-cli (PDF, PNG).
#pragma once

#include "documents/reports/comum/Pagina.h"

#include <QString>
#include <QStringList>
#include <vector>

class QWidget;

namespace quenvar::documents::relatorios {

/// Carrega os CT-e dos arquivos e abre a prévia modal do DACTE. Sem nenhum CT-e nos arquivos:
/// std::runtime_error "Nenhum relatorio foi inicializado."; arquivo ilegível: a falha da carga.
void VisualizarDACTE(QWidget* pai, const QStringList& arquivosXml);

/// Os documentos montados (um por CT-e, na ordem dos arquivos), com as mesmas falhas.
std::vector<TDocumentoRelatorio> MontarDACTEs(const QStringList& arquivosXml);

/// Grava o DACTE dos arquivos num PDF (todos os CT-e, um depois do outro).
void GravarPDFDACTE(const QStringList& arquivosXml, const QString& saida);

} // namespace quenvar::documents::relatorios
