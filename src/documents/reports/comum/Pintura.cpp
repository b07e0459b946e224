// SPDX-License-Identifier: Apache-2.0
#include "documents/reports/comum/Pintura.h"

#include "documents/reports/comum/Medidor.h"

#include <QCoreApplication>
#include <QGlyphRun>
#include <QHash>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QVarLengthArray>
#include <array>
#include <memory>
#include <mutex>

namespace quenvar::documents::relatorios {

namespace {

// A fonte como o dispositivo a resolve (mesmo motor de fontes que o drawText usaria), com o
// glifo e o avanço de cada caractere latino guardados na primeira vez: cada linha vira um
// QGlyphRun já posicionado, sem moldar o texto de novo a cada página e documento.
//
// O passo de um glifo ao seguinte é o avanço medido na montagem (AvancoTabelado), não o do
// dispositivo: o avanço do dispositivo vem arredondado a pixels inteiros da fonte pequena e
// deixava a linha pintada mais larga (ou mais estreita) que a medida, e o texto saía da caixa.
struct TFonteDispositivo {
    TFonte Medida;
    QFont Fonte;
    QRawFont Bruta;
    std::array<quint32, CFaixaTabelada> Glifo{};
    std::array<double, CFaixaTabelada> Avanco;
    std::array<bool, CFaixaTabelada> Lido{};

    TFonteDispositivo(const TFonte& medida, const QFont& f) : Medida(medida), Fonte(f), Bruta(QRawFont::fromFont(f)) {}

    // Glifo da fonte principal para o caractere; 0 quando ela não o tem (o Qt buscaria outra fonte).
    quint32 GlifoDe(char16_t u) {
        if (!Lido[u]) {
            Lido[u] = true;
            const QChar c(u);
            int n = 1;
            quint32 g = 0;
            if (Bruta.isValid() && Bruta.glyphIndexesForChars(&c, 1, &g, &n) && n == 1 && g != 0)
                Avanco[u] = AvancoTabelado(u, Medida);
            Glifo[u] = g;
        }
        return Glifo[u];
    }
};

struct TChaveFonteDispositivo {
    TFonte Fonte;
    double DpiPintura;
    int DpiDispositivo;
    bool operator==(const TChaveFonteDispositivo&) const = default;
};
size_t qHash(const TChaveFonteDispositivo& c, size_t semente = 0) {
    return ::qHash(c.Fonte.Familia, semente) ^ ::qHash(c.Fonte.Pontos) ^ ::qHash(c.DpiPintura) ^
           ::qHash(c.DpiDispositivo) ^ (c.Fonte.Negrito ? 0x9e37 : 0) ^ (c.Fonte.Italico ? 0x7f4a : 0);
}

// As fontes resolvidas valem entre documentos e são soltas junto com a aplicação (antes do banco de
// fontes do Qt); a pintura usa o cache com a trava tomada, uma página por vez.
struct TCacheFontes {
    std::mutex Trava;
    QHash<TChaveFonteDispositivo, std::shared_ptr<TFonteDispositivo>> Fontes;
};
TCacheFontes& CacheFontes() {
    static TCacheFontes cache;
    static std::once_flag registro;
    std::call_once(registro, [] { qAddPostRoutine([] { CacheFontes().Fontes.clear(); }); });
    return cache;
}

TFonteDispositivo& FonteDispositivo(const TFonte& f, double dpi, const QPaintDevice* dispositivo) {
    auto& fontes = CacheFontes().Fontes;
    const TChaveFonteDispositivo chave{f, dpi, dispositivo ? dispositivo->logicalDpiY() : 0};
    auto it = fontes.find(chave);
    if (it == fontes.end()) {
        const QFont q = f.ParaDispositivo(dpi);
        it = fontes.insert(chave, std::make_shared<TFonteDispositivo>(f, dispositivo ? QFont(q, dispositivo) : q));
    }
    return *it.value();
}

struct TPintor {
    QPainter& P;
    double Dpi;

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
            lote.Glifos.push_back(f.Glifo[c.unicode()]);
            lote.Posicoes.push_back(QPointF(x, base.y()));
            x += f.Avanco[c.unicode()];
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
        TFonteDispositivo& fonte = FonteDispositivo(t.Fonte, Dpi, P.device());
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
    const std::lock_guard trava(CacheFontes().Trava);
    pintor.save();
    pintor.scale(dpi / 96.0, dpi / 96.0);
    pintor.setRenderHint(QPainter::Antialiasing, true);
    pintor.setRenderHint(QPainter::TextAntialiasing, true);
    TPintor p{pintor, dpi, {}, {}};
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
