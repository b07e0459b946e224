// SPDX-License-Identifier: Apache-2.0
// Blocos do corpo do DACTE: carga, complemento, produtos perigosos, serviço do CT-e OS, valores
// e imposto, anulação/substituição, fluxo da carga, observações, veículos novos, seguro e o uso
// exclusivo do emissor.
#include "documents/reports/comum/Formatos.h"
#include "documents/reports/comum/Medidor.h"
#include "documents/reports/dacte/MontadorDACTE.h"
#include "documents/reports/dacte/TextosDACTE.h"

namespace quenvar::documents::relatorios {

using namespace cte;

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

// Converts with QString::fromStdString, so the bytes of the std::string are read as UTF-8.
void TMontadorDACTE::Carga() {
    // Draws three rows: product, other characteristics and total value; then five quantity
    // columns; then four insurance boxes. The whole height is computed first so that one Reservar
    // call covers all three rows.
    const auto& carga = C.infCTeNorm.infCarga;
    const TQuantidadesCarga q = QuantidadesCarga(C);
    const double w5 = FLargura / 5;
    const TFonte fq = FValor.ComPontos(7);
    // A linha das quantidades cresce com as entradas de uma mesma coluna (nenhuma é omitida).
    auto altura = [&](const QStringList& l, double largura) {
        return AlturaTexto(l.join(QLatin1Char('\n')), fq, largura - 4);
    };
    double altQ = CAltLinha;
    for (const QStringList* l : {&q.PesoBruto, &q.PesoBaseCalculo, &q.PesoAferido, &q.Cubagem})
        altQ = std::max(altQ, altura(*l, w5) + AlturaLinha(FTitulo) + 3);
    altQ = std::max(altQ, altura(q.Volumes, w5) + AlturaLinha(FTitulo) + 3);
    // The 3-unit gap added at the end of the block is not part of this reservation.
    Reservar(2 * CAltLinha + altQ);

    // The value box has a fixed width and the two text boxes split the rest. With a width of 550,
    // for example, wProd = (550 − 150) / 2 = 200.
    const double wValor = 150, wProd = (FLargura - wValor) / 2;
    Caixa(0, wProd, CAltLinha, QStringLiteral("PRODUTO PREDOMINANTE"), Q(carga.proPred));
    Caixa(wProd, wProd, CAltLinha, QStringLiteral("OUTRAS CARACTERÍSTICAS DA CARGA"), Q(carga.xOutCat));
    Caixa(2 * wProd, wValor, CAltLinha, QStringLiteral("VALOR TOTAL DA MERCADORIA"), FormatFloatBr(carga.vCarga),
          Qt::AlignRight);
    // Caixa and CaixaTexto draw at the current FY, so FY is moved down after each row.
    FY += CAltLinha;
    // Each quantity list is paired with its title. All five columns get the same height altQ, so
    // the row stays even however many entries one column has.
    const std::pair<QString, const QStringList*> colunas[] = {
        {QStringLiteral("PESO BRUTO (Kg)"), &q.PesoBruto},
        {QStringLiteral("PESO BASE CÁLC. (Kg)"), &q.PesoBaseCalculo},
        {QStringLiteral("PESO AFERIDO (Kg)"), &q.PesoAferido},
        {QStringLiteral("CUBAGEM (M3)"), &q.Cubagem},
        {QStringLiteral("QTDE. VOLUMES (Unid)"), &q.Volumes},
    };
    double x = 0;
    for (const auto& [titulo, linhas] : colunas) {
        const TFonte f = linhas == &q.Volumes ? fq : fq;
        CaixaTexto(x, w5, altQ, titulo, linhas->join(QLatin1Char('\n')), f);
        x += w5;
    }
    FY += altQ;
    // With no insurance entry, a default TSeg is used so the name, policy and endorsement boxes
    // show empty strings.
    const TSeg seg = C.infCTeNorm.seg.empty() ? TSeg{} : C.infCTeNorm.seg.front();
    // The responsible party is only described when an entry exists. This keeps TpRspSeguroToDesc
    // from being applied to the default respSeg.
    const bool comSeg = !C.infCTeNorm.seg.empty();
    const double w4 = FLargura / 4;
    Caixa(0, w4, CAltLinha, QStringLiteral("RESPONSÁVEL"),
          comSeg ? QString::fromUtf8(TpRspSeguroToDesc(seg.respSeg).data()) : QString());
    Caixa(w4, w4, CAltLinha, QStringLiteral("NOME DA SEGURADORA"), Q(seg.xSeg));
    Caixa(2 * w4, w4, CAltLinha, QStringLiteral("NÚMERO DA APÓLICE"), Q(seg.nApol));
    Caixa(3 * w4, w4, CAltLinha, QStringLiteral("NÚMERO DA AVERBAÇÃO"), Q(seg.nAver));
    // The extra 3 leaves a gap before the next block; the other blocks here end the same way.
    FY += CAltLinha + 3;
}

// The first reservation counts at least one row even for an empty list, so the banner is requested
// together with a row. Each later row calls Reservar again before it is drawn.
void TMontadorDACTE::Complemento() {
    Reservar(CAltFaixa + CAltLinha * std::max<size_t>(1, C.infCteComp.size()));
    FaixaTitulo(QStringLiteral("CT-e COMPLEMENTADO"));
    const double wValor = 160;
    for (const auto& comp : C.infCteComp) {
        Reservar(CAltLinha);
        Caixa(0, FLargura - wValor, CAltLinha, QStringLiteral("CHAVE DO CT-E COMPLEMENTADO"),
              FormatarChave(comp.chCTe));
        Caixa(FLargura - wValor, wValor, CAltLinha, QStringLiteral("VALOR COMPLEMENTADO"),
              FormatFloatBr(comp.vTPrest.Zero() ? C.vPrest.vTPrest : comp.vTPrest), Qt::AlignRight);
        FY += CAltLinha;
    }
    FY += 3;
}

void TMontadorDACTE::ProdutosPerigosos() {
    // The four fixed column widths add up to 590, and the fifth column takes FLargura − 590. Each
    // cell's text is fitted to its width less 4 with AjustarFonte.
    const double lh = AlturaLinha(FPequena) + 2;
    // Banner, 12-unit header row and one product row are reserved together before drawing.
    Reservar(CAltFaixa + 12 + lh);
    FaixaTitulo(QStringLiteral("INFORMAÇÕES SOBRE OS PRODUTOS PERIGOSOS"));
    const double w[] = {70, 250, 170, 100};
    const QString tit[] = {QStringLiteral("NRO. ONU"), QStringLiteral("NOME APROPRIADO"),
                           QStringLiteral("CLASSE/SUBCLASSE E RISCO SUBSIDIÁRIO"), QStringLiteral("GRUPO DE EMBALAGEM"),
                           QStringLiteral("QTDE TOTAL PRODUTO")};
    // Draws one row of five framed cells at height alt and then advances FY. It is used for the
    // bold header row and for each product.
    auto linha = [&](const QString(&v)[5], const TFonte& f, double alt) {
        double x = 0;
        for (int i = 0; i < 5; ++i) {
            const double wi = i < 4 ? w[i] : FLargura - 590;
            Pag().Retangulo(Area(x, wi, alt));
            Pag().Texto(Area(x + 2, wi - 4, alt), v[i], AjustarFonte(v[i], f, wi - 4, 4),
                        Qt::AlignLeft | Qt::AlignVCenter);
            x += wi;
        }
        FY += alt;
    };
    linha(tit, FTitulo.ComNegrito(), 12);
    for (const auto& p : C.infCTeNorm.peri) {
        Reservar(lh);
        // The total quantity falls back to qTotEmb when qTotProd is empty.
        const QString v[] = {Q(p.nONU), Q(p.xNomeAE), Q(p.xClaRisco), Q(p.grEmb),
                             Q(p.qTotProd.empty() ? p.qTotEmb : p.qTotProd)};
        linha(v, FPequena, lh);
    }
    FY += 3;
}

// A single row holding quantity and service description under its banner, used for the CT-e OS.
void TMontadorDACTE::PrestacaoServicoOS() {
    Reservar(CAltFaixa + CAltLinha);
    FaixaTitulo(QStringLiteral("INFORMAÇÕES DA PRESTAÇÃO DO SERVIÇO"));
    const double wq = 120;
    Caixa(0, wq, CAltLinha, QStringLiteral("QUANTIDADE"), FormatFloatBr(C.infCTeNorm.infServico.qCarga, 4),
          Qt::AlignRight);
    Caixa(wq, FLargura - wq, CAltLinha, QStringLiteral("DESCRIÇÃO DOS SERVIÇOS PRESTADOS"),
          Q(C.infCTeNorm.infServico.xDescServ));
    FY += CAltLinha + 3;
}

void TMontadorDACTE::ValorPrestacao() {
    // Componentes em três pares NOME/VALOR por linha; o bloco cresce quando não cabem.
    const auto& comps = C.vPrest.Comp;
    const double lh = AlturaLinha(FPequena) + 1;
    // Components sit three per row, with at least five rows. For example, 14 components give
    // (14+2)/3 = 5 rows and 16 give 6 rows.
    const size_t linhasComp = std::max<size_t>(5, (comps.size() + 2) / 3);
    const double altComp = 10 + linhasComp * lh;
    // A CT-e OS adds a second tax row for the federal taxes drawn below, so altImposto counts it.
    const double altImposto = CAltFaixa + CAltLinha + (FOS ? CAltLinha : 0);
    const double alturaMinima = FOS ? 144 : 117;
    // The block never goes below its minimum height; when the minimum wins, the spare height goes
    // to the component area.
    const double altura = std::max(alturaMinima, CAltFaixa + altComp + altImposto + 2);
    Reservar(altura);
    const double y0 = FY;
    FaixaTitulo(QStringLiteral("COMPONENTES DO VALOR DA PRESTAÇÃO DE SERVIÇO"));
    const double wTot = 150;
    const double wPar = (FLargura - wTot) / 3;
    // altCompReal is whatever is left after the banner, the tax rows and 2. For example, with
    // altura 117 it is 117 − CAltFaixa − altImposto − 2.
    const double altCompReal = altura - CAltFaixa - altImposto - 2;
    for (int k = 0; k < 3; ++k) {
        const QRectF a = Area(k * wPar, wPar, altCompReal);
        Pag().Retangulo(a);
        Pag().Texto(QRectF(a.left() + 2, a.top() + 1, wPar * 0.6, 9), QStringLiteral("NOME"), FTitulo.ComNegrito());
        Pag().Texto(QRectF(a.left() + wPar * 0.6, a.top() + 1, wPar * 0.4 - 3, 9), QStringLiteral("VALOR"),
                    FTitulo.ComNegrito(), Qt::AlignRight | Qt::AlignTop);
    }
    // Component i goes to column i % 3 and row i / 3; for example i = 4 lands in column 1, row 1.
    // Positions are built from FX0 and FY directly, 10 units below the NOME/VALOR headings.
    for (size_t i = 0; i < comps.size(); ++i) {
        const size_t col = i % 3, lin = i / 3;
        const double x = FX0 + static_cast<double>(col) * wPar;
        const double y = FY + 10 + static_cast<double>(lin) * lh;
        const QString nome = Q(comps[i].xNome);
        Pag().Texto(QRectF(x + 2, y, wPar * 0.6 - 2, lh), nome, AjustarFonte(nome, FPequena, wPar * 0.6 - 2, 4));
        Pag().Texto(QRectF(x + wPar * 0.6, y, wPar * 0.4 - 3, lh), FormatFloatBr(comps[i].vComp), FPequena,
                    Qt::AlignRight | Qt::AlignTop);
    }
    // The two total boxes split the component height; the second takes the remainder, so together
    // they match altCompReal exactly.
    const double hTot = altCompReal / 2;
    Caixa(3 * wPar, wTot, hTot, QStringLiteral("VALOR TOTAL DO SERVIÇO"), FormatFloatBr(C.vPrest.vTPrest),
          Qt::AlignRight);
    FY += hTot;
    Caixa(3 * wPar, wTot, altCompReal - hTot, QStringLiteral("VALOR A RECEBER"), FormatFloatBr(C.vPrest.vRec),
          Qt::AlignRight);
    // FY is set from y0 rather than added to, so it lands right below the component area however
    // the banner and total boxes moved it.
    FY = y0 + CAltFaixa + altCompReal;

    FaixaTitulo(QStringLiteral("INFORMAÇÕES RELATIVAS AO IMPOSTO"));
    const auto& icms = C.imp.ICMS;
    QString sit, bc, aliq, valor, red, st;
    // Each CST case fills only the fields it carries; the rest stay empty, leaving those boxes
    // blank. The default case leaves even the situation empty.
    switch (icms.SituTrib) {
    case cst00:
        sit = QStringLiteral("00 - TRIBUTAÇÃO NORMAL DO ICMS");
        bc = FormatFloatBr(icms.CST00.vBC);
        aliq = FormatFloatBr(icms.CST00.pICMS);
        valor = FormatFloatBr(icms.CST00.vICMS);
        break;
    case cst20:
        sit = QStringLiteral("20 - TRIBUTAÇÃO COM BC REDUZIDA DO ICMS");
        bc = FormatFloatBr(icms.CST20.vBC);
        aliq = FormatFloatBr(icms.CST20.pICMS);
        valor = FormatFloatBr(icms.CST20.vICMS);
        red = FormatFloatBr(icms.CST20.pRedBC);
        break;
    case cst40:
        sit = QStringLiteral("40 - ICMS ISENÇÃO");
        break;
    case cst41:
        sit = QStringLiteral("41 - ICMS NÃO TRIBUTADA");
        break;
    case cst51:
        sit = QStringLiteral("51 - ICMS DIFERIDO");
        break;
    case cst60:
        sit = QStringLiteral("60 - ICMS COBRADO ANTERIORMENTE POR SUBSTITUIÇÃO TRIBUTÁRIA");
        bc = FormatFloatBr(icms.CST60.vBCSTRet);
        aliq = FormatFloatBr(icms.CST60.pICMSSTRet);
        st = FormatFloatBr(icms.CST60.vICMSSTRet);
        break;
    case cst90:
        sit = QStringLiteral("90 - ICMS OUTROS");
        bc = FormatFloatBr(icms.CST90.vBC);
        aliq = FormatFloatBr(icms.CST90.pICMS);
        valor = FormatFloatBr(icms.CST90.vICMS);
        red = FormatFloatBr(icms.CST90.pRedBC);
        break;
    case cstICMSOutraUF:
        sit = QStringLiteral("90 - ICMS DEVIDO À UF DE ORIGEM DA PRESTAÇÃO");
        bc = FormatFloatBr(icms.ICMSOutraUF.vBCOutraUF);
        aliq = FormatFloatBr(icms.ICMSOutraUF.pICMSOutraUF);
        valor = FormatFloatBr(icms.ICMSOutraUF.vICMSOutraUF);
        red = FormatFloatBr(icms.ICMSOutraUF.pRedBCOutraUF);
        break;
    case cstICMSSN:
        sit = QStringLiteral("SIMPLES NACIONAL");
        break;
    default:
        break;
    }
    // Situation gets 250 units and the five numeric columns share the rest equally.
    const double wSit = 250, w = (FLargura - wSit) / 5;
    Caixa(0, wSit, CAltLinha, QStringLiteral("SITUAÇÃO TRIBUTÁRIA"), sit);
    const std::pair<QString, QString> cols[] = {{QStringLiteral("BASE DE CÁLCULO"), bc},
                                                {QStringLiteral("ALÍQ. ICMS"), aliq},
                                                {QStringLiteral("VALOR ICMS"), valor},
                                                {QStringLiteral("% RED.BC.CALC."), red},
                                                {QStringLiteral("ICMS ST"), st}};
    for (int i = 0; i < 5; ++i)
        Caixa(wSit + i * w, w, CAltLinha, cols[i].first, cols[i].second, Qt::AlignRight);
    FY += CAltLinha;
    // The federal tax row is drawn only for CT-e OS; it matches the extra row counted in
    // altImposto.
    if (FOS) {
        const auto& t = C.imp.infTribFed;
        const double w5 = FLargura / 5;
        const std::pair<QString, TDecimal4> fed[] = {{QStringLiteral("VALOR DO PIS"), t.vPIS},
                                                     {QStringLiteral("VALOR COFINS"), t.vCOFINS},
                                                     {QStringLiteral("VALOR DO IMPOSTO DE RENDA"), t.vIR},
                                                     {QStringLiteral("VALOR DO INSS"), t.vINSS},
                                                     {QStringLiteral("VALOR DO CSLL"), t.vCSLL}};
        for (int i = 0; i < 5; ++i)
            Caixa(i * w5, w5, CAltLinha, fed[i].first, FormatFloatBr(fed[i].second), Qt::AlignRight);
        FY += CAltLinha;
    }
    // FY goes at least to y0 + altura, so the minimum height holds even when the drawn rows end
    // higher.
    FY = std::max(FY, y0 + altura) + 3;
}

void TMontadorDACTE::AnuladoSubstituido() {
    Reservar(CAltFaixa + CAltLinha);
    FaixaTitulo(QStringLiteral("CT-e  ANULADO / SUBSTITUÍDO"));
    const double w2 = FLargura / 2;
    const auto& sub = C.infCTeNorm.infCteSub;
    // The annulment key comes from infCteAnu when present, otherwise from the substitution's
    // refCteAnu.
    const std::string anulacao = !C.infCteAnu.chCTe.empty() ? C.infCteAnu.chCTe : sub.refCteAnu;
    Caixa(0, w2, CAltLinha, QStringLiteral("CHAVE CT-E SUBSTITUÍDO"), FormatarChave(sub.chCte));
    Caixa(w2, w2, CAltLinha, QStringLiteral("CHAVE CT-E ANULAÇÃO"), FormatarChave(anulacao));
    FY += CAltLinha + 3;
}

void TMontadorDACTE::FluxoCarga() {
    Reservar(CAltFaixa + CAltLinha);
    FaixaTitulo(QStringLiteral("PREVISÃO DO FLUXO DA CARGA"));
    const auto& f = C.Compl.fluxo;
    QStringList pass;
    // Intermediate points are joined with " - " into one box.
    for (const auto& p : f.pass)
        pass << Q(p);
    const double w3 = FLargura / 3;
    Caixa(0, w3, CAltLinha, QStringLiteral("FILIAL/AEROPORTO DE ORIGEM"), Q(f.xOrig));
    Caixa(w3, w3, CAltLinha, QStringLiteral("FILIAL/AEROPORTO DE PASSAGEM"), pass.join(QStringLiteral(" - ")));
    Caixa(2 * w3, w3, CAltLinha, QStringLiteral("FILIAL/AEROPORTO DE DESTINO"), Q(f.xDest));
    FY += CAltLinha + 3;
}

void TMontadorDACTE::Observacoes() {
    QString texto = TextoObservacoes(C, FConf);
    const QString mensagem = MensagemSituacao(C, FConf);
    // Pads the text with newlines up to five lines. For example, text with one '\n' counts 2 lines
    // and gets 3 more; empty text gets 5.
    if (C.ide.tpAmb == dfe::taHomologacao) {
        // Em homologação a mensagem vem depois de cinco linhas de observação.
        const int linhas = texto.isEmpty() ? 0 : static_cast<int>(texto.count(QLatin1Char('\n'))) + 1;
        for (int i = linhas; i < 5; ++i)
            texto += QLatin1Char('\n');
    }
    const TFonte fObs = FValor.ComPontos(7);
    const TFonte fMsg = FValorNegrito.ComPontos(12);
    const double lh = AlturaLinha(fObs);
    const QStringList linhas = texto.isEmpty() ? QStringList() : QuebrarLinhas(texto, fObs, FLargura - 4);
    // The text area is at least five lines tall even when there are fewer lines.
    const double altTexto = std::max(5 * lh, static_cast<double>(linhas.size()) * lh);
    const double altMsg = mensagem.isEmpty() ? 0 : AlturaLinha(fMsg) + 4;
    const double moldura = AlturaLinha(FTitulo) + 4;
    double altura = moldura + altTexto + altMsg;
    // Começa onde couberem ao menos cinco linhas; o que passar da folha continua na seguinte.
    Reservar(std::min(altura, moldura + 5 * lh + altMsg));
    // Observação mais alta que o resto da folha: as linhas que cabem, e as demais nas folhas
    // seguintes, sob "OBSERVAÇÕES (CONTINUAÇÃO)"; a mensagem de situação vai na última parte.
    qsizetype feitas = 0;
    // Each pass puts as many whole lines as fit above FFundo, starts a new page, and recomputes
    // altura for the lines left. Later parts drop the five-line minimum and keep the message
    // height. For example, 100 units free with moldura 12 and lh 8 gives 11 lines.
    while (FY + altura > FFundo) {
        const qsizetype cabem = static_cast<qsizetype>((FFundo - FY - moldura) / lh);
        if (cabem < 1 && FY <= FTopo + 40)
            break; // folha pequena demais até para uma linha: segue sem partir
        if (cabem >= 1) {
            const double parte = moldura + static_cast<double>(cabem) * lh;
            CaixaLinhas(parte,
                        feitas == 0 ? QStringLiteral("OBSERVAÇÕES") : QStringLiteral("OBSERVAÇÕES (CONTINUAÇÃO)"),
                        linhas.mid(feitas, cabem), fObs);
            feitas += cabem;
        }
        NovaPagina();
        altura = moldura + std::max(lh, static_cast<double>(linhas.size() - feitas) * lh) + altMsg;
    }
    CaixaLinhas(altura, feitas == 0 ? QStringLiteral("OBSERVAÇÕES") : QStringLiteral("OBSERVAÇÕES (CONTINUAÇÃO)"),
                linhas.mid(feitas), fObs);
    if (!mensagem.isEmpty()) {
        // The situation message sits at the foot of the last box: its area is shifted down by
        // altura − altMsg − 2. It is tagged with Nome and drawn in grey.
        TTexto& m = Pag().Texto(Area(2, FLargura - 4, altMsg).translated(0, altura - altMsg - 2), mensagem,
                                AjustarFonte(mensagem, fMsg, FLargura - 4), Qt::AlignHCenter | Qt::AlignVCenter);
        m.Nome = QStringLiteral("situacao");
        m.Cor = 0x7F7F7F;
    }
    FY += altura + 3;
}

void TMontadorDACTE::VeiculosNovos() {
    const double lh = AlturaLinha(FPequena) + 2;
    Reservar(CAltFaixa + 12 + lh);
    FaixaTitulo(QStringLiteral("INFORMAÇÕES SOBRE OS VEÍCULOS NOVOS TRANSPORTADOS"));
    const double w5 = FLargura / 5;
    // Money columns 3 and 4 are right-aligned only in data rows; the header row passes false and
    // stays left-aligned.
    auto linha = [&](const QString(&v)[5], const TFonte& f, double alt, bool direita) {
        for (int i = 0; i < 5; ++i) {
            Pag().Retangulo(Area(i * w5, w5, alt));
            Pag().Texto(Area(i * w5 + 2, w5 - 4, alt), v[i], AjustarFonte(v[i], f, w5 - 4, 4),
                        ((direita && i >= 3) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        }
        FY += alt;
    };
    const QString tit[] = {QStringLiteral("CHASSI"), QStringLiteral("COR"), QStringLiteral("MARCA/MODELO"),
                           QStringLiteral("VR. UNIT. DO VEÍCULO"), QStringLiteral("FRETE UNITARIO")};
    linha(tit, FTitulo.ComNegrito(), 12, false);
    for (const auto& v : C.infCTeNorm.veicNovos) {
        Reservar(lh);
        const QString l[] = {Q(v.chassi), Q(v.xCor), Q(v.cMod), FormatFloatBr(v.vUnit), FormatFloatBr(v.vFrete)};
        linha(l, FPequena, lh, true);
    }
    FY += 3;
}

// Uses the first insurance entry. Otherwise it uses the multimodal insurer, whose formatted CNPJ
// fills the responsible box. Otherwise all three boxes are blank.
void TMontadorDACTE::Seguradora() {
    Reservar(CAltFaixa + CAltLinha);
    FaixaTitulo(QStringLiteral("SEGURO DA VIAGEM"));
    QString resp, nome, apolice;
    if (!C.infCTeNorm.seg.empty()) {
        const auto& s = C.infCTeNorm.seg.front();
        resp = QString::fromUtf8(TpRspSeguroToDesc(s.respSeg).data());
        nome = Q(s.xSeg);
        apolice = Q(s.nApol);
    } else if (!C.infCTeNorm.multimodal.xSeg.empty()) {
        resp = FormatarCNPJCPF(C.infCTeNorm.multimodal.CNPJ);
        nome = Q(C.infCTeNorm.multimodal.xSeg);
        apolice = Q(C.infCTeNorm.multimodal.nApol);
    }
    const double w3 = FLargura / 3;
    Caixa(0, w3, CAltLinha, QStringLiteral("RESPONSÁVEL"), resp);
    Caixa(w3, w3, CAltLinha, QStringLiteral("NOME DA SEGURADORA"), nome);
    Caixa(2 * w3, w3, CAltLinha, QStringLiteral("NÚMERO DA APÓLICE"), apolice);
    FY += CAltLinha + 3;
}

void TMontadorDACTE::UsoExclusivo() {
    const QString emitente = TextoUsoEmitente(C);
    const QString fisco = TextoReservadoFisco(C);
    const double w2 = FLargura / 2;
    const TFonte f = FValor.ComPontos(7);
    // Both boxes share one height: the taller of the two texts at half width less 4, but never
    // under three lines, plus a title line and 4.
    const double altura =
        std::max(3 * AlturaLinha(f), std::max(AlturaTexto(emitente, f, w2 - 4), AlturaTexto(fisco, f, w2 - 4))) +
        AlturaLinha(FTitulo) + 4;
    Reservar(altura);
    CaixaTexto(0, w2, altura, QStringLiteral("USO EXCLUSIVO DO EMISSOR DO CT-E"), emitente, f);
    CaixaTexto(w2, w2, altura, QStringLiteral("RESERVADO AO FISCO"), fisco, f);
    FY += altura + 2;
}

} // namespace quenvar::documents::relatorios
