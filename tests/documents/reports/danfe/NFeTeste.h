// SPDX-License-Identifier: Apache-2.0
// NF-e de teste montadas em código: cada caso liga só o que quer mostrar.
#pragma once

#include <string>

namespace quenvar::testes {

// Defaults build a one-item NF-e authorized with cStat 100, in normal emission (tpEmis 1) and CRT
// 3, with one volume and no duplicates, rastro, retirada or entrega. MontarNFeTeste reads every
// field, and each case changes only the fields it tests.
struct TOpcoesNFe {
    // Number of det entries. It also sets the default vNF (Itens × 10) and the vTotTrib total
    // (Itens followed by ".00").
    int Itens = 1;
    std::string InfAdProd;     ///< infAdProd de cada item (vazio: nenhum)
    std::string DescricaoItem; ///< xProd (vazio: "PRODUTO n")
    int Duplicatas = 0;
    // Always written inside infAdic, even when empty.
    std::string InfCpl = "PEDIDO 123";
    // Any value other than "1" also adds dhCont and xJust to ide.
    std::string TpEmis = "1";
    std::string TpAmb = "1";
    // "1" selects the ICMSSN102 group, and any other value selects ICMS00.
    std::string CRT = "3";
    int CStat = 100; ///< 0: sem protNFe
    // Used twice: after the "NFe" prefix of the infNFe Id, and as chNFe in the protocol.
    std::string Chave = "35240112345678000195550010000012341000012349";
    std::string VProdItem = "10.00";
    std::string VNF = ""; ///< vazio: soma dos itens
    int Rastros = 0;      ///< grupos rastro (lote, quantidade, fabricação, validade) de cada item
    // Exactly 1 writes a fixed vol with qVol 3 and no nVol. Any other count writes that many
    // numbered vol entries, so 0 writes none.
    int Volumes = 1;      ///< entradas vol do transporte
    bool Retirada = false, Entrega = false;
    std::string Endereco; ///< xLgr e xCpl do destinatário, da retirada e da entrega (vazio: curtos)
    std::string XMsg;     ///< xMsg do protocolo (RESERVADO AO FISCO)
};

/// Texto de `n` caracteres feito de palavras (sem branco quando `palavras` é falso).
inline std::string TextoLongo(size_t n, bool palavras = true) {
    std::string r;
    // Appends whole pieces until the text reaches at least n characters, then cuts it to n.
    // Example n = 10 with words: "PALAVRA0 PALAVRA1 " becomes "PALAVRA0 P". Without words the
    // pieces are "X0X1…X9X0…".
    for (int i = 0; r.size() < n; ++i)
        r += palavras ? "PALAVRA" + std::to_string(i) + " " : "X" + std::to_string(i % 10);
    r.resize(n);
    // A cut that ends on the separator blank turns it into 'Z', so the text never ends in
    // whitespace. Example n = 9: "PALAVRA0 " becomes "PALAVRA0Z". For n = 0 the loop never runs
    // and the guard skips the empty string.
    if (!r.empty() && r.back() == ' ')
        r.back() = 'Z';
    return r;
}

/// infAdProd com `n` linhas de lote ("LOTE01;LOTE02;...").
inline std::string LotesInfAdProd(int n) {
    std::string r;
    for (int i = 1; i <= n; ++i)
        r += (i > 1 ? ";" : "") + std::string("LOTE") + (i < 10 ? "0" : "") + std::to_string(i);
    return r;
}

// Builds the whole XML by string concatenation. Option strings are inserted verbatim, with no
// escaping, so callers pass entity-escaped text wherever it must stay text.
inline std::string MontarNFeTeste(const TOpcoesNFe& o) {
    // The same rastro block is repeated inside the prod of every item. So 60 rastros over 3 items
    // gives 180 groups.
    std::string rastros;
    for (int k = 1; k <= o.Rastros; ++k)
        rastros += "<rastro><nLote>LT" + std::to_string(k) + "</nLote><qLote>" + std::to_string(k) +
                   ".000</qLote><dFab>2024-01-01</dFab><dVal>2026-01-01</dVal></rastro>";
    // An empty Endereco gives the short "AV BRASIL" and no xCpl. Otherwise the same long text
    // fills both xLgr and xCpl of dest, retirada and entrega.
    const std::string lgr = o.Endereco.empty() ? "AV BRASIL" : o.Endereco;
    const std::string cpl = o.Endereco.empty() ? "" : "<xCpl>" + o.Endereco + "</xCpl>";
    // Builds retirada or entrega under the given tag. Both use the same fixed CNPJ and name, and
    // share lgr/cpl with the recipient.
    auto local = [&](const char* tag) {
        return std::string("<") + tag + "><CNPJ>11222333000181</CNPJ><xNome>LOCAL DE TESTE</xNome><xLgr>" + lgr +
               "</xLgr><nro>10</nro>" + cpl +
               "<xBairro>CENTRO</xBairro><cMun>3550308</cMun><xMun>SAO PAULO</xMun>"
               "<UF>SP</UF></" +
               tag + ">";
    };
    // Only used when Volumes differs from 1. Entry k gets qVol k and nVol "Vk".
    std::string vols;
    for (int k = 1; k <= o.Volumes; ++k)
        vols += "<vol><qVol>" + std::to_string(k) + "</qVol><esp>CAIXA</esp><nVol>V" + std::to_string(k) +
                "</nVol><pesoL>12.500</pesoL><pesoB>13.000</pesoB></vol>";
    std::string itens;
    for (int i = 1; i <= o.Itens; ++i) {
        const std::string n = std::to_string(i);
        itens += "<det nItem=\"" + n + "\"><prod><cProd>COD" + n + "</cProd><cEAN>SEM GTIN</cEAN><xProd>" +
                 (o.DescricaoItem.empty() ? "PRODUTO " + n : o.DescricaoItem) +
                 "</xProd><NCM>12345678</NCM><CFOP>5102</CFOP><uCom>UN</uCom><qCom>2.0000</qCom><vUnCom>5.0000000000"
                 "</vUnCom><vProd>" +
                 o.VProdItem + "</vProd><indTot>1</indTot>" + rastros +
                 "</prod><imposto><vTotTrib>1.00</vTotTrib><ICMS>" +
                 (o.CRT == "1" ? "<ICMSSN102><orig>0</orig><CSOSN>102</CSOSN></ICMSSN102>"
                               : "<ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>10.00</vBC>"
                                 "<pICMS>18.00</pICMS><vICMS>1.80</vICMS></ICMS00>") +
                 "</ICMS><PIS><PISAliq><CST>01</CST><vBC>10.00</vBC><pPIS>0.65</pPIS><vPIS>0.07</vPIS></PISAliq></PIS>"
                 "</imposto>" +
                 (o.InfAdProd.empty() ? "" : "<infAdProd>" + o.InfAdProd + "</infAdProd>") + "</det>";
    }
    // nDup is "00" followed by i, so 12 gives "0012". The month 1 + i % 9 stays within 1..9: i = 8
    // gives 2024-09-10, and i = 9 wraps back to 2024-01-10.
    std::string dups;
    for (int i = 1; i <= o.Duplicatas; ++i)
        dups += "<dup><nDup>00" + std::to_string(i) + "</nDup><dVenc>2024-0" + std::to_string(1 + i % 9) +
                "-10</dVenc><vDup>100.00</vDup></dup>";
    // Default total for 5 items: "50.00". This matches the default vProd of 10.00 per item. The
    // same value fills vBC, vProd and vNF, and also vOrig and vLiq of the invoice.
    const std::string vnf = o.VNF.empty() ? std::to_string(o.Itens * 10) + ".00" : o.VNF;
    // The cobr group is written only when Duplicatas is nonzero; infAdic/infCpl is always written.
    std::string nfe =
        "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao=\"4.00\" Id=\"NFe" + o.Chave +
        "\"><ide><cUF>35</cUF><cNF>00001234</cNF><natOp>VENDA DE MERCADORIA</natOp><mod>55</mod><serie>1</serie>"
        "<nNF>1234</nNF><dhEmi>2024-01-15T23:30:00-03:00</dhEmi><dhSaiEnt>2024-01-16T08:15:00-03:00</dhSaiEnt>"
        "<tpNF>1</tpNF><idDest>1</idDest><cMunFG>3550308</cMunFG><tpImp>1</tpImp><tpEmis>" +
        o.TpEmis + "</tpEmis><cDV>9</cDV><tpAmb>" + o.TpAmb +
        "</tpAmb><finNFe>1</finNFe><indFinal>0</indFinal><indPres>1</indPres><procEmi>0</procEmi>"
        "<verProc>1.0</verProc>" +
        (o.TpEmis != "1" ? "<dhCont>2024-01-15T22:00:00-03:00</dhCont><xJust>FALHA DE COMUNICACAO COM A SEFAZ"
                           "</xJust>"
                         : "") +
        "</ide><emit><CNPJ>12345678000195</CNPJ><xNome>EMPRESA EMITENTE DE TESTE LTDA</xNome><enderEmit><xLgr>RUA DAS "
        "FLORES</xLgr><nro>100</nro><xBairro>CENTRO</xBairro><cMun>3550308</cMun><xMun>SAO PAULO</xMun><UF>SP</UF>"
        "<CEP>01310100</CEP><fone>1133334444</fone></enderEmit><IE>123456789012</IE><CRT>" +
        o.CRT +
        "</CRT></emit><dest><CNPJ>98765432000198</CNPJ><xNome>CLIENTE DESTINATARIO S.A.</xNome><enderDest><xLgr>" +
        lgr + "</xLgr><nro>0</nro>" + cpl +
        "<xBairro>JARDIM</xBairro><cMun>3304557</cMun><xMun>RIO DE JANEIRO</xMun><UF>RJ</UF>"
        "<CEP>20040002</CEP></enderDest><indIEDest>9</indIEDest></dest>" +
        (o.Retirada ? local("retirada") : "") + (o.Entrega ? local("entrega") : "") + itens + "<total><ICMSTot><vBC>" +
        vnf + "</vBC><vICMS>1.80</vICMS><vBCST>0.00</vBCST><vST>0.00</vST><vProd>" + vnf +
        "</vProd><vFrete>0.00</vFrete><vSeg>0.00</vSeg><vDesc>0.00</vDesc><vIPI>0.00</vIPI><vOutro>0.00</vOutro>"
        "<vNF>" +
        vnf + "</vNF><vTotTrib>" + std::to_string(o.Itens) +
        ".00</vTotTrib></ICMSTot></total><transp><modFrete>9</modFrete>" +
        (o.Volumes == 1 ? std::string("<vol><qVol>3</qVol><esp>CAIXA</esp><pesoL>12.500</pesoL><pesoB>13.000</pesoB>"
                                      "</vol>")
                        : vols) +
        "</transp>" +
        (o.Duplicatas ? "<cobr><fat><nFat>1234</nFat><vOrig>" + vnf + "</vOrig><vDesc>0.00</vDesc><vLiq>" + vnf +
                            "</vLiq></fat>" + dups + "</cobr>"
                      : "") +
        "<infAdic><infCpl>" + o.InfCpl + "</infCpl></infAdic></infNFe></NFe>";
    // CStat 0 returns the bare NFe, with no nfeProc wrapper and no protNFe.
    if (o.CStat == 0)
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + nfe;
    // The protocol has a fixed nProt and dhRecbto; this is the value pair that tests expect as
    // "135240000012345 15/01/2024 23:31:02". xMsg is written only when the option is nonempty.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc versao=\"4.00\" "
           "xmlns=\"http://www.portalfiscal.inf.br/nfe\">" +
           nfe + "<protNFe versao=\"4.00\"><infProt><tpAmb>" + o.TpAmb + "</tpAmb><chNFe>" + o.Chave +
           "</chNFe><dhRecbto>2024-01-15T23:31:02-03:00</dhRecbto><nProt>135240000012345</nProt><cStat>" +
           std::to_string(o.CStat) + "</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo>" +
           (o.XMsg.empty() ? "" : "<xMsg>" + o.XMsg + "</xMsg>") + "</infProt></protNFe></nfeProc>";
}

} // namespace quenvar::testes
