// SPDX-License-Identifier: Apache-2.0
#include "documents/reports/comum/Pintura.h"

#include "documents/reports/comum/Medidor.h"

#include <QPainter>
#include <QPainterPath>

namespace quenvar::documents::relatorios {

namespace {

struct TPintor {
    QPainter& P;
    double Dpi;

    void operator()(const TRetangulo& r) const {
        if (r.Preenchido) {
            P.fillRect(r.Area, QColor::fromRgb(r.Cor));
            return;
        }
        QPen caneta(Qt::black, r.Espessura);
        caneta.setJoinStyle(Qt::MiterJoin);
        P.setPen(caneta);
        P.setBrush(Qt::NoBrush);
        P.drawRect(r.Area);
    }
    void operator()(const TLinha& l) const {
        QPen caneta(Qt::black, l.Espessura, l.Tracejada ? Qt::DotLine : Qt::SolidLine);
        P.setPen(caneta);
        P.drawLine(l.De, l.Ate);
    }
    void operator()(const TTexto& t) const {
        if (t.Linhas.isEmpty())
            return;
        P.setFont(t.Fonte.ParaDispositivo(Dpi));
        P.setPen(QColor::fromRgb(t.Cor));
        const double alt = AlturaLinha(t.Fonte);
        const double asc = Ascendente(t.Fonte);
        const double total = alt * t.Linhas.size();
        double y = t.Area.top();
        if (t.Alinhamento & Qt::AlignVCenter)
            y += (t.Area.height() - total) / 2;
        else if (t.Alinhamento & Qt::AlignBottom)
            y += t.Area.height() - total;
        const Qt::Alignment h = t.Alinhamento & Qt::AlignHorizontal_Mask;
        for (const QString& linha : t.Linhas) {
            const double larg = LarguraTexto(linha, t.Fonte);
            double x = t.Area.left();
            if (h & Qt::AlignHCenter)
                x += (t.Area.width() - larg) / 2;
            else if (h & Qt::AlignRight)
                x += t.Area.width() - larg;
            // Cada linha pela linha de base medida na montagem: o mesmo lugar em toda resolução.
            P.drawText(QPointF(x, y + asc), linha);
            y += alt;
        }
    }
    void operator()(const TCodigoBarras& c) const {
        QPainterPath caminho;
        const QRectF& a = c.Area;
        for (const QRectF& b : c.Barras)
            caminho.addRect(QRectF(a.left() + b.left() * a.width(), a.top() + b.top() * a.height(),
                                   b.width() * a.width(), b.height() * a.height()));
        P.fillPath(caminho, Qt::black);
    }
    void operator()(const TImagem& i) const {
        if (i.Imagem.isNull())
            return;
        const QSizeF tam = QSizeF(i.Imagem.size()).scaled(i.Area.size(), Qt::KeepAspectRatio);
        const QRectF alvo(i.Area.center().x() - tam.width() / 2, i.Area.center().y() - tam.height() / 2, tam.width(),
                          tam.height());
        P.drawImage(alvo, i.Imagem);
    }
};

} // namespace

void PintarPagina(QPainter& pintor, const TPagina& pagina, double dpi) {
    pintor.save();
    pintor.scale(dpi / 96.0, dpi / 96.0);
    pintor.setRenderHint(QPainter::Antialiasing, true);
    pintor.setRenderHint(QPainter::TextAntialiasing, true);
    const TPintor p{pintor, dpi};
    for (const TElemento& e : pagina.Elementos())
        std::visit(p, e);
    pintor.restore();
}

} // namespace quenvar::documents::relatorios
