// SPDX-License-Identifier: Apache-2.0
#include "documents/reports/comum/ConfiguracoesRelatorio.h"

#include <QFileInfo>

namespace quenvar::documents::relatorios {

QImage TFiscalDFeReport::CarregarLogo() const {
    if (Logo.trimmed().isEmpty())
        return {};
    QImage imagem;
    if (QFileInfo::exists(Logo)) {
        imagem.load(Logo);
        return imagem;
    }
    // Os dados da imagem podem vir no próprio texto (Base64 ou bytes brutos).
    const QByteArray bytes = Logo.toLatin1();
    if (!imagem.loadFromData(QByteArray::fromBase64(bytes)))
        imagem.loadFromData(bytes);
    return imagem;
}

} // namespace quenvar::documents::relatorios
