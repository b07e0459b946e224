// SPDX-License-Identifier: Apache-2.0
#include "documents/reports/dacte/TextosDACTE.h"

#include "documents/reports/comum/Formatos.h"

#include <QRegularExpression>
#include <algorithm>
#include <limits>

namespace quenvar::documents::relatorios {

using namespace cte;

namespace {

// Converts with QString::fromStdString, which reads the bytes as UTF-8; every text taken from the
// CT-e structures goes through here.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// "<BR>" em qualquer caixa, também escrito com entidades, vira quebra de linha.
QString QuebrasBR(QString t) {
    // Each side of the tag is its own alternation, so mixed forms such as "&lt;br>" also match, as
    // do "<BR/>" and "< br / >". The expression is static, so it is compiled once.
    static const QRegularExpression br(QStringLiteral("(<|&lt;)\\s*br\\s*/?\\s*(>|&gt;)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return t.replace(br, QStringLiteral("\n"));
}

// Toneladas em quilos, no maior valor representável em vez de estourar.
TDecimal4 EmQuilos(TDecimal4 toneladas) {
    // Dividing the maximum by 1000 first means the later multiplication can never overflow int64.
    // A larger value is clamped and comes out as the largest multiple of 1000 that fits.
    // Multiplying the scaled value by 1000 scales the decimal itself by 1000, so 2.5 t becomes
    // 2500 kg whatever the scale is.
    constexpr int64_t limite = std::numeric_limits<int64_t>::max() / 1000;
    const int64_t e = std::clamp(toneladas.Escalado(), -limite, limite);
    return TDecimal4::DeEscalado(e * 1000);
}

} // namespace

QString TituloDACTE(const TCTe& c) {
    return QStringLiteral("CT-e: ") + FormatarNumeroMilhar9(c.ide.nCT);
}

QString CFOPNatureza(const TCTe& c) {
    // Field width 4, base 10, padded with '0': a CFOP of 101 prints as "0101"; four digits pass
    // unchanged.
    return QStringLiteral("%1").arg(c.ide.CFOP, 4, 10, QLatin1Char('0')) + QStringLiteral(" - ") + Q(c.ide.natOp);
}

QString MunicipioPrestacao(const std::string& xMun, const std::string& UF, int cMun) {
    return Q(xMun) + QStringLiteral(" - ") + Q(UF) + QStringLiteral(" - ") + QString::number(cMun);
}

const TParticipante& TomadorDoCTe(const TCTe& c) {
    // For modelo 67 the toma group is returned as is and toma03 is never read. The returned
    // reference points into c, so it is valid only while c lives.
    if (c.ide.modelo == 67)
        return c.toma;
    switch (c.ide.toma03.toma) {
    case tmExpedidor:
        return c.exped;
    case tmRecebedor:
        return c.receb;
    case tmDestinatario:
        return c.dest;
    case tmOutros:
        return c.ide.toma4;
    // Any toma value not listed here, the remetente included, resolves to rem.
    default:
        return c.rem;
    }
}

QString TextoObservacoes(const TCTe& c, const TFiscalCTeDACTEClass& conf) {
    // The "<BR>" breaks are converted before the generated lines are appended. The ';' replacement
    // at the end runs over the whole text, and the appended lines contain no ';'.
    QString t = QuebrasBR(Q(c.Compl.xObs));
    const int cStat = c.procCTe.cStat;
    const bool comStatus = cStat == 100 || cStat == 101 || cStat == 110;
    const auto tpEmis = c.ide.tpEmis;
    // A separator is added only when text already exists, so an empty xObs does not leave a
    // leading blank line.
    auto linha = [&t](const QString& l) {
        if (!t.isEmpty())
            t += QLatin1Char('\n');
        t += l;
    };
    // The contingency sentence is suppressed whenever cStat is 100, 101 or 110.
    if ((tpEmis == dfe::teContingencia || tpEmis == dfe::teDPEC || tpEmis == dfe::teFSDA) && !comStatus)
        linha(QStringLiteral("DACTE em Contingência - Impresso em decorrência de problemas técnicos."));
    if (tpEmis == dfe::teDPEC && conf.EPECEnviado)
        linha(QStringLiteral("EPEC regularmente recebida pela Receita Federal do Brasil"));
    return t.replace(QLatin1Char(';'), QLatin1Char('\n'));
}

QString MensagemSituacao(const TCTe& c, const TFiscalCTeDACTEClass& conf) {
    const bool comProtocolo = !c.procCTe.nProt.empty();
    const int cStat = c.procCTe.cStat;
    // Homologation is tested first, so a cancelled or denied CT-e in homologation still gets the
    // homologation message.
    if (c.ide.tpAmb == dfe::taHomologacao)
        return comProtocolo ? QStringLiteral("CT-e SEM VALOR FISCAL - AMBIENTE DE HOMOLOGAÇÃO")
                            : QStringLiteral("CT-e NÃO ENVIADO, SEM VALOR FISCAL - HOMOLOGAÇÃO");
    if (cStat == 101 || conf.Cancelada)
        return QStringLiteral("CT-e CANCELADO");
    if (cStat == 110)
        return QStringLiteral("CT-e DENEGADO");
    // A positive cStat other than 101 or 110, or any protocol number, gives an empty message.
    if (cStat <= 0 && !comProtocolo)
        return QStringLiteral("CT-e NÃO ENVIADO, SEM VALOR FISCAL");
    return {};
}

TQuantidadesCarga QuantidadesCarga(const TCTe& c) {
    TQuantidadesCarga q;
    for (const auto& i : c.infCTeNorm.infCarga.infQ) {
        const QString medida = Q(i.tpMed);
        // Each infQ entry lands in exactly one list: cUnid 0 goes to Cubagem, 1 and 2 go to one of
        // the weight lists, and any other code goes to Volumes.
        switch (i.cUnid) {
        case 0:
            q.Cubagem << FormatFloatBr(i.qCarga, 4);
            break;
        case 1:
        case 2: {
            // Toneladas vão para a coluna dos quilos.
            const TDecimal4 kg = i.cUnid == 2 ? EmQuilos(i.qCarga) : i.qCarga;
            // Trimming and uppercasing lets " peso bruto " match. Any weight whose measure matches
            // neither name falls into PesoAferido.
            const QString m = medida.trimmed().toUpper();
            if (m == QStringLiteral("PESO BRUTO"))
                q.PesoBruto << FormatFloatBr(kg, 4);
            else if (m == QStringLiteral("PESO BASE DE CALCULO") || m == QStringLiteral("PESO BC"))
                q.PesoBaseCalculo << FormatFloatBr(kg, 4);
            else
                q.PesoAferido << FormatFloatBr(kg, 4);
            break;
        }
        default:
            // Unlike the weight columns, this line keeps the measure name as a label and ends with
            // the unit description.
            q.Volumes << medida + QStringLiteral(": ") + FormatFloatBr(i.qCarga, 4) + QLatin1Char(' ') +
                             QString::fromUtf8(UnidMedToDesc(i.cUnid).data());
            break;
        }
    }
    return q;
}

QString TextoUsoEmitente(const TCTe& c) {
    QStringList l;
    for (const auto& o : c.Compl.ObsCont)
        l << Q(o.xCampo) + QStringLiteral(": ") + Q(o.xTexto);
    // An empty ObsCont list joins to an empty string.
    return l.join(QLatin1Char('\n'));
}

QString TextoReservadoFisco(const TCTe& c) {
    QStringList l;
    // Only infAdFisco goes through QuebrasBR; the ObsFisco texts are used as written.
    if (!c.imp.infAdFisco.empty())
        l << QuebrasBR(Q(c.imp.infAdFisco));
    for (const auto& o : c.Compl.ObsFisco)
        l << Q(o.xCampo) + QStringLiteral(": ") + Q(o.xTexto);
    return l.join(QLatin1Char('\n'));
}

} // namespace quenvar::documents::relatorios
