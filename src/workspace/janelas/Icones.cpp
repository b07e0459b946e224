// SPDX-License-Identifier: Apache-2.0
#include "workspace/janelas/Icones.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace quenvar::workspace {

namespace {

// A 16 x 16 ball whose gradient centre at (6, 5) is off to the upper left. The 13-pixel ellipse
// starts at 1.5, so its 1-pixel outline stays inside the pixmap.
QPixmap Bola(QColor cor) {
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    QRadialGradient brilho(QPointF(6, 5), 9);
    brilho.setColorAt(0, cor.lighter(170));
    brilho.setColorAt(1, cor.darker(115));
    g.setBrush(brilho);
    g.setPen(QPen(cor.darker(160), 1));
    g.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    return p;
}

} // namespace

// The function-local static draws the three balls on the first call only. Their order (green, red,
// yellow) matches the indices from IndiceStatus; any other index gives a null QPixmap.
QPixmap IconeStatus(int indice) {
    static const QPixmap bolas[] = {Bola(QColor(0x2E, 0xA8, 0x3A)), Bola(QColor(0xD6, 0x2B, 0x2B)),
                                    Bola(QColor(0xF2, 0xC8, 0x1F))};
    return (indice >= 0 && indice < 3) ? bolas[indice] : QPixmap();
}

// The comparison is exact and case-sensitive. Example: "autorizado" returns -1, so no icon is
// shown.
int IndiceStatus(const QString& cStat) {
    if (cStat == QStringLiteral("Autorizado"))
        return 0;
    if (cStat == QStringLiteral("Cancelado"))
        return 1;
    if (cStat == QStringLiteral("Denegado"))
        return 2;
    return -1;
}

QPixmap IconeManifestado() {
    // Drawn once by the immediately invoked lambda, then shared by later calls.
    static const QPixmap figura = [] {
        QPixmap p(16, 16);
        p.fill(Qt::transparent);
        QPainter g(&p);
        g.setRenderHint(QPainter::Antialiasing);
        g.setBrush(QColor(0x2E, 0xA8, 0x3A));
        g.setPen(QPen(QColor(0x1B, 0x6E, 0x25), 1));
        g.drawEllipse(QRectF(1, 1, 14, 14));
        g.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath visto;
        visto.moveTo(4.5, 8.5);
        visto.lineTo(7, 11);
        visto.lineTo(11.5, 5.5);
        // The brush is cleared so the open check path is only stroked and not filled.
        g.setBrush(Qt::NoBrush);
        g.drawPath(visto);
        return p;
    }();
    return figura;
}

QPixmap IconeMarca(int indice) {
    const auto desenhar = [](bool marcada) {
        QPixmap p(12, 12);
        p.fill(Qt::transparent);
        QPainter g(&p);
        g.setRenderHint(QPainter::Antialiasing);
        g.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
        g.setBrush(Qt::white);
        g.drawRect(QRectF(0.5, 0.5, 11, 11));
        if (marcada) {
            g.setPen(QPen(QColor(0x10, 0x10, 0x10), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            QPainterPath visto;
            visto.moveTo(2.5, 6);
            visto.lineTo(5, 8.5);
            visto.lineTo(9.5, 3);
            g.setBrush(Qt::NoBrush);
            g.drawPath(visto);
        }
        return p;
    };
    // Array order fixes the indices: 0 is the checked box and 1 the empty one.
    static const QPixmap caixas[] = {desenhar(true), desenhar(false)};
    return (indice == 0 || indice == 1) ? caixas[indice] : QPixmap();
}

// Drawn again on every call; nothing is cached. drawArc takes 1/16 degree units, so the arc starts
// at 60° and spans 270°.
QPixmap IconeAtualizar() {
    QPixmap p(24, 24);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(QColor(0x1F, 0x6F, 0xB5), 2.5, Qt::SolidLine, Qt::RoundCap));
    g.drawArc(QRectF(4, 4, 16, 16), 60 * 16, 270 * 16);
    QPainterPath ponta;
    ponta.moveTo(14, 2);
    ponta.lineTo(20, 5.5);
    ponta.lineTo(14, 9);
    ponta.closeSubpath();
    g.setBrush(QColor(0x1F, 0x6F, 0xB5));
    g.setPen(Qt::NoPen);
    g.drawPath(ponta);
    return p;
}

// Drawn top to bottom, so the lower sheet is painted over the printer body.
QPixmap IconeImprimir() {
    QPixmap p(24, 24);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(QColor(0x30, 0x30, 0x30), 1.2));
    g.setBrush(Qt::white);
    g.drawRect(QRectF(6.5, 2.5, 11, 7));
    g.setBrush(QColor(0x70, 0x70, 0x70));
    g.drawRoundedRect(QRectF(2.5, 9.5, 19, 8), 2, 2);
    g.setBrush(Qt::white);
    g.drawRect(QRectF(6.5, 14.5, 11, 7));
    return p;
}

} // namespace quenvar::workspace
