// SPDX-License-Identifier: Apache-2.0
// Conferência do leiaute de um relatório montado, usada pelos testes do DANFE e do DACTE em cada
// caso de referência e gerado e nas amostras reais:
// - na página montada: cada linha de texto cabe na sua área; nenhum texto sai da caixa em que
//   começa; nenhum texto pintado por cima de outro; nenhuma caixa cruzando outra (só encaixadas
//   ou lado a lado); nada fora da área que uma impressora comum imprime;
// - no PDF (as posições que um leitor de PDF extrai com `pdftotext -bbox`): cada palavra dentro
//   das linhas medidas na montagem, dentro da área imprimível, e nenhuma sobre outra.
// Cada falha vira uma frase com a página e o texto, para a mensagem do teste.
#pragma once

#include "documents/reports/comum/Medidor.h"
#include "documents/reports/comum/Pagina.h"
#include "documents/reports/comum/Saidas.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <string>
#include <vector>

namespace quenvar::testes {

/// A borda que uma impressora comum não alcança (3,5 mm; o padrão dos relatórios é 4 mm).
inline constexpr double CMargemImprimivel = documents::relatorios::Mm(3.5);

/// As linhas de um texto como a pintura as põe (mesma medida e alinhamento), em unidades de página.
inline std::vector<QRectF> LinhasPintadas(const documents::relatorios::TTexto& t) {
    using namespace documents::relatorios;
    std::vector<QRectF> r;
    const double alt = AlturaLinha(t.Fonte);
    const double total = alt * static_cast<double>(t.Linhas.size());
    double y = t.Area.top();
    if (t.Alinhamento & Qt::AlignVCenter)
        y += (t.Area.height() - total) / 2;
    else if (t.Alinhamento & Qt::AlignBottom)
        y += t.Area.height() - total;
    for (const QString& linha : t.Linhas) {
        const double larg = LarguraTexto(linha, t.Fonte);
        double x = t.Area.left();
        if (t.Alinhamento & Qt::AlignHCenter)
            x += (t.Area.width() - larg) / 2;
        else if (t.Alinhamento & Qt::AlignRight)
            x += t.Area.width() - larg;
        if (!linha.trimmed().isEmpty())
            r.emplace_back(x, y, larg, alt);
        y += alt;
    }
    return r;
}

namespace detalhe {

inline bool Contem(const QRectF& fora, const QRectF& dentro, double folga) {
    return dentro.left() >= fora.left() - folga && dentro.right() <= fora.right() + folga &&
           dentro.top() >= fora.top() - folga && dentro.bottom() <= fora.bottom() + folga;
}

inline std::string Pg(size_t pg) {
    return "página " + std::to_string(pg + 1) + ": ";
}

// Linhas de texto de uma caixa ocupam a altura da fonte (ascendente + descendente); a tinta é
// menor, então duas linhas vizinhas podem se tocar em até 2 unidades sem uma cobrir a outra.
constexpr double CFolgaVertical = 2.0;

} // namespace detalhe

/// Falhas de leiaute da página montada (vazia quando está tudo certo).
inline std::vector<std::string> ConferirPaginas(const documents::relatorios::TDocumentoRelatorio& doc) {
    using namespace documents::relatorios;
    using detalhe::Contem;
    using detalhe::Pg;
    std::vector<std::string> falhas;
    for (size_t pg = 0; pg < doc.Paginas.size(); ++pg) {
        const TPagina& p = doc.Paginas[pg];
        const QRectF imprimivel =
            QRectF(QPointF(0, 0), p.Tamanho())
                .adjusted(CMargemImprimivel, CMargemImprimivel, -CMargemImprimivel, -CMargemImprimivel);
        std::vector<QRectF> caixas;
        for (const TElemento& e : p.Elementos()) {
            if (const auto* r = std::get_if<TRetangulo>(&e); r && !r->Preenchido) {
                caixas.push_back(r->Area);
                if (!Contem(imprimivel, r->Area, 0.5))
                    falhas.push_back(Pg(pg) + "caixa fora da área imprimível");
            }
        }
        // Caixas: encaixadas ou lado a lado, nunca cruzadas.
        for (size_t i = 0; i < caixas.size(); ++i)
            for (size_t j = i + 1; j < caixas.size(); ++j) {
                const QRectF c = caixas[i].intersected(caixas[j]);
                if (c.width() > 1.0 && c.height() > 1.0 && !Contem(caixas[i], caixas[j], 1.0) &&
                    !Contem(caixas[j], caixas[i], 1.0))
                    falhas.push_back(Pg(pg) + "caixas cruzadas");
            }
        struct TLinhaTexto {
            QRectF Area;
            const TTexto* Texto;
        };
        std::vector<TLinhaTexto> linhas;
        for (const TTexto* t : p.Textos()) {
            const std::string nome = t->Conteudo().left(60).toStdString();
            if (static_cast<double>(t->Linhas.size()) * AlturaLinha(t->Fonte) > t->Area.height() + 1.0)
                falhas.push_back(Pg(pg) + "linhas mais altas que a área: " + nome);
            for (const QString& l : t->Linhas)
                if (LarguraTexto(l, t->Fonte) > t->Area.width() + 0.5)
                    falhas.push_back(Pg(pg) + "linha mais larga que a área: " + l.left(60).toStdString());
            // A caixa do texto: a menor que contém o começo da sua área.
            const QPointF inicio = t->Area.topLeft() + QPointF(0.5, 0.5);
            const QRectF* caixa = nullptr;
            for (const QRectF& c : caixas)
                if (c.contains(inicio) && (!caixa || c.width() * c.height() < caixa->width() * caixa->height()))
                    caixa = &c;
            for (const QRectF& r : LinhasPintadas(*t)) {
                if (!Contem(imprimivel, r, 0.5))
                    falhas.push_back(Pg(pg) + "texto fora da área imprimível: " + nome);
                if (caixa && !Contem(*caixa, r, 0.75))
                    falhas.push_back(Pg(pg) + "texto fora da sua caixa: " + nome);
                linhas.push_back({r, t});
            }
        }
        // Nenhuma linha de um texto sobre a de outro.
        std::sort(linhas.begin(), linhas.end(),
                  [](const auto& a, const auto& b) { return a.Area.top() < b.Area.top(); });
        for (size_t i = 0; i < linhas.size(); ++i)
            for (size_t j = i + 1; j < linhas.size() && linhas[j].Area.top() < linhas[i].Area.bottom(); ++j) {
                if (linhas[i].Texto == linhas[j].Texto)
                    continue;
                const QRectF c = linhas[i].Area.intersected(linhas[j].Area);
                if (c.width() > 1.0 && c.height() > detalhe::CFolgaVertical)
                    falhas.push_back(Pg(pg) + "texto sobre texto: \"" +
                                     linhas[i].Texto->Conteudo().left(40).toStdString() + "\" e \"" +
                                     linhas[j].Texto->Conteudo().left(40).toStdString() + "\"");
            }
    }
    return falhas;
}

/// Palavra do PDF com a caixa em pontos.
struct TPalavraPDF {
    int Pagina;
    QRectF Caixa;
    QString Texto;
};

/// As palavras do PDF com as posições (`pdftotext -bbox`); vazia quando o pdftotext falta.
inline std::vector<TPalavraPDF> PalavrasPDF(const QString& pdf) {
    std::vector<TPalavraPDF> r;
    QTemporaryDir dir;
    const QString html = dir.filePath(QStringLiteral("palavras.html"));
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, html});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return r;
    QFile f(html);
    if (!f.open(QIODevice::ReadOnly))
        return r;
    const QString texto = QString::fromUtf8(f.readAll());
    static const QRegularExpression exp(QString::fromUtf8(
        R"x(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)x"));
    int pagina = -1;
    for (auto it = exp.globalMatch(texto); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith(QStringLiteral("<page"))) {
            ++pagina;
            continue;
        }
        const double x0 = m.captured(1).toDouble(), y0 = m.captured(2).toDouble();
        const double x1 = m.captured(3).toDouble(), y1 = m.captured(4).toDouble();
        QString t = m.captured(5);
        t.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
            .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        r.push_back({pagina, QRectF(QPointF(x0, y0), QPointF(x1, y1)), t});
    }
    // Por página e de cima para baixo: a procura de palavras sobrepostas para na primeira abaixo.
    std::stable_sort(r.begin(), r.end(), [](const TPalavraPDF& a, const TPalavraPDF& b) {
        return a.Pagina != b.Pagina ? a.Pagina < b.Pagina : a.Caixa.top() < b.Caixa.top();
    });
    return r;
}

/// O pdftotext está instalado (poppler-utils).
inline bool TemPdftotext() {
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
}

/// Falhas do PDF dos documentos: grava, extrai as palavras e confere com as linhas medidas.
inline std::vector<std::string> ConferirPDF(const std::vector<documents::relatorios::TDocumentoRelatorio>& docs) {
    using namespace documents::relatorios;
    std::vector<std::string> falhas;
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("conferencia.pdf"));
    GravarPDF(docs, pdf);
    const std::vector<TPalavraPDF> palavras = PalavrasPDF(pdf);
    std::vector<const TPagina*> paginas;
    for (const auto& d : docs)
        for (const auto& p : d.Paginas)
            paginas.push_back(&p);
    if (palavras.empty() && !paginas.empty()) {
        falhas.push_back("nenhuma palavra extraída do PDF");
        return falhas;
    }
    constexpr double k = 72.0 / 96.0; // unidades de página → pontos
    std::vector<std::vector<QRectF>> medidas(paginas.size());
    for (size_t i = 0; i < paginas.size(); ++i)
        for (const TTexto* t : paginas[i]->Textos())
            for (const QRectF& r : LinhasPintadas(*t))
                medidas[i].push_back(QRectF(r.left() * k, r.top() * k, r.width() * k, r.height() * k));
    for (size_t i = 0; i < palavras.size(); ++i) {
        const TPalavraPDF& w = palavras[i];
        const size_t pg = static_cast<size_t>(w.Pagina);
        const std::string onde = detalhe::Pg(pg) + "\"" + w.Texto.toStdString() + "\" ";
        if (pg >= paginas.size()) {
            falhas.push_back(onde + "numa página que a montagem não tem");
            continue;
        }
        const QSizeF folha = paginas[pg]->Tamanho() * k;
        const double m = CMargemImprimivel * k;
        if (w.Caixa.left() < m - 0.5 || w.Caixa.top() < m - 0.5 || w.Caixa.right() > folha.width() - m + 0.5 ||
            w.Caixa.bottom() > folha.height() - m + 0.5)
            falhas.push_back(onde + "fora da área imprimível");
        // A palavra inteira dentro das linhas medidas que ela toca (na mesma altura).
        double esq = 1e9, dir = -1e9;
        for (const QRectF& r : medidas[pg]) {
            const double sobreposicao = std::min(r.bottom(), w.Caixa.bottom()) - std::max(r.top(), w.Caixa.top());
            if (sobreposicao < 0.5 * w.Caixa.height() || r.right() < w.Caixa.left() - 1 ||
                r.left() > w.Caixa.right() + 1)
                continue;
            esq = std::min(esq, r.left());
            dir = std::max(dir, r.right());
        }
        if (esq > dir)
            falhas.push_back(onde + "fora de qualquer texto medido");
        else if (w.Caixa.left() < esq - 0.6 || w.Caixa.right() > dir + 0.6)
            falhas.push_back(onde + "pintada além da medida em " +
                             std::to_string(std::max(esq - w.Caixa.left(), w.Caixa.right() - dir)) + " pt");
        for (size_t j = i + 1;
             j < palavras.size() && palavras[j].Pagina == w.Pagina && palavras[j].Caixa.top() < w.Caixa.bottom(); ++j) {
            const QRectF c = w.Caixa.intersected(palavras[j].Caixa);
            if (c.width() > 0.75 && c.height() > 1.5)
                falhas.push_back(onde + "sobre \"" + palavras[j].Texto.toStdString() + "\"");
        }
    }
    return falhas;
}

/// Junta as falhas numa mensagem (no máximo as 20 primeiras).
inline std::string Resumo(const std::vector<std::string>& falhas) {
    std::string r;
    for (size_t i = 0; i < falhas.size() && i < 20; ++i)
        r += falhas[i] + "\n";
    if (falhas.size() > 20)
        r += "... e mais " + std::to_string(falhas.size() - 20) + "\n";
    return r;
}

} // namespace quenvar::testes
