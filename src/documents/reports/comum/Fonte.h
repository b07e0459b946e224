// SPDX-License-Identifier: Apache-2.0
// Fonte de um elemento de relatório, descrita por valor (família, pontos, negrito, itálico).
#pragma once

#include <QFont>
#include <QString>

namespace quenvar::documents::relatorios {

/// Famílias métrica-compatíveis com as do leiaute (Times New Roman, Arial, Courier New).
inline const QString CFamiliaSerifada = QStringLiteral("Liberation Serif");
inline const QString CFamiliaSemSerifa = QStringLiteral("Liberation Sans");
inline const QString CFamiliaMono = QStringLiteral("Liberation Mono");

struct TFonte {
    QString Familia = CFamiliaSemSerifa;
    double Pontos = 8.0;
    bool Negrito = false;
    bool Italico = false;

    TFonte ComPontos(double p) const {
        TFonte f = *this;
        f.Pontos = p;
        return f;
    }
    TFonte ComNegrito(bool n = true) const {
        TFonte f = *this;
        f.Negrito = n;
        return f;
    }
    bool operator==(const TFonte&) const = default;

    /// QFont para um dispositivo de `dpi` pontos por polegada cuja pintura está escalada de
    /// 96 para `dpi`: o tamanho sai igual ao da montagem em qualquer dispositivo.
    QFont ParaDispositivo(double dpi) const;
};

/// Nome da família Liberation que substitui a do leiaute ("Times New Roman" → serifada, "Arial"
/// → sem serifa, "Courier New" → mono); outra família fica como está.
QString FamiliaEquivalente(const QString& familiaLeiaute);

} // namespace quenvar::documents::relatorios
