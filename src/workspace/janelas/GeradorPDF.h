// SPDX-License-Identifier: Apache-2.0
// O gerador de PDF da exportação: DANFE ou DACTE de um arquivo, pelas funções públicas dos
// relatórios. Leitura, montagem e pintura rodam inteiras na thread de quem chama (a pintura dos
// relatórios vale em qualquer thread), um documento por núcleo ao mesmo tempo.
#pragma once

#include "documents/reports/comum/Saidas.h"
#include "documents/reports/dacte/VisualizarDACTE.h"
#include "documents/reports/danfe/ImpressaoDANFE.h"
#include "workspace/Exportacao.h"

namespace quenvar::workspace {

inline TGeradorPDF GeradorPDFRelatorios() {
    return [](const QString& arquivoXml, bool cte) {
        using namespace documents::relatorios;
        return GerarPDF(cte ? MontarDACTEs({arquivoXml}) : MontarDANFEs({arquivoXml}));
    };
}

} // namespace quenvar::workspace
