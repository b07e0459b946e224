// SPDX-License-Identifier: Apache-2.0
// O gerador de PDF da exportação: DANFE ou DACTE de um arquivo, pelas funções públicas dos
// relatórios (montagem por documento em qualquer thread; a pintura dos relatórios se serializa).
#pragma once

#include "documents/reports/comum/Saidas.h"
#include "documents/reports/dacte/VisualizarDACTE.h"
#include "documents/reports/danfe/ImpressaoDANFE.h"
#include "workspace/Exportacao.h"

namespace quenvar::workspace {

inline TGeradorPDF GeradorPDFRelatorios() {
    return [](const QString& arquivoXml, bool cte) {
        using namespace documents::relatorios;
        const auto documentos = cte ? MontarDACTEs({arquivoXml}) : MontarDANFEs({arquivoXml});
        return GerarPDF(documentos);
    };
}

} // namespace quenvar::workspace
