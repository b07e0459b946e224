// SPDX-License-Identifier: Apache-2.0
#include "workspace/janelas/ImpressaoRelatorios.h"

#include "documents/reports/dacte/VisualizarDACTE.h"
#include "documents/reports/danfe/ImpressaoDANFE.h"

namespace quenvar::workspace {

// Passes the whole list of XML files and the parent widget to the DANFE viewer.
void TImpressaoRelatorios::ImprimirNFe(QWidget* pai, const QStringList& arquivosXml) {
    documents::relatorios::VisualizarDANFE(pai, arquivosXml);
}

// Same as ImprimirNFe, but through the DACTE viewer.
void TImpressaoRelatorios::ImprimirCTe(QWidget* pai, const QStringList& arquivosXml) {
    documents::relatorios::VisualizarDACTE(pai, arquivosXml);
}

} // namespace quenvar::workspace
