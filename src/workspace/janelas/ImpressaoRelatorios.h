// SPDX-License-Identifier: Apache-2.0
// Liga os botões de impressão da área de trabalho às prévias do DANFE e do DACTE.
#pragma once

#include "workspace/ImpressaoDocumentos.h"

namespace quenvar::workspace {

class TImpressaoRelatorios final : public IImpressaoDocumentos {
public:
    void ImprimirNFe(QWidget* pai, const QStringList& arquivosXml) override;
    void ImprimirCTe(QWidget* pai, const QStringList& arquivosXml) override;
};

} // namespace quenvar::workspace
