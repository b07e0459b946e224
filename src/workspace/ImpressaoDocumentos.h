// SPDX-License-Identifier: Apache-2.0
// Impressão do DANFE e do DACTE a partir do XML guardado na pasta da empresa. A área de trabalho
// acha o arquivo e chama esta interface; a implementação fica com os relatórios.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace quenvar::workspace {
class IImpressaoDocumentos {
public:
    virtual ~IImpressaoDocumentos() = default;
    /// DANFE de cada arquivo, numa prévia só (todas as páginas de todos).
    virtual void ImprimirNFe(QWidget* pai, const QStringList& arquivosXml) = 0;
    /// DACTE de cada arquivo, numa prévia só.
    virtual void ImprimirCTe(QWidget* pai, const QStringList& arquivosXml) = 0;
};
} // namespace quenvar::workspace
