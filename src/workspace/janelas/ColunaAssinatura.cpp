// SPDX-License-Identifier: Apache-2.0
#include "workspace/janelas/ColunaAssinatura.h"

#include "data/ConsultaLista.h"
#include "workspace/Autenticidade.h"

#include <QPainter>
#include <QPainterPath>

namespace quenvar::workspace {

namespace {

// Draws a 16 x 16 shield on a transparent pixmap, filled with `cor` and outlined in a darker shade
// of it; `sinal` picks the white mark on top: 0 a check, 1 an X, any other value a bold "?".
QPixmap Escudo(QColor cor, int sinal) {
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    QPainterPath escudo;
    // The outline is symmetric around x = 8: the top point at (8,1), the shoulders at (2,3) and
    // (14,3), and two cubic curves meeting at the bottom tip (8,15).
    escudo.moveTo(8, 1);
    escudo.lineTo(14, 3);
    escudo.cubicTo(14, 10, 11, 13, 8, 15);
    escudo.cubicTo(5, 13, 2, 10, 2, 3);
    escudo.closeSubpath();
    g.setBrush(cor);
    g.setPen(QPen(cor.darker(150), 1));
    g.drawPath(escudo);
    // A 1.8 px pen with round caps and joins keeps the small mark readable at 16 px; no brush, so
    // the check stroke is not filled as a shape.
    g.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    g.setBrush(Qt::NoBrush);
    if (sinal == 0) {
        QPainterPath visto;
        visto.moveTo(5, 8);
        visto.lineTo(7.3, 10.3);
        visto.lineTo(11, 5.5);
        g.drawPath(visto);
    } else if (sinal == 1) {
        g.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
        g.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
    } else {
        QFont f = g.font();
        f.setPixelSize(10);
        f.setBold(true);
        g.setFont(f);
        g.drawText(QRectF(2, 1, 12, 13), Qt::AlignCenter, QStringLiteral("?"));
    }
    return p;
}

} // namespace

QPixmap IconeAssinatura(const QString& texto) {
    // Function-local statics: each of the three icons is painted once, on the first call, and the
    // same pixmap is returned for every cell after that.
    static const QPixmap valida = Escudo(QColor(0x2E, 0xA8, 0x3A), 0);
    static const QPixmap invalida = Escudo(QColor(0xD6, 0x2B, 0x2B), 1);
    static const QPixmap outra = Escudo(QColor(0x8A, 0x8A, 0x8A), 2);
    // Exact text match only; any other text, empty included, gets the gray "?" shield.
    if (texto == QStringLiteral("Válida"))
        return valida;
    if (texto == QStringLiteral("Inválida"))
        return invalida;
    return outra;
}

// Each role is derived from the one text that TextoAssinatura builds from the ASSINATURA and
// SITUACAO columns, so the icon, the shown text and the tooltip always agree.
QVariant DadoAssinatura(const data::TConsultaLista& lista, int linha, int papel) {
    const QString texto = TextoAssinatura(lista.Valor(linha, QStringLiteral("ASSINATURA")),
                                          lista.Valor(linha, QStringLiteral("SITUACAO")).toString());
    switch (papel) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return texto;
    case Qt::DecorationRole:
        return IconeAssinatura(texto);
    case Qt::ToolTipRole: {
        // Blank or whitespace-only reasons are dropped; e.g. text "Inválida" with reason "  hash "
        // gives "Inválida: hash", with reason "  " just "Inválida".
        const QString motivo = lista.Valor(linha, QStringLiteral("ASSINATURAMOTIVO")).toString().trimmed();
        return motivo.isEmpty() ? texto : texto + QStringLiteral(": ") + motivo;
    }
    default:
        return {};
    }
}

} // namespace quenvar::workspace
