// SPDX-License-Identifier: Apache-2.0
#include "documents/reports/comum/Pintura.h"

#include "documents/reports/comum/Medidor.h"

#include <QGlyphRun>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QVarLengthArray>
#include <array>
#include <memory>

namespace quenvar::documents::relatorios {

namespace {

// O glifo e o avanço de cada caractere latino de uma fonte, guardados na primeira vez: cada linha
// vira um QGlyphRun já posicionado, sem moldar o texto de novo a cada página e documento. Só
// números: valem em qualquer thread e sobrevivem a ela.
//
// O passo de um glifo ao seguinte é o avanço medido na montagem (AvancoTabelado), não o do
// dispositivo: o avanço do dispositivo vem arredondado a pixels inteiros da fonte pequena e
// deixava a linha pintada mais larga (ou mais estreita) que a medida, e o texto saía da caixa.
struct TGlifos {
    std::array<quint32, CFaixaTabelada> Glifo{};
    std::array<double, CFaixaTabelada> Avanco;
    std::array<bool, CFaixaTabelada> Lido{};
};

// As tabelas por fonte, uma por thread (sem trava na pintura).
TGlifos& GlifosDaThread(const TFonte& f) {
    // Procurada uma vez por fonte em cada página: poucas dezenas de fontes, busca linear.
    thread_local std::vector<std::pair<TFonte, std::unique_ptr<TGlifos>>> tabelas;
    for (auto& [fonte, tabela] : tabelas)
        if (fonte == f)
            return *tabela;
    return *tabelas.emplace_back(f, std::make_unique<TGlifos>()).second;
}

// A fonte como o dispositivo a resolve (o mesmo motor que o drawText usaria). Vale só durante a
// pintura de uma página: o motor de fontes do Qt pertence ao cache da thread que o resolveu e é
// destruído com ela, então nenhuma QFont passa de uma pintura para outra (nem de uma thread para
// outra). Resolver de novo é uma busca no cache de fontes da própria thread.
struct TFonteDispositivo {
    TFonte Medida;
    QFont Fonte;
    QRawFont Bruta;
    TGlifos& Tabela;

    TFonteDispositivo(const TFonte& medida, const QFont& f)
        : Medida(medida), Fonte(f), Bruta(QRawFont::fromFont(f)), Tabela(GlifosDaThread(medida)) {}

    // Glifo da fonte principal para o caractere; 0 quando ela não o tem (o Qt buscaria outra fonte).
    quint32 GlifoDe(char16_t u) {
        if (!Tabela.Lido[u]) {
            const QChar c(u);
            int n = 1;
            quint32 g = 0;
            if (!Bruta.isValid())
                return 0;
            if (Bruta.glyphIndexesForChars(&c, 1, &g, &n) && n == 1 && g != 0)
                Tabela.Avanco[u] = AvancoTabelado(u, Medida);
            Tabela.Glifo[u] = g;
            Tabela.Lido[u] = true;
        }
        return Tabela.Glifo[u];
    }
    double AvancoDe(char16_t u) const { return Tabela.Avanco[u]; }
};

// As fontes de uma página, resolvidas na primeira vez que um texto as usa.
class TFontesPagina {
public:
    TFontesPagina(double dpi, const QPaintDevice* dispositivo) : Dpi(dpi), Dispositivo(dispositivo) {}
    TFonteDispositivo& operator()(const TFonte& f) {
        for (const auto& d : Fontes)
            if (d->Medida == f)
                return *d;
        const QFont q = f.ParaDispositivo(Dpi);
        return *Fontes.emplace_back(std::make_unique<TFonteDispositivo>(f, Dispositivo ? QFont(q, Dispositivo) : q));
    }

private:
    double Dpi;
    const QPaintDevice* Dispositivo;
    std::vector<std::unique_ptr<TFonteDispositivo>> Fontes;
};

struct TPintor {
    QPainter& P;
    TFontesPagina& Fontes;

    // Canetas de linhas e quadros com o mesmo canto (sem efeito num segmento só): linha e quadro
    // da mesma espessura usam a mesma caneta, sem troca de estado entre eles.
    static QPen Caneta(double espessura, Qt::PenStyle estilo) {
        return QPen(Qt::black, espessura, estilo, Qt::SquareCap, Qt::MiterJoin);
    }

    // Os glifos de todos os textos da página com a mesma fonte e cor vão num QGlyphRun só, pintado
    // depois do resto da página (nada no relatório cobre texto): um objeto de texto por fonte no
    // PDF, em vez de um por linha com a sua troca de estado. As posições são as mesmas.
    struct TLote {
        TFonteDispositivo* Fonte;
        QRgb Cor;
        QList<quint32> Glifos;
        QList<QPointF> Posicoes;
    };
    // Linha com caractere fora da fonte principal (ou da faixa latina): o drawText resolve.
    struct TLinhaAvulsa {
        TFonteDispositivo* Fonte;
        QRgb Cor;
        QPointF Base;
        QString Texto;
    };
    std::vector<TLote> Lotes;
    std::vector<TLinhaAvulsa> Avulsas;

    TLote& LoteDe(TFonteDispositivo& f, QRgb cor) {
        for (TLote& l : Lotes)
            if (l.Fonte == &f && l.Cor == cor)
                return l;
        return Lotes.emplace_back(TLote{&f, cor, {}, {}});
    }

    // Uma linha com a linha de base em `base`.
    void Linha(TFonteDispositivo& f, QRgb cor, QPointF base, const QString& linha) {
        for (const QChar c : linha) {
            const char16_t u = c.unicode();
            if (!CaractereTabelado(u) || f.GlifoDe(u) == 0) {
                Avulsas.push_back({&f, cor, base, linha});
                return;
            }
        }
        TLote& lote = LoteDe(f, cor);
        double x = base.x();
        for (const QChar c : linha) {
            lote.Glifos.push_back(f.Tabela.Glifo[c.unicode()]);
            lote.Posicoes.push_back(QPointF(x, base.y()));
            x += f.AvancoDe(c.unicode());
        }
    }

    void Cor(QRgb cor) {
        const QColor c = QColor::fromRgb(cor);
        if (P.pen().style() == Qt::NoPen || P.pen().color() != c)
            P.setPen(c);
    }

    // Os textos guardados, por cima do resto da página.
    void Textos() {
        for (const TLote& l : Lotes) {
            if (l.Glifos.isEmpty())
                continue;
            Cor(l.Cor);
            QGlyphRun run;
            run.setRawFont(l.Fonte->Bruta);
            run.setGlyphIndexes(l.Glifos);
            run.setPositions(l.Posicoes);
            P.drawGlyphRun(QPointF(0, 0), run);
        }
        for (const TLinhaAvulsa& a : Avulsas) {
            Cor(a.Cor);
            P.setFont(a.Fonte->Fonte);
            P.drawText(a.Base, a.Texto);
        }
        Lotes.clear();
        Avulsas.clear();
    }

    void operator()(const TRetangulo& r) const {
        if (r.Preenchido) {
            P.fillRect(r.Area, QColor::fromRgb(r.Cor));
            return;
        }
        P.setPen(Caneta(r.Espessura, Qt::SolidLine));
        P.setBrush(Qt::NoBrush);
        P.drawRect(r.Area);
    }
    void operator()(const TLinha& l) const {
        P.setPen(Caneta(l.Espessura, l.Tracejada ? Qt::DotLine : Qt::SolidLine));
        P.drawLine(l.De, l.Ate);
    }
    void operator()(const TTexto& t) {
        if (t.Linhas.isEmpty())
            return;
        TFonteDispositivo& fonte = Fontes(t.Fonte);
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
            Linha(fonte, t.Cor, QPointF(x, y + asc), linha);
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
        if (i.Ajuste == TAjusteImagem::Esticada) {
            P.drawImage(i.Area, i.Imagem);
            return;
        }
        const QSizeF tam = i.Ajuste == TAjusteImagem::Natural
                               ? QSizeF(i.Imagem.size())
                               : QSizeF(i.Imagem.size()).scaled(i.Area.size(), Qt::KeepAspectRatio);
        const QRectF alvo(i.Area.center().x() - tam.width() / 2, i.Area.center().y() - tam.height() / 2, tam.width(),
                          tam.height());
        if (i.Ajuste != TAjusteImagem::Natural) {
            P.drawImage(alvo, i.Imagem);
            return;
        }
        P.save();
        P.setClipRect(i.Area, Qt::IntersectClip);
        P.drawImage(alvo, i.Imagem);
        P.restore();
    }
};

} // namespace

void PintarPagina(QPainter& pintor, const TPagina& pagina, double dpi) {
    pintor.save();
    pintor.scale(dpi / 96.0, dpi / 96.0);
    pintor.setRenderHint(QPainter::Antialiasing, true);
    pintor.setRenderHint(QPainter::TextAntialiasing, true);
    TFontesPagina fontes(dpi, pintor.device());
    TPintor p{pintor, fontes, {}, {}};
    const std::vector<TElemento>& elementos = pagina.Elementos();
    QVarLengthArray<QLineF, 32> linhas;
    for (size_t i = 0; i < elementos.size(); ++i) {
        // Linhas contínuas seguidas com a mesma espessura (as colunas de um item) vão num traço só:
        // o mesmo desenho, com uma operação do dispositivo em vez de uma por linha.
        const auto* l = std::get_if<TLinha>(&elementos[i]);
        if (!l || l->Tracejada) {
            std::visit(p, elementos[i]);
            continue;
        }
        linhas.clear();
        linhas.append(QLineF(l->De, l->Ate));
        for (const TLinha* m; i + 1 < elementos.size() && (m = std::get_if<TLinha>(&elementos[i + 1])) &&
                              !m->Tracejada && m->Espessura == l->Espessura;
             ++i)
            linhas.append(QLineF(m->De, m->Ate));
        pintor.setPen(TPintor::Caneta(l->Espessura, Qt::SolidLine));
        pintor.drawLines(linhas.constData(), static_cast<int>(linhas.size()));
    }
    p.Textos();
    pintor.restore();
}

} // namespace quenvar::documents::relatorios
