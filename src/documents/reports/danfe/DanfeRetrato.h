// SPDX-License-Identifier: Apache-2.0
// Montagem do DANFE retrato (A4) em páginas de elementos.
#pragma once

#include "documents/nfe/NotasFiscais.h"
#include "documents/reports/comum/Pagina.h"
#include "documents/reports/danfe/ConfiguracoesDANFE.h"

#include <vector>

namespace quenvar::documents::relatorios {

/// Onde cada item foi parar (para conferência): índice em Det → página (a partir de 1).
struct TDistribuicaoDANFE {
    std::vector<int> PaginaDoItem;
    int PaginaContinuacao = 0; ///< primeira página da continuação das informações (0: não há)
};

/// Monta o DANFE de um documento. O título é a chave de acesso (44 dígitos); as páginas levam
/// "fl. n/N" com N do próprio documento.
TDocumentoRelatorio MontarDANFE(const nfe::TNFe& nfe, const TConfiguracoesDANFE& cfg = {},
                                TDistribuicaoDANFE* distribuicao = nullptr);

} // namespace quenvar::documents::relatorios
