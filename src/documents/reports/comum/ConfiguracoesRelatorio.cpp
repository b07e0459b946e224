// SPDX-License-Identifier: Apache-2.0
#include "documents/reports/comum/ConfiguracoesRelatorio.h"

#include <QFileInfo>
#include <QLocale>
#include <atomic>
#include <cmath>
#include <stdexcept>

namespace quenvar::documents::relatorios {

namespace {
// Lida por qualquer thread que monta relatórios (a exportação monta em paralelo).
std::atomic<double> margemRelatorios{CMargemPadraoRelatorios};
} // namespace

QString ProblemaMargemRelatorios(double mm) {
    // isfinite rejects NaN and infinities first; both limits are inclusive, so 3.5 and 10.0 are
    // accepted.
    if (std::isfinite(mm) && mm >= CMargemMinimaRelatorios && mm <= CMargemMaximaRelatorios)
        return {};
    const QLocale brasil(QLocale::Portuguese, QLocale::Brazil);
    return QStringLiteral("A margem dos relatórios deve ficar entre %1 e %2 mm: com menos a impressora corta o "
                          "canhoto e a última linha; com mais os quadros do DANFE e do DACTE não cabem na folha.")
        .arg(brasil.toString(CMargemMinimaRelatorios, 'f', 1), brasil.toString(CMargemMaximaRelatorios, 'f', 1));
}

void DefinirMargemRelatorios(double mm) {
    const QString problema = ProblemaMargemRelatorios(mm);
    if (!problema.isEmpty())
        throw std::invalid_argument(problema.toStdString());
    // The value is stored only after validation; the atomic store lets report threads read either
    // the old margin or the new one, never a partial value.
    margemRelatorios = mm;
}

double MargemRelatorios() {
    return margemRelatorios;
}

QImage TFiscalDFeReport::CarregarLogo() const {
    if (Logo.trimmed().isEmpty())
        return {};
    QImage imagem;
    // An existing file is loaded and returned even when it cannot be decoded; the text is then not
    // tried as image data.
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
