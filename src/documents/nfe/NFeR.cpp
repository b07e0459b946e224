// SPDX-License-Identifier: Apache-2.0
#include "documents/nfe/NFeR.h"

#include "dfe/xml/Leitor.h"
#include "dfe/xml/Texto.h"

#include <charconv>
#include <memory>
#include <optional>
#include <stdexcept>

namespace quenvar::documents::nfe {

namespace {

using dfe::Aparar;

// ASCII-only lower-casing used both for the lowercase cache and for the tag in Ausente; other
// bytes are returned unchanged, so both sides fold the same way.
char Minuscula(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Um grupo do documento lido com o leitor de tags: campos pelo nome dentro do grupo e
// subgrupos pelo nome e ocorrência. Cada subgrupo tem o seu texto, então um campo nunca é
// achado num grupo vizinho.
class TGrupo {
public:
    // A default group has no reader: every accessor returns empty text, zero or an empty group,
    // and Vazio reports true.
    TGrupo() = default;
    // Empty text leaves the same state as the default constructor, so a subgroup that Sub
    // extracted as empty counts as absent.
    explicit TGrupo(std::string texto) {
        if (texto.empty())
            return;
        FLeitor.emplace();
        FLeitor->Arquivo(std::move(texto));
    }
    // True both when the group was not found and when its text is empty; the readers below use it
    // to set the Tem flags.
    bool Vazio() const { return !FLeitor; }
    // Empty view when there is no reader; Contem and callers that split or trim the raw text use
    // this.
    std::string_view Texto() const { return FLeitor ? FLeitor->Arquivo() : std::string_view(); }

    // Runs the Ausente shortcut first, then calls GroupRestore before the lookup, as every
    // accessor here does, and puts back the angle-bracket placeholders through RestaurarMarcasNFe.
    std::string S(std::string_view tag) {
        if (!FLeitor || Ausente(tag))
            return {};
        FLeitor->GroupRestore();
        return RestaurarMarcasNFe(FLeitor->rCampo(dfe::tcEsp, tag).Texto());
    }
    // Accepts only a text that from_chars consumes completely: "12" gives 12, while "", "12a",
    // "1.5" or a value beyond int range give 0, so absent and malformed fields look the same.
    int I(std::string_view tag) {
        const std::string t = S(tag);
        int v = 0;
        const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        return ec == std::errc() && p == t.data() + t.size() ? v : 0;
    }
    TDecimal4 D(std::string_view tag) { return TDecimal4::Ler(S(tag), nullptr, tag); }
    // Returns 0.0 when the field is absent or StringToFloatDef cannot convert it; TProd keeps its
    // unit prices this way.
    double F(std::string_view tag) { return dfe::StringToFloatDef(S(tag), 0.0); }
    TDataHoraFuso DH(std::string_view tag) { return TDataHoraFuso::Ler(S(tag)); }
    // CNPJ takes precedence; CPF is looked up only when CNPJ is empty, so a group carrying both
    // yields the CNPJ.
    std::string CNPJCPF() {
        std::string r = S("CNPJ");
        return r.empty() ? S("CPF") : r;
    }
    // item counts occurrences from 1. An absent name returns an empty group without asking the
    // reader; otherwise the extracted text becomes a new, independent TGrupo.
    TGrupo Sub(std::string_view tag, int item = 1) {
        if (!FLeitor || Ausente(tag))
            return {};
        FLeitor->GroupRestore();
        const std::string_view t = FLeitor->rExtrai(1, tag, {}, item);
        TGrupo g{std::string(t)};
        // O subgrupo é um trecho deste texto: as minúsculas dele são o mesmo trecho das daqui.
        const std::string_view todo = FLeitor->Arquivo();
        // The slice is copied only when the extracted view points inside this group's text and the
        // cache covers all of it, so offsets match one to one; otherwise the subgroup builds its
        // own cache on first use.
        if (!t.empty() && t.data() >= todo.data() && t.data() + t.size() <= todo.data() + todo.size() &&
            FMinusculo.size() == todo.size())
            g.FMinusculo.assign(FMinusculo, static_cast<size_t>(t.data() - todo.data()), t.size());
        // Calls GroupRestore again after the extraction, so a later S or Sub on this group begins
        // from the same reader state as before.
        FLeitor->GroupRestore();
        return g;
    }
    /// Todas as ocorrências de um subgrupo, na ordem.
    std::vector<TGrupo> Todos(std::string_view tag) {
        // Unlike S and Sub, no Ausente shortcut is taken; each occurrence from rElementos is
        // copied into its own TGrupo in document order, and an empty vector means none was found.
        std::vector<TGrupo> r;
        if (!FLeitor)
            return r;
        FLeitor->GroupRestore();
        for (const dfe::TElemento& e : FLeitor->rElementos(tag))
            r.emplace_back(std::string(e.Texto));
        return r;
    }
    // tag narrows which element's attribute is read, as LerXml does with "<infNFe"; the value gets
    // the same placeholder restoration as S.
    std::string Atributo(std::string_view nome, std::string_view tag = {}) {
        if (!FLeitor)
            return {};
        FLeitor->GroupRestore();
        return RestaurarMarcasNFe(FLeitor->rAtributo(nome, tag));
    }
    // Plain case-sensitive substring search over the raw group text, so it sees child tag names
    // that S would not return, such as "<ICMSPart" in LerICMS.
    bool Contem(std::string_view trecho) const { return Texto().find(trecho) != std::string_view::npos; }

private:
    // Só um grupo com texto tem leitor: a maioria dos grupos pedidos não existe na nota, e montar
    // um leitor vazio para cada um custava mais que a busca que o dispensa.
    std::optional<dfe::TLeitor> FLeitor;
    std::string FMinusculo; ///< o texto em minúsculas ASCII, feito na primeira busca

    // O nome não aparece no grupo em nenhuma caixa: nem campo nem subgrupo com ele, e a busca do
    // leitor (que compara sem caixa) fica poupada. A maioria dos campos de um grupo está ausente.
    bool Ausente(std::string_view tag) {
        // Built lazily, once per group, from the reader's text; when Sub has already copied the
        // parent's slice into it, this step is skipped.
        if (FMinusculo.empty()) {
            FMinusculo = FLeitor->Arquivo();
            for (char& c : FMinusculo)
                c = Minuscula(c);
        }
        // Tags longer than the 64-byte buffer skip the shortcut and report present, leaving the
        // decision to the reader's own search; the check never reports absent for a name that
        // might be there.
        char nome[64];
        if (tag.size() > sizeof nome)
            return false;
        for (size_t i = 0; i < tag.size(); ++i)
            nome[i] = Minuscula(tag[i]);
        // A substring hit anywhere counts as present, even inside another name or in content:
        // S("UF") in a group holding <cUF> is not shortcut, because "uf" occurs in "cuf". Only a
        // definite miss returns true.
        return FMinusculo.find(std::string_view(nome, tag.size())) == std::string::npos;
    }
};

// Writes every field, then restores the defaults that TEndereco declares: a cPais that is absent,
// zero or non-numeric becomes 1058, and an empty xPais becomes "BRASIL". An absent group thus
// gives empty text, zero numbers and these two defaults.
void LerEndereco(TGrupo g, TEndereco& e) {
    e.xLgr = g.S("xLgr");
    e.nro = g.S("nro");
    e.xCpl = g.S("xCpl");
    e.xBairro = g.S("xBairro");
    e.cMun = g.I("cMun");
    e.xMun = g.S("xMun");
    e.UF = g.S("UF");
    e.CEP = g.I("CEP");
    e.cPais = g.I("cPais");
    e.xPais = g.S("xPais");
    e.fone = g.S("fone");
    if (e.cPais == 0)
        e.cPais = 1058;
    if (e.xPais.empty())
        e.xPais = "BRASIL";
}

// Resets the target first, so an absent retirada or entrega group leaves an all-default TLocal;
// unlike LerEndereco, cPais stays 0 and xPais empty when missing.
void LerLocal(TGrupo g, TLocal& l) {
    l = {};
    l.CNPJCPF = g.CNPJCPF();
    l.xNome = g.S("xNome");
    l.xLgr = g.S("xLgr");
    l.nro = g.S("nro");
    l.xCpl = g.S("xCpl");
    l.xBairro = g.S("xBairro");
    l.cMun = g.I("cMun");
    l.xMun = g.S("xMun");
    l.UF = g.S("UF");
    l.CEP = g.I("CEP");
    l.cPais = g.I("cPais");
    l.xPais = g.S("xPais");
    l.fone = g.S("fone");
    l.email = g.S("email");
    l.IE = g.S("IE");
}

// Fields are chosen by layout version: below 3 the dates come from dEmi, dSaiEnt and hSaiEnt, from
// 3 on from dhEmi and dhSaiEnt together with idDest, indFinal and indPres, and indIntermed only
// from 4. Fields skipped for a version keep the value ide already held.
void LerIde(TGrupo g, TIde& ide, double versao) {
    ide.cUF = g.I("cUF");
    ide.cNF = g.I("cNF");
    // A cNF that is absent, zero or not an integer is stored as -2.
    if (ide.cNF == 0)
        ide.cNF = -2;
    ide.natOp = g.S("natOp");
    ide.indPag = LerEnum<TpcnIndicadorPagamento>(g.S("indPag"), CCodigosIndicadorPagamento);
    ide.modelo = g.I("mod");
    ide.serie = g.I("serie");
    ide.nNF = g.I("nNF");
    if (versao < 3) {
        ide.dEmi = g.DH("dEmi");
        ide.dSaiEnt = g.DH("dSaiEnt");
        ide.hSaiEnt = g.DH("hSaiEnt");
    } else {
        ide.dEmi = g.DH("dhEmi");
        ide.dSaiEnt = g.DH("dhSaiEnt");
        ide.idDest = LerEnum<TpcnDestinoOperacao>(g.S("idDest"), CCodigosDestino);
        ide.indFinal = LerEnum<TpcnConsumidorFinal>(g.S("indFinal"), CCodigosConsumidorFinal);
        ide.indPres = LerEnum<TpcnPresencaComprador>(g.S("indPres"), CCodigosPresenca);
    }
    if (versao >= 4)
        ide.indIntermed = g.S("indIntermed");
    ide.tpNF = LerEnum<TpcnTipoNFe>(g.S("tpNF"), CCodigosTipoNFe);
    ide.cMunFG = g.I("cMunFG");
    ide.cMunFGIBS = g.I("cMunFGIBS");
    ide.tpNFDebito = g.S("tpNFDebito");
    ide.tpNFCredito = g.S("tpNFCredito");
    // gCompraGov is assigned even when absent, getting empty text and the D result of an empty
    // field; only TemCompraGov tells the two cases apart.
    TGrupo gov = g.Sub("gCompraGov");
    ide.TemCompraGov = !gov.Vazio();
    ide.gCompraGov = {gov.S("tpEnteGov"), gov.D("pRedutor"), gov.S("tpOperGov")};
    ide.gPagAntecipado = {};
    // Each refNFe occurrence becomes its own group and S("refNFe") is read inside that
    // occurrence's text, giving one key per element in document order.
    for (TGrupo r : g.Sub("gPagAntecipado").Todos("refNFe"))
        ide.gPagAntecipado.refNFe.push_back(r.S("refNFe"));
    ide.tpImp = LerEnum<TpcnTipoImpressao>(g.S("tpImp"), CCodigosTipoImpressao);
    ide.tpEmis = LerEnum<TpcnTipoEmissao>(g.S("tpEmis"), CCodigosTipoEmissao);
    ide.cDV = g.I("cDV");
    ide.tpAmb = LerEnum<TpcnTipoAmbiente>(g.S("tpAmb"), CCodigosTipoAmbiente);
    ide.finNFe = LerEnum<TpcnFinalidadeNFe>(g.S("finNFe"), CCodigosFinalidade);
    ide.procEmi = LerEnum<TpcnProcessoEmissao>(g.S("procEmi"), CCodigosProcessoEmissao);
    ide.verProc = g.S("verProc");
    ide.dhCont = g.DH("dhCont");
    ide.xJust = g.S("xJust");
    ide.NFref.clear();
    for (TGrupo r : g.Todos("NFref")) {
        TNFrefItem item;
        item.refNFe = r.S("refNFe");
        item.refNFeSig = r.S("refNFeSig");
        item.refCTe = r.S("refCTe");
        // refNF is skipped when Aparar leaves its text empty, while refNFP and refECF below are
        // tested with Vazio; kinds not present keep their zero and empty defaults in item.
        if (TGrupo nf = r.Sub("refNF"); !Aparar(nf.Texto()).empty()) {
            item.RefNF.cUF = nf.I("cUF");
            item.RefNF.AAMM = nf.S("AAMM");
            item.RefNF.CNPJ = nf.S("CNPJ");
            const std::string mod = nf.S("mod");
            int m = 0;
            const auto [p, ec] = std::from_chars(mod.data(), mod.data() + mod.size(), m);
            // modelo is taken only when the whole mod text is an integer, so "01" gives 1 while a
            // missing or malformed mod gives 55.
            item.RefNF.modelo = ec == std::errc() && p == mod.data() + mod.size() && !mod.empty() ? m : 55;
            item.RefNF.serie = nf.I("serie");
            item.RefNF.nNF = nf.I("nNF");
        }
        if (TGrupo p = r.Sub("refNFP"); !p.Vazio()) {
            item.RefNFP.cUF = p.I("cUF");
            item.RefNFP.AAMM = p.S("AAMM");
            item.RefNFP.CNPJCPF = p.CNPJCPF();
            item.RefNFP.IE = p.S("IE");
            item.RefNFP.modelo = p.S("mod");
            item.RefNFP.serie = p.I("serie");
            item.RefNFP.nNF = p.I("nNF");
        }
        if (TGrupo e = r.Sub("refECF"); !e.Vazio()) {
            item.RefECF.modelo = e.S("mod");
            item.RefECF.nECF = e.S("nECF");
            item.RefECF.nCOO = e.S("nCOO");
        }
        ide.NFref.push_back(std::move(item));
    }
}

// Fills the product part of one item; indEscala, CNPJFab and cBenef are read only from layout 4,
// and every list is cleared before being refilled.
void LerProd(TGrupo g, TProd& p, double versao) {
    p.cProd = g.S("cProd");
    p.cEAN = g.S("cEAN");
    p.cBarra = g.S("cBarra");
    p.xProd = g.S("xProd");
    p.NCM = g.S("NCM");
    p.CEST = g.S("CEST");
    if (versao >= 4) {
        p.indEscala = g.S("indEscala");
        p.CNPJFab = g.S("CNPJFab");
        p.cBenef = g.S("cBenef");
    }
    p.gCred.clear();
    // Each gCred occurrence becomes one TgCredItem, in document order.
    for (TGrupo c : g.Todos("gCred"))
        p.gCred.push_back({c.S("cCredPresumido"), c.D("pCredPresumido"), c.D("vCredPresumido")});
    p.EXTIPI = g.S("EXTIPI");
    p.CFOP = g.S("CFOP");
    p.uCom = g.S("uCom");
    p.qCom = g.D("qCom");
    // Unit prices go through F into double, unlike quantities and values, which use TDecimal4.
    p.vUnCom = g.F("vUnCom");
    p.vProd = g.D("vProd");
    p.cEANTrib = g.S("cEANTrib");
    p.cBarraTrib = g.S("cBarraTrib");
    p.uTrib = g.S("uTrib");
    p.qTrib = g.D("qTrib");
    p.vUnTrib = g.F("vUnTrib");
    p.vFrete = g.D("vFrete");
    p.vSeg = g.D("vSeg");
    p.vDesc = g.D("vDesc");
    p.vOutro = g.D("vOutro");
    p.IndTot = LerEnum<TpcnIndicadorTotal>(g.S("indTot"), CCodigosIndicadorTotal);
    p.indBemMovelUsado = g.S("indBemMovelUsado");
    p.xPed = g.S("xPed");
    p.nItemPed = g.S("nItemPed");
    p.nFCI = g.S("nFCI");
    p.NVE.clear();
    for (TGrupo n : g.Todos("NVE"))
        p.NVE.push_back(n.S("NVE"));
    p.DI.clear();
    for (TGrupo d : g.Todos("DI")) {
        TDIItem di;
        di.nDI = d.S("nDI");
        di.dDI = d.DH("dDI");
        di.xLocDesemb = d.S("xLocDesemb");
        di.UFDesemb = d.S("UFDesemb");
        di.dDesemb = d.DH("dDesemb");
        di.tpViaTransp = d.S("tpViaTransp");
        di.vAFRMM = d.D("vAFRMM");
        di.tpIntermedio = d.S("tpIntermedio");
        di.CNPJ = d.S("CNPJ");
        di.UFTerceiro = d.S("UFTerceiro");
        di.cExportador = d.S("cExportador");
        for (TGrupo a : d.Todos("adi"))
            di.adi.push_back({a.I("nAdicao"), a.I("nSeqAdic"), a.S("cFabricante"), a.D("vDescDI"), a.S("nDraw")});
        p.DI.push_back(std::move(di));
    }
    p.detExport.clear();
    for (TGrupo e : g.Todos("detExport"))
        p.detExport.push_back({e.S("nDraw"), e.S("nRE"), e.S("chNFe"), e.D("qExport")});
    p.rastro.clear();
    for (TGrupo r : g.Todos("rastro"))
        p.rastro.push_back({r.S("nLote"), r.D("qLote"), r.DH("dFab"), r.DH("dVal"), r.S("cAgreg")});
    // infProdNFF and infProdEmb have no presence flag: when absent their fields hold empty text
    // and the D result of an empty field.
    TGrupo nff = g.Sub("infProdNFF");
    p.infProdNFF = {nff.S("cProdFisco"), nff.S("cOperNFF")};
    TGrupo emb = g.Sub("infProdEmb");
    p.infProdEmb = {emb.S("xEmb"), emb.D("qVolEmb"), emb.S("uEmb")};
    p.med.clear();
    for (TGrupo m : g.Todos("med"))
        p.med.push_back({m.S("cProdANVISA"), m.S("xMotivoIsencao"), m.S("nLote"), m.D("qLote"), m.DH("dFab"),
                         m.DH("dVal"), m.D("vPMC")});
    p.arma.clear();
    for (TGrupo a : g.Todos("arma"))
        p.arma.push_back({a.S("tpArma"), a.S("nSerie"), a.S("nCano"), a.S("descr")});
    // veicProd is reset before the check, so TemVeicProd false always comes with an all-default
    // struct; the elements tpOp and cilin map to tpOP and Cilin.
    TGrupo v = g.Sub("veicProd");
    p.TemVeicProd = !v.Vazio();
    p.veicProd = {};
    if (p.TemVeicProd) {
        TveicProd& x = p.veicProd;
        x.tpOP = v.S("tpOp");
        x.chassi = v.S("chassi");
        x.cCor = v.S("cCor");
        x.xCor = v.S("xCor");
        x.pot = v.S("pot");
        x.Cilin = v.S("cilin");
        x.pesoL = v.S("pesoL");
        x.pesoB = v.S("pesoB");
        x.nSerie = v.S("nSerie");
        x.tpComb = v.S("tpComb");
        x.nMotor = v.S("nMotor");
        x.CMT = v.S("CMT");
        x.dist = v.S("dist");
        x.anoMod = v.I("anoMod");
        x.anoFab = v.I("anoFab");
        x.tpPint = v.S("tpPint");
        x.tpVeic = v.S("tpVeic");
        x.espVeic = v.S("espVeic");
        x.VIN = v.S("VIN");
        x.condVeic = v.S("condVeic");
        x.cMod = v.S("cMod");
        x.cCorDENATRAN = v.S("cCorDENATRAN");
        x.lota = v.S("lota");
        x.tpRest = v.S("tpRest");
    }
    // comb is reset first, which also clears TemCIDE and TemEncerrante; each is set only when its
    // own subgroup exists inside comb. UFCons is the element read into UFcons.
    TGrupo c = g.Sub("comb");
    p.TemComb = !c.Vazio();
    p.comb = {};
    if (p.TemComb) {
        p.comb.cProdANP = c.S("cProdANP");
        p.comb.descANP = c.S("descANP");
        p.comb.CODIF = c.S("CODIF");
        p.comb.qTemp = c.D("qTemp");
        p.comb.UFcons = c.S("UFCons");
        if (TGrupo cide = c.Sub("CIDE"); !cide.Vazio()) {
            p.comb.TemCIDE = true;
            p.comb.qBCProd = cide.D("qBCProd");
            p.comb.vAliqProd = cide.D("vAliqProd");
            p.comb.vCIDE = cide.D("vCIDE");
        }
        if (TGrupo e = c.Sub("encerrante"); !e.Vazio()) {
            p.comb.TemEncerrante = true;
            p.comb.encerrante = {e.I("nBico"), e.I("nBomba"), e.I("nTanque"), e.D("vEncIni"), e.D("vEncFin")};
        }
    }
}

// g is the whole ICMS group, so every field is searched in whichever ICMSxx or ICMSSNxxx child is
// present; fields that variant lacks come back empty. The target is reset first.
void LerICMS(TGrupo g, TICMS& i) {
    i = {};
    i.orig = g.S("orig");
    i.CST = LerEnum<TpcnCSTIcms>(g.S("CST"), CCodigosCSTIcms);
    i.CSOSN = g.S("CSOSN");
    // The same CST code is shared by more than one variant, so the child tag decides: CST 10 or 90
    // inside <ICMSPart becomes cstPart10 or cstPart90, and CST 41 or 60 inside <ICMSST becomes
    // cstRep41 or cstRep60. ICMSPart is tested first, and both tests are case-sensitive.
    if (g.Contem("<ICMSPart")) {
        if (i.CST == cst10)
            i.CST = cstPart10;
        else if (i.CST == cst90)
            i.CST = cstPart90;
    } else if (g.Contem("<ICMSST")) {
        if (i.CST == cst41)
            i.CST = cstRep41;
        else if (i.CST == cst60)
            i.CST = cstRep60;
    }
    i.modBC = g.S("modBC");
    i.modBCST = g.S("modBCST");
    i.motDesICMS = g.S("motDesICMS");
    i.motDesICMSST = g.S("motDesICMSST");
    i.UFST = g.S("UFST");
    i.cBenefRBC = g.S("cBenefRBC");
    i.indDeduzDeson = g.S("indDeduzDeson");
    i.motRedAdRem = g.S("motRedAdRem");
    i.vBC = g.D("vBC");
    i.pRedBC = g.D("pRedBC");
    i.pICMS = g.D("pICMS");
    i.vICMS = g.D("vICMS");
    i.pMVAST = g.D("pMVAST");
    i.pRedBCST = g.D("pRedBCST");
    i.vBCST = g.D("vBCST");
    i.pICMSST = g.D("pICMSST");
    i.vICMSST = g.D("vICMSST");
    i.vBCFCP = g.D("vBCFCP");
    i.pFCP = g.D("pFCP");
    i.vFCP = g.D("vFCP");
    i.vBCFCPST = g.D("vBCFCPST");
    i.pFCPST = g.D("pFCPST");
    i.vFCPST = g.D("vFCPST");
    i.pCredSN = g.D("pCredSN");
    i.vCredICMSSN = g.D("vCredICMSSN");
    i.vICMSDeson = g.D("vICMSDeson");
    i.vICMSOp = g.D("vICMSOp");
    i.pDif = g.D("pDif");
    i.vICMSDif = g.D("vICMSDif");
    i.vBCSTRet = g.D("vBCSTRet");
    i.pST = g.D("pST");
    i.vICMSSTRet = g.D("vICMSSTRet");
    i.vBCSTDest = g.D("vBCSTDest");
    i.vICMSSTDest = g.D("vICMSSTDest");
    i.pBCOp = g.D("pBCOp");
    i.vICMSSubstituto = g.D("vICMSSubstituto");
    i.vICMSSTDeson = g.D("vICMSSTDeson");
    i.pFCPDif = g.D("pFCPDif");
    i.vFCPDif = g.D("vFCPDif");
    i.vFCPEfet = g.D("vFCPEfet");
    i.vBCFCPSTRet = g.D("vBCFCPSTRet");
    i.pFCPSTRet = g.D("pFCPSTRet");
    i.vFCPSTRet = g.D("vFCPSTRet");
    i.pRedBCEfet = g.D("pRedBCEfet");
    i.vBCEfet = g.D("vBCEfet");
    i.pICMSEfet = g.D("pICMSEfet");
    i.vICMSEfet = g.D("vICMSEfet");
    i.qBCMono = g.D("qBCMono");
    i.adRemICMS = g.D("adRemICMS");
    i.vICMSMono = g.D("vICMSMono");
    i.qBCMonoReten = g.D("qBCMonoReten");
    i.adRemICMSReten = g.D("adRemICMSReten");
    i.vICMSMonoReten = g.D("vICMSMonoReten");
    i.pRedAdRem = g.D("pRedAdRem");
    i.qBCMonoDif = g.D("qBCMonoDif");
    i.adRemICMSDif = g.D("adRemICMSDif");
    i.vICMSMonoDif = g.D("vICMSMonoDif");
    i.vICMSMonoOp = g.D("vICMSMonoOp");
    i.qBCMonoRet = g.D("qBCMonoRet");
    i.adRemICMSRet = g.D("adRemICMSRet");
    i.vICMSMonoRet = g.D("vICMSMonoRet");
}

// PIS and PISST share TContribuicao: pPIS and vPIS land in pAliq and vValor and indSomaPISST in
// indSoma; the brace order must follow the struct's declaration.
void LerContribuicao(TGrupo g, TContribuicao& c) {
    c = {g.S("CST"), g.D("vBC"), g.D("pPIS"), g.D("vPIS"), g.D("qBCProd"), g.D("vAliqProd"), g.S("indSomaPISST")};
}
// Same layout as LerContribuicao, with the COFINS element names.
void LerCOFINS(TGrupo g, TContribuicao& c) {
    c = {g.S("CST"),     g.D("vBC"),       g.D("pCOFINS"),        g.D("vCOFINS"),
         g.D("qBCProd"), g.D("vAliqProd"), g.S("indSomaCOFINSST")};
}

// Diferimento, devolução e redução de uma parcela do IBS (da UF ou do município) ou da CBS.
template <class TParcela> void LerParcela(TGrupo g, TParcela& p) {
    // Works for TgIBSUF, TgIBSMun and TgCBS alike because each has gDif, gDevTrib and gRed; absent
    // subgroups leave those parts empty, and the parcel's own rate and value are read by the
    // caller.
    TGrupo dif = g.Sub("gDif"), red = g.Sub("gRed");
    p.gDif = {dif.D("pDif"), dif.D("vDif")};
    p.gDevTrib = {g.Sub("gDevTrib").D("vDevTrib")};
    p.gRed = {red.D("pRedAliq"), red.D("pAliqEfet")};
}

TgCredPres LerCredPres(TGrupo g) {
    return {g.S("cCredPres"), g.D("pCredPres"), g.D("vCredPres"), g.D("vCredPresCondSus")};
}

// Resets t, then reads the three alternative groups, each with a flag set only when present;
// gCredPresIBSZFM has no flag and is always assigned.
void LerIBSCBS(TGrupo g, TIBSCBS& t) {
    t = {};
    t.CST = g.S("CST");
    t.cClassTrib = g.S("cClassTrib");
    if (TGrupo b = g.Sub("gIBSCBS"); !b.Vazio()) {
        t.TemIBSCBS = true;
        TgIBSCBS& x = t.gIBSCBS;
        x.vBC = b.D("vBC");
        // Each parcel is read by LerParcela, then the fields whose names differ per parcel, such
        // as pIBSUF and vIBSUF, are filled here.
        TGrupo uf = b.Sub("gIBSUF"), mun = b.Sub("gIBSMun"), cbs = b.Sub("gCBS");
        LerParcela(uf, x.gIBSUF);
        x.gIBSUF.pIBSUF = uf.D("pIBSUF");
        x.gIBSUF.vIBSUF = uf.D("vIBSUF");
        LerParcela(mun, x.gIBSMun);
        x.gIBSMun.pIBSMun = mun.D("pIBSMun");
        x.gIBSMun.vIBSMun = mun.D("vIBSMun");
        x.vIBS = b.D("vIBS");
        LerParcela(cbs, x.gCBS);
        x.gCBS.pCBS = cbs.D("pCBS");
        x.gCBS.vCBS = cbs.D("vCBS");
        TGrupo r = b.Sub("gTribRegular");
        x.gTribRegular = {r.S("CSTReg"),          r.S("cClassTribReg"),      r.D("pAliqEfetRegIBSUF"),
                          r.D("vTribRegIBSUF"),   r.D("pAliqEfetRegIBSMun"), r.D("vTribRegIBSMun"),
                          r.D("pAliqEfetRegCBS"), r.D("vTribRegCBS")};
        x.gIBSCredPres = LerCredPres(b.Sub("gIBSCredPres"));
        x.gCBSCredPres = LerCredPres(b.Sub("gCBSCredPres"));
        TGrupo c = b.Sub("gTribCompraGov");
        x.gTribCompraGov = {c.D("pAliqIBSUF"),  c.D("vTribIBSUF"), c.D("pAliqIBSMun"),
                            c.D("vTribIBSMun"), c.D("pAliqCBS"),   c.D("vTribCBS")};
    }
    if (TGrupo m = g.Sub("gIBSCBSMono"); !m.Vazio()) {
        t.TemMono = true;
        TgIBSCBSMono& x = t.gIBSCBSMono;
        TGrupo pd = m.Sub("gMonoPadrao"), rn = m.Sub("gMonoReten"), rt = m.Sub("gMonoRet"), df = m.Sub("gMonoDif");
        x.gMonoPadrao = {pd.D("qBCMono"), pd.D("adRemIBS"), pd.D("adRemCBS"), pd.D("vIBSMono"), pd.D("vCBSMono")};
        x.gMonoReten = {rn.D("qBCMonoReten"), rn.D("adRemIBSReten"), rn.D("vIBSMonoReten"), rn.D("adRemCBSReten"),
                        rn.D("vCBSMonoReten")};
        x.gMonoRet = {rt.D("qBCMonoRet"), rt.D("adRemIBSRet"), rt.D("vIBSMonoRet"), rt.D("adRemCBSRet"),
                      rt.D("vCBSMonoRet")};
        x.gMonoDif = {df.D("pDifIBS"), df.D("vIBSMonoDif"), df.D("pDifCBS"), df.D("vCBSMonoDif")};
        x.vTotIBSMonoItem = m.D("vTotIBSMonoItem");
        x.vTotCBSMonoItem = m.D("vTotCBSMonoItem");
    }
    if (TGrupo c = g.Sub("gTransfCred"); !c.Vazio()) {
        t.TemTransfCred = true;
        t.gTransfCred = {c.D("vIBS"), c.D("vCBS")};
    }
    TGrupo z = g.Sub("gCredPresIBSZFM");
    t.gCredPresIBSZFM = {z.S("tpCredPresIBSZFM"), z.D("vCredPresIBSZFM")};
}

// Only IS and IBSCBS get presence flags; ICMS, ICMSUFDest, IPI, II, PIS, PISST, COFINS, COFINSST
// and ISSQN are filled from empty groups when absent.
void LerImposto(TGrupo g, TImposto& im) {
    im.vTotTrib = g.D("vTotTrib");
    LerICMS(g.Sub("ICMS"), im.ICMS);
    TGrupo u = g.Sub("ICMSUFDest");
    im.ICMSUFDest = {u.D("vBCUFDest"),   u.D("vBCFCPUFDest"), u.D("pFCPUFDest"),
                     u.D("pICMSUFDest"), u.D("pICMSInter"),   u.D("pICMSInterPart"),
                     u.D("vFCPUFDest"),  u.D("vICMSUFDest"),  u.D("vICMSUFRemet")};
    TGrupo ipi = g.Sub("IPI");
    im.IPI = {};
    im.IPI.clEnq = ipi.S("clEnq");
    im.IPI.CNPJProd = ipi.S("CNPJProd");
    im.IPI.cSelo = ipi.S("cSelo");
    im.IPI.qSelo = ipi.I("qSelo");
    im.IPI.cEnq = ipi.S("cEnq");
    im.IPI.CST = ipi.S("CST");
    im.IPI.vBC = ipi.D("vBC");
    im.IPI.qUnid = ipi.D("qUnid");
    im.IPI.vUnid = ipi.D("vUnid");
    im.IPI.pIPI = ipi.D("pIPI");
    im.IPI.vIPI = ipi.D("vIPI");
    TGrupo ii = g.Sub("II");
    // The first element read, vBC, fills TII::vBc.
    im.II = {ii.D("vBC"), ii.D("vDespAdu"), ii.D("vII"), ii.D("vIOF")};
    LerContribuicao(g.Sub("PIS"), im.PIS);
    LerContribuicao(g.Sub("PISST"), im.PISST);
    LerCOFINS(g.Sub("COFINS"), im.COFINS);
    LerCOFINS(g.Sub("COFINSST"), im.COFINSST);
    TGrupo s = g.Sub("ISSQN");
    im.ISSQN = {};
    im.ISSQN.vBC = s.D("vBC");
    im.ISSQN.vAliq = s.D("vAliq");
    im.ISSQN.vISSQN = s.D("vISSQN");
    im.ISSQN.cMunFG = s.I("cMunFG");
    im.ISSQN.cListServ = s.S("cListServ");
    im.ISSQN.vDeducao = s.D("vDeducao");
    im.ISSQN.vOutro = s.D("vOutro");
    im.ISSQN.vDescIncond = s.D("vDescIncond");
    im.ISSQN.vDescCond = s.D("vDescCond");
    im.ISSQN.vISSRet = s.D("vISSRet");
    im.ISSQN.indISS = s.S("indISS");
    im.ISSQN.cServico = s.S("cServico");
    im.ISSQN.cMun = s.I("cMun");
    im.ISSQN.cPais = s.I("cPais");
    im.ISSQN.nProcesso = s.S("nProcesso");
    im.ISSQN.indIncentivo = s.S("indIncentivo");
    TGrupo is = g.Sub("IS");
    im.TemIS = !is.Vazio();
    im.IS = {is.S("CSTIS"),    is.S("cClassTribIS"), is.D("vBCIS"), is.D("pIS"),
             is.D("pISEspec"), is.S("uTrib"),        is.D("qTrib"), is.D("vIS")};
    TGrupo ibs = g.Sub("IBSCBS");
    im.TemIBSCBS = !ibs.Vazio();
    // LerIBSCBS runs even for an absent group; it resets the target, so all of its own flags end
    // false.
    LerIBSCBS(ibs, im.IBSCBS);
}

// xCampo is read as an attribute of each occurrence and xTexto as its child element.
std::vector<TobsItem> LerObservacoes(TGrupo g, std::string_view tag) {
    std::vector<TobsItem> r;
    for (TGrupo o : g.Todos(tag))
        r.push_back({o.Atributo("xCampo"), o.S("xTexto")});
    return r;
}

// Takes the first "nItem=" in the item text, which is the det start tag's attribute, and requires
// a quoted value: for <det nItem="3"> the result is 3. Unquoted, unterminated or non-integer
// values throw runtime_error.
int NumeroDoItem(std::string_view item) {
    // nItem= seguido de aspa: o valor vai até a aspa seguinte igual.
    const size_t p = item.find("nItem=");
    // i is only used after the condition below has checked p against npos.
    size_t i = p + 6;
    std::string_view valor;
    if (p != std::string_view::npos && i < item.size() && (item[i] == '"' || item[i] == '\'')) {
        const size_t f = item.find(item[i], i + 1);
        // Without a closing quote the length is 0, so valor is empty and the check below throws.
        valor = item.substr(i + 1, f == std::string_view::npos ? 0 : f - i - 1);
    }
    int n = 0;
    const auto [q, ec] = std::from_chars(valor.data(), valor.data() + valor.size(), n);
    if (valor.empty() || ec != std::errc() || q != valor.data() + valor.size())
        throw std::runtime_error("'" + std::string(valor) + "' não é um valor inteiro válido");
    return n;
}

// det is cleared first; with no "<det nItem=" in the text it stays empty.
void LerItens(std::string_view texto, std::vector<TDetItem>& det, double versao) {
    det.clear();
    const size_t ini = texto.find("<det nItem=");
    if (ini == std::string_view::npos)
        return;
    // The items end at the first "<total" after the first item, or at the end of the text when
    // there is none.
    size_t fim = texto.find("<total", ini);
    if (fim == std::string_view::npos)
        fim = texto.size();
    std::string itens;
    itens.reserve(fim - ini);
    // Copies the item range with every "\r\n" pair dropped, so "<a>\r\n<b>" becomes "<a><b>"; a
    // lone "\r" or "\n" is kept.
    for (size_t i = ini; i < fim;) {
        const size_t cr = texto.find("\r\n", i);
        const size_t ate = cr == std::string_view::npos || cr >= fim ? fim : cr;
        itens.append(texto, i, ate - i);
        i = ate + 2; // o par "\r\n" fica de fora
    }
    // Cada item do seu "<det nItem=" até o "</det>" seguinte, consumido antes do próximo.
    for (size_t p = itens.find("<det nItem="); p != std::string::npos; p = itens.find("<det nItem=", p)) {
        const size_t f = itens.find("</det>", p);
        // 6 is the length of "</det>", so the slice includes the closing tag; an item without one
        // runs to the end of the copied text.
        const size_t fimItem = f == std::string::npos ? itens.size() : f + 6;
        const std::string_view item = std::string_view(itens).substr(p, fimItem - p);
        TDetItem d;
        d.Prod.nItem = NumeroDoItem(item);
        // Each item gets its own group, so fields of one item are never found in another.
        TGrupo g{std::string(item)};
        LerProd(g.Sub("prod"), d.Prod, versao);
        LerImposto(g.Sub("imposto"), d.Imposto);
        TGrupo devol = g.Sub("impostoDevol");
        d.pDevol = devol.D("pDevol");
        d.vIPIDevol = devol.D("vIPIDevol");
        // infAdProd fica depois do imposto; lido fora dele para não pegar texto de dentro.
        d.infAdProd = g.S("infAdProd");
        TGrupo obs = g.Sub("obsItem"), cont = obs.Sub("obsCont"), fisco = obs.Sub("obsFisco");
        d.obsItem = {{cont.Atributo("xCampo"), cont.S("xTexto")}, {fisco.Atributo("xCampo"), fisco.S("xTexto")}};
        d.vItem = g.D("vItem");
        TGrupo ref = g.Sub("DFeReferenciado");
        d.DFeReferenciado = {ref.S("chaveAcesso"), ref.I("nItem")};
        det.push_back(std::move(d));
        // Continuing from the end of this item means a "<det nItem=" inside it is never taken as a
        // new item.
        p = fimItem;
    }
}

// Groups are assigned by brace order, so each list here must match the field order declared in
// NFe.h; ICMSTot takes 29 values, 23 main totals followed by 6 monophase ones.
void LerTotal(TGrupo g, TTotal& t) {
    TGrupo i = g.Sub("ICMSTot");
    TICMSTot& x = t.ICMSTot;
    x = {i.D("vBC"),         i.D("vICMS"),        i.D("vICMSDeson"),     i.D("vFCPUFDest"),
         i.D("vICMSUFDest"), i.D("vICMSUFRemet"), i.D("vFCP"),           i.D("vBCST"),
         i.D("vST"),         i.D("vFCPST"),       i.D("vFCPSTRet"),      i.D("vProd"),
         i.D("vFrete"),      i.D("vSeg"),         i.D("vDesc"),          i.D("vII"),
         i.D("vIPI"),        i.D("vIPIDevol"),    i.D("vPIS"),           i.D("vCOFINS"),
         i.D("vOutro"),      i.D("vNF"),          i.D("vTotTrib"),       i.D("qBCMono"),
         i.D("vICMSMono"),   i.D("qBCMonoReten"), i.D("vICMSMonoReten"), i.D("qBCMonoRet"),
         i.D("vICMSMonoRet")};
    TGrupo s = g.Sub("ISSQNtot");
    t.ISSQNtot = {s.D("vServ"),       s.D("vBC"),       s.D("vISS"),     s.D("vPIS"),
                  s.D("vCOFINS"),     s.DH("dCompet"),  s.D("vDeducao"), s.D("vOutro"),
                  s.D("vDescIncond"), s.D("vDescCond"), s.D("vISSRet"),  s.S("cRegTrib")};
    TGrupo r = g.Sub("retTrib");
    t.retTrib = {r.D("vRetPIS"), r.D("vRetCOFINS"), r.D("vRetCSLL"), r.D("vBCIRRF"),
                 r.D("vIRRF"),   r.D("vBCRetPrev"), r.D("vRetPrev")};
    t.ISTot = {g.Sub("ISTot").D("vIS")};
    TGrupo ib = g.Sub("IBSCBSTot");
    // IBSCBSTot is filled even when absent, from empty fields; TemIBSCBSTot is the only presence
    // signal.
    t.TemIBSCBSTot = !ib.Vazio();
    TIBSCBSTot& b = t.IBSCBSTot;
    b.vBCIBSCBS = ib.D("vBCIBSCBS");
    TGrupo gibs = ib.Sub("gIBS"), uf = gibs.Sub("gIBSUF"), mun = gibs.Sub("gIBSMun"), cbs = ib.Sub("gCBS");
    // The nested braces follow TgIBSTot: the UF group, the municipal group, then vIBS and the two
    // presumed-credit totals read from gIBS itself.
    b.gIBS = {{uf.D("vDif"), uf.D("vDevTrib"), uf.D("vIBSUF")},
              {mun.D("vDif"), mun.D("vDevTrib"), mun.D("vIBSMun")},
              gibs.D("vIBS"),
              gibs.D("vCredPres"),
              gibs.D("vCredPresCondSus")};
    b.gCBS = {cbs.D("vDif"), cbs.D("vDevTrib"), cbs.D("vCBS"), cbs.D("vCredPres"), cbs.D("vCredPresCondSus")};
    TGrupo mono = ib.Sub("gMono"), est = ib.Sub("gEstornoCred");
    b.gMono = {mono.D("vIBSMono"),      mono.D("vCBSMono"),    mono.D("vIBSMonoReten"),
               mono.D("vCBSMonoReten"), mono.D("vIBSMonoRet"), mono.D("vCBSMonoRet")};
    b.gEstornoCred = {est.D("vIBSEstCred"), est.D("vCBSEstCred")};
    t.vNFTot = g.D("vNFTot");
}

// Resets t, so Reboque and Vol start empty; each reboque and vol occurrence appends one entry, and
// every lacres inside a vol adds its nLacre.
void LerTransp(TGrupo g, TTransp& t) {
    t = {};
    t.modFrete = LerEnum<TpcnModalidadeFrete>(g.S("modFrete"), CCodigosModalidadeFrete);
    TGrupo tr = g.Sub("transporta");
    t.Transporta = {tr.CNPJCPF(), tr.S("xNome"), tr.S("IE"), tr.S("xEnder"), tr.S("xMun"), tr.S("UF")};
    TGrupo rt = g.Sub("retTransp");
    t.retTransp = {rt.D("vServ"), rt.D("vBCRet"), rt.D("pICMSRet"), rt.D("vICMSRet"), rt.S("CFOP"), rt.I("cMunFG")};
    TGrupo v = g.Sub("veicTransp");
    t.veicTransp = {v.S("placa"), v.S("UF"), v.S("RNTC")};
    for (TGrupo r : g.Todos("reboque"))
        t.Reboque.push_back({r.S("placa"), r.S("UF"), r.S("RNTC")});
    for (TGrupo v2 : g.Todos("vol")) {
        // The trailing {} leaves Lacres empty for the loop below to fill.
        TVolItem vol{v2.D("qVol"), v2.S("esp"), v2.S("marca"), v2.S("nVol"), v2.D("pesoL"), v2.D("pesoB"), {}};
        for (TGrupo l : v2.Todos("lacres"))
            vol.Lacres.push_back(l.S("nLacre"));
        t.Vol.push_back(std::move(vol));
    }
    t.vagao = g.S("vagao");
    t.balsa = g.S("balsa");
}

// Three layouts: below 3 nothing is read and pag stays empty; in 3.x every pag element is one
// payment; from 4 a single pag group holds the detPag entries and vTroco. The lambda reads one
// payment from either kind of group.
void LerPagamentos(TGrupo raiz, Tpag& pag, double versao) {
    pag = {};
    auto lerItem = [](TGrupo d) {
        TpagItem i;
        i.indPag = LerEnum<TpcnIndicadorPagamento>(d.S("indPag"), CCodigosIndicadorPagamento);
        i.tPag = LerEnum<TpcnFormaPagamento>(d.S("tPag"), CCodigosFormaPagamento);
        i.xPag = d.S("xPag");
        i.vPag = d.D("vPag");
        i.dPag = d.DH("dPag");
        i.CNPJPag = d.S("CNPJPag");
        i.UFPag = d.S("UFPag");
        // The card fields stay empty when the payment has no card subgroup.
        TGrupo card = d.Sub("card");
        i.tpIntegra = card.S("tpIntegra");
        i.CNPJ = card.S("CNPJ");
        i.tBand = card.S("tBand");
        i.cAut = card.S("cAut");
        i.CNPJReceb = card.S("CNPJReceb");
        i.idTermPag = card.S("idTermPag");
        return i;
    };
    if (versao < 3)
        return;
    if (versao < 4) {
        for (TGrupo p : raiz.Todos("pag"))
            pag.Itens.push_back(lerItem(p));
        return;
    }
    TGrupo p = raiz.Sub("pag");
    for (TGrupo d : p.Todos("detPag"))
        pag.Itens.push_back(lerItem(d));
    pag.vTroco = p.D("vTroco");
}

// Resets a, then fills obsCont and obsFisco through LerObservacoes and appends one procRef entry
// per occurrence.
void LerInfAdic(TGrupo g, TInfAdic& a) {
    a = {};
    a.infAdFisco = g.S("infAdFisco");
    a.infCpl = g.S("infCpl");
    a.obsCont = LerObservacoes(g, "obsCont");
    a.obsFisco = LerObservacoes(g, "obsFisco");
    for (TGrupo p : g.Todos("procRef"))
        a.procRef.push_back({p.S("nProc"), p.S("indProc"), p.S("tpAto")});
}

void LerCana(TGrupo g, Tcana& c) {
    c = {};
    c.safra = g.S("safra");
    c.ref = g.S("ref");
    for (TGrupo f : g.Todos("forDia"))
        c.forDia.push_back({std::atoi(f.Atributo("dia").c_str()), f.D("qtde")});
    c.qTotMes = g.D("qTotMes");
    c.qTotAnt = g.D("qTotAnt");
    c.qTotGer = g.D("qTotGer");
    for (TGrupo d : g.Todos("deduc"))
        c.deduc.push_back({d.S("xDed"), d.D("vDed")});
    c.vFor = g.D("vFor");
    c.vTotDed = g.D("vTotDed");
    c.vLiqFor = g.D("vLiqFor");
}

// Removes every CDATA opening and closing marker wherever it appears and keeps the content between
// them: "<![CDATA[abc]]>" becomes "abc".
std::string SemCDATA(std::string s) {
    for (std::string_view marca : {std::string_view("<![CDATA["), std::string_view("]]>")})
        for (size_t p; (p = s.find(marca)) != std::string::npos;)
            s.erase(p, marca.size());
    return s;
}

} // namespace

// Turns the CMenorNoTexto and CMaiorNoTexto placeholders, which DecodificarEntidadesNFe writes for
// &lt; and &gt;, back into angle brackets; each search resumes after the inserted text, so a
// replacement is never rescanned. TGrupo applies this to every field and attribute it returns.
std::string RestaurarMarcasNFe(std::string texto) {
    for (const auto& [de, para] :
         {std::pair{CMenorNoTexto, std::string_view("<")}, std::pair{CMaiorNoTexto, std::string_view(">")}})
        for (size_t p = 0; (p = texto.find(de, p)) != std::string::npos; p += para.size())
            texto.replace(p, de.size(), para);
    return texto;
}

// Decodes a fixed set of named and numeric entities into UTF-8, except &lt; and &gt;, which become
// placeholders so decoded content cannot form tags for the tag reader; RestaurarMarcasNFe turns
// them back when a field is read.
std::string DecodificarEntidadesNFe(std::string_view texto) {
    static constexpr std::pair<std::string_view, std::string_view> kEntidades[] = {
        {"&amp;", "&"},    {"&lt;", CMenorNoTexto}, {"&gt;", CMaiorNoTexto}, {"&quot;", "\""},  {"&#39;", "'"},
        {"&#45;", "-"},    {"&apos;", "'"},         {"&aacute;", "á"},       {"&Aacute;", "Á"}, {"&acirc;", "â"},
        {"&Acirc;", "Â"},  {"&atilde;", "ã"},       {"&Atilde;", "Ã"},       {"&agrave;", "à"}, {"&Agrave;", "À"},
        {"&eacute;", "é"}, {"&Eacute;", "É"},       {"&ecirc;", "ê"},        {"&Ecirc;", "Ê"},  {"&iacute;", "í"},
        {"&Iacute;", "Í"}, {"&oacute;", "ó"},       {"&Oacute;", "Ó"},       {"&otilde;", "õ"}, {"&Otilde;", "Õ"},
        {"&ocirc;", "ô"},  {"&Ocirc;", "Ô"},        {"&uacute;", "ú"},       {"&Uacute;", "Ú"}, {"&uuml;", "ü"},
        {"&Uuml;", "Ü"},   {"&ccedil;", "ç"},       {"&Ccedil;", "Ç"},
    };
    std::string r;
    r.reserve(texto.size());
    size_t i = 0;
    // Each '&' is decoded at most once and the output is never rescanned, so "&amp;lt;" becomes
    // the literal text "&lt;", not a placeholder.
    for (size_t p; (p = texto.find('&', i)) != std::string_view::npos;) {
        r.append(texto, i, p - i);
        const std::string_view resto = texto.substr(p);
        i = p + 1;
        bool trocou = false;
        // The first entry that prefixes the rest wins; every entry ends with ';' and has no other
        // ';', so none is a prefix of another and the table order does not change results.
        for (const auto& [de, para] : kEntidades)
            if (resto.starts_with(de)) {
                r += para;
                i = p + de.size();
                trocou = true;
                break;
            }
        // An unknown entity keeps its '&' and the scan resumes right after it, so "&nbsp;" passes
        // through unchanged.
        if (!trocou)
            r += '&';
    }
    r.append(texto, i, std::string_view::npos);
    return r;
}

// Removes only the NF-e namespace declaration, with double or single quotes and preceded by a
// space; any other " xmlns=" is copied through unchanged.
std::string RemoverNamespaceNFe(std::string_view texto) {
    // Uma passada copiando os trechos entre as declarações (apagar no lugar deslocaria o resto do
    // texto a cada uma).
    static constexpr std::string_view kAspas = " xmlns=\"http://www.portalfiscal.inf.br/nfe\"";
    static constexpr std::string_view kApostrofos = " xmlns='http://www.portalfiscal.inf.br/nfe'";
    std::string r;
    r.reserve(texto.size());
    size_t i = 0;
    for (size_t p; (p = texto.find(" xmlns=", i)) != std::string_view::npos;) {
        const std::string_view resto = texto.substr(p);
        const size_t n = resto.starts_with(kAspas)        ? kAspas.size()
                         : resto.starts_with(kApostrofos) ? kApostrofos.size()
                                                          : 0;
        r.append(texto, i, p - i);
        if (n == 0)
            r.append(" xmlns=");
        // 7 is the length of " xmlns=", so for an unrecognised declaration only that prefix is
        // consumed and its value is copied by the next append.
        i = p + (n == 0 ? 7 : n);
    }
    r.append(texto, i, std::string_view::npos);
    return r;
}

// Fills FNFe from a full document and returns true, or throws runtime_error when the Id has no
// digits or versao is unusable. Several groups are reset before filling, but fields assigned only
// under a version condition keep what FNFe already held.
bool TNFeR::LerXml(std::string_view texto) {
    TGrupo doc{std::string(texto)};
    TNFe& n = FNFe;

    const std::string id = doc.Atributo("Id", "<infNFe");
    // An Id that OnlyNumber reduces to nothing throws just as a missing Id does.
    if (dfe::OnlyNumber(id).empty())
        throw std::runtime_error("Não encontrei o atributo: Id");
    n.infNFe.ID = id;
    const std::string versao = doc.Atributo("versao", "<infNFe");
    bool ok = false;
    // An empty versao and one StringToFloatDef cannot read (default -1) both throw; "0" is
    // accepted and stored as 2, and "4.00" as 4.
    const double v = versao.empty() ? 0 : dfe::StringToFloatDef(versao, -1);
    ok = !versao.empty() && v >= 0;
    if (!ok)
        throw std::runtime_error("Não encontrei o atributo: versao");
    n.infNFe.Versao = v == 0 ? 2 : v;
    const double ver = n.infNFe.Versao;

    TGrupo inf = doc.Sub("infNFe");
    // Os grupos de antes dos itens são lidos só do trecho de antes do primeiro "<det", e os de
    // depois só do trecho desde "<total": um grupo ausente não faz varrer os itens de novo.
    const std::string_view textoInf = inf.Texto();
    // Without any "<det " the head is the whole infNFe text, and without "<total" so is the tail;
    // the "<total" search starts at the first item, so an earlier match is not taken.
    const size_t inicioItens = textoInf.find("<det ");
    const size_t inicioTotal = textoInf.find("<total", inicioItens == std::string_view::npos ? 0 : inicioItens);
    TGrupo cabeca{std::string(textoInf.substr(0, inicioItens))};
    TGrupo cauda{std::string(inicioTotal == std::string_view::npos ? textoInf : textoInf.substr(inicioTotal))};
    LerIde(cabeca.Sub("ide"), n.Ide, ver);

    TGrupo emit = cabeca.Sub("emit");
    n.Emit.CNPJCPF = emit.CNPJCPF();
    n.Emit.xNome = emit.S("xNome");
    n.Emit.xFant = emit.S("xFant");
    LerEndereco(emit.Sub("enderEmit"), n.Emit.EnderEmit);
    n.Emit.IE = emit.S("IE");
    n.Emit.IEST = emit.S("IEST");
    n.Emit.IM = emit.S("IM");
    n.Emit.CNAE = emit.S("CNAE");
    n.Emit.CRT = LerEnum<TpcnCRT>(emit.S("CRT"), CCodigosCRT);

    TGrupo av = cabeca.Sub("avulsa");
    n.Avulsa = {av.S("CNPJ"), av.S("xOrgao"), av.S("matr"), av.S("xAgente"), av.S("fone"), av.S("UF"),
                av.S("nDAR"), av.DH("dEmi"),  av.D("vDAR"), av.S("repEmi"),  av.DH("dPag")};

    TGrupo dest = cabeca.Sub("dest");
    n.Dest.CNPJCPF = dest.CNPJCPF();
    n.Dest.xNome = dest.S("xNome");
    LerEndereco(dest.Sub("enderDest"), n.Dest.EnderDest);
    n.Dest.IE = dest.S("IE");
    n.Dest.ISUF = dest.S("ISUF");
    n.Dest.email = dest.S("email");
    if (ver >= 3) {
        n.Dest.idEstrangeiro = dest.S("idEstrangeiro");
        n.Dest.indIEDest = LerEnum<TpcnIndicadorIEDest>(dest.S("indIEDest"), CCodigosIndicadorIEDest);
        n.Dest.IM = dest.S("IM");
    }
    // An absent dest group forces inNaoContribuinte, overriding both the struct default and the
    // value LerEnum gave for the empty field.
    if (dest.Vazio())
        n.Dest.indIEDest = inNaoContribuinte;

    LerLocal(cabeca.Sub("retirada"), n.Retirada);
    LerLocal(cabeca.Sub("entrega"), n.Entrega);
    n.autXML.clear();
    for (TGrupo a : cabeca.Todos("autXML"))
        n.autXML.push_back(a.CNPJCPF());

    // Items are read from the full infNFe text, not from the head or tail; LerItens finds its own
    // range.
    LerItens(inf.Texto(), n.Det, ver);
    LerTotal(cauda.Sub("total"), n.Total);
    LerTransp(cauda.Sub("transp"), n.Transp);

    TGrupo cobr = cauda.Sub("cobr");
    TGrupo fat = cobr.Sub("fat");
    n.Cobr = {};
    n.Cobr.Fat = {fat.S("nFat"), fat.D("vOrig"), fat.D("vDesc"), fat.D("vLiq")};
    for (TGrupo d : cobr.Todos("dup"))
        n.Cobr.Dup.push_back({d.S("nDup"), d.DH("dVenc"), d.D("vDup")});

    LerPagamentos(cauda, n.pag, ver);
    TGrupo im = cauda.Sub("infIntermed");
    n.infIntermed = {im.S("CNPJ"), im.S("idCadIntTran")};
    LerInfAdic(cauda.Sub("infAdic"), n.InfAdic);
    TGrupo ex = cauda.Sub("exporta");
    n.exporta = {ex.S("UFSaidaPais"), ex.S("xLocExporta"), ex.S("xLocDespacho")};
    TGrupo co = cauda.Sub("compra");
    n.compra = {co.S("xNEmp"), co.S("xPed"), co.S("xCont")};
    LerCana(cauda.Sub("cana"), n.cana);
    TGrupo rt = cauda.Sub("infRespTec");
    n.infRespTec = {rt.S("CNPJ"), rt.S("xContato"), rt.S("email"), rt.S("fone"), rt.S("idCSRT"), rt.S("hashCSRT")};
    n.infSolicNFF = {cauda.Sub("infSolicNFF").S("xSolic")};
    TGrupo agro = cauda.Sub("agropecuario");
    n.agropecuario = {};
    for (TGrupo d : agro.Todos("defensivo"))
        n.agropecuario.defensivo.push_back({d.S("nReceituario"), d.S("CPFRespTec")});
    TGrupo guia = agro.Sub("guiaTransito");
    n.agropecuario.guiaTransito = {guia.S("tpGuia"), guia.S("UFGuia"), guia.S("serieGuia"), guia.S("nGuia")};

    // infNFeSupl, the signature and the protocol are read from doc rather than from infNFe.
    TGrupo supl = doc.Sub("infNFeSupl");
    // The QR code text may come wrapped in CDATA; SemCDATA strips the markers.
    n.infNFeSupl = {SemCDATA(supl.S("qrCode")), supl.S("urlChave")};

    n.signature = {};
    n.signature.URI = doc.Atributo("Reference URI=");
    n.signature.DigestValue = doc.S("DigestValue");
    n.signature.SignatureValue = doc.S("SignatureValue");
    n.signature.X509Certificate = doc.S("X509Certificate");

    // procNFe is reset, so a document without protNFe leaves cStat 0 and empty protocol fields.
    n.procNFe = {};
    if (TGrupo prot = doc.Sub("protNFe"); !prot.Vazio()) {
        TGrupo ip = prot.Sub("infProt");
        TProcNFe& p = n.procNFe;
        p.tpAmb = LerEnum<TpcnTipoAmbiente>(ip.S("tpAmb"), CCodigosTipoAmbiente);
        p.verAplic = ip.S("verAplic");
        p.chNFe = ip.S("chNFe");
        p.dhRecbto = ip.DH("dhRecbto");
        p.nProt = ip.S("nProt");
        p.digVal = ip.S("digVal");
        p.cStat = ip.I("cStat");
        p.xMotivo = ip.S("xMotivo");
        p.cMsg = ip.I("cMsg");
        p.xMsg = ip.S("xMsg");
    }
    n.Cancelamento = {};
    // Every retEvento and every procEventoNFe is checked; a matching cancellation overwrites any
    // earlier one, so the last match wins, with procEventoNFe matches coming after retEvento ones.
    for (std::string_view tag : {std::string_view("retEvento"), std::string_view("procEventoNFe")})
        for (TGrupo ev : doc.Todos(tag)) {
            // For procEventoNFe the fields are read from its inner retEvento.
            TGrupo ret = tag == "retEvento" ? ev : ev.Sub("retEvento");
            const int cStat = ret.I("cStat");
            if (ret.S("tpEvento") == "110111" && (cStat == 135 || cStat == 155)) {
                n.Cancelamento = {true, cStat, ret.S("nProt"), ret.DH("dhRegEvento")};
            }
        }
    return true;
}

} // namespace quenvar::documents::nfe
