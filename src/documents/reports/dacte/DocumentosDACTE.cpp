// SPDX-License-Identifier: Apache-2.0
// Documentos originários do DACTE: a lista (notas, NF-e, outros e documentos anteriores), dois
// por linha, com as linhas que não cabem na página 1 continuando nas páginas seguintes.
#include "dfe/xml/Texto.h"
#include "documents/reports/comum/Formatos.h"
#include "documents/reports/comum/Medidor.h"
#include "documents/reports/dacte/MontadorDACTE.h"

#include <algorithm>
#include <array>

namespace quenvar::documents::relatorios {

using namespace cte;

namespace {

// Converts with QString::fromStdString, so the bytes are read as UTF-8.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Reads tpDoc as an integer and maps 0 to 12 onto the 13 abbreviations; for example "07" parses to
// 7 and gives "ATRE". Non-numeric or out-of-range values are shown as given.
QString TipoDocAnterior(const std::string& tpDoc) {
    static constexpr std::array<const char*, 13> tipos{"CTRC", "CTAC", "ACT", "NF M7", "NF M27", "CAN", "CTMC",
                                                       "ATRE", "DTA",  "CAI", "CCPI",  "CA",     "TIF"};
    bool ok = false;
    const int i = QString::fromStdString(tpDoc).toInt(&ok);
    return ok && i >= 0 && i < static_cast<int>(tipos.size()) ? QString::fromLatin1(tipos[static_cast<size_t>(i)])
                                                              : Q(tpDoc);
}

// Número da NF-e contido na chave (posições 26 a 34).
QString NumeroDaChave(const std::string& chave) {
    // Non-digits are stripped first. Only a 44-digit key yields a number, and stoll drops leading
    // zeros, so "000012345" shows as 12345. Any other key leaves the type as "NF-E " alone.
    const std::string d = dfe::OnlyNumber(chave);
    return d.size() == 44 ? QString::number(std::stoll(d.substr(25, 9))) : QString();
}

// True when no document has an emitter, which includes an empty list. The header then shows a
// single key column.
bool SoChaves(const std::vector<TDocOriginario>& docs) {
    for (const auto& d : docs)
        if (!d.Emitente.isEmpty())
            return false;
    return true;
}

} // namespace

std::vector<TDocOriginario> DocumentosOriginarios(const TCTe& c) {
    // Order is NF, NF-e, other documents, then previous documents. NF and other documents carry
    // the sender's CNPJ/CPF, and previous documents their own emitter's. NF-e rows have no
    // emitter, so they are drawn as key rows.
    std::vector<TDocOriginario> r;
    const auto& doc = c.infCTeNorm.infDoc;
    const QString remetente = FormatarCNPJCPF(c.rem.CNPJCPF);
    for (const auto& nf : doc.infNF)
        r.push_back({QStringLiteral("NF"), remetente, Q(nf.serie) + QLatin1Char('-') + Q(nf.nDoc)});
    for (const auto& nfe : doc.infNFe)
        r.push_back({QStringLiteral("NF-E ") + NumeroDaChave(nfe.chave), {}, FormatarChave(nfe.chave)});
    for (const auto& o : doc.infOutros) {
        QString tipo, documento;
        switch (o.tpDoc) {
        case tdDeclaracao:
            tipo = QStringLiteral("DECLAR");
            documento = QStringLiteral("N. Doc.: ") + Q(o.nDoc);
            break;
        case tdDutoviario:
            tipo = QStringLiteral("DUTO");
            documento = QStringLiteral("Dutoviário Doc.: ") + Q(o.nDoc);
            break;
        case tdCFeSAT:
            tipo = QStringLiteral("CF-e SAT");
            documento = QStringLiteral("CF-e SAT.: ") + Q(o.nDoc);
            break;
        case tdNFCe:
            tipo = QStringLiteral("NFC-E");
            documento = Q(o.descOutros) + QStringLiteral(" Doc.: ") + Q(o.nDoc);
            break;
        default:
            tipo = QStringLiteral("Outros");
            documento = Q(o.descOutros) + QStringLiteral(" Doc.: ") + Q(o.nDoc);
            break;
        }
        r.push_back({tipo, remetente, documento});
    }
    for (const auto& emi : c.infCTeNorm.docAnt) {
        const QString emitente = FormatarCNPJCPF(emi.CNPJCPF);
        for (const auto& id : emi.idDocAnt) {
            for (const auto& pap : id.idDocAntPap)
                r.push_back({TipoDocAnterior(pap.tpDoc), emitente, Q(pap.serie) + QLatin1Char('/') + Q(pap.nDoc)});
            for (const auto& ele : id.idDocAntEle)
                r.push_back({QStringLiteral("CT-E"), emitente, FormatarChave(ele.chCTe)});
        }
    }
    return r;
}

void TMontadorDACTE::CabecalhoDocumentos(const QString& titulo) {
    FaixaTitulo(titulo);
    const double w2 = FLargura / 2;
    // The layout is decided over all of FDocs, not just this page's rows, so every page gets the
    // same header columns.
    const bool soChaves = SoChaves(FDocs);
    for (int lado = 0; lado < 2; ++lado) {
        const double x = lado * w2;
        Pag().Retangulo(Area(x, w2, 10));
        Pag().Texto(Area(x + 2, 78, 10), QStringLiteral("TIPO DOC"), FTitulo.ComNegrito(), Qt::AlignVCenter);
        if (soChaves) {
            Pag().Texto(Area(x + 82, w2 - 84, 10), QStringLiteral("CHAVE DO DF-e"), FTitulo.ComNegrito(),
                        Qt::AlignVCenter);
        } else {
            Pag().Texto(Area(x + 82, 110, 10), QStringLiteral("CNPJ/CPF EMITENTE"), FTitulo.ComNegrito(),
                        Qt::AlignVCenter);
            Pag().Texto(Area(x + 194, w2 - 196, 10), QStringLiteral("SÉRIE/NRO. DOCUMENTO"), FTitulo.ComNegrito(),
                        Qt::AlignVCenter);
        }
    }
    FY += 10;
}

// Draws docs[de, ate) two per row, starting at the current FY without moving it. For example, with
// de = 10, i = 13 gives rel 3: right half, second row. A document without an emitter uses the wide
// key layout even in a mixed list.
void TMontadorDACTE::LinhasDocumentos(const std::vector<TDocOriginario>& docs, size_t de, size_t ate) {
    const double w2 = FLargura / 2;
    const TFonte f = FPequena;
    for (size_t i = de; i < ate; ++i) {
        const size_t rel = i - de;
        const double x = FX0 + static_cast<double>(rel % 2) * w2;
        const double y = FY + static_cast<double>(rel / 2) * CLinhaDoc;
        const TDocOriginario& d = docs[i];
        Pag().Texto(QRectF(x + 2, y, 78, CLinhaDoc), d.Tipo, AjustarFonte(d.Tipo, f, 78, 4), Qt::AlignVCenter);
        if (d.Emitente.isEmpty()) {
            Pag()
                .Texto(QRectF(x + 82, y, w2 - 84, CLinhaDoc), d.Documento, AjustarFonte(d.Documento, f, w2 - 84, 4),
                       Qt::AlignVCenter)
                .Nome = QStringLiteral("documento");
        } else {
            Pag().Texto(QRectF(x + 82, y, 110, CLinhaDoc), d.Emitente, AjustarFonte(d.Emitente, f, 110, 4),
                        Qt::AlignVCenter);
            Pag()
                .Texto(QRectF(x + 194, y, w2 - 196, CLinhaDoc), d.Documento, AjustarFonte(d.Documento, f, w2 - 196, 4),
                       Qt::AlignVCenter)
                .Nome = QStringLiteral("documento");
        }
    }
}

void TMontadorDACTE::DocumentosPagina1() {
    // Na página 1 o bloco tem de 3 a CLinhasDocPagina1 linhas; o resto continua depois.
    const size_t linhas = std::clamp<size_t>((FDocs.size() + 1) / 2, 3, CLinhasDocPagina1);
    const double altLinhas = static_cast<double>(linhas) * CLinhaDoc;
    Reservar(CAltFaixa + 10 + altLinhas);
    CabecalhoDocumentos(QStringLiteral("DOCUMENTOS ORIGINÁRIOS"));
    const size_t n = std::min(FDocs.size(), 2 * linhas);
    const double w2 = FLargura / 2;
    Pag().Retangulo(Area(0, w2, altLinhas));
    Pag().Retangulo(Area(w2, w2, altLinhas));
    LinhasDocumentos(FDocs, 0, n);
    // FDocsImpressos tells DocumentosContinuacao where to resume, so this must run first.
    FDocsImpressos = n;
    FY += altLinhas + 3;
}

void TMontadorDACTE::DocumentosContinuacao() {
    while (FDocsImpressos < FDocs.size()) {
        NovaPagina();
        CabecalhoDocumentos(QStringLiteral("DOCUMENTOS ORIGINÁRIOS (CONTINUAÇÃO)"));
        // Rows that fit between FY and FFundo, but at least one (two documents), so each pass
        // prints something and the loop ends. For example, 40 left with room for 15 rows prints
        // 30.
        const auto linhas = static_cast<size_t>((FFundo - FY) / CLinhaDoc);
        const size_t n = std::min(FDocs.size() - FDocsImpressos, 2 * std::max<size_t>(1, linhas));
        // The frames are as tall as the rows actually used, rounding an odd count up.
        const double alt = static_cast<double>((n + 1) / 2) * CLinhaDoc;
        const double w2 = FLargura / 2;
        Pag().Retangulo(Area(0, w2, alt));
        Pag().Retangulo(Area(w2, w2, alt));
        LinhasDocumentos(FDocs, FDocsImpressos, FDocsImpressos + n);
        FDocsImpressos += n;
        FY += alt;
    }
}

} // namespace quenvar::documents::relatorios
