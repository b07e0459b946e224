// SPDX-License-Identifier: Apache-2.0
// Impressão do DANFE e do DACTE a partir do XML guardado na pasta da empresa. A área de trabalho
// acha o arquivo e chama esta interface; a implementação fica com os relatórios.
#pragma once

#include <QString>

class QWidget;

namespace quenvar::workspace {
class IImpressaoDocumentos {
public:
    virtual ~IImpressaoDocumentos() = default;
    virtual void ImprimirNFe(QWidget* pai, const QString& arquivoXml) = 0; // DANFE (pré-visualização)
    virtual void ImprimirCTe(QWidget* pai, const QString& arquivoXml) = 0; // DACTE (pré-visualização)
};
} // namespace quenvar::workspace
