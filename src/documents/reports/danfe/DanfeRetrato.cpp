// SPDX-License-Identifier: Apache-2.0
#include "documents/reports/danfe/DanfeRetrato.h"

#include "dfe/xml/Texto.h"
#include "documents/reports/comum/CodigoBarras.h"
#include "documents/reports/comum/Formatos.h"
#include "documents/reports/comum/Medidor.h"
#include "documents/reports/danfe/TextosDANFE.h"

#include <QDateTime>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace quenvar::documents::relatorios {

using namespace nfe;

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Heights in page units (1/96"). AlturaRodapePagina1, AlturaDuplicatas and Montar add these same
// constants to decide where the page breaks fall, so changing one moves both the drawing and the
// break decisions.
constexpr double CAlturaTituloBloco = 11;
constexpr double CAlturaCanhoto = 45;
constexpr double CAlturaCorte = 10;
constexpr double CAlturaTopoEmitente = 120;
constexpr double CAlturaCabecalhoColunas = 24;
constexpr double CAlturaFaixaStatus = 24;
constexpr double CAlturaFaixaContingencia = 30;
constexpr double CAlturaInfAdicionais = 110;
constexpr double CAlturaRodape = 10;
constexpr double CAlturaLinhaVolume = 16;
constexpr double CAlturaTituloColunaVolume = 10;
// The six fractions add up to 1.00. Transporte and VolumesExtras use them in the same way, with
// the last column taking the remainder, so the first volume row and the extra rows line up.
constexpr double CFracoesVolume[] = {0.12, 0.18, 0.18, 0.18, 0.17, 0.17};
const QString CTitulosVolume[] = {QStringLiteral("QUANTIDADE"), QStringLiteral("ESPÉCIE"),
                                  QStringLiteral("MARCA"),      QStringLiteral("NUMERAÇÃO"),
                                  QStringLiteral("PESO BRUTO"), QStringLiteral("PESO LÍQUIDO")};
// Duplicata frame: a 17-unit title, a first row of 27 (column titles plus values) and 13 for each
// further row. For example, 9 duplicatas make 3 rows, so 17 + 27 + 2·13 = 70.
constexpr double CAlturaTituloDuplicatas = 17;
constexpr double CAlturaPrimeiraLinhaDuplicatas = 27;
constexpr double CAlturaLinhaDuplicatas = 13;

// Colunas dos itens (unidades de página); a descrição fica com o resto da largura.
struct TColuna {
    // Each entry is one header line; CabecalhoItens joins them with line breaks.
    QStringList Titulo;
    double Largura;
    Qt::Alignment Alinhamento;
};

// Lays out a single NF-e into pages. It keeps references to the NF-e and the configuration, so it
// must not outlive them. All layout state is set in the constructor, and Montar is meant to be
// called once per instance, since it appends to no shared state but reads the fonts, columns and
// images prepared here.
class TMontagem {
public:
    // S is declared after N and C, so Situacao receives already bound references.
    TMontagem(const TNFe& n, const TConfiguracoesDANFE& c) : N(n), C(c), S(Situacao(n, c)) {
        X0 = Mm(C.MargemEsquerda);
        Y0 = Mm(C.MargemSuperior);
        // W and H are the printable width and height after converting the millimetre margins with
        // Mm. MontarColunas depends on W, which is why it runs last.
        W = CLarguraA4 - Mm(C.MargemEsquerda) - Mm(C.MargemDireita);
        H = CAlturaA4 - Mm(C.MargemSuperior) - Mm(C.MargemInferior);
        Linha = C.AltLinhaComun;
        const QString familia = FamiliaEquivalente(C.FonteNome);
        FTitulo = TFonte{CFamiliaSemSerifa, 5.5};
        FBloco = TFonte{CFamiliaSemSerifa, 6.5, true};
        FDado = TFonte{familia, static_cast<double>(C.TamanhoFonteDemaisCampos)};
        // A zero or negative size for the address falls back to 7 points.
        FEndereco = TFonte{familia, static_cast<double>(C.TamanhoFonteEndereco > 0 ? C.TamanhoFonteEndereco : 7)};
        FNome = TFonte{familia, static_cast<double>(C.TamanhoFonteRazaoSocial), true};
        FItem = TFonte{familia, 7};
        FInf = TFonte{familia, static_cast<double>(C.TamanhoFonteInfComplementares)};
        FLogo = C.CarregarLogo();
        // A blank path or a missing file leaves FMarca null, and Marcadagua then draws nothing.
        if (!C.Marcadagua.trimmed().isEmpty() && QFileInfo::exists(C.Marcadagua))
            FMarca.load(C.Marcadagua);
        MontarColunas();
    }

    TDocumentoRelatorio Montar(TDistribuicaoDANFE* dist);

private:
    const TNFe& N;
    const TConfiguracoesDANFE& C;
    TSituacaoDANFE S;
    double X0, Y0, W, H, Linha;
    TFonte FTitulo, FBloco, FDado, FEndereco, FNome, FItem, FInf;
    std::vector<TColuna> FColunas;
    // Index 1 is the zero-width placeholder that MontarColunas inserts second and later widens to
    // the description.
    int FColunaDescricao = 1;
    QImage FLogo, FMarca;

    // Sums the widths of the columns before i. XCol(FColunas.size()) is therefore X0 + W, because
    // the description absorbs the remaining width; Item uses that value for the right border.
    double XCol(int i) const {
        double x = X0;
        for (int k = 0; k < i; ++k)
            x += FColunas[static_cast<size_t>(k)].Largura;
        return x;
    }

    void MontarColunas();
    double Canhoto(TPagina& p, double y) const;
    double Emitente(TPagina& p, double y, int pagina, int total) const;
    void Marcadagua(TPagina& p, const QRectF& area, bool centrada) const;
    double TituloBloco(TPagina& p, double y, const QString& titulo) const {
        // The title is drawn 1 unit below y, and the block advances by the full 11 units.
        p.Texto(QRectF(X0, y + 1, W, CAlturaTituloBloco - 1), titulo, FBloco, Qt::AlignLeft | Qt::AlignVCenter);
        return y + CAlturaTituloBloco;
    }
    // Uma linha de caixas com larguras relativas (somam 1).
    double LinhaCaixas(TPagina& p, double y, const std::vector<std::tuple<double, QString, QString, Qt::Alignment>>& cx,
                       const TFonte& fonte) const {
        double x = X0;
        for (size_t i = 0; i < cx.size(); ++i) {
            const auto& [frac, titulo, valor, alin] = cx[i];
            // Each box is rounded to whole units, except the last, which takes what is left so the
            // row always ends exactly at X0 + W. For example, with W = 700 and 0.33/0.34/0.33 the
            // widths are 231, 238 and 700 − 469 = 231.
            const double w = i + 1 == cx.size() ? X0 + W - x : std::round(W * frac);
            p.Caixa(QRectF(x, y, w, Linha), titulo, valor, FTitulo, fonte, alin);
            x += w;
        }
        return y + Linha;
    }
    double Destinatario(TPagina& p, double y) const;
    double Local(TPagina& p, double y, const TLocal& l, const QString& titulo) const;
    bool TemFatura() const;
    double Fatura(TPagina& p, double y) const;
    /// Altura do quadro de `quantidade` duplicatas, quatro por linha, com o título.
    static double AlturaDuplicatas(size_t quantidade);
    /// As duplicatas [de, ate) num quadro; a partir da segunda parte, com título de continuação.
    double Duplicatas(TPagina& p, double y, size_t de, size_t ate) const;
    double Impostos(TPagina& p, double y) const;
    /// Transportador e o primeiro volume; os demais volumes vão em VolumesExtras.
    double Transporte(TPagina& p, double y) const;
    static QStringList ValoresVolume(const TVolItem& v);
    /// Linhas dos volumes [de, ate); na continuação, com título e os títulos das colunas.
    double VolumesExtras(TPagina& p, double y, size_t de, size_t ate, bool continuacao) const;
    double Faixas(TPagina& p, double y) const;
    double AlturaFaixas() const {
        // Each band counts only when its text exists, matching what Faixas draws.
        return (S.Faixa.isEmpty() ? 0 : CAlturaFaixaStatus) +
               (S.AvisoContingencia.isEmpty() ? 0 : CAlturaFaixaContingencia);
    }
    double CabecalhoItens(TPagina& p, double y, bool continuacao) const;
    /// Uma linha de item (ou a parte dele que coube na folha). Na continuação de um item partido,
    /// só a descrição, com "(cont.)" na coluna do código.
    void Item(TPagina& p, double y, double altura, const TDetItem& d, const QStringList& desc, bool destaque,
              bool continuacao) const;
    bool TemISSQN() const {
        const TISSQNtot& t = N.Total.ISSQNtot;
        // The ISSQN block needs both a positive total of service value, base and ISS and an
        // emitter with IM; either one missing hides it.
        return (t.vServ + t.vBC + t.vISS) > TDecimal4{} && !N.Emit.IM.empty();
    }
    double ISSQN(TPagina& p, double y) const;
    double AlturaRodapePagina1() const {
        // The space reserved at the foot of page 1: an optional ISSQN block (title plus one row),
        // then the title of the additional data, its 110-unit frame and the 10-unit footer line.
        // With Linha = 30 and ISSQN present this is 11 + 30 + 11 + 110 + 10 = 172.
        return (TemISSQN() ? CAlturaTituloBloco + Linha : 0) + CAlturaTituloBloco + CAlturaInfAdicionais +
               CAlturaRodape;
    }
    void DadosAdicionais(TPagina& p, double y, const QStringList& linhas) const;
    // 68% of the width goes to the complementary information; the fiscal box gets the rest.
    double LarguraInfCpl() const { return std::round(W * 0.68); }
};

void TMontagem::MontarColunas() {
    const double cod = C.LarguraCodProd;
    const auto esq = Qt::AlignLeft, dir = Qt::AlignRight, cen = Qt::AlignHCenter;
    // The code column's title shortens as the configured width shrinks: one long line from 114, a
    // shorter line from 91, two lines below that.
    QStringList tituloCod = cod >= 114  ? QStringList{QStringLiteral("CÓDIGO DO PRODUTO / SERVIÇO")}
                            : cod >= 91 ? QStringList{QStringLiteral("CÓDIGO DO PROD. / SERV.")}
                                        : QStringList{QStringLiteral("CÓDIGO DO PROD."), QStringLiteral("/ SERV.")};
    const bool desconto = C.ImprimeDescAcrescItem != TImprimeDescAcrescItem::Nunca;
    // Without the discount column its 40 units are split equally among quantity, unit price and
    // total (55.33, 61.33 and 61.33). This switches the titles to "QUANTIDADE" and "VALOR TOTAL",
    // while unit price stays on two lines because 61.33 < 62.
    const double extra = desconto ? 0 : 40.0 / 3; // sem desconto, quantidade, unitário e total dividem a largura
    const double qtd = 42 + extra, unit = 48 + extra, tot = 48 + extra;
    // The order here must match the value list built in Item, including the optional discount
    // column, or values would appear under the wrong headers.
    FColunas = {
        {tituloCod, cod, esq},
        {{}, 0, esq},
        {{QStringLiteral("NCM / SH")}, 38, cen},
        {{N.Emit.CRT == crtSimplesNacional ? QStringLiteral("CSOSN") : QStringLiteral("CST")}, 22, cen},
        {{QStringLiteral("CFOP")}, 24, cen},
        {{QStringLiteral("UNID.")}, 24, cen},
        {qtd >= 48 ? QStringList{QStringLiteral("QUANTIDADE")} : QStringList{QStringLiteral("QUANT.")}, qtd, dir},
        {unit >= 62 ? QStringList{QStringLiteral("VALOR UNITÁRIO")}
                    : QStringList{QStringLiteral("VALOR"), QStringLiteral("UNITÁRIO")},
         unit, dir},
        {tot >= 53 ? QStringList{QStringLiteral("VALOR TOTAL")}
                   : QStringList{QStringLiteral("VALOR"), QStringLiteral("TOTAL")},
         tot, dir},
    };
    if (desconto)
        FColunas.push_back({{QStringLiteral("DESCONTO"), QString()}, 40, dir});
    FColunas.push_back({{QStringLiteral("BASE"), QStringLiteral("CÁLC. ICMS")}, 44, dir});
    FColunas.push_back({{QStringLiteral("VALOR"), QStringLiteral("I.C.M.S.")}, 38, dir});
    FColunas.push_back({{QStringLiteral("VALOR"), QStringLiteral("I.P.I.")}, 34, dir});
    FColunas.push_back({{QStringLiteral("ICMS")}, 26, dir});
    FColunas.push_back({{QStringLiteral("IPI")}, 24, dir});
    // The description receives W minus every fixed column. With discount and a code width of 54
    // the fixed columns add up to 506, so with W = 700 the description gets 194 and the
    // single-line title.
    double soma = 0;
    for (const TColuna& c : FColunas)
        soma += c.Largura;
    TColuna& d = FColunas[1];
    d.Largura = W - soma;
    d.Titulo = d.Largura < 73    ? QStringList{QStringLiteral("DESCR. PROD. / SERV.")}
               : d.Largura < 129 ? QStringList{QStringLiteral("DESCRIÇÃO DO PRODUTO /"), QStringLiteral("SERVIÇO")}
                                 : QStringList{QStringLiteral("DESCRIÇÃO DO PRODUTO / SERVIÇO")};
}

double TMontagem::Canhoto(TPagina& p, double y) const {
    const double wDir = 120;
    // Left part of the stub: a 15-unit strip for the receipt sentence over two signature boxes one
    // Linha tall. The right part is a 120-wide box with the number and series, spanning the stub's
    // full 45 units.
    const QRectF texto(X0, y, W - wDir, 15);
    p.Retangulo(texto);
    const QString recebemos = QStringLiteral("RECEBEMOS DE ") + Q(N.Emit.xNome) +
                              QStringLiteral(" OS PRODUTOS / SERVIÇOS CONSTANTES DA NOTA FISCAL INDICADO AO LADO");
    const QRectF at = texto.adjusted(2, 0, -2, 0);
    // The sentence holds the emitter name, so its length varies; it is fitted to the strip's width
    // starting from 6 points, with 3.5 passed as the lower bound.
    p.Texto(at, recebemos, AjustarFonte(recebemos, FTitulo.ComPontos(6), at.width(), 3.5),
            Qt::AlignLeft | Qt::AlignVCenter);
    p.Caixa(QRectF(X0, y + 15, 130, Linha), QStringLiteral("DATA DE RECEBIMENTO"), {}, FTitulo, FDado);
    p.Caixa(QRectF(X0 + 130, y + 15, W - wDir - 130, Linha), QStringLiteral("IDENTIFICAÇÃO E ASSINATURA DO RECEBEDOR"),
            {}, FTitulo, FDado);
    const QRectF dir(X0 + W - wDir, y, wDir, CAlturaCanhoto);
    p.Retangulo(dir);
    p.Texto(dir.adjusted(0, 3, 0, 0),
            QStringLiteral("NF-e\nNº ") + FormatarNumeroNF(N.Ide.nNF) + QStringLiteral("\nSÉRIE ") +
                FormatarSerie(N.Ide.serie),
            FDado.ComNegrito().ComPontos(9), Qt::AlignHCenter | Qt::AlignTop);
    // The cut line sits in the middle of the 10-unit gap, and the returned y skips the whole gap.
    const double yc = y + CAlturaCanhoto + CAlturaCorte / 2;
    p.Linha(QPointF(X0, yc), QPointF(X0 + W, yc), 0.8, true);
    return y + CAlturaCanhoto + CAlturaCorte;
}

double TMontagem::Emitente(TPagina& p, double y, int pagina, int total) const {
    // Three frames across: emitter 290, DANFE 120, and the key frame taking the rest. Two rows of
    // boxes follow (nature/protocol and registrations), so the returned y is y + 120 + 2·Linha,
    // which is the alturaEmitente that Montar assumes.
    const double wEmit = 290, wDanfe = 120, wChave = W - wEmit - wDanfe;
    const double h = CAlturaTopoEmitente;
    // Quadro do emitente.
    const QRectF emit(X0, y, wEmit, h);
    p.Retangulo(emit);
    p.Texto(QRectF(X0 + 2, y + 1, wEmit - 4, 8), QStringLiteral("IDENTIFICAÇAO DO EMITENTE"), FTitulo);
    // Logo: à esquerda do nome (padrão), em cima dele, ou ocupando o quadro inteiro (sem nome e
    // endereço); sem logo, nome e endereço usam a largura toda.
    double xTexto = X0 + 4, wTexto = wEmit - 8, yNome = y + 14, yEnd = -1, hNomeMax = -1;
    bool textos = true;
    // The expanded logo replaces the name and address entirely. When all four configured
    // dimensions are below 1 it fills the frame under the title. Otherwise the configured
    // rectangle is intersected with the frame, so the logo cannot spill outside it.
    if (!FLogo.isNull() && C.ExpandeLogoMarca) {
        const TExpandeLogoMarcaConfig& e = C.ExpandeLogoMarcaConfig;
        const bool padrao = e.Altura < 1 && e.Esquerda < 1 && e.Topo < 1 && e.Largura < 1;
        const QRectF area = padrao ? QRectF(X0 + 2, y + 10, wEmit - 4, h - 12)
                                   : QRectF(X0 + e.Esquerda, y + e.Topo, e.Largura, e.Altura).intersected(emit);
        const TAjusteImagem ajuste = e.Dimensionar ? TAjusteImagem::Proporcional
                                     : e.Esticar   ? TAjusteImagem::Esticada
                                                   : TAjusteImagem::Natural;
        p.Imagem(area, FLogo, ajuste).Nome = QStringLiteral("logo");
        textos = false;
    } else if (!FLogo.isNull() && C.LogoEmCima) {
        p.Imagem(QRectF(X0 + 8, y + 16, 258, 42), FLogo).Nome = QStringLiteral("logo");
        yNome = y + 58;
        hNomeMax = 22;
        yEnd = y + 80;
    } else if (!FLogo.isNull()) {
        // The side logo is 90 wide; the text moves 94 to the right and narrows by the same amount.
        p.Imagem(QRectF(X0 + 4, y + 12, 90, h - 16), FLogo).Nome = QStringLiteral("logo");
        xTexto += 94;
        wTexto -= 94;
    }
    if (textos) {
        const QString nome = Q(C.ImprimeNomeFantasia && !N.Emit.xFant.empty() ? N.Emit.xFant : N.Emit.xNome);
        // The name starts at no less than 10 points before being fitted to the text width with a
        // floor of 6.
        TFonte fn = AjustarFonte(nome, FNome.ComPontos(std::max<double>(FNome.Pontos, 10)), wTexto, 6);
        // This runs only in the logo-on-top layout (hNomeMax > 0). It drops half a point at a time
        // until the wrapped name fits 22 units or reaches 5 points.
        while (hNomeMax > 0 && fn.Pontos > 5 && QuebrarLinhas(nome, fn, wTexto).size() * AlturaLinha(fn) > hNomeMax)
            fn.Pontos -= 0.5;
        const QStringList linhasNome = QuebrarLinhas(nome, fn, wTexto);
        const double hNome = linhasNome.size() * AlturaLinha(fn);
        p.Texto(QRectF(xTexto, yNome, wTexto, hNome), nome, fn, Qt::AlignHCenter | Qt::AlignTop, true).Nome =
            QStringLiteral("emitente");
        const TEndereco& e = N.Emit.EnderEmit;
        QString end = Q(e.xLgr);
        // A number of "0" or an empty number is left out of the address.
        if (e.nro != "0" && !e.nro.empty())
            end += QStringLiteral(", ") + Q(e.nro);
        if (!e.xCpl.empty())
            end += QLatin1Char(' ') + Q(e.xCpl);
        end += QStringLiteral(" - ") + Q(e.xBairro) + QStringLiteral(" - CEP:") + FormatarCEP(e.CEP) +
               QStringLiteral(" - ") + Q(e.xMun) + QStringLiteral(" - ") + Q(e.UF);
        end += QStringLiteral("\nTEL: ") + FormatarFone(e.fone);
        if (!C.Site.isEmpty())
            end += QLatin1Char('\n') + C.Site;
        if (!C.Email.isEmpty())
            end += QLatin1Char('\n') + C.Email;
        // In the layouts without a fixed address position, the address starts 6 units below the
        // wrapped name.
        if (yEnd < 0)
            yEnd = yNome + 2 + hNome + 4;
        TFonte fe = FEndereco;
        // The address shrinks in half-point steps, down to 4.5, until its lines fit between yEnd
        // and 2 units above the frame's bottom.
        while (fe.Pontos > 4.5 && QuebrarLinhas(end, fe, wTexto).size() * AlturaLinha(fe) > y + h - 2 - yEnd)
            fe.Pontos -= 0.5;
        p.Texto(QRectF(xTexto, yEnd, wTexto, y + h - 2 - yEnd), end, fe, Qt::AlignHCenter | Qt::AlignTop, true);
    }

    // Quadro do DANFE.
    const double xd = X0 + wEmit;
    p.Retangulo(QRectF(xd, y, wDanfe, h));
    p.Texto(QRectF(xd, y + 2, wDanfe, 20), QStringLiteral("DANFE"), FDado.ComNegrito().ComPontos(13), Qt::AlignHCenter);
    const QString auxiliar = QStringLiteral("DOCUMENTO AUXILIAR DA\nNOTA FISCAL ELETRÔNICA");
    p.Texto(QRectF(xd, y + 22, wDanfe, 22), auxiliar, AjustarFonte(auxiliar, FTitulo.ComPontos(6.5), wDanfe - 6, 4),
            Qt::AlignHCenter);
    p.Texto(QRectF(xd + 10, y + 48, 60, 22), QStringLiteral("0 - ENTRADA\n1 - SAÍDA"), FTitulo.ComPontos(6.5));
    const QRectF quadrado(xd + 80, y + 49, 18, 18);
    p.Retangulo(quadrado);
    // Only the first character of the tpNF code is shown in the square.
    p.Texto(quadrado, QString::fromLatin1(CodigoDe(N.Ide.tpNF, CCodigosTipoNFe).data(), 1),
            FDado.ComNegrito().ComPontos(11), Qt::AlignCenter);
    p.Texto(QRectF(xd, y + 74, wDanfe, 14), QStringLiteral("Nº ") + FormatarNumeroNF(N.Ide.nNF),
            FDado.ComNegrito().ComPontos(9), Qt::AlignHCenter);
    p.Texto(QRectF(xd, y + 88, wDanfe, 14), QStringLiteral("SÉRIE ") + FormatarSerie(N.Ide.serie),
            FDado.ComNegrito().ComPontos(9), Qt::AlignHCenter);
    // The total is written as 0 here because the page count is not yet known. Montar finds this
    // text by its name "folha" and rewrites it at the end.
    p.Texto(QRectF(xd, y + 102, wDanfe, 14), QStringLiteral("fl. %1/%2").arg(pagina).arg(total),
            FDado.ComNegrito().ComPontos(9), Qt::AlignHCenter)
        .Nome = QStringLiteral("folha");

    // Quadro da chave.
    const double xc = xd + wDanfe;
    // Only the digits of the ID are used, both for the barcode and for the formatted key below it.
    const QString chave = Q(dfe::OnlyNumber(N.infNFe.ID));
    const QRectF barras(xc, y, wChave, 44);
    p.Retangulo(barras);
    try {
        p.CodigoBarras(barras.adjusted(8, 5, -8, -5), Code128(chave.toStdString()));
    } catch (const std::exception&) {
        // Chave que a libzint recusa: fica o quadro vazio e a chave em texto logo abaixo.
    }
    const QRectF caixaChave(xc, y + 44, wChave, 30);
    p.Retangulo(caixaChave);
    p.Texto(QRectF(xc + 2, y + 45, wChave - 4, 8), QStringLiteral("CHAVE DE ACESSO"), FTitulo);
    const QString chaveFmt = FormatarChave(chave.toStdString());
    p.Texto(QRectF(xc + 2, y + 54, wChave - 4, 18), chaveFmt,
            AjustarFonte(chaveFmt, FDado.ComNegrito().ComPontos(10), wChave - 10, 4),
            Qt::AlignHCenter | Qt::AlignVCenter)
        .Nome = QStringLiteral("chave");
    const QRectF baixo(xc, y + 74, wChave, h - 74);
    p.Retangulo(baixo);
    double yb = baixo.top() + 2;
    // A contingency key puts a second barcode at the top of the lower box and pushes the status
    // text 28 units down. The consultation text appears only when there is neither a contingency
    // key nor a status text.
    if (!S.ChaveContingencia.isEmpty()) {
        p.CodigoBarras(QRectF(xc + 8, yb, wChave - 16, 26), Code128(S.ChaveContingencia.toStdString()));
        yb += 28;
    } else if (S.LinhasConsulta && S.TextoStatus.isEmpty()) {
        p.Texto(QRectF(xc + 2, yb + 4, wChave - 4, 36),
                QStringLiteral("Consulta de autenticidade no portal nacional da NF-e\n"
                               "www.nfe.fazenda.gov.br/portal\nou no site da Sefaz Autorizadora"),
                FTitulo.ComPontos(7), Qt::AlignHCenter | Qt::AlignTop);
    }
    if (!S.TextoStatus.isEmpty()) {
        // The status text takes whatever height remains down to 1 unit above the box's bottom.
        const QRectF area(xc + 2, yb, wChave - 4, baixo.bottom() - yb - 1);
        TFonte fs = AjustarFonte(S.TextoStatus, FDado.ComNegrito().ComPontos(14), area.width(), 6);
        p.Texto(area, S.TextoStatus, fs, Qt::AlignCenter, true).Nome = QStringLiteral("status");
    }
    y += h;
    // Natureza e protocolo; inscrições e CNPJ.
    p.Caixa(QRectF(X0, y, wEmit + wDanfe, Linha), QStringLiteral("NATUREZA DE OPERAÇÃO"), Q(N.Ide.natOp), FTitulo,
            FDado);
    p.Caixa(QRectF(xc, y, wChave, Linha), S.TituloProtocolo, S.ValorProtocolo, FTitulo, FDado.ComNegrito(),
            Qt::AlignHCenter);
    y += Linha;
    return LinhaCaixas(p, y,
                       {{0.33, QStringLiteral("INSCRIÇÃO ESTADUAL"), Q(N.Emit.IE), Qt::AlignLeft},
                        {0.34, QStringLiteral("INSCRIÇÃO ESTADUAL DO SUBST. TRIB."), Q(N.Emit.IEST), Qt::AlignLeft},
                        {0.33, QStringLiteral("CNPJ / CPF"), FormatarCNPJCPF(N.Emit.CNPJCPF), Qt::AlignLeft}},
                       FDado);
}

// A marca d'água no tamanho natural (reduzida só se não couber): centrada na área dos itens da
// página 1, e com o topo a 300 unidades nas seguintes, onde não há rodapé.
void TMontagem::Marcadagua(TPagina& p, const QRectF& area, bool centrada) const {
    // Nothing is drawn without an image or when the area has no height, which happens when the
    // space below the header is exhausted.
    if (FMarca.isNull() || area.height() <= 0)
        return;
    QSizeF tam = FMarca.size();
    // The image is only ever reduced, keeping its proportions, and never enlarged to fill the
    // area.
    if (tam.width() > area.width() || tam.height() > area.height())
        tam.scale(area.size(), Qt::KeepAspectRatio);
    const double x = area.center().x() - tam.width() / 2;
    const double y = centrada ? area.center().y() - tam.height() / 2 : area.top();
    p.Imagem(QRectF(QPointF(x, y), tam), FMarca, TAjusteImagem::Esticada).Nome = QStringLiteral("marcadagua");
}

double TMontagem::Destinatario(TPagina& p, double y) const {
    y = TituloBloco(p, y, QStringLiteral("DESTINATÁRIO / REMETENTE"));
    const TDest& d = N.Dest;
    const TEndereco& e = d.EnderDest;
    QString end = Q(e.xLgr);
    if (e.nro != "0" && !e.nro.empty())
        end += QStringLiteral(", ") + Q(e.nro);
    if (!e.xCpl.empty())
        end += QLatin1Char(' ') + Q(e.xCpl);
    // A foreign ID, when present, takes the place of the CNPJ/CPF.
    const QString doc = !d.idEstrangeiro.empty() ? Q(d.idEstrangeiro) : FormatarCNPJCPF(d.CNPJCPF);
    // For versions below 3 the time comes from hSaiEnt; for later versions it is taken from
    // dSaiEnt.
    const QString hora = N.infNFe.Versao < 3 ? FormatarHora(N.Ide.hSaiEnt) : FormatarHora(N.Ide.dSaiEnt);
    const auto L = Qt::AlignLeft;
    const auto Cc = Qt::AlignHCenter;
    // In each of the three rows the fractions add up to 1, so the rows span the full width.
    y = LinhaCaixas(p, y,
                    {{0.62, QStringLiteral("NOME / RAZÃO SOCIAL"), Q(d.xNome), L},
                     {0.23, QStringLiteral("CNPJ / CPF"), doc, Cc},
                     {0.15, QStringLiteral("DATA DA EMISSÃO"), FormatarData(N.Ide.dEmi), Cc}},
                    FDado);
    y = LinhaCaixas(p, y,
                    {{0.50, QStringLiteral("ENDEREÇO"), end, L},
                     {0.23, QStringLiteral("BAIRRO / DISTRITO"), Q(e.xBairro), L},
                     {0.12, QStringLiteral("CEP"), FormatarCEP(e.CEP), Cc},
                     {0.15, QStringLiteral("DATA SAÍDA / ENTRADA"), FormatarData(N.Ide.dSaiEnt), Cc}},
                    FDado);
    return LinhaCaixas(p, y,
                       {{0.37, QStringLiteral("MUNICÍPIO"), Q(e.xMun), L},
                        {0.17, QStringLiteral("FONE / FAX"), FormatarFone(e.fone), Cc},
                        {0.06, QStringLiteral("UF"), Q(e.UF), Cc},
                        {0.25, QStringLiteral("INSCRIÇÃO ESTADUAL"), Q(d.IE), Cc},
                        {0.15, QStringLiteral("HORA DA SAÍDA"), hora, Cc}},
                       FDado);
}

double TMontagem::Local(TPagina& p, double y, const TLocal& l, const QString& titulo) const {
    y = TituloBloco(p, y, titulo);
    QString end = Q(l.xLgr);
    if (l.nro != "0" && !l.nro.empty())
        end += QStringLiteral(", ") + Q(l.nro);
    // The complement is joined with " - " here, while the recipient and emitter addresses use a
    // space.
    if (!l.xCpl.empty())
        end += QStringLiteral(" - ") + Q(l.xCpl);
    const auto L = Qt::AlignLeft, Cc = Qt::AlignHCenter;
    y = LinhaCaixas(p, y,
                    {{0.55, QStringLiteral("NOME / RAZÃO SOCIAL"), Q(l.xNome), L},
                     {0.23, QStringLiteral("CNPJ / CPF"), FormatarCNPJCPF(l.CNPJCPF), Cc},
                     {0.22, QStringLiteral("INSCRIÇÃO ESTADUAL"), Q(l.IE), Cc}},
                    FDado);
    y = LinhaCaixas(p, y,
                    {{0.55, QStringLiteral("ENDEREÇO"), end, L},
                     {0.30, QStringLiteral("BAIRRO / DISTRITO"), Q(l.xBairro), L},
                     {0.15, QStringLiteral("CEP"), FormatarCEP(l.CEP), Cc}},
                    FDado);
    return LinhaCaixas(p, y,
                       {{0.55, QStringLiteral("MUNICÍPIO"), Q(l.xMun), L},
                        {0.10, QStringLiteral("UF"), Q(l.UF), Cc},
                        {0.35, QStringLiteral("TELEFONE / FAX"), FormatarFone(l.fone), Cc}},
                       FDado);
}

bool TMontagem::TemFatura() const {
    // With the fatura switched off nothing else matters. For version 4 and later, and for indPag
    // "outras", the block appears only with a fatura number. For cash or term payments in older
    // versions it always appears, even without a number.
    if (!C.ExibeCampoFatura)
        return false;
    const bool temNFat = !N.Cobr.Fat.nFat.empty();
    if (N.infNFe.Versao >= 4)
        return temNFat;
    if (N.Ide.indPag == ipOutras)
        return temNFat;
    return N.Ide.indPag == ipVista || N.Ide.indPag == ipPrazo;
}

double TMontagem::Fatura(TPagina& p, double y) const {
    y = TituloBloco(p, y, QStringLiteral("FATURA"));
    QString primeira;
    if (N.infNFe.Versao >= 4)
        primeira = QStringLiteral("DADOS DA FATURA");
    else if (N.Ide.indPag == ipVista)
        primeira = QStringLiteral("PAGAMENTO A VISTA");
    else if (N.Ide.indPag == ipPrazo)
        primeira = QStringLiteral("PAGAMENTO A PRAZO");
    else
        primeira = QStringLiteral("OUTROS");
    const TFat& f = N.Cobr.Fat;
    const bool com = !f.nFat.empty();
    // Without a fatura number the four data boxes keep neither titles nor values, and only the
    // payment description in the first box is shown.
    auto t = [&](const char16_t* s) { return com ? QString::fromUtf16(s) : QString(); };
    return LinhaCaixas(p, y,
                       {{0.2, QString(), primeira, Qt::AlignLeft},
                        {0.2, t(u"NÚMERO"), com ? Q(f.nFat) : QString(), Qt::AlignLeft},
                        {0.2, t(u"VALOR ORIGINAL"), com ? FormatFloatBr(f.vOrig) : QString(), Qt::AlignRight},
                        {0.2, t(u"VALOR DESCONTO"), com ? FormatFloatBr(f.vDesc) : QString(), Qt::AlignRight},
                        {0.2, t(u"VALOR LÍQUIDO"), com ? FormatFloatBr(f.vLiq) : QString(), Qt::AlignRight}},
                       FDado);
}

double TMontagem::AlturaDuplicatas(size_t quantidade) {
    if (quantidade == 0)
        return 0;
    // Rows are rounded up to groups of four (5 duplicatas make 2 rows), and an empty range takes
    // no height.
    const size_t linhas = (quantidade + 3) / 4;
    return CAlturaTituloDuplicatas + CAlturaPrimeiraLinhaDuplicatas +
           CAlturaLinhaDuplicatas * static_cast<double>(linhas - 1);
}

double TMontagem::Duplicatas(TPagina& p, double y, size_t de, size_t ate) const {
    const double altura = AlturaDuplicatas(ate - de);
    p.Texto(QRectF(X0, y + 3, W, CAlturaTituloBloco),
            de == 0 ? QStringLiteral("DUPLICATAS") : QStringLiteral("DUPLICATAS (CONTINUAÇÃO)"), FBloco);
    // The frame starts below the 17-unit title; its height is what AlturaDuplicatas gives for this
    // range.
    const QRectF caixa(X0, y + CAlturaTituloDuplicatas, W, altura - CAlturaTituloDuplicatas);
    p.Retangulo(caixa);
    // Four equal columns, each split into three slots after 6 units of padding for number, due
    // date and value.
    const double wc = W / 4;
    const TFonte ft = FTitulo, fv = FDado.ComPontos(7);
    for (size_t k = de; k < ate; ++k) {
        // The position comes from the index within this range, so a continuation part starts again
        // at the top-left cell.
        const size_t i = k - de;
        const TDupItem& d = N.Cobr.Dup[k];
        const double x = X0 + static_cast<double>(i % 4) * wc,
                     yl = caixa.top() + 1 + static_cast<double>(i / 4) * CAlturaLinhaDuplicatas;
        // Separators are drawn from the second column on, spanning the whole frame; later rows
        // redraw the same lines.
        if (i % 4 != 0)
            p.Linha(QPointF(x, caixa.top()), QPointF(x, caixa.bottom()), 0.5);
        const double w3 = (wc - 6) / 3;
        // Títulos só na primeira linha; cada linha seguinte ocupa 13 unidades.
        if (i < 4) {
            p.Texto(QRectF(x + 2, caixa.top() + 1, w3, 8), QStringLiteral("Nº DUPLICATA"), ft);
            p.Texto(QRectF(x + 2 + w3, caixa.top() + 1, w3, 8), QStringLiteral("VENC."), ft);
            p.Texto(QRectF(x + 2 + 2 * w3, caixa.top() + 1, w3, 8), QStringLiteral("VALOR"), ft, Qt::AlignRight);
        }
        // The values sit 13 units below the row's top, under the title line. Each further row
        // moves yl down by 13, so all rows keep this offset.
        const double yv = yl + 13;
        const QString num = Q(d.nDup);
        p.Texto(QRectF(x + 2, yv, w3, 12), num, AjustarFonte(num, fv, w3, 4));
        p.Texto(QRectF(x + 2 + w3, yv, w3, 12), FormatarData(d.dVenc), AjustarFonte(FormatarData(d.dVenc), fv, w3, 4));
        const QString v = FormatFloatBr(d.vDup);
        p.Texto(QRectF(x + 2 + 2 * w3, yv, w3, 12), v, AjustarFonte(v, fv, w3, 4), Qt::AlignRight);
    }
    return y + altura;
}

double TMontagem::Impostos(TPagina& p, double y) const {
    y = TituloBloco(p, y, QStringLiteral("CÁLCULO DO IMPOSTO"));
    const TICMSTot& t = N.Total.ICMSTot;
    const auto R = Qt::AlignRight;
    std::vector<std::tuple<double, QString, QString, Qt::Alignment>> l1{
        {0, QStringLiteral("BASE DE CÁLCULO DO ICMS"), FormatFloatBr(t.vBC), R},
        {0, QStringLiteral("VALOR DO ICMS"), FormatFloatBr(t.vICMS), R},
        {0, QStringLiteral("BASE CÁLC. ICMS SUBST."), FormatFloatBr(t.vBCST), R},
        {0, QStringLiteral("VALOR DO ICMS SUBST."), FormatFloatBr(t.vST), R}};
    // The approximate-tax box appears only for a positive total, which changes the first row from
    // 5 to 6 boxes.
    if (t.vTotTrib > TDecimal4{})
        l1.push_back({0, QStringLiteral("VALOR APROX. DOS TRIBUTOS"), FormatFloatBr(t.vTotTrib), R});
    // With ImprimeTotalLiquido, the products total is shown after subtracting the discount.
    const QString vProd = FormatFloatBr(C.ImprimeTotalLiquido ? t.vProd - t.vDesc : t.vProd);
    l1.push_back({0, QStringLiteral("VALOR TOTAL DOS PRODUTOS"), vProd, R});
    // Equal fractions for however many boxes the row ended up with; LinhaCaixas gives the rounding
    // remainder to the last one.
    for (auto& c : l1)
        std::get<0>(c) = 1.0 / l1.size();
    y = LinhaCaixas(p, y, l1, FDado);
    // Second row: six equal boxes of totals, drawn without bold.
    return LinhaCaixas(p, y,
                       {{1.0 / 6, QStringLiteral("VALOR DO FRETE"), FormatFloatBr(t.vFrete), R},
                        {1.0 / 6, QStringLiteral("VALOR DO SEGURO"), FormatFloatBr(t.vSeg), R},
                        {1.0 / 6, QStringLiteral("DESCONTO"), FormatFloatBr(t.vDesc), R},
                        {1.0 / 6, QStringLiteral("OUTRAS DESP. ACESS."), FormatFloatBr(t.vOutro), R},
                        {1.0 / 6, QStringLiteral("VALOR DO IPI"), FormatFloatBr(t.vIPI), R},
                        {1.0 / 6, QStringLiteral("VALOR TOTAL DA NOTA"), FormatFloatBr(t.vNF), R}},
                       FDado.ComNegrito(false));
}

double TMontagem::Transporte(TPagina& p, double y) const {
    // Title plus three rows, the same height Montar reserves for this block.
    y = TituloBloco(p, y, QStringLiteral("TRANSPORTADOR / VOLUMES TRANSPORTADOS"));
    const TTransp& t = N.Transp;
    const auto L = Qt::AlignLeft, Cc = Qt::AlignHCenter, R = Qt::AlignRight;
    y = LinhaCaixas(p, y,
                    {{0.30, QStringLiteral("RAZÃO SOCIAL"), Q(t.Transporta.xNome), L},
                     {0.17, QStringLiteral("FRETE POR CONTA"), DescricaoModFrete(t.modFrete, N.infNFe.Versao), Cc},
                     {0.12, QStringLiteral("CÓDIGO ANTT"), Q(t.veicTransp.RNTC), Cc},
                     {0.12, QStringLiteral("PLACA DO VEÍCULO"), Q(t.veicTransp.placa), Cc},
                     {0.05, QStringLiteral("UF"), Q(t.veicTransp.UF), Cc},
                     {0.24, QStringLiteral("CNPJ / CPF"), FormatarCNPJCPF(t.Transporta.CNPJCPF), Cc}},
                    FDado);
    y = LinhaCaixas(p, y,
                    {{0.47, QStringLiteral("ENDEREÇO"), Q(t.Transporta.xEnder), L},
                     {0.24, QStringLiteral("MUNICÍPIO"), Q(t.Transporta.xMun), L},
                     {0.05, QStringLiteral("UF"), Q(t.Transporta.UF), Cc},
                     {0.24, QStringLiteral("INSCRIÇÃO ESTADUAL"), Q(t.Transporta.IE), Cc}},
                    FDado);
    const TVolItem vazio;
    // With no volumes an empty TVolItem is used, so the volume row is still drawn, blank.
    const QStringList v1 = ValoresVolume(t.Vol.empty() ? vazio : t.Vol.front());
    std::vector<std::tuple<double, QString, QString, Qt::Alignment>> cx;
    for (int i = 0; i < 6; ++i)
        cx.push_back({CFracoesVolume[static_cast<size_t>(i)], CTitulosVolume[i], v1[i], i == 0 || i >= 4 ? R : L});
    return LinhaCaixas(p, y, cx, FDado);
}

QStringList TMontagem::ValoresVolume(const TVolItem& v) {
    // A zero quantity stays blank; the weights use three decimals or stay empty through
    // FormatFloatBrOuVazio.
    return QStringList{v.qVol.Zero() ? QString() : FormatFloatBr(v.qVol, 0),
                       Q(v.esp),
                       Q(v.marca),
                       Q(v.nVol),
                       FormatFloatBrOuVazio(v.pesoB, 3),
                       FormatFloatBrOuVazio(v.pesoL, 3)};
}

double TMontagem::VolumesExtras(TPagina& p, double y, size_t de, size_t ate, bool continuacao) const {
    const auto L = Qt::AlignLeft, R = Qt::AlignRight;
    // Only a part that starts a new page repeats the block title and the 10-unit column titles. On
    // the page where Transporte was drawn, the extra rows continue directly under the first
    // volume.
    if (continuacao) {
        y = TituloBloco(p, y, QStringLiteral("VOLUMES TRANSPORTADOS (CONTINUAÇÃO)"));
        double x = X0;
        for (int i = 0; i < 6; ++i) {
            const double w = i == 5 ? X0 + W - x : std::round(W * CFracoesVolume[static_cast<size_t>(i)]);
            const QRectF r(x, y, w, CAlturaTituloColunaVolume);
            p.Retangulo(r);
            p.Texto(r.adjusted(2, 0, -2, 0), CTitulosVolume[i], FTitulo, Qt::AlignLeft | Qt::AlignVCenter);
            x += w;
        }
        y += CAlturaTituloColunaVolume;
    }
    // Cada volume a mais ganha uma linha com as mesmas seis colunas.
    for (size_t k = de; k < ate; ++k) {
        const QStringList v = ValoresVolume(N.Transp.Vol[k]);
        double x = X0;
        for (int i = 0; i < 6; ++i) {
            // Same width rule as LinhaCaixas, so these 16-unit rows line up with the first volume
            // row.
            const double w = i == 5 ? X0 + W - x : std::round(W * CFracoesVolume[static_cast<size_t>(i)]);
            const QRectF r(x, y, w, CAlturaLinhaVolume);
            p.Retangulo(r);
            p.Texto(r.adjusted(2, 0, -2, 0), v[i], AjustarFonte(v[i], FDado, w - 4, 4),
                    (i == 0 || i >= 4 ? R : L) | Qt::AlignVCenter);
            x += w;
        }
        y += CAlturaLinhaVolume;
    }
    return y;
}

double TMontagem::Faixas(TPagina& p, double y) const {
    if (!S.Faixa.isEmpty()) {
        // The status band leaves 2 units above and below inside its 24; the contingency frame
        // leaves 1 inside its 30. The total advance equals AlturaFaixas.
        const QRectF r(X0, y + 2, W, CAlturaFaixaStatus - 4);
        p.Faixa(r);
        p.Texto(r, S.Faixa, FDado.ComNegrito().ComPontos(13), Qt::AlignCenter).Nome = QStringLiteral("faixa");
        y += CAlturaFaixaStatus;
    }
    if (!S.AvisoContingencia.isEmpty()) {
        const QRectF r(X0, y + 1, W, CAlturaFaixaContingencia - 2);
        p.Retangulo(r);
        const QString t = S.AvisoContingencia +
                          (S.AvisoContingencia2.isEmpty() ? QString() : QLatin1Char('\n') + S.AvisoContingencia2);
        // The font is fitted to the longer of the two warning lines, so both lines share one size
        // that fits W − 8.
        p.Texto(r, t,
                AjustarFonte(S.AvisoContingencia2.size() > S.AvisoContingencia.size() ? S.AvisoContingencia2
                                                                                      : S.AvisoContingencia,
                             FDado.ComNegrito().ComPontos(9), W - 8, 5),
                Qt::AlignCenter)
            .Nome = QStringLiteral("contingencia");
        y += CAlturaFaixaContingencia;
    }
    return y;
}

double TMontagem::CabecalhoItens(TPagina& p, double y, bool continuacao) const {
    // The title switches to the continuation wording on every page after the first part of the
    // items.
    y = TituloBloco(p, y,
                    continuacao ? QStringLiteral("CONTINUAÇÃO DOS DADOS DO PRODUTO / SERVIÇOS")
                                : QStringLiteral("DADOS DO PRODUTO / SERVIÇOS"));
    const double h = CAlturaCabecalhoColunas;
    const int n = static_cast<int>(FColunas.size());
    for (int i = 0; i < n; ++i) {
        const TColuna& c = FColunas[static_cast<size_t>(i)];
        const QRectF r(XCol(i), y, c.Largura, h);
        // As duas alíquotas ficam sob o título comum "ALÍQUOTAS".
        const bool aliquota = i >= n - 2;
        const QRectF at = aliquota ? QRectF(r.left(), r.top() + h / 2, r.width(), h / 2) : r;
        p.Retangulo(at);
        const QString titulo = c.Titulo.join(QLatin1Char('\n'));
        p.Texto(at.adjusted(1, 0, -1, 0), titulo, AjustarFonte(titulo, FTitulo, at.width() - 2, 3.5), Qt::AlignCenter);
    }
    const QRectF aliq(XCol(n - 2), y, FColunas[static_cast<size_t>(n - 2)].Largura + FColunas.back().Largura, h / 2);
    p.Retangulo(aliq);
    p.Texto(aliq, QStringLiteral("ALÍQUOTAS"), FTitulo, Qt::AlignCenter);
    return y + h;
}

void TMontagem::Item(TPagina& p, double y, double altura, const TDetItem& d, const QStringList& desc, bool destaque,
                     bool continuacao) const {
    // The shading covers the full row width and is drawn before the texts and lines.
    if (destaque)
        p.Faixa(QRectF(X0, y, W, altura), C.CorDestaqueProdutos);
    const TProd& pr = d.Prod;
    // The EAN replaces the product code only when it is enabled, present and not "SEM GTIN".
    // Montar applies the same rule to count the code's lines.
    const QString codigo = C.ImprimeCodigoEan && !pr.cEAN.empty() && pr.cEAN != "SEM GTIN" ? Q(pr.cEAN) : Q(pr.cProd);
    QStringList v{codigo,
                  QString(),
                  Q(pr.NCM),
                  CSTItem(d, N.Emit.CRT),
                  Q(pr.CFOP),
                  Q(pr.uCom),
                  FormatFloatBr(pr.qCom, C.CasasDecimais.qCom),
                  FormatFloatBr(pr.vUnCom, C.CasasDecimais.vUnCom),
                  FormatFloatBr(pr.vProd)};
    // This is the same condition that adds the discount column, so the values stay aligned with
    // FColunas.
    if (C.ImprimeDescAcrescItem != TImprimeDescAcrescItem::Nunca)
        v << FormatFloatBr(pr.vDesc);
    v << FormatFloatBr(d.Imposto.ICMS.vBC) << FormatFloatBr(d.Imposto.ICMS.vICMS) << FormatFloatBr(d.Imposto.IPI.vIPI)
      << FormatFloatBr(d.Imposto.ICMS.pICMS) << FormatFloatBr(d.Imposto.IPI.pIPI);
    const double lh = AlturaLinha(FItem);
    for (int i = 0; i < static_cast<int>(FColunas.size()); ++i) {
        const TColuna& c = FColunas[static_cast<size_t>(i)];
        // Each cell is inset by 1.5 units on each side; Montar subtracts 3 from the widths when
        // wrapping, for this reason.
        const QRectF r(XCol(i) + 1.5, y + 1.5, c.Largura - 3, altura - 2);
        // The description receives lines already wrapped by Montar, so what is drawn is exactly
        // what Montar measured for the height.
        if (i == FColunaDescricao) {
            TTexto& t = p.Texto(r, QString(), FItem, Qt::AlignLeft | Qt::AlignTop);
            t.Linhas = desc;
            t.Nome = QStringLiteral("descricao");
            continue;
        }
        // In the continuation of a split item only "(cont.)" in the code column and the
        // description are drawn; the other cells stay blank.
        if (continuacao) {
            if (i == 0)
                p.Texto(r, QStringLiteral("(cont.)"), FItem, Qt::AlignLeft | Qt::AlignTop).Nome =
                    QStringLiteral("continuacao-item");
            continue;
        }
        // O código pode quebrar em linhas (como a descrição); os números encolhem para caber.
        if (i == 0) {
            p.Texto(r, v[i], FItem, Qt::AlignLeft | Qt::AlignTop, true).Nome = QStringLiteral("codigo");
            continue;
        }
        // The number cells are one line tall, and the font shrinks to a floor of 4 to fit the
        // width instead of wrapping.
        p.Texto(QRectF(r.left(), r.top(), r.width(), lh), v[i], AjustarFonte(v[i], FItem, r.width(), 4),
                c.Alinhamento | Qt::AlignTop);
    }
    // Linhas verticais das colunas e a linha de baixo do item.
    for (int i = 0; i <= static_cast<int>(FColunas.size()); ++i)
        p.Linha(QPointF(XCol(i), y), QPointF(XCol(i), y + altura), 0.5);
    // The bottom line of the item is drawn with the extra flag that the stub's cut line also uses.
    p.Linha(QPointF(X0, y + altura), QPointF(X0 + W, y + altura), 0.3, true);
}

double TMontagem::ISSQN(TPagina& p, double y) const {
    y = TituloBloco(p, y, QStringLiteral("CÁLCULO DO ISSQN"));
    const TISSQNtot& t = N.Total.ISSQNtot;
    const auto R = Qt::AlignRight;
    // Four equal boxes; TemISSQN decides whether this block and its reserved height exist at all.
    return LinhaCaixas(p, y,
                       {{0.25, QStringLiteral("INSCRIÇÃO MUNICIPAL"), Q(N.Emit.IM), Qt::AlignLeft},
                        {0.25, QStringLiteral("VALOR TOTAL DOS SERVIÇOS"), FormatFloatBr(t.vServ), R},
                        {0.25, QStringLiteral("BASE DE CÁLCULO DO ISSQN"), FormatFloatBr(t.vBC), R},
                        {0.25, QStringLiteral("VALOR DO ISSQN"), FormatFloatBr(t.vISS), R}},
                       FDado);
}

void TMontagem::DadosAdicionais(TPagina& p, double y, const QStringList& linhas) const {
    y = TituloBloco(p, y, QStringLiteral("DADOS ADICIONAIS"));
    const double wInf = LarguraInfCpl();
    const QRectF inf(X0, y, wInf, CAlturaInfAdicionais);
    const QRectF fisco(X0 + wInf, y, W - wInf, CAlturaInfAdicionais);
    p.Retangulo(inf);
    p.Retangulo(fisco);
    p.Texto(QRectF(inf.left() + 2, y + 1, wInf - 4, 8), QStringLiteral("INFORMAÇÕES COMPLEMENTARES"), FTitulo);
    // The lines come from Montar, already reduced to what fits this box unless automatic expansion
    // is on.
    TTexto& t = p.Texto(QRectF(inf.left() + 2, y + 10, wInf - 4, CAlturaInfAdicionais - 11), QString(), FInf);
    t.Linhas = linhas;
    t.Nome = QStringLiteral("infcpl");
    p.Texto(QRectF(fisco.left() + 2, y + 1, fisco.width() - 4, 8), QStringLiteral("RESERVADO AO FISCO"), FTitulo);
    const bool homologacao = N.Ide.tpAmb == taHomologacao;
    if (!N.procNFe.xMsg.empty()) {
        // A mensagem do fisco usa o quadro inteiro (ou o alto dele, em homologação), reduzida
        // até caber.
        const QRectF area(fisco.left() + 2, y + 10, fisco.width() - 4, homologacao ? 40 : CAlturaInfAdicionais - 12);
        const QString msg = Q(N.procNFe.xMsg);
        TFonte f = FInf.ComPontos(7);
        QStringList linhas = QuebrarLinhas(msg, f, area.width());
        // The message is re-wrapped at every half-point reduction, since a smaller font changes
        // the line breaks. It stops at CPontosMinimosQuebra even if the text still does not fit.
        while (f.Pontos > CPontosMinimosQuebra && static_cast<double>(linhas.size()) * AlturaLinha(f) > area.height()) {
            f.Pontos -= 0.5;
            linhas = QuebrarLinhas(msg, f, area.width());
        }
        p.Texto(area, QString(), f).Linhas = linhas;
    }
    if (homologacao) {
        const QString h = QStringLiteral("AMBIENTE DE HOMOLOGAÇÃO - NF-E SEM VALOR FISCAL");
        p.Texto(QRectF(fisco.left() + 4, y + 50, fisco.width() - 8, 58), h, FDado.ComNegrito().ComPontos(10),
                Qt::AlignCenter, true)
            .Nome = QStringLiteral("homologacao");
    }
    const double yr = y + CAlturaInfAdicionais;
    // The print time comes from the clock at layout time, so two runs differ here. It appears only
    // when a user name is configured.
    if (!C.Usuario.isEmpty()) {
        const QString agora = QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
        p.Texto(QRectF(X0, yr, W / 2, CAlturaRodape),
                QStringLiteral("DATA / HORA DA IMPRESSÃO: ") + agora + QStringLiteral(" - ") + C.Usuario,
                FTitulo.ComPontos(6), Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (!C.Sistema.isEmpty())
        p.Texto(QRectF(X0 + W / 2, yr, W / 2, CAlturaRodape), C.Sistema, FTitulo.ComPontos(6),
                Qt::AlignRight | Qt::AlignVCenter)
            .Nome = QStringLiteral("sistema");
}

TDocumentoRelatorio TMontagem::Montar(TDistribuicaoDANFE* dist) {
    // A montagem corre de cima para baixo: cada bloco que não cabe no que resta da folha passa
    // para a seguinte, abaixo da identificação do emitente (repetida em toda folha); os quadros
    // de linhas (duplicatas, volumes), os itens e os textos longos se partem entre as folhas.
    // A quantidade de folhas só se sabe no fim, e então "fl. n/N" é completado.
    const double lhItem = AlturaLinha(FItem);
    const double cabItens = CAlturaTituloBloco + CAlturaCabecalhoColunas;
    // The space the header takes on every page: the 120-unit top plus the two rows that Emitente
    // adds.
    const double alturaEmitente = CAlturaTopoEmitente + 2 * Linha;
    const double rod1 = AlturaRodapePagina1();
    std::vector<TPagina> paginas;
    // y is the drawing cursor and fundo the lowest y content may reach. On page 1 fundo stops
    // above the reserved footer; nova moves it to the bottom margin.
    double y = 0, fundo = 0;
    bool faixas = false, cabecalho = false;
    auto pag = [&]() -> TPagina& { return paginas.back(); };
    // Starts a following page: the header, then the bands right away. It resets cabecalho so the
    // items header repeats, and places the watermark with its top 300 units down.
    auto nova = [&] {
        paginas.emplace_back();
        y = Emitente(pag(), Y0, static_cast<int>(paginas.size()), 0);
        fundo = Y0 + H;
        y = Faixas(pag(), y);
        faixas = true;
        cabecalho = false;
        Marcadagua(pag(), QRectF(X0, Y0 + 300, W, H - 300), false);
    };
    // The 0.01 tolerance keeps a block that ends exactly at fundo from being pushed to the next
    // page by rounding.
    auto cabe = [&](double altura) { return y + altura <= fundo + 0.01; };

    // 1. Página 1: canhoto, emitente e os blocos fixos, acima do rodapé (ISSQN, dados adicionais).
    paginas.emplace_back();
    // The stub exists only on page 1, above the header.
    y = Canhoto(pag(), Y0);
    y = Emitente(pag(), y, 1, 0);
    fundo = Y0 + H - rod1;
    // Moves a whole block to a new page when it does not fit. The height passed must equal what
    // desenhar advances, or blocks could overlap the footer.
    auto bloco = [&](double altura, auto desenhar) {
        if (!cabe(altura))
            nova();
        y = desenhar(pag(), y);
    };
    bloco(CAlturaTituloBloco + 3 * Linha, [&](TPagina& p, double yy) { return Destinatario(p, yy); });
    if (!N.Retirada.xLgr.empty())
        bloco(CAlturaTituloBloco + 3 * Linha, [&](TPagina& p, double yy) {
            return Local(p, yy, N.Retirada, QStringLiteral("INFORMAÇÕES DO LOCAL DE RETIRADA"));
        });
    if (!N.Entrega.xLgr.empty())
        bloco(CAlturaTituloBloco + 3 * Linha, [&](TPagina& p, double yy) {
            return Local(p, yy, N.Entrega, QStringLiteral("INFORMAÇÕES DO LOCAL DE ENTREGA"));
        });
    if (TemFatura())
        bloco(CAlturaTituloBloco + Linha, [&](TPagina& p, double yy) { return Fatura(p, yy); });
    // Duplicatas: as linhas que cabem, o resto na folha seguinte.
    for (size_t feitas = 0, total = N.Cobr.Dup.size(); feitas < total;) {
        // The space left for further rows after the title and the first row. For example, livre =
        // 30 gives 30/13 → 2, plus the first row, so 3 rows and up to 12 duplicatas.
        const double livre = fundo - y - CAlturaTituloDuplicatas - CAlturaPrimeiraLinhaDuplicatas;
        const size_t linhas = livre < 0 ? 0 : static_cast<size_t>(livre / CAlturaLinhaDuplicatas) + 1;
        if (linhas == 0) {
            nova();
            continue;
        }
        // Four duplicatas per row; the part ends at the list's end or at what the rows hold.
        const size_t ate = std::min(total, feitas + 4 * linhas);
        y = Duplicatas(pag(), y, feitas, ate);
        feitas = ate;
        // When duplicatas remain, the next part starts on a new page and, since feitas > 0, gets
        // the continuation title.
        if (feitas < total)
            nova();
    }
    bloco(CAlturaTituloBloco + 2 * Linha, [&](TPagina& p, double yy) { return Impostos(p, yy); });
    bloco(CAlturaTituloBloco + 3 * Linha, [&](TPagina& p, double yy) { return Transporte(p, yy); });
    // The first volume is already in Transporte, so the extra rows start at index 1.
    for (size_t feitos = 1, total = N.Transp.Vol.size(); feitos < total;) {
        // The column header is repeated only for a part after the first that starts at the top of
        // a page, just below the header and the bands.
        const bool continuacao = feitos > 1 && y <= Y0 + alturaEmitente + AlturaFaixas() + 0.01;
        const double topo = continuacao ? CAlturaTituloBloco + CAlturaTituloColunaVolume : 0;
        const double livre = fundo - y - topo;
        // Only whole 16-unit rows are counted; less than one row of space opens a new page.
        const size_t linhas = livre < CAlturaLinhaVolume ? 0 : static_cast<size_t>(livre / CAlturaLinhaVolume);
        if (linhas == 0) {
            nova();
            continue;
        }
        const size_t ate = std::min(total, feitos + linhas);
        y = VolumesExtras(pag(), y, feitos, ate, continuacao);
        feitos = ate;
        if (feitos < total)
            nova();
    }
    // On page 1 the bands come after the fixed blocks, and only if they still fit; faixas is then
    // set regardless. A page opened earlier by nova already has its bands.
    if (!faixas && cabe(AlturaFaixas()))
        y = Faixas(pag(), y);
    faixas = true;

    // 2. Itens, na ordem. O item que não cabe no resto da folha vai inteiro para a seguinte; o
    // mais alto que uma folha inteira começa no que resta e continua nas seguintes, com as
    // linhas partidas e "(cont.)" no lugar do código.
    const double wDesc = FColunas[static_cast<size_t>(FColunaDescricao)].Largura - 3;
    const double wCod = FColunas[0].Largura - 3;
    // The space a fresh page offers to items. Only a first part taller than this is split; any
    // shorter item is moved whole.
    const double livreFolhaNova = H - alturaEmitente - AlturaFaixas() - cabItens;
    auto alturaLinhas = [&](qsizetype linhas) {
        // An item is at least EspacoEntreProdutos tall when that is 13 or more, otherwise 12. It
        // grows with its lines: 3 lines with lhItem = 9 give 3·9 + 3 = 30.
        return std::max(C.EspacoEntreProdutos >= 13 ? C.EspacoEntreProdutos : 12.0,
                        static_cast<double>(linhas) * lhItem + 3);
    };
    // PaginaDoItem holds the 1-based page of each item's first part; 0 means not yet placed.
    if (dist)
        dist->PaginaDoItem.assign(N.Det.size(), 0);
    size_t contador = 0;
    for (size_t i = 0; i < N.Det.size(); ++i) {
        const TDetItem& d = N.Det[i];
        const QStringList desc = QuebrarLinhas(DescricaoItem(d, C), FItem, wDesc);
        const QString cod =
            C.ImprimeCodigoEan && !d.Prod.cEAN.empty() && d.Prod.cEAN != "SEM GTIN" ? Q(d.Prod.cEAN) : Q(d.Prod.cProd);
        const qsizetype linhasCod = QuebrarLinhas(cod, FItem, wCod).size();
        // The counter advances only when alternation is on, so the 2nd, 4th, … items are shaded.
        const bool destaque = C.AlternaCoresProdutos && (contador++ % 2 == 1);
        qsizetype feitas = 0;
        while (true) {
            if (!cabecalho) {
                // The items header is never left alone at the foot of a page: it needs room for
                // one minimal row under it.
                if (!cabe(cabItens + alturaLinhas(1)))
                    nova();
                y = CabecalhoItens(pag(), y, i > 0 || feitas > 0);
                cabecalho = true;
                // Only page 1 gets the watermark centred in the space below the items header; nova
                // places it on the other pages.
                if (paginas.size() == 1)
                    Marcadagua(pag(), QRectF(X0, y, W, fundo - y), true);
            }
            const bool primeira = feitas == 0;
            const qsizetype resto = desc.size() - feitas;
            // The code wraps only in the first part, so that part needs at least as many lines as
            // the code. A continuation needs one.
            const qsizetype minimo = primeira ? linhasCod : 1;
            const double altura = alturaLinhas(std::max(resto, minimo));
            if (cabe(altura)) {
                Item(pag(), y, altura, d, desc.mid(feitas), destaque, !primeira);
                if (primeira && dist)
                    dist->PaginaDoItem[i] = static_cast<int>(paginas.size());
                y += altura;
                break;
            }
            // A first part that would fit on a fresh page moves there whole instead of being
            // split.
            if (primeira && altura <= livreFolhaNova) {
                nova();
                continue;
            }
            // Description lines that fit in what remains of the page, after the 3 units of
            // padding.
            const qsizetype cabem = static_cast<qsizetype>((fundo - y - 3) / lhItem);
            // Too little room even for the minimum opens a new page and retries. There the item
            // header is drawn again with the continuation title.
            if (cabem < std::max<qsizetype>(minimo, 1)) {
                nova();
                continue;
            }
            const double parcial = alturaLinhas(cabem);
            Item(pag(), y, parcial, d, desc.mid(feitas, cabem), destaque, !primeira);
            if (primeira && dist)
                dist->PaginaDoItem[i] = static_cast<int>(paginas.size());
            // After a partial piece the loop always opens a page. The next pass draws the
            // remaining lines as a continuation.
            feitas += cabem;
            nova();
        }
    }
    // With no items, page 1 still gets the items header and the watermark, if the header fits.
    if (N.Det.empty() && !cabecalho && paginas.size() == 1 && cabe(cabItens)) {
        y = CabecalhoItens(pag(), y, false);
        Marcadagua(pag(), QRectF(X0, y, W, fundo - y), true);
    }

    // 3. Informações complementares: o que cabe no quadro da página 1; o resto na continuação,
    // depois dos itens, nunca na página 1, partida em quantas folhas precisar.
    const QString infTexto = InformacoesComplementares(N, C);
    // Wrapped to the inner width of the complementary-information frame in DadosAdicionais.
    QStringList inf = infTexto.isEmpty() ? QStringList() : QuebrarLinhas(infTexto, FInf, LarguraInfCpl() - 4);
    // Lines that fit in the frame below its 11-unit title at the current font.
    const int cabemInf = static_cast<int>((CAlturaInfAdicionais - 11) / AlturaLinha(FInf));
    QStringList resto;
    // With ExpandirDadosAdicionaisAuto nothing is cut off here, and every line goes to the page-1
    // frame.
    if (!C.ExpandirDadosAdicionaisAuto && inf.size() > cabemInf) {
        resto = inf.mid(cabemInf);
        inf = inf.mid(0, cabemInf);
    }
    const double lhInf = AlturaLinha(FInf);
    if (dist)
        dist->PaginaContinuacao = 0;
    if (!resto.isEmpty()) {
        // The continuation never goes on page 1: with a single page it opens a new one. Otherwise
        // it follows the items after a 4-unit gap.
        if (paginas.size() == 1)
            nova();
        else
            y += 4;
        for (qsizetype k = 0; k < resto.size();) {
            // Lines that fit after the title and the frame's 4 units of padding; fewer than one
            // opens a new page.
            const qsizetype cabem = static_cast<qsizetype>((fundo - y - CAlturaTituloBloco - 4) / lhInf);
            if (cabem < 1) {
                nova();
                continue;
            }
            const QStringList parte = resto.mid(k, cabem);
            // Records the first page holding the continuation; later parts leave it unchanged.
            if (dist && dist->PaginaContinuacao == 0)
                dist->PaginaContinuacao = static_cast<int>(paginas.size());
            TituloBloco(pag(), y, QStringLiteral("CONTINUAÇÃO DAS INFORMAÇÕES COMPLEMENTARES"));
            const QRectF caixa(X0, y + CAlturaTituloBloco, W, static_cast<double>(parte.size()) * lhInf + 4);
            pag().Retangulo(caixa);
            TTexto& tx = pag().Texto(caixa.adjusted(2, 2, -2, -2), QString(), FInf);
            tx.Linhas = parte;
            tx.Nome = QStringLiteral("continuacao");
            // The cursor moves to the bottom of the frame. Each further part goes to a new page
            // with its own title.
            y = caixa.bottom();
            k += parte.size();
            if (k < resto.size())
                nova();
        }
    }

    // 4. Rodapé da página 1 e as folhas.
    {
        // The footer goes into the space page 1 reserved from the start. It is drawn last because
        // inf is known only after the split above.
        double yr = Y0 + H - rod1;
        if (TemISSQN())
            yr = ISSQN(paginas.front(), yr);
        DadosAdicionais(paginas.front(), yr, inf);
    }
    const int total = static_cast<int>(paginas.size());
    // Every page's "folha" text gets the final total: with 3 pages, the second reads "fl. 2/3".
    for (int pg = 0; pg < total; ++pg)
        if (TTexto* folha = paginas[static_cast<size_t>(pg)].TextoNomeado(QStringLiteral("folha")))
            folha->Linhas = QStringList{QStringLiteral("fl. %1/%2").arg(pg + 1).arg(total)};
    TDocumentoRelatorio doc;
    // The document title is the digits of the access key.
    doc.Titulo = Q(dfe::OnlyNumber(N.infNFe.ID));
    doc.Paginas = std::move(paginas);
    return doc;
}

} // namespace

TDocumentoRelatorio MontarDANFE(const TNFe& nfe, const TConfiguracoesDANFE& cfg, TDistribuicaoDANFE* distribuicao) {
    // A new TMontagem is built for each call; the NF-e and configuration only need to live until
    // it returns.
    return TMontagem(nfe, cfg).Montar(distribuicao);
}

} // namespace quenvar::documents::relatorios
