// SPDX-License-Identifier: Apache-2.0
// Montagem do DACTE: a página, o canhoto, o cabeçalho com a chave e o protocolo, e as partes.
#include "dfe/xml/Texto.h"
#include "documents/cte/ChaveContingencia.h"
#include "documents/reports/comum/CodigoBarras.h"
#include "documents/reports/comum/Formatos.h"
#include "documents/reports/comum/Medidor.h"
#include "documents/reports/dacte/MontadorDACTE.h"
#include "documents/reports/dacte/TextosDACTE.h"

namespace quenvar::documents::relatorios {

using namespace cte;

// All page geometry is derived from the configuration once. FX0, FLargura, FTopo and FFundo are
// then used by every block, and CanhotoRodape may later lower FFundo.
TMontadorDACTE::TMontadorDACTE(const TCTe& cte, const TFiscalCTeDACTEClass& conf) : C(cte), FConf(conf) {
    // Called before any font is built or measured below.
    GarantirFontes();
    // A5 deitado: a mesma largura do A4 em meia altura, então os blocos mantêm a geometria e o
    // que não cabe segue nas folhas seguintes.
    FTamanhoPagina = conf.TamanhoPapel == tpA5 ? QSizeF(Mm(210), Mm(148)) : QSizeF(CLarguraA4, CAlturaA4);
    // Margins are in millimetres and converted to drawing units. The usable width is the page
    // width minus both side margins.
    FX0 = Mm(conf.MargemEsquerda);
    FLargura = FTamanhoPagina.width() - FX0 - Mm(conf.MargemDireita);
    FTopo = Mm(conf.MargemSuperior);
    FFundo = FTamanhoPagina.height() - Mm(conf.MargemInferior);
    // Model 67 switches the montador to the OS layout for every block that checks FOS.
    FOS = cte.ide.modelo == 67;
    FTitulo = TFonte{CFamiliaSemSerifa, 5.5, false, false};
    FValor = TFonte{CFamiliaSemSerifa, 7.5, false, false};
    FValorNegrito = FValor.ComNegrito();
    FPequena = TFonte{CFamiliaSemSerifa, 6.5, false, false};
}

TDocumentoRelatorio TMontadorDACTE::Montar() {
    // Originating documents are collected first so DocumentosPagina1 and DocumentosContinuacao can
    // split the same list between page 1 and later pages.
    FDocs = DocumentosOriginarios(C);
    // The first page is created here directly, so it does not get the continuation header that
    // NovaPagina draws.
    FPaginas.emplace_back(FTamanhoPagina);
    FY = FTopo;
    // Only normal and complement CT-e get a receipt stub. In the footer position it is drawn
    // first, so FFundo is lowered before any later block calls Reservar.
    if (C.ide.tpCTe == tcNormal || C.ide.tpCTe == tcComplemento) {
        if (FConf.PosCanhoto == prRodape)
            CanhotoRodape();
        else
            Canhoto(false);
    }
    Cabecalho();
    if (FOS)
        ParticipantesOS();
    else
        Participantes();
    // The cargo block appears only for normal and substitute CT-e, and never for OS.
    if (!FOS && (C.ide.tpCTe == tcNormal || C.ide.tpCTe == tcSubstituto))
        Carga();
    if (C.ide.tpCTe == tcComplemento)
        Complemento();
    if (!C.infCTeNorm.peri.empty())
        ProdutosPerigosos();
    if (FOS)
        PrestacaoServicoOS();
    ValorPrestacao();
    // Page 1 originating documents are skipped for OS and for annulment.
    if (!FOS && C.ide.tpCTe != tcAnulacao)
        DocumentosPagina1();
    if (C.ide.tpCTe == tcAnulacao || C.ide.tpCTe == tcSubstituto)
        AnuladoSubstituido();
    // The aerial cargo-flow block needs version 3 or later and a non-OS document.
    if (C.ide.modal == mdAereo && C.infCTe.Versao >= 3 && !FOS)
        FluxoCarga();
    Observacoes();
    if (!C.infCTeNorm.veicNovos.empty())
        VeiculosNovos();
    if (FOS || C.ide.modal == mdMultimodal)
        Seguradora();
    // Modal blocks come after observations and insurer. The rail, pipeline and multimodal modals
    // fall through to default and draw no modal block.
    switch (C.ide.modal) {
    case mdRodoviario:
        if (FOS) {
            RodoviarioOS();
        } else {
            Rodoviario();
            if (C.infCTeNorm.rodo.lota == ltSim)
                RodoviarioLotacao();
        }
        break;
    case mdAereo:
        Aereo();
        break;
    case mdAquaviario:
        Aquaviario();
        break;
    default:
        break; // ferroviário, dutoviário e multimodal não têm bloco próprio
    }
    UsoExclusivo();
    Sistema();
    DocumentosContinuacao();
    // Must run last, because it needs the final page count to write each "n/total".
    Folhas();
    // FPaginas is moved out, so the montador is spent after Montar returns.
    return {TituloDACTE(C), std::move(FPaginas)};
}

// ---- apoio ---------------------------------------------------------------------------------

void TMontadorDACTE::NovaPagina() {
    FPaginas.emplace_back(FTamanhoPagina);
    FY = FTopo;
    // Restores the full bottom, because CanhotoRodape lowers FFundo for page 1 only.
    FFundo = FTamanhoPagina.height() - Mm(FConf.MargemInferior); // o canhoto do rodapé só está na 1ª
    // Identificação do CT-e no alto de cada página seguinte.
    const double alt = 30;
    const double wFolha = 90;
    // The identification box leaves 90 units on the right for the sheet number, whose text Folhas
    // fills in later.
    Caixa(0, FLargura - wFolha, alt,
          (FOS ? QStringLiteral("DACTE OS") : QStringLiteral("DACTE")) + QStringLiteral(" - ") +
              QString::fromStdString(C.emit.xNome),
          QStringLiteral("CT-e N. ") + FormatarNumeroMilhar9(C.ide.nCT) + QStringLiteral("   SÉRIE: ") +
              QString::number(C.ide.serie) + QStringLiteral("   CHAVE DE ACESSO: ") +
              FormatarChave(dfe::OnlyNumber(C.infCTe.Id)));
    Pag().Retangulo(Area(FLargura - wFolha, wFolha, alt));
    Pag().Texto(Area(FLargura - wFolha + 2, wFolha - 4, 9), QStringLiteral("FOLHA"), FTitulo);
    // The value area starts 10 below the box top, under the FOLHA label. One rectangle per new
    // page is appended, in page order, for Folhas.
    FFolhas.push_back(Area(FLargura - wFolha + 2, wFolha - 4, alt - 10).translated(0, 10));
    FY += alt + 3;
}

void TMontadorDACTE::Reservar(double altura) {
    // A new page opens only when the block overflows and the page already has more than 40 units
    // of content. On an almost empty page the block is drawn anyway, so a block taller than the
    // page cannot open pages without end.
    if (FY + altura > FFundo && FY > FTopo + 40)
        NovaPagina();
}

void TMontadorDACTE::Caixa(double x, double largura, double altura, const QString& titulo, const QString& conteudo,
                           Qt::Alignment alinhamento) {
    // x is relative to the left margin and y is the current FY. Caixa does not move FY.
    Pag().Caixa(Area(x, largura, altura), titulo, conteudo, FTitulo, FValor, alinhamento);
}

void TMontadorDACTE::FaixaTitulo(const QString& titulo) {
    // Unlike Caixa, the strip advances FY by its own height, so callers place boxes directly below
    // it.
    Pag().Faixa(Area(0, FLargura, CAltFaixa));
    Pag().Retangulo(Area(0, FLargura, CAltFaixa));
    Pag().Texto(Area(0, FLargura, CAltFaixa), titulo, FTitulo.ComNegrito().ComPontos(6.5),
                Qt::AlignHCenter | Qt::AlignVCenter);
    FY += CAltFaixa;
}

double TMontadorDACTE::AlturaTexto(const QString& texto, const TFonte& fonte, double largura) const {
    // Empty text takes no height rather than one line.
    if (texto.isEmpty())
        return 0;
    // Height is the number of wrapped lines times the font's line height. For example, three lines
    // at a line height of 9 give 27.
    return QuebrarLinhas(texto, fonte, largura).size() * AlturaLinha(fonte);
}

void TMontadorDACTE::CaixaTexto(double x, double largura, double altura, const QString& titulo, const QString& texto,
                                const TFonte& fonte) {
    const QRectF a = Area(x, largura, altura);
    Pag().Retangulo(a);
    // The title line is optional. Without it, the text starts right at the 1-unit top padding.
    double topo = a.top() + 1;
    if (!titulo.isEmpty()) {
        Pag().Texto(QRectF(a.left() + 2, topo, a.width() - 4, AlturaLinha(FTitulo)), titulo, FTitulo.ComNegrito());
        topo += AlturaLinha(FTitulo);
    }
    if (!texto.isEmpty())
        Pag().Texto(QRectF(a.left() + 2, topo, a.width() - 4, a.bottom() - topo), texto, fonte,
                    Qt::AlignLeft | Qt::AlignTop, true);
}

void TMontadorDACTE::CaixaLinhas(double altura, const QString& titulo, const QStringList& linhas, const TFonte& fonte) {
    const QRectF a = Area(0, FLargura, altura);
    Pag().Retangulo(a);
    const double topo = a.top() + 1;
    Pag().Texto(QRectF(a.left() + 2, topo, a.width() - 4, AlturaLinha(FTitulo)), titulo, FTitulo.ComNegrito());
    if (linhas.isEmpty())
        return;
    const double yTexto = topo + AlturaLinha(FTitulo);
    // Lines arrive already wrapped by the caller and are set on the text item directly. The item's
    // own text stays empty.
    TTexto& t = Pag().Texto(QRectF(a.left() + 2, yTexto, a.width() - 4, a.bottom() - yTexto), QString(), fonte);
    t.Linhas = linhas;
    t.Nome = QStringLiteral("observacoes");
}

void TMontadorDACTE::Folhas() {
    // The total comes from the final page list, so this runs after every block has placed its
    // pages.
    const int total = static_cast<int>(FPaginas.size());
    // FFolhas holds one rectangle per page in order: Cabecalho adds page 1's, and each NovaPagina
    // adds the next. Three pages therefore get 1/3, 2/3 and 3/3. The bound on both sizes keeps the
    // index within the pages.
    for (size_t i = 0; i < FFolhas.size() && i < FPaginas.size(); ++i)
        FPaginas[i]
            .Texto(FFolhas[i], QStringLiteral("%1/%2").arg(i + 1).arg(total), FValor,
                   Qt::AlignHCenter | Qt::AlignVCenter)
            .Nome = QStringLiteral("folha");
}

// ---- canhotos ------------------------------------------------------------------------------

void TMontadorDACTE::Canhoto(bool rodape) {
    // In the footer the cut line goes above the receipt; at the top it goes below. Either way it
    // sits centred in the 8-high cut band, half before and half after.
    if (rodape) {
        FY += CAltCorte / 2;
        Pag().Linha({FX0, FY}, {FX0 + FLargura, FY}, 0.8, true);
        FY += CAltCorte / 2;
    }
    if (C.ide.modal == mdAereo)
        ReciboAereo();
    else
        Recibo();
    if (!rodape) {
        FY += CAltCorte / 2;
        Pag().Linha({FX0, FY}, {FX0 + FLargura, FY}, 0.8, true);
        FY += CAltCorte / 2;
    }
}

void TMontadorDACTE::CanhotoRodape() {
    // Receipt height plus the cut band: 52 + 8 = 60, or 72 + 8 = 80 for the aerial receipt.
    const double alt = (C.ide.modal == mdAereo ? CAltReciboAereo : CAltRecibo) + CAltCorte;
    // FY is moved to the bottom of page 1 only while the stub is drawn.
    FY = FFundo - alt;
    Canhoto(true);
    // FFundo is lowered by the stub plus a 3-unit gap so later Reservar calls stop above it. For
    // example, a bottom of 1000 becomes 937 for a non-aerial stub.
    FFundo -= alt + 3;
    // Body blocks then start from the top of the page.
    FY = FTopo;
}

void TMontadorDACTE::Recibo() {
    // Left part: a 20-high declaration row over five signature boxes 32 high. Right part: 110 wide
    // and the full 52 high, with type, number and series.
    const double alt = CAltRecibo, wDir = 110;
    const double w = FLargura - wDir;
    const double altDeclaracao = 20;
    Pag().Retangulo(Area(0, w, altDeclaracao));
    Pag().Texto(Area(3, w - 6, altDeclaracao),
                QStringLiteral("DECLARO QUE RECEBI OS VOLUMES DESTE CONHECIMENTO EM PERFEITO ESTADO PELO QUE DOU POR "
                               "CUMPRIDO O PRESENTE CONTRATO DE TRANSPORTE"),
                FPequena.ComPontos(6), Qt::AlignLeft | Qt::AlignVCenter, true);
    // Taken before FY moves, so y0 is the receipt top, where the declaration was drawn.
    const double y0 = FY;
    FY += altDeclaracao;
    // Column fractions of the left width; they add up to 1.
    const double col[] = {0.26, 0.16, 0.22, 0.18, 0.18};
    const QString tit[] = {QStringLiteral("NOME"), QStringLiteral("RG"), QStringLiteral("ASSINATURA / CARIMBO"),
                           QStringLiteral("CHEGADA DATA/HORA"), QStringLiteral("SAÍDA DATA/HORA")};
    double x = 0;
    for (int i = 0; i < 5; ++i) {
        Caixa(x, w * col[i], alt - altDeclaracao, tit[i], {});
        x += w * col[i];
    }
    // Returns to the receipt top so the right column is drawn beside both rows.
    FY = y0;
    const QRectF dir = Area(w, wDir, alt);
    Pag().Retangulo(dir);
    Pag().Texto(QRectF(dir.left(), dir.top() + 3, dir.width(), 15),
                FOS ? QStringLiteral("CT-E OS") : QStringLiteral("CT-E"), FValorNegrito.ComPontos(9),
                Qt::AlignHCenter | Qt::AlignTop);
    Pag().Texto(QRectF(dir.left(), dir.top() + 19, dir.width(), 12),
                QStringLiteral("N. ") + FormatarNumeroMilhar9(C.ide.nCT), FValorNegrito, Qt::AlignHCenter);
    Pag().Texto(QRectF(dir.left(), dir.top() + 33, dir.width(), 12),
                QStringLiteral("SÉRIE: ") + QString::number(C.ide.serie), FValorNegrito, Qt::AlignHCenter);
    FY += alt;
}

void TMontadorDACTE::ReciboAereo() {
    const double w = FLargura / 2;
    // Two equal halves side by side under a 14-high declaration. Each half has a 10-high band and
    // two 24-high rows, and 14 + 10 + 48 = 72 matches CAltReciboAereo.
    const double y00 = FY;
    Pag().Retangulo(Area(0, FLargura, 14));
    Pag().Texto(Area(3, FLargura - 6, 14),
                QStringLiteral("DECLARO QUE RECEBI OS VOLUMES DESTE CONHECIMENTO EM PERFEITO ESTADO PELO QUE DOU POR "
                               "CUMPRIDO O PRESENTE CONTRATO DE TRANSPORTE"),
                FPequena, Qt::AlignLeft | Qt::AlignVCenter, true);
    FY += 14;
    const QString lados[] = {QStringLiteral("EXPEDIDOR / REMETENTE"), QStringLiteral("DESTINATÁRIO / RECEBEDOR")};
    for (int lado = 0; lado < 2; ++lado) {
        const double x = lado * w;
        const double y0 = FY;
        Pag().Faixa(Area(x, w, 10));
        Pag().Retangulo(Area(x, w, 10));
        Pag().Texto(Area(x, w, 10), lados[lado], FTitulo.ComNegrito(), Qt::AlignHCenter | Qt::AlignVCenter);
        FY += 10;
        Caixa(x, w * 0.6, CAltLinha, QStringLiteral("NOME"), {});
        Caixa(x + w * 0.6, w * 0.4, CAltLinha, QStringLiteral("RG"), {});
        FY += CAltLinha;
        Caixa(x, w * 0.4, CAltLinha, QStringLiteral("DATA / HORA"), {});
        Caixa(x + w * 0.4, w * 0.6, CAltLinha, QStringLiteral("ASSINATURA"), {});
        // FY goes back to the top of the halves so the second side is drawn at the same height.
        FY = y0;
    }
    // The stub's end comes from the constant, so it stays consistent with the height CanhotoRodape
    // reserved.
    FY = y00 + CAltReciboAereo;
}

// ---- cabeçalho -----------------------------------------------------------------------------

void TMontadorDACTE::Cabecalho() {
    // The document column on the right has a fixed width. The emitter box takes the rest of the
    // usable width.
    const double wDir = 419.7;
    const double wEsq = FLargura - wDir;
    const double y0 = FY;
    const auto& e = C.emit;
    const auto& en = e.enderEmit;

    // Emitente (sem logo: o endereço ocupa a posição e a largura do nome). A caixa acompanha a
    // altura da coluna do documento e só cresce quando o endereço pede.
    const QImage logo = FConf.CarregarLogo();
    // Without a logo, the text uses the box width minus 4 units of padding on each side. With a
    // logo, it starts to the right of the 80-wide image.
    double xTexto = 4, wTexto = wEsq - 8;
    if (!logo.isNull()) {
        xTexto = 88;
        wTexto = wEsq - 92;
    }
    const TFonte fNome = FValorNegrito.ComPontos(9);
    const TFonte fEnder = FValor.ComPontos(7);
    const QString nome = QString::fromStdString(e.xNome);
    // The name is capped at three lines of its font.
    const double altNome = std::min(AlturaTexto(nome, fNome, wTexto), 3 * AlturaLinha(fNome));
    QStringList linhas;
    QString lgr = QString::fromStdString(en.xLgr);
    // A street number of "0" is treated the same as no number.
    if (!en.nro.empty() && en.nro != "0")
        lgr += QStringLiteral(", ") + QString::fromStdString(en.nro);
    linhas << lgr;
    if (!en.xCpl.empty())
        linhas << QString::fromStdString(en.xCpl);
    if (!en.xBairro.empty())
        linhas << QString::fromStdString(en.xBairro);
    linhas << QStringLiteral("CEP: ") + FormatarCEP(en.CEP) + QStringLiteral(" - ") + QString::fromStdString(en.xMun) +
                  QStringLiteral(" - ") + QString::fromStdString(en.UF);
    linhas << QStringLiteral("CNPJ: ") + FormatarCNPJCPF(e.CNPJCPF);
    linhas << QStringLiteral("INSCRIÇÃO ESTADUAL: ") + QString::fromStdString(e.IE);
    linhas << QStringLiteral("TELEFONE: ") + FormatarFone(en.fone);
    if (!FConf.Site.isEmpty())
        linhas << QStringLiteral("SITE: ") + FConf.Site;
    if (!FConf.Email.isEmpty())
        linhas << QStringLiteral("E-MAIL: ") + FConf.Email;
    const QString endereco = linhas.join(QLatin1Char('\n'));
    const double topoEnd = 4 + altNome + 3;
    // Document column height: 40 title + 24 + 80 key + 24 protocol = 168.
    const double altDoc = 40 + CAltLinha + 80 + CAltLinha;
    // The emitter box is at least 168 - 72 = 96, so with the three 24-high rows below it the left
    // column ends level with the document column. It grows only when the name and address need
    // more.
    const double altEmit = std::max(altDoc - 3 * CAltLinha, topoEnd + AlturaTexto(endereco, fEnder, wTexto) + 4);
    Pag().Retangulo(Area(0, wEsq, altEmit));
    if (!logo.isNull())
        Pag().Imagem(Area(4, 80, 60).translated(0, 4), logo);
    Pag()
        .Texto(Area(xTexto, wTexto, altNome).translated(0, 4), nome, fNome, Qt::AlignHCenter | Qt::AlignTop, true)
        .Nome = QStringLiteral("emitente");
    Pag().Texto(Area(xTexto, wTexto, altEmit - topoEnd - 2).translated(0, topoEnd), endereco, fEnder,
                Qt::AlignHCenter | Qt::AlignTop, true);
    FY += altEmit;

    // Tipo do CT-e e do serviço; tomador e forma de pagamento (ou globalizado, ou CFOP no OS).
    const double w2 = wEsq / 2;
    Caixa(0, w2, CAltLinha, QStringLiteral("TIPO DO CT-E"), QString::fromUtf8(TpCTeToDesc(C.ide.tpCTe).data()));
    Caixa(w2, w2, CAltLinha, QStringLiteral("TIPO DO SERVIÇO"), QString::fromUtf8(TpServToDesc(C.ide.tpServ).data()));
    FY += CAltLinha;
    // Exactly one second row is drawn: OS shows CFOP, versions below 3 show tomador and payment
    // form, and version 3 or later shows the globalized indicator.
    if (FOS) {
        Caixa(0, wEsq, CAltLinha, QStringLiteral("CÓDIGO FISCAL DE OPERAÇÕES E PRESTAÇÕES - NATUREZA DA OPERAÇÃO"),
              CFOPNatureza(C));
    } else if (C.infCTe.Versao < 3) {
        // The tomador code comes from toma4 when toma4 has a name, otherwise from toma03.
        const bool comNome = !C.ide.toma4.xNome.empty();
        const QString tomador =
            QString::fromUtf8(TpTomadorToDesc(comNome ? C.ide.toma4.toma : C.ide.toma03.toma).data());
        Caixa(0, w2, CAltLinha, QStringLiteral("TOMADOR DO SERVIÇO"), tomador);
        Caixa(w2, w2, CAltLinha, QStringLiteral("FORMA DE PAGAMENTO"),
              QString::fromUtf8(TpforPagToDesc(C.ide.forPag).data()));
    } else {
        const bool global = C.ide.indGlobalizado == tiSim;
        Caixa(0, w2, CAltLinha, QStringLiteral("INDICADOR DO CT-E GLOBALIZADO"),
              global ? QStringLiteral("SIM") : QStringLiteral("NÃO"));
        Caixa(w2, w2, CAltLinha, QStringLiteral("INFORMAÇÕES DO CT-E GLOBALIZADO"),
              global ? QString::fromStdString(C.infCTeNorm.infGlobalizado.xObs) : QString());
    }
    FY += CAltLinha;
    Caixa(0, wEsq, CAltLinha, QStringLiteral("INSC. SUFRAMA DO DESTINATÁRIO"), QString::fromStdString(C.dest.ISUF));
    // fimEsq is where the left column ends. The document column is compared with it at the end of
    // the header.
    const double fimEsq = FY + CAltLinha;

    // Caixa do documento.
    FY = y0;
    const double xd = wEsq;
    const double wModal = 110;
    const QRectF titulo = Area(xd, wDir - wModal, 40);
    Pag().Retangulo(titulo);
    Pag().Texto(QRectF(titulo.left(), titulo.top() + 1, titulo.width(), 19),
                FOS ? QStringLiteral("DACTE OS") : QStringLiteral("DACTE"), FValorNegrito.ComPontos(12),
                Qt::AlignHCenter | Qt::AlignTop);
    Pag().Texto(QRectF(titulo.left() + 4, titulo.top() + 20, titulo.width() - 8, 19),
                FOS ? QStringLiteral("Documento Auxiliar do Conhecimento de Transporte Eletrônico para Outros "
                                     "Serviços")
                    : QStringLiteral("Documento Auxiliar do Conhecimento de Transporte Eletrônico"),
                FPequena, Qt::AlignHCenter | Qt::AlignTop, true);
    Caixa(xd + wDir - wModal, wModal, 40, QStringLiteral("MODAL"), QString::fromUtf8(TpModalToDesc(C.ide.modal).data()),
          Qt::AlignHCenter);
    FY += 40;
    const double wc[] = {48, 40, 86, 50};
    double x = xd;
    Caixa(x, wc[0], CAltLinha, QStringLiteral("MODELO"), QString::number(C.ide.modelo), Qt::AlignHCenter);
    x += wc[0];
    Caixa(x, wc[1], CAltLinha, QStringLiteral("SÉRIE"), QString::number(C.ide.serie), Qt::AlignHCenter);
    x += wc[1];
    Caixa(x, wc[2], CAltLinha, QStringLiteral("NÚMERO"), FormatarNumeroMilhar9(C.ide.nCT), Qt::AlignHCenter);
    x += wc[2];
    Pag().Retangulo(Area(x, wc[3], CAltLinha));
    Pag().Texto(Area(x + 2, wc[3] - 4, 9).translated(0, 1), QStringLiteral("FOLHA"), FTitulo);
    // Records page 1's sheet-number area as the first entry of FFolhas. This holds because only
    // the receipt stub, which never calls Reservar, runs before the header.
    FFolhas.push_back(Area(x + 2, wc[3] - 4, CAltLinha - 10).translated(0, 9));
    x += wc[3];
    Caixa(x, xd + wDir - x, CAltLinha, QStringLiteral("DATA E HORA DE EMISSÃO"),
          FormatarDataHora(TDataHoraFuso{C.ide.dhEmi, {}}), Qt::AlignHCenter);
    FY += CAltLinha;

    // Chave, com o QR Code à direita quando há qrCodCTe.
    const bool qr = !C.infCTeSupl.qrCodCTe.empty();
    // With a QR code, a 104-wide column is taken from the key box.
    const double wQR = qr ? 104 : 0;
    const double wChave = wDir - wQR;
    const double altChave = 80;
    const QRectF chave = Area(xd, wChave, altChave);
    Pag().Retangulo(chave);
    const std::string digitos = dfe::OnlyNumber(C.infCTe.Id);
    // The barcode is drawn only when the key has a non-empty, even number of digits. Otherwise
    // only the formatted text appears.
    if (digitos.size() % 2 == 0 && !digitos.empty())
        Pag().CodigoBarras(QRectF(chave.left() + 8, chave.top() + 4, chave.width() - 16, 30), Code128(digitos));
    Pag().Texto(QRectF(chave.left() + 2, chave.top() + 36, chave.width() - 4, 9), QStringLiteral("Chave de acesso"),
                FTitulo);
    const QString chaveFmt = FormatarChave(digitos);
    Pag()
        .Texto(QRectF(chave.left() + 2, chave.top() + 45, chave.width() - 4, 12), chaveFmt,
               AjustarFonte(chaveFmt, FValorNegrito.ComPontos(8), chave.width() - 10), Qt::AlignHCenter)
        .Nome = QStringLiteral("chave");

    // Protocolo e contingência.
    const int cStat = C.procCTe.cStat;
    // Status 100, 101 and 110 count as having a protocol. The contingency layout is used only for
    // contingency or FSDA emission without one of these statuses.
    const bool comStatus = cStat == 100 || cStat == 101 || cStat == 110;
    const bool fs = C.ide.tpEmis == dfe::teContingencia || C.ide.tpEmis == dfe::teFSDA;
    const bool contingencia = fs && !comStatus;
    QString legenda = QStringLiteral("N. PROTOCOLO");
    if (cStat == 100)
        legenda = QStringLiteral("PROTOCOLO DE AUTORIZAÇÃO DE USO");
    else if (cStat == 101)
        legenda = QStringLiteral("PROTOCOLO DE HOMOLOGAÇÃO DE CANCELAMENTO");
    else if (cStat == 110)
        legenda = QStringLiteral("PROTOCOLO DE DENEGAÇÃO DE USO");
    // A protocol set in the configuration overrides the one from the processed CT-e. The receipt
    // time is appended only when it is not a zero date.
    QString protocolo = FConf.Protocolo;
    if (protocolo.isEmpty() && !C.procCTe.nProt.empty()) {
        protocolo = QString::fromStdString(C.procCTe.nProt);
        if (!C.procCTe.dhRecbto.DataZero())
            protocolo += QStringLiteral("   ") + FormatarDataHora(TDataHoraFuso{C.procCTe.dhRecbto, {}});
    }
    // In contingency, the protocol row shows the formatted contingency key, and a second barcode
    // takes the place of the consultation note.
    if (contingencia) {
        legenda = QStringLiteral("DADOS DO CT-E");
        const std::string chaveCont = GerarChaveContingencia(C);
        Pag().CodigoBarras(QRectF(chave.left() + 8, chave.top() + 58, chave.width() - 16, 20), Code128(chaveCont));
        protocolo = FormatarChave(chaveCont);
    } else {
        Pag().Texto(QRectF(chave.left() + 2, chave.top() + 58, chave.width() - 4, 20),
                    QStringLiteral("Consulta de autenticidade no portal nacional do CT-e, no site da Sefaz\n"
                                   "Autorizadora, ou em http://www.cte.fazenda.gov.br/portal"),
                    FPequena, Qt::AlignHCenter | Qt::AlignTop);
    }
    if (qr) {
        // The QR box spans the key box and the protocol row below it, 80 + 24 high.
        const QRectF aq = Area(xd + wChave, wQR, altChave + CAltLinha);
        Pag().Retangulo(aq);
        // The code is square, 8 units smaller than the box's shorter side, and centred.
        const double lado = std::min(aq.width(), aq.height()) - 8;
        Pag().CodigoBarras(QRectF(aq.center().x() - lado / 2, aq.center().y() - lado / 2, lado, lado),
                           CodigoQR(C.infCTeSupl.qrCodCTe));
    }
    FY += altChave;
    Caixa(xd, wChave, CAltLinha, legenda, protocolo, Qt::AlignHCenter);
    FY += CAltLinha;
    // A coluna do documento acompanha a do emitente quando esta cresceu.
    if (fimEsq > FY)
        Pag().Retangulo(QRectF(FX0 + xd, FY, wDir, fimEsq - FY));
    // Layout continues below whichever column ended lower, plus a 3-unit gap.
    FY = std::max(FY, fimEsq) + 3;
}

// ---- partes --------------------------------------------------------------------------------

namespace {

// Puts the address on one line. As in the header, a street number of "0" is dropped.
QString Endereco(const TEndereco& e) {
    QString r = QString::fromStdString(e.xLgr);
    if (!e.nro.empty() && e.nro != "0")
        r += QStringLiteral(", ") + QString::fromStdString(e.nro);
    if (!e.xCpl.empty())
        r += QStringLiteral(" ") + QString::fromStdString(e.xCpl);
    if (!e.xBairro.empty())
        r += QStringLiteral(" - ") + QString::fromStdString(e.xBairro);
    return r;
}

} // namespace

// Caixa de um participante: título e as linhas de nome, endereço, município, documentos e país.
// Um valor que não cabe na largura nem reduzido a 6 pontos quebra em linhas dentro da sua coluna
// e a caixa cresce; sem `pag` só mede. Devolve a altura que a caixa precisa.
static double CaixaParticipante(TPagina* pag, const QRectF& a, const QString& titulo, const TParticipante& p,
                                const TFonte& fTitulo, const TFonte& fValor) {
    // Without a page only heights are computed, so measuring and drawing go through the same code
    // and give the same result.
    if (pag)
        pag->Retangulo(a);
    const double lh = AlturaLinha(fValor);
    const double x1 = a.left() + 2, w = a.width() - 4;
    // Coluna dos rótulos: a largura do maior deles (o título do participante pode ser longo).
    const double rot = std::max(46.0, LarguraTexto(titulo, fTitulo.ComNegrito()) + 4);
    // A coluna do segundo rótulo também pela medida do maior ("INSC. ESTADUAL"): com largura
    // fixa ele invadia o valor.
    const double rot2 = std::max(60.0, LarguraTexto(QStringLiteral("INSC. ESTADUAL"), fTitulo.ComNegrito()) + 4);
    struct TLinhaParte {
        QString Rotulo, Valor, Rotulo2, Valor2;
    };
    const auto& e = p.Ender;
    // Five rows. The last three split at 62% of the width into a second label and value.
    const TLinhaParte linhas[] = {
        {titulo, QString::fromStdString(p.xNome), {}, {}},
        {QStringLiteral("ENDEREÇO"), Endereco(e), {}, {}},
        {QStringLiteral("MUNICÍPIO"),
         QString::fromStdString(e.xMun) + (e.UF.empty() ? QString() : QStringLiteral(" - ")) +
             QString::fromStdString(e.UF),
         QStringLiteral("CEP"), FormatarCEP(e.CEP)},
        {QStringLiteral("CNPJ/CPF"), FormatarCNPJCPF(p.CNPJCPF), QStringLiteral("INSC. ESTADUAL"),
         QString::fromStdString(p.IE)},
        {QStringLiteral("PAÍS"), QString::fromStdString(e.xPais), QStringLiteral("FONE"), FormatarFone(p.fone)},
    };
    // O valor numa linha reduzida até 6 pontos, ou quebrado no corpo normal.
    auto ajustar = [&](const QString& valor, double largura, TFonte& fonte) {
        // First tries one line, shrinking the font down to 6 points. If it still does not fit, it
        // goes back to the normal size and wraps, so the result is either one shrunken line or
        // several normal ones.
        fonte = AjustarFonte(valor, fValor, largura, 6);
        if (LarguraTexto(valor, fonte) <= largura)
            return QStringList{valor};
        fonte = fValor;
        return QuebrarLinhas(valor, fonte, largura);
    };
    double y = a.top() + 1;
    for (const auto& l : linhas) {
        // Single-value rows use the full width after the label. Paired rows stop at 62% of the
        // width.
        const double wValor = l.Rotulo2.isEmpty() ? w - rot : w * 0.62 - rot;
        TFonte f1, f2;
        const QStringList v1 = ajustar(l.Valor, wValor, f1);
        const double x2 = x1 + w * 0.62;
        const double wValor2 = w * 0.38 - rot2;
        const QStringList v2 = l.Rotulo2.isEmpty() ? QStringList() : ajustar(l.Valor2, wValor2, f2);
        // Row height is the line count of the taller side, at least one, times the normal line
        // height, even when a shrunken font is used.
        const double altura = static_cast<double>(std::max<qsizetype>(1, std::max(v1.size(), v2.size()))) * lh;
        if (pag) {
            pag->Texto(QRectF(x1, y, rot, lh), l.Rotulo, fTitulo.ComNegrito(), Qt::AlignLeft | Qt::AlignVCenter);
            pag->Texto(QRectF(x1 + rot, y, wValor, altura), QString(), f1, Qt::AlignLeft | Qt::AlignTop).Linhas = v1;
            if (!l.Rotulo2.isEmpty()) {
                pag->Texto(QRectF(x2, y, rot2, lh), l.Rotulo2, fTitulo.ComNegrito(), Qt::AlignLeft | Qt::AlignVCenter);
                pag->Texto(QRectF(x2 + rot2, y, wValor2, altura), QString(), f2, Qt::AlignLeft | Qt::AlignTop).Linhas =
                    v2;
            }
        }
        y += altura;
    }
    // Used height plus 1 unit of padding at the top and 1 at the bottom.
    return y - a.top() + 2;
}

void TMontadorDACTE::Participantes() {
    const TFonte fv = FValor.ComPontos(7);
    // The default box height fits five lines plus 3 units of padding.
    const double altPadrao = 5 * AlturaLinha(fv) + 3;
    const double w2 = FLargura / 2;
    // Cada par de caixas tem a altura da que mais precisa (nunca menos que a do leiaute).
    auto altura = [&](const TParticipante& a, const QString& ta, const TParticipante* b, const QString& tb, double w) {
        double h = std::max(altPadrao, CaixaParticipante(nullptr, Area(0, w, altPadrao), ta, a, FTitulo, fv));
        if (b)
            h = std::max(h, CaixaParticipante(nullptr, Area(w, w, altPadrao), tb, *b, FTitulo, fv));
        return h;
    };
    const TParticipante& tomador = TomadorDoCTe(C);
    const double h1 = altura(C.rem, QStringLiteral("REMETENTE"), &C.dest, QStringLiteral("DESTINATÁRIO"), w2);
    const double h2 = altura(C.exped, QStringLiteral("EXPEDIDOR"), &C.receb, QStringLiteral("RECEBEDOR"), w2);
    const double h3 = altura(tomador, QStringLiteral("TOMADOR DO SERVIÇO"), nullptr, {}, FLargura);
    // Reserves the CFOP row, the origin and destination row, and the three participant rows at
    // once, so the whole block moves to a new page when it does not fit.
    Reservar(2 * CAltLinha + h1 + h2 + h3);
    Caixa(0, FLargura, CAltLinha, QStringLiteral("CFOP - NATUREZA DA OPERAÇÃO"), CFOPNatureza(C));
    FY += CAltLinha;
    Caixa(0, w2, CAltLinha, QStringLiteral("ORIGEM DA PRESTAÇÃO"),
          MunicipioPrestacao(C.ide.xMunIni, C.ide.UFIni, C.ide.cMunIni));
    Caixa(w2, w2, CAltLinha, QStringLiteral("DESTINO DA PRESTAÇÃO"),
          MunicipioPrestacao(C.ide.xMunFim, C.ide.UFFim, C.ide.cMunFim));
    FY += CAltLinha;
    CaixaParticipante(&Pag(), Area(0, w2, h1), QStringLiteral("REMETENTE"), C.rem, FTitulo, fv);
    CaixaParticipante(&Pag(), Area(w2, w2, h1), QStringLiteral("DESTINATÁRIO"), C.dest, FTitulo, fv);
    FY += h1;
    CaixaParticipante(&Pag(), Area(0, w2, h2), QStringLiteral("EXPEDIDOR"), C.exped, FTitulo, fv);
    CaixaParticipante(&Pag(), Area(w2, w2, h2), QStringLiteral("RECEBEDOR"), C.receb, FTitulo, fv);
    FY += h2;
    CaixaParticipante(&Pag(), Area(0, FLargura, h3), QStringLiteral("TOMADOR DO SERVIÇO"), tomador, FTitulo, fv);
    FY += h3 + 3;
}

void TMontadorDACTE::ParticipantesOS() {
    const TFonte fv = FValor.ComPontos(7);
    // The OS form shows only the tomador, at full width and at least the default height.
    const double altParte =
        std::max(5 * AlturaLinha(fv) + 3, CaixaParticipante(nullptr, Area(0, FLargura, 0),
                                                            QStringLiteral("TOMADOR DO SERVIÇO"), C.toma, FTitulo, fv));
    // The reservation covers the tomador box and the start, end and route row below it.
    Reservar(altParte + CAltLinha);
    CaixaParticipante(&Pag(), Area(0, FLargura, altParte), QStringLiteral("TOMADOR DO SERVIÇO"), C.toma, FTitulo, fv);
    FY += altParte;
    const double w3 = FLargura / 3;
    Caixa(0, w3, CAltLinha, QStringLiteral("INÍCIO DA PRESTAÇÃO"),
          MunicipioPrestacao(C.ide.xMunIni, C.ide.UFIni, C.ide.cMunIni));
    Caixa(w3, w3, CAltLinha, QStringLiteral("TÉRMINO DA PRESTAÇÃO"),
          MunicipioPrestacao(C.ide.xMunFim, C.ide.UFFim, C.ide.cMunFim));
    QStringList percurso;
    // Route states are joined with dashes, such as "SP - MG".
    for (const auto& p : C.ide.infPercurso)
        percurso << QString::fromStdString(p.UFPer);
    Caixa(2 * w3, w3, CAltLinha, QStringLiteral("PERCURSO DO VEÍCULO"), percurso.join(QStringLiteral(" - ")));
    FY += CAltLinha + 3;
}

void TMontadorDACTE::Sistema() {
    // Without a system text nothing is drawn and FY does not move.
    if (FConf.Sistema.isEmpty())
        return;
    // Reserves a single 10-high line, which can move to a new page when the page is full.
    Reservar(10);
    Pag().Texto(Area(0, FLargura, 10), FConf.Sistema, FPequena, Qt::AlignRight | Qt::AlignVCenter).Nome =
        QStringLiteral("sistema");
    FY += 10;
}

} // namespace quenvar::documents::relatorios
