// SPDX-License-Identifier: Apache-2.0
// O gerador de PDF da exportação: DANFE ou DACTE de um arquivo, pelas funções públicas dos
// relatórios. A leitura e a montagem das páginas rodam em paralelo; a pintura no PDF, uma por vez:
// as fontes resolvidas da pintura são compartilhadas entre as threads e o motor de fontes do Qt
// não aguenta duas pinturas ao mesmo tempo (falha de segmentação em QFontEngineFT).
#pragma once

#include "documents/reports/comum/Saidas.h"
#include "documents/reports/dacte/VisualizarDACTE.h"
#include "documents/reports/danfe/ImpressaoDANFE.h"
#include "workspace/Exportacao.h"

#include <mutex>

namespace quenvar::workspace {

inline TGeradorPDF GeradorPDFRelatorios() {
    return [](const QString& arquivoXml, bool cte) {
        using namespace documents::relatorios;
        const auto documentos = cte ? MontarDACTEs({arquivoXml}) : MontarDANFEs({arquivoXml});
        static std::mutex pintura;
        std::lock_guard lk(pintura);
        return GerarPDF(documentos);
    };
}

} // namespace quenvar::workspace
