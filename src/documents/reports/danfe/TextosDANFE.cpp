// SPDX-License-Identifier: Apache-2.0
#include "documents/reports/danfe/TextosDANFE.h"

#include "dfe/xml/Texto.h"
#include "documents/reports/comum/Formatos.h"

namespace quenvar::documents::relatorios {

using namespace nfe;

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Builds "field: text" pairs joined by ';' with a trailing "; ". For example, A/x and B/y give "A:
// x;B: y; ". An empty list returns an empty string so no stray separator appears, and the ';'
// later become line breaks.
QString Observacoes(const std::vector<TobsItem>& lista) {
    if (lista.empty())
        return {};
    QStringList partes;
    for (const TobsItem& o : lista)
        partes << Q(o.xCampo) + QStringLiteral(": ") + Q(o.xTexto);
    return partes.join(QLatin1Char(';')) + QStringLiteral("; ");
}

// Maps the process origin code to its label; any code other than "0" to "4", including an empty
// one, gives "OUTROS".
QString DescricaoIndProc(const std::string& c) {
    if (c == "0")
        return QStringLiteral("SEFAZ");
    if (c == "1")
        return QStringLiteral("JUSTIÇA FEDERAL");
    if (c == "2")
        return QStringLiteral("JUSTIÇA ESTADUAL");
    if (c == "3")
        return QStringLiteral("SECEX/RFB");
    if (c == "4")
        return QStringLiteral("CONFAZ");
    return QStringLiteral("OUTROS");
}

QString RotuloChave(const std::string& chave) {
    // Characters 20 and 21 (0-based) of the key hold the model; a key shorter than 22 characters
    // gets the generic "NFe Ref.:" label. Non-digits are not stripped here, unlike in
    // DescricaoChave.
    const std::string mod = chave.size() >= 22 ? chave.substr(20, 2) : std::string();
    if (mod == "65")
        return QStringLiteral("NFCe Ref.:");
    if (mod == "59")
        return QStringLiteral("CFe-SAT Ref.:");
    return QStringLiteral("NFe Ref.:");
}

QString DescricaoChave(const std::string& chave) {
    const std::string d = dfe::OnlyNumber(chave);
    // Only a key with exactly 44 digits after stripping non-digits is broken into parts; anything
    // else is shown as given.
    if (d.size() != 44)
        return Q(chave);
    // Slices of the 44 digits: series is 22–24, number is 25–33, the issuer CNPJ/CPF is 6–19 and
    // the model is 20–21.
    return QStringLiteral(" série:") + Q(d.substr(22, 3)) + QStringLiteral(" número:") + Q(d.substr(25, 9)) +
           QStringLiteral(" emit:") + FormatarCNPJCPF(d.substr(6, 14)) + QStringLiteral(" modelo:") +
           Q(d.substr(20, 2));
}

QString Referenciados(const TNFe& n) {
    QString r;
    // One reference item can add several entries, and each ends in ';' so it becomes its own line
    // later. Paper notes count only with a non-zero nNF, and ECF coupons only with a non-empty
    // COO.
    for (const TNFrefItem& ref : n.Ide.NFref) {
        if (!ref.refNFe.empty())
            r += RotuloChave(ref.refNFe) + DescricaoChave(ref.refNFe) + QLatin1Char(';');
        if (!ref.refNFeSig.empty())
            r += RotuloChave(ref.refNFeSig) + DescricaoChave(ref.refNFeSig) + QLatin1Char(';');
        if (!ref.refCTe.empty())
            r += QStringLiteral("CTe Ref.:") + DescricaoChave(ref.refCTe) + QLatin1Char(';');
        if (ref.RefNF.nNF != 0)
            r += QStringLiteral("NF Ref.: série:%1 número:%2 emit:%3 modelo:%4;")
                     .arg(ref.RefNF.serie)
                     .arg(ref.RefNF.nNF)
                     .arg(FormatarCNPJCPF(ref.RefNF.CNPJ))
                     .arg(ref.RefNF.modelo);
        if (ref.RefNFP.nNF != 0)
            r += QStringLiteral("NFP Ref.: série:%1 número:%2 emit:%3 modelo:%4;")
                     .arg(ref.RefNFP.serie)
                     .arg(ref.RefNFP.nNF)
                     .arg(FormatarCNPJCPF(ref.RefNFP.CNPJCPF), Q(ref.RefNFP.modelo));
        if (!ref.RefECF.nCOO.empty())
            r += QStringLiteral("ECF Ref.: modelo:%1 ECF:%2 COO:%3;")
                     .arg(Q(ref.RefECF.modelo), Q(ref.RefECF.nECF), Q(ref.RefECF.nCOO));
    }
    return r;
}

QString Separador(const TConfiguracoesDANFE& cfg) {
    return cfg.QuebraLinhaEmDetalhamentos ? QStringLiteral("\n") : QStringLiteral(" - ");
}

} // namespace

// Builds one ';'-delimited string in a fixed order: protocol, SUFRAMA, references, fisco text and
// observations, processes, contributor observations, infCpl, then the contingency notice.
QString InformacoesComplementares(const TNFe& n, const TConfiguracoesDANFE& cfg) {
    QString t;
    const TpcnTipoEmissao emis = n.Ide.tpEmis;
    // The authorization protocol goes into the text only for contingency or FSDA emission with
    // cStat 100 or 150.
    if ((emis == teContingencia || emis == teFSDA) && (n.procNFe.cStat == 100 || n.procNFe.cStat == 150))
        t += QStringLiteral("PROTOCOLO DE AUTORIZAÇÃO DE USO: ") + Q(n.procNFe.nProt) + QLatin1Char(' ') +
             FormatarDataHora(n.procNFe.dhRecbto) + QLatin1Char(';');
    if (cfg.ExibeDadosInscricaoSuframa && !n.Dest.ISUF.empty())
        t += QStringLiteral("INSCRIÇÃO SUFRAMA: ") + Q(n.Dest.ISUF) + QLatin1Char(';');
    if (cfg.ExibeDadosDocReferenciados)
        t += Referenciados(n);
    const QString fisco = Q(n.InfAdic.infAdFisco);
    t += fisco;
    // A "; " is inserted after infAdFisco only when infCpl also exists and the fisco text does not
    // already end in ';'.
    if (!fisco.isEmpty() && !n.InfAdic.infCpl.empty() && !fisco.endsWith(QLatin1Char(';')))
        t += QStringLiteral("; ");
    t += Observacoes(n.InfAdic.obsFisco);
    if (!n.InfAdic.procRef.empty()) {
        QStringList partes;
        for (const TprocRefItem& p : n.InfAdic.procRef)
            partes << QStringLiteral("PROCESSO OU ATO CONCESSÓRIO Nº: ") + Q(p.nProc) + QStringLiteral(" - ORIGEM: ") +
                          DescricaoIndProc(p.indProc);
        // The trailing "; " keeps the next piece from joining the last process entry.
        t += partes.join(QLatin1Char(';')) + QStringLiteral("; ");
    }
    if (cfg.ImprimeInfContr)
        t += Observacoes(n.InfAdic.obsCont);
    t += Q(n.InfAdic.infCpl);
    // O aviso de contingência começa numa linha própria, não colado no fim do infCpl.
    if (emis != teNormal && !t.isEmpty() && !t.endsWith(QLatin1Char(';')))
        t += QLatin1Char(';');
    const QString fs = QStringLiteral("DANFE EM CONTINGÊNCIA, IMPRESSO EM DECORRÊNCIA DE PROBLEMAS TÉCNICOS;");
    switch (emis) {
    case teContingencia:
    case teSCAN:
        t += fs;
        break;
    case teDPEC:
        // Blank placeholders stand in when dhCont is zero or xJust is empty, so each DPEC label
        // still has something after it.
        t += QStringLiteral("DANFE IMPRESSO EM CONTINGÊNCIA - DPEC REGULARMENTE RECEBIDA PELA RECEITA FEDERAL DO "
                            "BRASIL;DATA/HORA INÍCIO: ") +
             (n.Ide.dhCont.Zero() ? QStringLiteral(" ") : FormatarDataHora(n.Ide.dhCont)) +
             QStringLiteral(";MOTIVO CONTINGÊNCIA: ") + (n.Ide.xJust.empty() ? QStringLiteral(" ") : Q(n.Ide.xJust)) +
             QLatin1Char(';');
        break;
    case teFSDA:
    case teSVCAN:
    case teSVCRS:
    case teSVCSP:
    case teOffLine:
        t += fs;
        break;
    default:
        break;
    }
    // Every ';', including any inside free text from the XML, becomes a line break. trimmed() then
    // drops the final newline left by the trailing separators.
    t.replace(QLatin1Char(';'), QLatin1Char('\n'));
    return t.trimmed();
}

// xProd comes first. infAdProd is appended with its ';' turned into line breaks. Specific details
// are added only when ImprimeDetalhamentoEspecifico is set.
QString DescricaoItem(const TDetItem& item, const TConfiguracoesDANFE& cfg) {
    const QString sep = Separador(cfg);
    QString d = Q(item.Prod.xProd);
    if (!item.infAdProd.empty())
        d += sep + Q(item.infAdProd).replace(QLatin1Char(';'), QLatin1Char('\n'));
    if (!cfg.ImprimeDetalhamentoEspecifico)
        return d;
    // Each field is appended as separator + label + value, so fields go on separate lines or are
    // joined by " - ", depending on QuebraLinhaEmDetalhamentos.
    auto campo = [&](const QString& rotulo, const QString& valor) { d += sep + rotulo + valor; };
    const TProd& p = item.Prod;
    if (p.TemVeicProd) {
        const TveicProd& v = p.veicProd;
        campo(QStringLiteral("CHASSI: "), Q(v.chassi));
        campo(QStringLiteral("NOME DA COR: "), Q(v.xCor));
        campo(QStringLiteral("NÚMERO DE SÉRIE: "), Q(v.nSerie));
        campo(QStringLiteral("COMBUSTÍVEL: "), Q(v.tpComb));
        campo(QStringLiteral("NÚMERO DO MOTOR: "), Q(v.nMotor));
        campo(QStringLiteral("ANO DO MODELO: "), QString::number(v.anoMod));
        campo(QStringLiteral("ANO DE FABRICAÇÃO: "), QString::number(v.anoFab));
    }
    for (const TmedItem& m : p.med) {
        // Lot, quantity and dates are printed only when the medicine item has a lot number; the
        // ANVISA code and PMC are printed for every medicine item.
        if (!m.nLote.empty()) {
            campo(QStringLiteral("LOTE: "), Q(m.nLote));
            campo(QStringLiteral("QTD: "), FormatFloatBr(m.qLote, 3));
            campo(QStringLiteral("FAB: "), FormatarData(m.dFab));
            campo(QStringLiteral("VAL: "), FormatarData(m.dVal));
        }
        campo(QStringLiteral("C.P. ANVISA "), Q(m.cProdANVISA));
        campo(QStringLiteral("PMC: R$"), FormatFloatBr(m.vPMC));
    }
    for (const TrastroItem& r : p.rastro) {
        campo(QStringLiteral("LOTE: "), Q(r.nLote));
        campo(QStringLiteral("QTD: "), FormatFloatBr(r.qLote, 3));
        campo(QStringLiteral("FAB: "), FormatarData(r.dFab));
        campo(QStringLiteral("VAL: "), FormatarData(r.dVal));
        if (!r.cAgreg.empty())
            campo(QStringLiteral("C.AGREGAÇÃO: "), Q(r.cAgreg));
    }
    for (const TarmaItem& a : p.arma) {
        campo(QStringLiteral("TIPO DE ARMA: "), Q(a.tpArma));
        campo(QStringLiteral("No. SÉRIE ARMA: "), Q(a.nSerie));
        campo(QStringLiteral("No. SÉRIE CANO: "), Q(a.nCano));
        campo(QStringLiteral("DESCRIÇÃO ARMA: "), Q(a.descr));
    }
    if (p.TemComb) {
        const Tcomb& c = p.comb;
        campo(QStringLiteral("CÓD. PRODUTO ANP: "), Q(c.cProdANP));
        if (!c.CODIF.empty())
            campo(QStringLiteral("AUTORIZAÇÃO/CODIF: "), Q(c.CODIF));
        // The ambient-temperature quantity is omitted when zero.
        if (!c.qTemp.Zero())
            campo(QStringLiteral("QTD. FATURADA TEMP. AMBIENTE: "), FormatFloatBr(c.qTemp, 4));
        campo(QStringLiteral("UF DE CONSUMO: "), Q(c.UFcons));
        if (c.TemCIDE) {
            campo(QStringLiteral("BASE DE CÁLCULO CIDE: "), FormatFloatBr(c.qBCProd, 4));
            campo(QStringLiteral("ALÍQUOTA CIDE: "), FormatFloatBr(c.vAliqProd, 4));
            campo(QStringLiteral("VALOR CIDE: "), FormatFloatBr(c.vCIDE));
        }
        if (c.TemEncerrante) {
            // "ENCERRANTE" is a heading with no value, so it is appended directly instead of
            // through campo.
            d += sep + QStringLiteral("ENCERRANTE");
            campo(QStringLiteral("BICO: "), QString::number(c.encerrante.nBico));
            campo(QStringLiteral("BOMBA: "), QString::number(c.encerrante.nBomba));
            campo(QStringLiteral("TANQUE: "), QString::number(c.encerrante.nTanque));
            campo(QStringLiteral("NO INÍCIO: "), FormatFloatBr(c.encerrante.vEncIni, 3));
            campo(QStringLiteral("NO FINAL: "), FormatFloatBr(c.encerrante.vEncFin, 3));
        }
    }
    return d;
}

QString CSTItem(const TDetItem& item, TpcnCRT crt) {
    // Service items with a service list code get no CST.
    if (!item.Imposto.ISSQN.cListServ.empty())
        return {};
    const TICMS& i = item.Imposto.ICMS;
    // Simples Nacional uses origin plus CSOSN, for example "1" and "102" give "1102". Other
    // regimes use origin plus a two-character CST code.
    if (crt == crtSimplesNacional)
        return Q(i.orig) + Q(i.CSOSN);
    const auto cst = static_cast<size_t>(i.CST);
    // Os valores depois de cst90 vêm dos códigos 10, 90, 41 e 60 lidos no arquivo.
    QString codigo;
    switch (i.CST) {
    case cstPart10:
        codigo = QStringLiteral("10");
        break;
    case cstPart90:
        codigo = QStringLiteral("90");
        break;
    case cstRep41:
        codigo = QStringLiteral("41");
        break;
    case cstRep60:
        codigo = QStringLiteral("60");
        break;
    default:
        // The first two characters of the table entry are the code; an enum value outside the
        // table leaves only the origin.
        codigo = cst < CCodigosCSTIcms.size() ? QString::fromLatin1(CCodigosCSTIcms[cst].data(), 2) : QString();
    }
    return Q(i.orig) + codigo;
}

TSituacaoDANFE Situacao(const TNFe& n, const TConfiguracoesDANFE& cfg) {
    TSituacaoDANFE s;
    const int cStat = n.procNFe.cStat;
    const TpcnTipoEmissao emis = n.Ide.tpEmis;
    // A non-empty ProtocoloNFe in the configuration overrides the protocol taken from procNFe.
    const QString protocolo = !cfg.ProtocoloNFe.isEmpty()
                                  ? cfg.ProtocoloNFe
                                  : Q(n.procNFe.nProt) + QLatin1Char(' ') + FormatarDataHora(n.procNFe.dhRecbto);
    s.TituloProtocolo = QStringLiteral("PROTOCOLO DE AUTORIZAÇÃO DE USO");
    s.ValorProtocolo = protocolo.trimmed();
    // Query lines are shown only when there is a status code, and DPEC forces them on below.
    s.LinhasConsulta = cStat > 0;
    const bool cancelada =
        cfg.NFeCancelada || cStat == 101 || cStat == 135 || cStat == 151 || cStat == 155 || n.Cancelamento.Homologado;
    if (cancelada) {
        s.TextoStatus = s.Faixa = QStringLiteral("NF-e CANCELADA");
        s.TituloProtocolo = QStringLiteral("PROTOCOLO DE HOMOLOGAÇÃO DE CANCELAMENTO");
        // The cancellation event protocol replaces the value only when it was homologated and no
        // protocol came from the configuration.
        if (n.Cancelamento.Homologado && cfg.ProtocoloNFe.isEmpty())
            s.ValorProtocolo =
                (Q(n.Cancelamento.nProt) + QLatin1Char(' ') + FormatarDataHora(n.Cancelamento.dhRegEvento)).trimmed();
    } else if (cStat == 110 || cStat == 205 || cStat == 301 || cStat == 302) {
        s.TextoStatus = s.Faixa = QStringLiteral("NF-e DENEGADA");
        s.TituloProtocolo = QStringLiteral("PROTOCOLO DE DENEGAÇÃO DE USO");
    } else if (cStat > 0 && cStat != 100 && cStat != 150) {
        // 150 é autorização fora de prazo: nota autorizada, impressa como a de 100.
        s.TextoStatus = Q(n.procNFe.xMotivo);
        s.TituloProtocolo.clear();
        s.ValorProtocolo.clear();
    } else if (cStat <= 0 && (emis == teNormal || emis == teSCAN)) {
        s.TextoStatus = QStringLiteral("NF-E NÃO ENVIADA PARA SEFAZ");
        s.TituloProtocolo.clear();
        s.ValorProtocolo.clear();
    }
    // The emission-type switch runs after the status checks, so contingency and FSDA always
    // replace the protocol box with the contingency key, even for a cancelled note.
    switch (emis) {
    case teNormal:
        break;
    case teContingencia:
    case teFSDA:
        s.ChaveContingencia = GerarChaveContingencia(n);
        s.TituloProtocolo = QStringLiteral("DADOS DA NF-E");
        s.ValorProtocolo = FormatarChave(s.ChaveContingencia.toStdString());
        s.AvisoContingencia = QStringLiteral("DANFE em Contingência - Impresso em decorrência de problemas técnicos");
        break;
    case teDPEC:
        s.LinhasConsulta = true;
        // DPEC without a protocol shows the EPEC registration number taken from the configuration.
        if (n.procNFe.nProt.empty()) {
            s.AvisoContingencia = QStringLiteral(
                "DANFE impresso em contingência - DPEC regularmente recebida pela Receita Federal do Brasil");
            s.TituloProtocolo = QStringLiteral("NÚMERO DE REGISTRO DO EPEC");
            s.ValorProtocolo = cfg.ProtocoloNFe;
        }
        break;
    // Every other emission type, including SCAN, SVC and off-line, gets the generic contingency
    // notice.
    default:
        s.AvisoContingencia = QStringLiteral("DANFE em Contingência - Impresso em decorrência de problemas técnicos");
        break;
    }
    // The second notice line appears only when there is a notice and both the entry date and the
    // reason exist.
    if (!s.AvisoContingencia.isEmpty() && !n.Ide.dhCont.Zero() && !n.Ide.xJust.empty())
        s.AvisoContingencia2 = QStringLiteral("Data / Hora da entrada em contingência: ") +
                               FormatarDataHora(n.Ide.dhCont) + QStringLiteral(" Motivo contingência: ") +
                               Q(n.Ide.xJust);
    return s;
}

// Key layout: cUF (2), emission type code, issuer CNPJ/CPF (14), note total (14), ICMS flag, ST
// flag, issue day (2), then the check digit.
QString GerarChaveContingencia(const TNFe& n) {
    std::string doc = dfe::OnlyNumber(n.Emit.CNPJCPF);
    // Left-pads to 14 digits, so an 11-digit CPF gets three leading zeros; the substr below keeps
    // the last 14 digits of a longer document.
    doc = std::string(doc.size() < 14 ? 14 - doc.size() : 0, '0') + doc;
    // Adds 50 before dividing the scaled total by 100, rounding half up. A negative result is
    // written as zero.
    const int64_t centavos = (n.Total.ICMSTot.vNF.Escalado() + 50) / 100;
    std::string chave = dfe::IntToStrZero(n.Ide.cUF, 2) + std::string(CodigoDe(n.Ide.tpEmis, CCodigosTipoEmissao)) +
                        doc.substr(doc.size() - 14) + dfe::IntToStrZero(centavos < 0 ? 0 : centavos, 14) +
                        (n.Total.ICMSTot.vICMS.Zero() ? "2" : "1") + (n.Total.ICMSTot.vST.Zero() ? "2" : "1") +
                        dfe::IntToStrZero(n.Ide.dEmi.Local.Dia, 2);
    int dv = 0;
    // The check digit computed from the 34 preceding characters is appended as a decimal string.
    dfe::GerarDigito(dv, chave);
    return QString::fromStdString(chave + std::to_string(dv));
}

QString DescricaoModFrete(TpcnModalidadeFrete m, double versao) {
    // Layout 4 and later use the CIF/FOB labels and know codes 3 and 4. A value missing from this
    // switch falls through to the older labels.
    if (versao >= 4) {
        switch (m) {
        case mfContaEmitente:
            return QStringLiteral("0 - REMETENTE (CIF)");
        case mfContaDestinatario:
            return QStringLiteral("1 - DESTINATÁRIO (FOB)");
        case mfContaTerceiros:
            return QStringLiteral("2 - TERCEIROS");
        case mfProprioRemetente:
            return QStringLiteral("3 - PRÓPRIO REMETENTE");
        case mfProprioDestinatario:
            return QStringLiteral("4 - PRÓPRIO DESTINATÁRIO");
        case mfSemFrete:
            return QStringLiteral("9 - SEM FRETE");
        }
    }
    // For layouts before 4, any value without a label is printed as the enum's integer value.
    switch (m) {
    case mfContaEmitente:
        return QStringLiteral("0 - EMITENTE");
    case mfContaDestinatario:
        return QStringLiteral("1 - DEST/REM");
    case mfContaTerceiros:
        return QStringLiteral("2 - TERCEIROS");
    case mfSemFrete:
        return QStringLiteral("9 - SEM FRETE");
    default:
        return QString::number(static_cast<int>(m));
    }
}

} // namespace quenvar::documents::relatorios
