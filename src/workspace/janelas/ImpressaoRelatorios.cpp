// SPDX-License-Identifier: Apache-2.0
#include "workspace/janelas/ImpressaoRelatorios.h"

#include "documents/reports/dacte/VisualizarDACTE.h"
#include "documents/reports/danfe/ImpressaoDANFE.h"

namespace quenvar::workspace {

void TImpressaoRelatorios::ImprimirNFe(QWidget* pai, const QString& arquivoXml) {
    documents::relatorios::VisualizarDANFE(pai, {arquivoXml});
}

void TImpressaoRelatorios::ImprimirCTe(QWidget* pai, const QString& arquivoXml) {
    documents::relatorios::VisualizarDACTE(pai, {arquivoXml});
}

} // namespace quenvar::workspace
