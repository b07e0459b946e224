// SPDX-License-Identifier: Apache-2.0
#include "app/Logo.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

namespace quenvar::app {

QPixmap LogoQuenvar(int lado) {
    QPixmap imagem(lado, lado);
    // Filling with transparent first matters because a new QPixmap starts with undefined contents,
    // and the corners outside the rounded square must stay see-through.
    imagem.fill(Qt::transparent);
    QPainter p(&imagem);
    p.setRenderHint(QPainter::Antialiasing);
    // Every shape is placed on a 100-unit grid scaled by u, so one set of coordinates serves any
    // size. For lado = 64, u = 0.64 and the background square spans 2.56 to 61.44 pixels, with a
    // corner radius of 11.52.
    const qreal u = lado / 100.0;

    // Fundo: quadrado arredondado azul.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1f, 0x5f, 0xa8));
    p.drawRoundedRect(QRectF(4 * u, 4 * u, 92 * u, 92 * u), 18 * u, 18 * u);

    // Documento com a ponta dobrada.
    QPainterPath folha;
    folha.moveTo(26 * u, 16 * u);
    folha.lineTo(62 * u, 16 * u);
    folha.lineTo(76 * u, 30 * u);
    folha.lineTo(76 * u, 84 * u);
    folha.lineTo(26 * u, 84 * u);
    folha.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(folha);
    p.setBrush(QColor(0xc8, 0xd8, 0xee));
    QPainterPath dobra;
    dobra.moveTo(62 * u, 16 * u);
    dobra.lineTo(62 * u, 30 * u);
    dobra.lineTo(76 * u, 30 * u);
    dobra.closeSubpath();
    p.drawPath(dobra);

    // Linhas do documento e a marca de recebido.
    p.setBrush(QColor(0x9a, 0xb4, 0xd6));
    // This draws three bars at y = 36, 45 and 54 units, each 34 units wide and 3.5 units tall.
    for (int i = 0; i < 3; ++i)
        p.drawRect(QRectF(33 * u, (36 + i * 9) * u, 34 * u, 3.5 * u));
    // The pen width scales with u so the check mark keeps its proportion at any size.
    QPen verde(QColor(0x2e, 0x9e, 0x4f), 7 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(verde);
    p.setBrush(Qt::NoBrush);
    QPainterPath visto;
    visto.moveTo(37 * u, 68 * u);
    visto.lineTo(46 * u, 76 * u);
    visto.lineTo(64 * u, 58 * u);
    p.drawPath(visto);
    return imagem;
}

} // namespace quenvar::app
