// SPDX-License-Identifier: Apache-2.0
// Blocos do modal do DACTE: rodoviário (e lotação), aéreo e aquaviário.
#include "documents/reports/comum/Formatos.h"
#include "documents/reports/comum/Medidor.h"
#include "documents/reports/dacte/MontadorDACTE.h"

#include <array>

namespace quenvar::documents::relatorios {

using namespace cte;

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Pairs the date with an empty zone so the shared date formatter can take it.
QString Data(const TDataHora& d) {
    return FormatarData(TDataHoraFuso{d, {}});
}

} // namespace

// Fixed 44-high block: an 11-high title strip, then one row of four fixed-width boxes and a
// closing text box that takes the remaining width.
void TMontadorDACTE::Rodoviario() {
    const auto& r = C.infCTeNorm.rodo;
    const bool lota = r.lota == ltSim;
    const double altura = 44;
    // Reserving the whole block before drawing keeps the title strip and its boxes on the same
    // page.
    Reservar(altura);
    FaixaTitulo(lota ? QStringLiteral("DADOS ESPECÍFICOS DO MODAL RODOVIÁRIO - LOTAÇÃO")
                     : QStringLiteral("DADOS ESPECÍFICOS DO MODAL RODOVIÁRIO - CARGA FRACIONADA"));
    // The boxes fill what the strip leaves: 44 - 11 = 33.
    const double h = altura - CAltFaixa;
    const double w[] = {110, 130, 60, 130};
    double x = 0;
    Caixa(x, w[0], h, QStringLiteral("RNTRC DA EMPRESA"), Q(r.RNTRC));
    x += w[0];
    Caixa(x, w[1], h, QStringLiteral("CIOT"), Q(r.CIOT));
    x += w[1];
    Caixa(x, w[2], h, QStringLiteral("LOTAÇÃO"), lota ? QStringLiteral("SIM") : QStringLiteral("NÃO"),
          Qt::AlignHCenter);
    x += w[2];
    Caixa(x, w[3], h, QStringLiteral("DATA PREVISTA DE ENTREGA"), Data(r.dPrev), Qt::AlignHCenter);
    x += w[3];
    // The legal sentence takes whatever width remains after the four fixed columns (110 + 130 + 60
    // + 130 = 430), so a narrower page shrinks only this box.
    const QRectF frase = Area(x, FLargura - x, h);
    Pag().Retangulo(frase);
    Pag().Texto(frase.adjusted(3, 1, -3, -1),
                QStringLiteral("ESTE CONHECIMENTO DE TRANSPORTE ATENDE À LEGISLAÇÃO DE TRANSPORTE RODOVIÁRIO EM VIGOR"),
                FPequena.ComNegrito(), Qt::AlignHCenter | Qt::AlignVCenter, true);
    // Each Caixa draws at the current FY without moving it, so the row height and a 3-unit gap are
    // added once at the end.
    FY += h + 3;
}

void TMontadorDACTE::RodoviarioOS() {
    const auto& r = C.infCTeNorm.rodoOS;
    // Strip, one field row and the trailing gap, reserved together.
    const double altura = CAltFaixa + CAltLinha + 3;
    Reservar(altura);
    FaixaTitulo(QStringLiteral("DADOS ESPECÍFICOS DO MODAL RODOVIÁRIO"));
    const double f[] = {0.26, 0.26, 0.16, 0.22, 0.10};
    const QString titulos[] = {QStringLiteral("TERMO DE AUTORIZAÇÃO DE FRETAMENTO"),
                               QStringLiteral("Nº DE REGISTRO ESTADUAL"), QStringLiteral("PLACA"),
                               QStringLiteral("RENAVAM"), QStringLiteral("UF")};
    const QString valores[] = {Q(r.TAF), Q(r.NroRegEstadual), Q(r.placa), Q(r.RENAVAM), Q(r.UF)};
    double x = 0;
    for (int i = 0; i < 5; ++i) {
        // The first four columns are fractions of the width; the last takes the remainder so
        // nothing is left over at the right edge. With a width of 700 the columns are 182, 182,
        // 112 and 154, and UF gets 70.
        const double w = i == 4 ? FLargura - x : FLargura * f[i];
        // Plate, RENAVAM and UF are centred; the two long identifiers stay left-aligned.
        Caixa(x, w, CAltLinha, titulos[i], valores[i], i >= 2 ? Qt::AlignHCenter : Qt::AlignLeft);
        x += w;
    }
    FY += CAltLinha + 3;
}

void TMontadorDACTE::RodoviarioLotacao() {
    const auto& r = C.infCTeNorm.rodo;
    const double lh = AlturaLinha(FPequena) + 1;
    // At least four body rows are laid out, so an empty vehicle list still gets a table of normal
    // height. Beyond four rows, the longer of the two lists sets the height.
    const size_t linhas = std::max<size_t>(4, std::max(r.veic.size(), r.valePed.size()));
    // Cada tabela com o seu título em faixa, os títulos das colunas e as linhas.
    const double altTabela = CAltFaixa + 11 + static_cast<double>(linhas) * lh;
    // The block is never below 107. For example, with lh = 10 and four rows the table is 11 + 11 +
    // 40 = 62, and 62 + 24 = 86, so 107 wins and the driver row stretches to fill the rest.
    const double altura = std::max(107.0, altTabela + CAltLinha);
    Reservar(altura);
    // y0 marks the block top so the bottom row can extend to the block's end.
    const double y0 = FY;
    const double wVeic = FLargura * 0.45;
    const double wVale = FLargura - wVeic;

    // Draws one table at horizontal offset x0 without moving FY, so both tables start at the same
    // height. Column headers sit in an 11-high band and data rows follow lh apart.
    auto tabela = [&](double x0, double largura, const QString& titulo, const QString(&colunas)[4],
                      const double(&fracoes)[4], const std::vector<std::array<QString, 4>>& dados, int nColunas) {
        Pag().Faixa(Area(x0, largura, CAltFaixa));
        Pag().Retangulo(Area(x0, largura, CAltFaixa));
        Pag().Texto(Area(x0, largura, CAltFaixa), titulo, FTitulo.ComNegrito(), Qt::AlignHCenter | Qt::AlignVCenter);
        const double yCorpo = FY + CAltFaixa;
        Pag().Retangulo(QRectF(FX0 + x0, yCorpo, largura, altTabela - CAltFaixa));
        double x = x0;
        for (int c = 0; c < nColunas; ++c) {
            const double wc = largura * fracoes[c];
            Pag().Texto(QRectF(FX0 + x + 2, yCorpo, wc - 4, 10), colunas[c], FTitulo.ComNegrito(), Qt::AlignVCenter);
            // Each cell is shrunk to fit its column, down to 4 points, instead of wrapping, so
            // every data row stays one line.
            for (size_t i = 0; i < dados.size(); ++i)
                Pag().Texto(QRectF(FX0 + x + 2, yCorpo + 11 + static_cast<double>(i) * lh, wc - 4, lh), dados[i][c],
                            AjustarFonte(dados[i][c], FPequena, wc - 4, 4));
            x += wc;
        }
    };
    std::vector<std::array<QString, 4>> veiculos;
    for (const auto& v : r.veic)
        veiculos.push_back({v.tpVeic == "1" ? QStringLiteral("Reboque") : QStringLiteral("Tração"), Q(v.placa), Q(v.UF),
                            Q(v.prop.RNTRC.empty() ? r.RNTRC : v.prop.RNTRC)});
    const QString tVeic[] = {QStringLiteral("TIPO"), QStringLiteral("PLACA"), QStringLiteral("UF"),
                             QStringLiteral("RNTRC")};
    const double fVeic[] = {0.25, 0.25, 0.15, 0.35};
    tabela(0, wVeic, QStringLiteral("IDENTIFICAÇÃO DO CONJUNTO TRANSPORTADOR"), tVeic, fVeic, veiculos, 4);
    std::vector<std::array<QString, 4>> vales;
    for (const auto& v : r.valePed)
        vales.push_back({FormatarCNPJCPF(v.CNPJForn), Q(v.nCompra), FormatarCNPJCPF(v.CNPJPg), {}});
    const QString tVale[] = {QStringLiteral("CNPJ FORNECEDOR"),
                             QStringLiteral("NÚMERO COMPROVANTE"),
                             QStringLiteral("CNPJ RESPONSÁVEL"),
                             {}};
    // The zero fraction is never read because this table is drawn with nColunas = 3.
    const double fVale[] = {0.34, 0.32, 0.34, 0};
    tabela(wVeic, wVale, QStringLiteral("INFORMAÇÕES REFERENTES AO VALE-PEDÁGIO"), tVale, fVale, vales, 3);
    // Motorista e lacres na linha de baixo, que vai até o fim do bloco.
    FY += altTabela;
    // The driver and seals row takes what is left of the reserved block, but never less than one
    // field row.
    const double h = std::max(CAltLinha, y0 + altura - FY);
    QStringList lacres;
    for (const auto& l : r.lacRodo)
        lacres << Q(l.nLacre);
    // Only the first driver is printed. With none, a default TMoto gives blank boxes.
    const TMoto moto = r.moto.empty() ? TMoto{} : r.moto.front();
    const double wCPF = 100;
    // The 100-wide CPF box sits at the right end of the vehicle column, and the name takes the
    // rest of that column.
    Caixa(0, wVeic - wCPF, h, QStringLiteral("NOME DO MOTORISTA"), Q(moto.xNome));
    Caixa(wVeic - wCPF, wCPF, h, QStringLiteral("CPF DO MOTORISTA"), FormatarCNPJCPF(moto.CPF));
    Caixa(wVeic, wVale, h, QStringLiteral("IDENTIFICAÇÃO DOS LACRES EM TRÂNSITO"), lacres.join(QStringLiteral(" / ")));
    FY += h + 3;
}

void TMontadorDACTE::Aereo() {
    const auto& a = C.infCTeNorm.aereo;
    // Fixed 97-high block: strip, two field rows, and a bottom row that stretches to the block
    // end.
    const double altura = 97;
    Reservar(altura);
    const double y0 = FY;
    FaixaTitulo(QStringLiteral("INFORMAÇÕES ESPECÍFICAS DO MODAL AÉREO"));
    // Six equal columns. The boxes span 1, 2 or 4 of them so the rows line up.
    const double w6 = FLargura / 6;
    Caixa(0, w6, CAltLinha, QStringLiteral("NÚMERO DA MINUTA"), Q(a.nMinu));
    Caixa(w6, 2 * w6, CAltLinha, QStringLiteral("NÚMERO OPERACIONAL DO CONHECIMENTO AÉREO"), Q(a.nOCA));
    Caixa(3 * w6, w6, CAltLinha, QStringLiteral("CL"), Q(a.tarifa.CL), Qt::AlignHCenter);
    Caixa(4 * w6, w6, CAltLinha, QStringLiteral("CÓDIGO"), Q(a.tarifa.cTar), Qt::AlignHCenter);
    Caixa(5 * w6, w6, CAltLinha, QStringLiteral("VALOR"), FormatFloatBr(a.tarifa.vTar), Qt::AlignRight);
    FY += CAltLinha;
    Caixa(0, w6, CAltLinha, QStringLiteral("DATA PREVISTA DA ENTREGA"), Data(a.dPrevAereo), Qt::AlignHCenter);
    Caixa(w6, w6, CAltLinha, QStringLiteral("RETIRA"),
          C.ide.retira == rtSim ? QStringLiteral("SIM") : QStringLiteral("NÃO"), Qt::AlignHCenter);
    Caixa(2 * w6, 4 * w6, CAltLinha, QStringLiteral("DADOS RELATIVOS À RETIRADA DA CARGA"), Q(C.ide.xDetRetira));
    FY += CAltLinha;
    QStringList manuseio;
    for (const auto& m : a.natCarga.cInfManu)
        manuseio << Q(m);
    // The bottom row gets what remains: 97 - 11 - 24 - 24 = 38.
    const double h = y0 + altura - FY;
    Caixa(0, 2 * w6, h, QStringLiteral("CARACTERÍSTICAS ADICIONAIS DO TRANSPORTE"), Q(C.Compl.xCaracAd));
    Caixa(2 * w6, 2 * w6, h, QStringLiteral("CARACTERÍSTICAS ADICIONAIS DO SERVIÇO"), Q(C.Compl.xCaracSer));
    Caixa(4 * w6, w6, h, QStringLiteral("DIMENSÃO"), Q(a.natCarga.xDime));
    Caixa(5 * w6, w6, h, QStringLiteral("INFORMAÇÕES DE MANUSEIO"), manuseio.join(QStringLiteral(", ")));
    // FY is set from y0 rather than accumulated, so the block ends exactly 97 below its top, plus
    // the gap.
    FY = y0 + altura + 3;
}

void TMontadorDACTE::Aquaviario() {
    const auto& a = C.infCTeNorm.aquav;
    // Fixed 92-high block. The last row gets 92 - 11 - 24 - 24 = 33.
    const double altura = 92;
    Reservar(altura);
    const double y0 = FY;
    FaixaTitulo(QStringLiteral("DADOS ESPECÍFICOS DO MODAL AQUAVIÁRIO"));
    const double w3 = FLargura / 3;
    Caixa(0, w3, CAltLinha, QStringLiteral("PORTO DE EMBARQUE"), Q(a.prtEmb));
    Caixa(w3, w3, CAltLinha, QStringLiteral("PORTO DE TRANSBORDO"), Q(a.prtTrans));
    Caixa(2 * w3, w3, CAltLinha, QStringLiteral("PORTO DE DESTINO"), Q(a.prtDest));
    FY += CAltLinha;
    // The direction label is chosen by using direc as an index into this list.
    static constexpr const char* direcoes[] = {"NORTE", "LESTE", "SUL", "OESTE"};
    const double w5 = FLargura / 5;
    Caixa(0, w5, CAltLinha, QStringLiteral("IDENTIFICAÇÃO DO NAVIO / REBOCADOR"), Q(a.xNavio));
    Caixa(w5, w5, CAltLinha, QStringLiteral("VR DA B. DE CALC. AFRMM"), FormatFloatBr(a.vPrest), Qt::AlignRight);
    Caixa(2 * w5, w5, CAltLinha, QStringLiteral("VLR DO AFRMM"), FormatFloatBr(a.vAFRMM), Qt::AlignRight);
    // Any navigation type other than cabotagem prints INTERIOR.
    Caixa(3 * w5, w5, CAltLinha, QStringLiteral("TIPO DE NAVEGAÇÃO"),
          a.tpNav == tnCabotagem ? QStringLiteral("CABOTAGEM") : QStringLiteral("INTERIOR"), Qt::AlignHCenter);
    Caixa(4 * w5, w5, CAltLinha, QStringLiteral("DIREÇÃO"), QString::fromLatin1(direcoes[a.direc]), Qt::AlignHCenter);
    FY += CAltLinha;
    QStringList balsas, conteineres;
    for (const auto& b : a.balsa)
        balsas << Q(b);
    for (const auto& c : a.detCont) {
        QStringList lacres;
        for (const auto& l : c.lacre)
            lacres << Q(l.nLacre);
        // Each container prints its number followed by its seals in parentheses, such as "C1 (L1,
        // L2)". A container with no seals shows only the number.
        conteineres << Q(c.nCont) + (lacres.isEmpty()
                                         ? QString()
                                         : QStringLiteral(" (") + lacres.join(QStringLiteral(", ")) + QLatin1Char(')'));
    }
    const double h = y0 + altura - FY;
    const double w2 = FLargura / 2;
    Caixa(0, w2, h, QStringLiteral("IDENTIFICAÇÃO DAS BALSAS"), balsas.join(QStringLiteral(" / ")));
    Caixa(w2, w2, h, QStringLiteral("IDENTIFICAÇÃO DOS CONTÊINERES"), conteineres.join(QStringLiteral(" / ")));
    // Like Aereo, the block ends at a fixed distance from y0 whatever the rows drew.
    FY = y0 + altura + 3;
}

} // namespace quenvar::documents::relatorios
