// SPDX-License-Identifier: Apache-2.0
#include "documents/reports/comum/Medidor.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QRawFont>
#include <algorithm>
#include <array>
#include <mutex>

namespace quenvar::documents::relatorios {

namespace {

// Mede a 10 vezes o tamanho num dispositivo de 96 dpi e divide: sem o arredondamento de
// hinting de letras pequenas, a medida vale para o PDF vetorial e para qualquer resolução.
constexpr double CFatorMedida = 10.0;

const QImage& Dispositivo96() {
    static const QImage img = [] {
        QImage i(1, 1, QImage::Format_RGB32);
        i.setDotsPerMeterX(qRound(96 / 0.0254));
        i.setDotsPerMeterY(qRound(96 / 0.0254));
        return i;
    }();
    return img;
}

struct TChaveFonte {
    QString Familia;
    double Pontos;
    bool Negrito, Italico;
    bool operator==(const TChaveFonte&) const = default;
};
size_t qHash(const TChaveFonte& c, size_t semente = 0) {
    return ::qHash(c.Familia, semente) ^ ::qHash(c.Pontos) ^ (c.Negrito ? 0x9e37 : 0) ^ (c.Italico ? 0x7f4a : 0);
}

// Métricas por fonte, com o avanço de cada caractere latino guardado na primeira vez: medir
// somando avanços evita montar e moldar um QTextLayout a cada medida (o que a montagem faz
// milhares de vezes por documento). Sem kerning e sem ligaduras nessa faixa, a soma é igual à
// medida do Qt; fora dela, ou com caractere de controle ou hífen opcional, mede-se pelo Qt.
//
// O avanço de cada caractere é o do desenho da fonte (sem arredondar para pixels inteiros): é o
// que o PDF grava e o que a pintura usa para pôr cada glifo (AvancoTabelado), em qualquer
// resolução. Medir com o avanço arredondado da tela deixava o texto do PDF mais largo que a
// medida.
struct TMetricas {
    explicit TMetricas(const QFont& q) : M(q, &Dispositivo96()), Bruta(QRawFont::fromFont(QFont(q, &Dispositivo96()))) {
        Avanco.fill(-1.0);
        Ascendente = M.ascent() / CFatorMedida;
        Altura = (M.ascent() + M.descent()) / CFatorMedida;
    }
    QFontMetricsF M;
    QRawFont Bruta;
    std::array<double, CFaixaTabelada> Avanco;
    double Ascendente, Altura;

    // Avanço do desenho do caractere, na escala da medida; o do Qt quando a fonte não tem o glifo.
    double AvancoDesenho(char16_t u) {
        const QChar c(u);
        quint32 g = 0;
        int n = 1;
        if (Bruta.isValid() && Bruta.glyphIndexesForChars(&c, 1, &g, &n) && n == 1 && g != 0) {
            QPointF a;
            if (Bruta.advancesForGlyphIndexes(&g, &a, 1, QRawFont::UseDesignMetrics))
                return a.x();
        }
        return M.horizontalAdvance(c);
    }
};

// Guardadas por linha de execução (QFontMetricsF não é compartilhável entre threads com segurança).
TMetricas& Metricas(const TFonte& f) {
    thread_local QHash<TChaveFonte, std::shared_ptr<TMetricas>> cache;
    const TChaveFonte chave{f.Familia, f.Pontos, f.Negrito, f.Italico};
    auto it = cache.find(chave);
    if (it == cache.end()) {
        GarantirFontes();
        QFont q(f.Familia);
        q.setPointSizeF(f.Pontos * CFatorMedida);
        q.setBold(f.Negrito);
        q.setItalic(f.Italico);
        q.setHintingPreference(QFont::PreferNoHinting);
        q.setKerning(false);
        it = cache.insert(chave, std::make_shared<TMetricas>(q));
    }
    return *it.value();
}

} // namespace

void GarantirFontes() {
    static std::once_flag uma;
    std::call_once(uma, [] {
        if (QFontDatabase::families().contains(CFamiliaSerifada))
            return;
        const QDir pasta(QStringLiteral("/usr/share/fonts/truetype/liberation"));
        for (const QString& arq : pasta.entryList({QStringLiteral("*.ttf")}, QDir::Files))
            QFontDatabase::addApplicationFont(pasta.filePath(arq));
    });
}

QFont TFonte::ParaDispositivo(double dpi) const {
    QFont q(Familia);
    // A pintura está escalada de 96 para `dpi`; o tamanho em pontos é resolvido pelo DPI do
    // dispositivo, então compensa-se aqui para o texto sair do tamanho medido.
    q.setPointSizeF(Pontos * 96.0 / dpi);
    q.setBold(Negrito);
    q.setItalic(Italico);
    q.setHintingPreference(QFont::PreferNoHinting);
    q.setKerning(false);
    return q;
}

QString FamiliaEquivalente(const QString& familiaLeiaute) {
    const QString f = familiaLeiaute.trimmed().toLower();
    if (f == QStringLiteral("times new roman") || f == QStringLiteral("times"))
        return CFamiliaSerifada;
    if (f == QStringLiteral("arial") || f == QStringLiteral("helvetica"))
        return CFamiliaSemSerifa;
    if (f == QStringLiteral("courier new") || f == QStringLiteral("courier"))
        return CFamiliaMono;
    return familiaLeiaute;
}

bool CaractereTabelado(char16_t c) {
    return c >= 0x20 && c < CFaixaTabelada && c != 0xAD;
}

double LarguraTexto(const QString& texto, const TFonte& fonte) {
    TMetricas& m = Metricas(fonte);
    double soma = 0;
    for (const QChar c : texto) {
        const char16_t u = c.unicode();
        if (!CaractereTabelado(u))
            return m.M.horizontalAdvance(texto) / CFatorMedida;
        double& a = m.Avanco[u];
        if (a < 0)
            a = m.AvancoDesenho(u);
        soma += a;
    }
    return soma / CFatorMedida;
}

double AvancoTabelado(char16_t c, const TFonte& fonte) {
    TMetricas& m = Metricas(fonte);
    double& a = m.Avanco[c];
    if (a < 0)
        a = m.AvancoDesenho(c);
    return a / CFatorMedida;
}

double AlturaLinha(const TFonte& fonte) {
    return Metricas(fonte).Altura;
}

double Ascendente(const TFonte& fonte) {
    return Metricas(fonte).Ascendente;
}

QStringList QuebrarLinhas(const QString& texto, const TFonte& fonte, double largura) {
    QStringList linhas;
    const QStringList paragrafos = texto.split(QLatin1Char('\n'));
    for (const QString& paragrafo : paragrafos) {
        QString linha;
        const QStringList palavras = paragrafo.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (palavras.isEmpty()) {
            linhas << QString();
            continue;
        }
        for (QString palavra : palavras) {
            const QString tentativa = linha.isEmpty() ? palavra : linha + QLatin1Char(' ') + palavra;
            if (LarguraTexto(tentativa, fonte) <= largura) {
                linha = tentativa;
                continue;
            }
            if (!linha.isEmpty()) {
                linhas << linha;
                linha.clear();
            }
            // Palavra mais larga que a linha: parte entre caracteres.
            while (LarguraTexto(palavra, fonte) > largura && palavra.size() > 1) {
                int n = 1;
                while (n < palavra.size() && LarguraTexto(palavra.left(n + 1), fonte) <= largura)
                    ++n;
                linhas << palavra.left(n);
                palavra = palavra.mid(n);
            }
            linha = palavra;
        }
        linhas << linha;
    }
    return linhas;
}

TFonte AjustarFonte(const QString& texto, TFonte fonte, double largura, double minimo) {
    const QStringList linhas = texto.split(QLatin1Char('\n'));
    auto maior = [&] {
        double m = 0;
        for (const QString& l : linhas)
            m = std::max(m, LarguraTexto(l, fonte));
        return m;
    };
    while (fonte.Pontos - 1.0 >= minimo && maior() > largura)
        fonte.Pontos -= 1.0;
    return fonte;
}

} // namespace quenvar::documents::relatorios
