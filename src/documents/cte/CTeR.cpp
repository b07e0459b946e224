// SPDX-License-Identifier: Apache-2.0
// Leitura do CT-e com o leitor por busca de texto. Níveis do leitor: 1 = infCte, 2 = os grupos
// de infCte, 3 em diante = os grupos dentro deles.
#include "documents/cte/CTeR.h"

#include "dfe/xml/Texto.h"

#include <cmath>
#include <stdexcept>
#include <utility>

namespace quenvar::documents::cte {

using dfe::tcDat;
using dfe::tcDatHor;
using dfe::tcEsp;
using dfe::tcInt;
using dfe::tcStr;

// Reads the element's text from the group last made current by rExtrai. That is why each Ler
// method reads its own fields before extracting subgroups.
std::string TCTeR::S(std::string_view tag) {
    return FLeitor.rCampo(tcStr, tag).Texto();
}

// The int64 from the field is cast down to int.
int TCTeR::I(std::string_view tag) {
    return static_cast<int>(FLeitor.rCampo(tcInt, tag).Inteiro());
}

// The raw text is parsed with four decimals, and unreadable text gives zero. A value out of range
// throws EValorForaDaFaixa naming the tag; nothing in this reader catches it.
TDecimal4 TCTeR::D(std::string_view tag) {
    return TDecimal4::Ler(FLeitor.rCampo(tcEsp, tag).Texto(), nullptr, tag);
}

// Uma data ilegível não impede a impressão do resto do documento: fica sem data.
TDataHora TCTeR::DH(std::string_view tag) {
    try {
        return FLeitor.rCampo(tcDatHor, tag).DataHora();
    } catch (const dfe::EConversao&) {
        return {};
    }
}

// Same as DH, but with tcDat, for elements that carry only a date.
TDataHora TCTeR::DT(std::string_view tag) {
    try {
        return FLeitor.rCampo(tcDat, tag).DataHora();
    } catch (const dfe::EConversao&) {
        return {};
    }
}

// Leaves e untouched when the group is missing. Afterwards the address is the current group, so a
// caller that needs its parent group must extract it again.
void TCTeR::LerEndereco(int nivel, std::string_view tag, TEndereco& e) {
    if (FLeitor.rExtrai(nivel, tag).empty())
        return;
    e.xLgr = S("xLgr");
    e.nro = S("nro");
    e.xCpl = S("xCpl");
    e.xBairro = S("xBairro");
    e.cMun = I("cMun");
    e.xMun = S("xMun");
    e.CEP = I("CEP");
    e.UF = S("UF");
    e.cPais = I("cPais");
    e.xPais = S("xPais");
    e.fone = S("fone");
}

// The participant fields are read before LerEndereco, because the address then becomes the current
// group. Returns whether the group exists, so callers can continue inside it.
bool TCTeR::LerParticipante(int nivel, std::string_view tag, std::string_view tagEndereco, TParticipante& p) {
    if (FLeitor.rExtrai(nivel, tag).empty())
        return false;
    p.CNPJCPF = FLeitor.rCampoCNPJCPF();
    p.IE = S("IE");
    p.xNome = S("xNome");
    p.xFant = S("xFant");
    p.fone = S("fone");
    p.email = S("email");
    p.ISUF = S("ISUF");
    LerEndereco(nivel + 1, tagEndereco, p.Ender);
    // O endereço tem seu próprio fone só no emitente; aqui o fone é o do participante.
    p.Ender.fone.clear();
    return true;
}

// Sets FVersao before the group readers, which branch on it, then runs them in document order. It
// returns true whenever it returns; every problem surfaces as an exception.
bool TCTeR::LerXml() {
    const std::string_view texto = FLeitor.Arquivo();

    // A missing infCte is reported with the same message as a missing Id.
    if (FLeitor.rExtrai(1, "infCte").empty())
        throw std::runtime_error("Não encontrei o atributo: Id");
    FCTe.infCTe.Id = FLeitor.rAtributo("Id");
    // An Id with no digit counts as missing.
    if (dfe::OnlyNumber(FCTe.infCTe.Id).empty())
        throw std::runtime_error("Não encontrei o atributo: Id");
    const std::string versao = FLeitor.rAtributo("versao");
    double v = 0;
    try {
        v = dfe::StringToFloat(versao);
    } catch (const dfe::EConversao&) {
        throw std::runtime_error("Não encontrei o atributo: versao");
    }
    // A version that parses but is not finite is refused, because the < 2 and < 3 tests need a
    // real number.
    if (!std::isfinite(v))
        throw std::runtime_error("Não encontrei o atributo: versao");
    FCTe.infCTe.Versao = v;
    FVersao = v;

    LerIde();
    LerCompl();
    LerEmit();
    LerParticipantes();
    LerVPrest();
    LerImp();
    LerInfCTeNorm();
    LerCompAnu();
    LerSuplProtocolo();
    // The signature is searched in the whole file text, not in the current group.
    FCTe.signature.LerXml(texto);
    return true;
}

void TCTeR::LerIde() {
    if (FLeitor.rExtrai(2, "ide").empty())
        return;
    auto& ide = FCTe.ide;
    ide.cUF = I("cUF");
    ide.cCT = I("cCT");
    ide.CFOP = I("CFOP");
    ide.natOp = S("natOp");
    // Version 2.00 reads forPag. From 3.00 on the element is skipped and forPag keeps fpPago.
    if (FVersao < 3)
        ide.forPag = StrToTpforPag(S("forPag"));
    ide.modelo = I("mod");
    ide.serie = I("serie");
    ide.nCT = I("nCT");
    ide.dhEmi = DH("dhEmi");
    ide.tpImp = StrToTpImp(S("tpImp"));
    ide.tpEmis = StrToTpEmis(S("tpEmis"));
    ide.cDV = I("cDV");
    ide.tpAmb = dfe::StrToTpAmb(S("tpAmb"));
    ide.tpCTe = StrToTpCTe(S("tpCTe"));
    ide.procEmi = S("procEmi");
    ide.verProc = S("verProc");
    if (FVersao >= 3) {
        // Only the text "1" gives tiSim; any other or missing value gives tiNao.
        ide.indGlobalizado = S("indGlobalizado") == "1" ? tiSim : tiNao;
        ide.indIEToma = StrToindIEToma(S("indIEToma"));
        ide.dhSaidaOrig = DH("dhSaidaOrig");
        ide.dhChegadaDest = DH("dhChegadaDest");
    } else {
        ide.refCTE = S("refCTE");
    }
    ide.cMunEnv = I("cMunEnv");
    ide.xMunEnv = S("xMunEnv");
    ide.UFEnv = S("UFEnv");
    ide.modal = StrToTpModal(S("modal"));
    ide.tpServ = StrToTpServico(S("tpServ"));
    ide.cMunIni = I("cMunIni");
    ide.xMunIni = S("xMunIni");
    ide.UFIni = S("UFIni");
    ide.cMunFim = I("cMunFim");
    ide.xMunFim = S("xMunFim");
    ide.UFFim = S("UFFim");
    ide.retira = StrToTpRetira(S("retira"));
    ide.xDetRetira = S("xDetRetira");
    ide.dhCont = DH("dhCont");
    ide.xJust = S("xJust");

    // The level-3 lookups for the payer and the route are bracketed by GroupStore and
    // GroupRestore.
    FLeitor.GroupStore();
    // The three tag names are tried in order, and the first group found sets toma03.toma.
    for (std::string_view tag : {"toma03", "toma3", "toma"}) {
        if (!FLeitor.rExtrai(3, tag).empty()) {
            ide.toma03.toma = StrToTpTomador(S("toma"));
            break;
        }
    }
    // Runs after the toma03 search, so a toma4 payer overwrites toma03.toma.
    LerToma4();
    // Occurrences are numbered from 1, and the loop stops at the first one not found.
    for (int i = 1; !FLeitor.rExtrai(3, "infPercurso", {}, i).empty(); ++i)
        ide.infPercurso.push_back({S("UFPer")});
    FLeitor.GroupRestore();
}

// Tries toma4, then tomaTerceiro; the first one found fills toma4 and ends the search.
void TCTeR::LerToma4() {
    auto& t = FCTe.ide.toma4;
    for (std::string_view tag : {"toma4", "tomaTerceiro"}) {
        if (LerParticipante(3, tag, "enderToma", t)) {
            // O grupo do participante é o nível 3; o endereço mudou o grupo atual.
            FLeitor.rExtrai(3, tag);
            t.toma = StrToTpTomador(S("toma"));
            // Copies the code into toma03, so toma03.toma holds the payer whichever form the
            // document used.
            FCTe.ide.toma03.toma = t.toma;
            return;
        }
    }
}

// The plain fields come first, while compl is the current group; each subgroup extraction below
// moves the current group.
void TCTeR::LerCompl() {
    if (FLeitor.rExtrai(2, "compl").empty())
        return;
    auto& c = FCTe.Compl;
    c.xCaracAd = S("xCaracAd");
    c.xCaracSer = S("xCaracSer");
    c.xEmi = S("xEmi");
    c.origCalc = S("origCalc");
    c.destCalc = S("destCalc");
    c.xObs = S("xObs");
    if (!FLeitor.rExtrai(3, "fluxo").empty()) {
        c.fluxo.xOrig = S("xOrig");
        c.fluxo.xDest = S("xDest");
        c.fluxo.xRota = S("xRota");
        // pass is at level 4, inside fluxo.
        for (int i = 1; !FLeitor.rExtrai(4, "pass", {}, i).empty(); ++i)
            c.fluxo.pass.push_back(S("xPass"));
    }
    if (!FLeitor.rExtrai(3, "Entrega").empty()) {
        c.Entrega.tpPer = S("tpPer");
        c.Entrega.dProg = DT("dProg");
        c.Entrega.dIni = DT("dIni");
        c.Entrega.dFim = DT("dFim");
        c.Entrega.tpHor = S("tpHor");
        c.Entrega.hProg = S("hProg");
        c.Entrega.hIni = S("hIni");
        c.Entrega.hFim = S("hFim");
    }
    // O atributo xCampo de cada ocorrência, na ordem.
    for (int i = 1; !FLeitor.rExtrai(3, "ObsCont", {}, i).empty(); ++i)
        c.ObsCont.push_back({FLeitor.rAtributo("xCampo"), S("xTexto")});
    for (int i = 1; !FLeitor.rExtrai(3, "ObsFisco", {}, i).empty(); ++i)
        c.ObsFisco.push_back({FLeitor.rAtributo("xCampo"), S("xTexto")});
}

// The identity fields are read before enderEmit. Its fone is kept here, unlike in LerParticipante.
void TCTeR::LerEmit() {
    if (FLeitor.rExtrai(2, "emit").empty())
        return;
    auto& e = FCTe.emit;
    e.CNPJCPF = FLeitor.rCampoCNPJCPF();
    e.IE = S("IE");
    e.IEST = S("IEST");
    e.xNome = S("xNome");
    e.xFant = S("xFant");
    e.CRT = S("CRT");
    LerEndereco(3, "enderEmit", e.enderEmit);
}

void TCTeR::LerParticipantes() {
    // The level-2 toma group is read as a full participant, separate from ide's toma03 and toma4.
    LerParticipante(2, "toma", "enderToma", FCTe.toma);
    // Below layout 2.00, rem is extracted again after its address, and its infNF, infNFe and
    // infOutros are read at level 3.
    if (LerParticipante(2, "rem", "enderReme", FCTe.rem) && FVersao < 2) {
        // No leiaute antigo os documentos da carga vêm dentro do remetente.
        FLeitor.rExtrai(2, "rem");
        LerInfDoc(2);
    }
    LerParticipante(2, "exped", "enderExped", FCTe.exped);
    LerParticipante(2, "receb", "enderReceb", FCTe.receb);
    LerParticipante(2, "dest", "enderDest", FCTe.dest);
    // Origem e destino da GTV-e.
    LerEndereco(2, "origem", FCTe.origem);
    LerEndereco(2, "destino", FCTe.destino);
    // qCarga is read before the loops, while detGTV is still the current group.
    if (!FLeitor.rExtrai(2, "detGTV").empty()) {
        auto& g = FCTe.detGTV;
        g.qCarga = D("qCarga");
        for (int i = 1; !FLeitor.rExtrai(3, "infEspecie", {}, i).empty(); ++i)
            g.infEspecie.push_back({S("tpEspecie"), D("vEspecie"), S("tpNumerario"), S("xMoedaEstr")});
        for (int i = 1; !FLeitor.rExtrai(3, "infVeiculo", {}, i).empty(); ++i)
            g.infVeiculo.push_back({S("placa"), S("UF"), S("RNTRC")});
    }
}

void TCTeR::LerVPrest() {
    if (FLeitor.rExtrai(2, "vPrest").empty())
        return;
    FCTe.vPrest.vTPrest = D("vTPrest");
    FCTe.vPrest.vRec = D("vRec");
    // Comp occurrences are appended in document order.
    for (int i = 1; !FLeitor.rExtrai(3, "Comp", {}, i).empty(); ++i)
        FCTe.vPrest.Comp.push_back({S("xNome"), D("vComp")});
}

void TCTeR::LerImp() {
    if (FLeitor.rExtrai(2, "imp").empty())
        return;
    auto& imp = FCTe.imp;
    // vTotTrib and infAdFisco are read before any subgroup is extracted. LerICMS runs last, after
    // ICMSUFFim and infTribFed.
    imp.vTotTrib = D("vTotTrib");
    imp.infAdFisco = S("infAdFisco");
    if (!FLeitor.rExtrai(3, "ICMSUFFim").empty()) {
        auto& f = imp.ICMSUFFim;
        f.vBCUFFim = D("vBCUFFim");
        f.pFCPUFFim = D("pFCPUFFim");
        f.pICMSUFFim = D("pICMSUFFim");
        f.pICMSInter = D("pICMSInter");
        f.vFCPUFFim = D("vFCPUFFim");
        f.vICMSUFFim = D("vICMSUFFim");
        f.vICMSUFIni = D("vICMSUFIni");
    }
    if (!FLeitor.rExtrai(3, "infTribFed").empty()) {
        auto& t = imp.infTribFed;
        t.vPIS = D("vPIS");
        t.vCOFINS = D("vCOFINS");
        t.vIR = D("vIR");
        t.vINSS = D("vINSS");
        t.vCSLL = D("vCSLL");
    }
    LerICMS();
}

// Variants are checked in this order, and each match overwrites SituTrib. If several are present
// the last one wins, and ICMSSN comes last of all. With no match, SituTrib keeps cst00.
void TCTeR::LerICMS() {
    if (FLeitor.rExtrai(3, "ICMS").empty())
        return;
    auto& icms = FCTe.imp.ICMS;
    // Cada variante só vale com o CST que lhe pertence; com outro CST ela é ignorada.
    if (!FLeitor.rExtrai(4, "ICMS00").empty() && S("CST") == "00") {
        icms.SituTrib = cst00;
        // The stored CST is the literal matched, not the text read.
        icms.CST00 = {"00", D("vBC"), D("pICMS"), D("vICMS")};
    }
    if (!FLeitor.rExtrai(4, "ICMS20").empty() && S("CST") == "20") {
        icms.SituTrib = cst20;
        icms.CST20 = {"20", D("pRedBC"), D("vBC"), D("pICMS"), D("vICMS"), D("vICMSDeson"), S("cBenef")};
    }
    if (!FLeitor.rExtrai(4, "ICMS45").empty()) {
        const std::string cst = S("CST");
        // ICMS45 covers three CSTs; "41", for example, gives cst41. Any other value leaves the
        // group ignored.
        const TpcnCSTIcms situacao = cst == "40" ? cst40 : cst == "41" ? cst41 : cst == "51" ? cst51 : cstVazio;
        if (situacao != cstVazio) {
            icms.SituTrib = situacao;
            icms.CST45 = {cst, D("vICMSDeson"), S("cBenef")};
        }
    }
    if (!FLeitor.rExtrai(4, "ICMS60").empty() && S("CST") == "60") {
        icms.SituTrib = cst60;
        icms.CST60 = {"60", D("vBCSTRet"), D("vICMSSTRet"), D("pICMSSTRet"), D("vCred"), D("vICMSDeson"), S("cBenef")};
    }
    if (!FLeitor.rExtrai(4, "ICMS90").empty() && S("CST") == "90") {
        icms.SituTrib = cst90;
        icms.CST90 = {"90", D("pRedBC"), D("vBC"), D("pICMS"), D("vICMS"), D("vCred"), D("vICMSDeson"), S("cBenef")};
    }
    // ICMSOutraUF also needs CST "90". Because it is checked after ICMS90, it takes SituTrib when
    // both match.
    if (!FLeitor.rExtrai(4, "ICMSOutraUF").empty() && S("CST") == "90") {
        icms.SituTrib = cstICMSOutraUF;
        icms.ICMSOutraUF = {
            "90",       D("pRedBCOutraUF"), D("vBCOutraUF"), D("pICMSOutraUF"), D("vICMSOutraUF"), D("vICMSDeson"),
            S("cBenef")};
    }
    // ICMSSN has no CST check, so its presence alone selects it.
    if (!FLeitor.rExtrai(4, "ICMSSN").empty()) {
        icms.SituTrib = cstICMSSN;
        icms.ICMSSN = {S("CST"), I("indSN")};
    }
}

// nivel is the level of the enclosing group, and the invoices sit one level below. It is called
// with 2 inside rem and with 1 over the cut-out text of LerInfCTeNorm.
void TCTeR::LerInfDoc(int nivel) {
    auto& d = FCTe.infCTeNorm.infDoc;
    for (int i = 1; !FLeitor.rExtrai(nivel + 1, "infNF", {}, i).empty(); ++i) {
        TInfNF nf;
        nf.nRoma = S("nRoma");
        nf.nPed = S("nPed");
        nf.modelo = S("mod");
        nf.serie = S("serie");
        nf.nDoc = S("nDoc");
        nf.dEmi = DT("dEmi");
        nf.vBC = D("vBC");
        nf.vICMS = D("vICMS");
        nf.vBCST = D("vBCST");
        nf.vST = D("vST");
        nf.vProd = D("vProd");
        nf.vNF = D("vNF");
        nf.nCFOP = I("nCFOP");
        nf.nPeso = D("nPeso");
        nf.PIN = S("PIN");
        nf.dPrev = DT("dPrev");
        d.infNF.push_back(std::move(nf));
    }
    for (int i = 1; !FLeitor.rExtrai(nivel + 1, "infNFe", {}, i).empty(); ++i)
        d.infNFe.push_back({S("chave"), S("PIN"), DT("dPrev")});
    for (int i = 1; !FLeitor.rExtrai(nivel + 1, "infOutros", {}, i).empty(); ++i)
        d.infOutros.push_back(
            {StrToTpDocumento(S("tpDoc")), S("descOutros"), S("nDoc"), DT("dEmi"), D("vDocFisc"), DT("dPrev")});
}

// Walks docAnt down to level 6. Each emiDocAnt holds idDocAnt groups, and each of those holds
// paper and electronic entries.
void TCTeR::LerDocAnt() {
    // Níveis 3 (docAnt) em diante sobre o infCTeNorm no nível 2.
    if (FLeitor.rExtrai(3, "docAnt").empty())
        return;
    for (int i = 1; !FLeitor.rExtrai(4, "emiDocAnt", {}, i).empty(); ++i) {
        TEmiDocAnt emi;
        emi.CNPJCPF = FLeitor.rCampoCNPJCPF();
        emi.IE = S("IE");
        emi.UF = S("UF");
        emi.xNome = S("xNome");
        for (int j = 1; !FLeitor.rExtrai(5, "idDocAnt", {}, j).empty(); ++j) {
            TIdDocAnt id;
            for (int k = 1; !FLeitor.rExtrai(6, "idDocAntPap", {}, k).empty(); ++k)
                id.idDocAntPap.push_back({S("tpDoc"), S("serie"), S("subser"), S("nDoc"), DT("dEmi")});
            for (int k = 1; !FLeitor.rExtrai(6, "idDocAntEle", {}, k).empty(); ++k) {
                // chCTe is tried first, and chave only when it is empty, which covers both
                // layouts.
                std::string ch = S("chCTe");
                if (ch.empty())
                    ch = S("chave");
                id.idDocAntEle.push_back({std::move(ch)});
            }
            emi.idDocAnt.push_back(std::move(id));
        }
        FCTe.infCTeNorm.docAnt.push_back(std::move(emi));
    }
}

void TCTeR::LerInfCTeNorm() {
    // norm keeps the infCTeNorm text for the cut made below.
    const std::string_view norm = FLeitor.rExtrai(2, "infCTeNorm");
    if (norm.empty())
        return;
    auto& n = FCTe.infCTeNorm;
    if (!FLeitor.rExtrai(3, "infCarga").empty()) {
        n.infCarga.vCarga = D("vCarga");
        n.infCarga.proPred = S("proPred");
        n.infCarga.xOutCat = S("xOutCat");
        n.infCarga.vCargaAverb = D("vCargaAverb");
        for (int i = 1; !FLeitor.rExtrai(4, "infQ", {}, i).empty(); ++i)
            n.infCarga.infQ.push_back({I("cUnid"), S("tpMed"), D("qCarga")});
    }
    if (!FLeitor.rExtrai(3, "infServico").empty())
        n.infServico = {S("xDescServ"), D("qCarga")};

    // Os documentos e os seguros do CT-e vêm antes do modal; o modal aquaviário e o multimodal
    // repetem esses nomes (infDoc dos contêineres, seg do multimodal), que não são deles.
    {
        // Without "<infModal", find gives npos and substr keeps the whole group. The prefix is
        // copied into a fresh reader, where infDoc and seg are level-1 groups. The original reader
        // is moved aside, then moved back, so later reads continue over infCTeNorm.
        const size_t modal = norm.find("<infModal");
        dfe::TLeitor guardado = std::move(FLeitor);
        FLeitor = dfe::TLeitor();
        FLeitor.Arquivo(std::string(norm.substr(0, modal)));
        if (!FLeitor.rExtrai(1, "infDoc").empty())
            LerInfDoc(1);
        for (int i = 1; !FLeitor.rExtrai(1, "seg", {}, i).empty(); ++i)
            n.seg.push_back({StrToTpRspSeguro(S("respSeg")), S("xSeg"), S("nApol"), S("nAver"), D("vCarga")});
        FLeitor = std::move(guardado);
    }
    // Back on the saved reader, docAnt and infDocRef are level-3 groups inside infCTeNorm.
    LerDocAnt();
    for (int i = 1; !FLeitor.rExtrai(3, "infDocRef", {}, i).empty(); ++i)
        n.infDocRef.push_back({S("nDoc"), S("serie"), S("subserie"), DT("dEmi"), D("vDoc"), S("chBPe")});
    LerModais();
    LerNormDemais();
}

// Each modal is tried in turn; any that is absent leaves its group at the defaults.
void TCTeR::LerModais() {
    LerRodo();
    if (!FLeitor.rExtrai(3, "rodoOS").empty()) {
        auto& r = FCTe.infCTeNorm.rodoOS;
        r.TAF = S("TAF");
        r.NroRegEstadual = S("NroRegEstadual");
        if (!FLeitor.rExtrai(4, "infFretamento").empty())
            r.infFretamento = {S("tpFretamento"), DH("dhViagem")};
        if (!FLeitor.rExtrai(4, "veic").empty()) {
            r.placa = S("placa");
            r.RENAVAM = S("RENAVAM");
            r.UF = S("UF");
        }
    }
    LerAereo();
    LerAquav();
    LerOutrosModais();
}

void TCTeR::LerRodo() {
    if (FLeitor.rExtrai(3, "rodo").empty())
        return;
    auto& r = FCTe.infCTeNorm.rodo;
    r.RNTRC = S("RNTRC");
    r.dPrev = DT("dPrev");
    r.lota = StrToTpLotacao(S("lota"));
    r.CIOT = S("CIOT");
    for (int i = 1; !FLeitor.rExtrai(4, "occ", {}, i).empty(); ++i) {
        TOcc o{S("serie"), S("nOcc"), DT("dEmi"), {}};
        // emiOcc is at level 5, inside the current occ.
        if (!FLeitor.rExtrai(5, "emiOcc").empty())
            o.emiOcc = {S("CNPJ"), S("cInt"), S("IE"), S("UF"), S("fone")};
        r.occ.push_back(std::move(o));
    }
    for (int i = 1; !FLeitor.rExtrai(4, "valePed", {}, i).empty(); ++i)
        r.valePed.push_back({S("CNPJForn"), S("nCompra"), S("CNPJPg"), D("vValePed")});
    for (int i = 1; !FLeitor.rExtrai(4, "veic", {}, i).empty(); ++i) {
        TVeic v;
        v.cInt = S("cInt");
        v.RENAVAM = S("RENAVAM");
        v.placa = S("placa");
        v.tara = I("tara");
        v.capKG = I("capKG");
        v.capM3 = I("capM3");
        v.tpProp = S("tpProp");
        v.tpVeic = S("tpVeic");
        v.tpRod = S("tpRod");
        v.tpCar = S("tpCar");
        // O UF do veículo vem depois do proprietário, que tem o seu: lido antes de entrar nele.
        const std::string_view grupo = FLeitor.Grupo();
        const size_t prop = grupo.find("<prop>");
        v.UF = S("UF");
        // With "<veic>…<prop>…<UF>X</UF></prop><UF>Y</UF></veic>", the search starts at "</prop>"
        // and takes Y. Without "</prop>" it starts at "<prop>"; with no UF after that point, the
        // vehicle UF is empty.
        if (prop != std::string_view::npos) {
            const size_t fimProp = grupo.find("</prop>");
            const size_t uf = grupo.find("<UF>", fimProp == std::string_view::npos ? prop : fimProp);
            v.UF = uf == std::string_view::npos
                       ? std::string()
                       : std::string(dfe::RetornarConteudoEntre(grupo.substr(uf), "<UF>", "</UF>"));
            // prop is extracted only after the vehicle UF is settled, since extraction moves the
            // current group.
            if (!FLeitor.rExtrai(5, "prop").empty())
                v.prop = {FLeitor.rCampoCNPJCPF(), S("RNTRC"), S("xNome"), S("IE"), S("UF"), S("tpProp")};
        }
        r.veic.push_back(std::move(v));
    }
    for (int i = 1; !FLeitor.rExtrai(4, "lacRodo", {}, i).empty(); ++i)
        r.lacRodo.push_back({S("nLacre")});
    for (int i = 1; !FLeitor.rExtrai(4, "moto", {}, i).empty(); ++i)
        r.moto.push_back({S("xNome"), S("CPF")});
}

void TCTeR::LerAereo() {
    if (FLeitor.rExtrai(3, "aereo").empty())
        return;
    auto& a = FCTe.infCTeNorm.aereo;
    a.nMinu = S("nMinu");
    a.nOCA = S("nOCA");
    a.dPrevAereo = DT("dPrevAereo");
    a.xLAgEmi = S("xLAgEmi");
    a.IdT = S("IdT");
    if (!FLeitor.rExtrai(4, "tarifa").empty())
        a.tarifa = {S("CL"), S("cTar"), D("vTar")};
    if (!FLeitor.rExtrai(4, "natCarga").empty()) {
        a.natCarga.xDime = S("xDime");
        a.natCarga.cIMP = S("cIMP");
        // cInfManu se repete como campo simples: cada ocorrência em seguida.
        std::string_view resto = FLeitor.Grupo();
        // Each pass trims up to the next opening tag and reads its content. It then drops one
        // character so the next search skips this tag; two occurrences give two entries, in order.
        for (size_t p; (p = resto.find("<cInfManu>")) != std::string_view::npos;) {
            resto.remove_prefix(p);
            a.natCarga.cInfManu.push_back(dfe::RetornarConteudoEntre(resto, "<cInfManu>", "</cInfManu>"));
            resto.remove_prefix(1);
        }
    }
}

void TCTeR::LerAquav() {
    if (FLeitor.rExtrai(3, "aquav").empty())
        return;
    auto& a = FCTe.infCTeNorm.aquav;
    a.vPrest = D("vPrest");
    a.vAFRMM = D("vAFRMM");
    a.nBooking = S("nBooking");
    a.nCtrl = S("nCtrl");
    a.xNavio = S("xNavio");
    a.nViag = S("nViag");
    a.direc = StrToTpDirecao(S("direc"));
    a.prtEmb = S("prtEmb");
    a.prtTrans = S("prtTrans");
    a.prtDest = S("prtDest");
    a.tpNav = StrToTpNavegacao(S("tpNav"));
    a.irin = S("irin");
    // balsa is a group; the xBalsa text of each occurrence is stored.
    for (int i = 1; !FLeitor.rExtrai(4, "balsa", {}, i).empty(); ++i)
        a.balsa.push_back(S("xBalsa"));
    for (int i = 1; !FLeitor.rExtrai(4, "detCont", {}, i).empty(); ++i) {
        TDetCont c;
        c.nCont = S("nCont");
        for (int j = 1; !FLeitor.rExtrai(5, "lacre", {}, j).empty(); ++j)
            c.lacre.push_back({S("nLacre")});
        // These level-5 and level-6 infDoc groups of containers are the ones LerInfCTeNorm keeps
        // out of the CT-e's own infDoc.
        if (!FLeitor.rExtrai(5, "infDoc").empty()) {
            for (int j = 1; !FLeitor.rExtrai(6, "infNF", {}, j).empty(); ++j)
                c.infNF.push_back({S("serie"), S("nDoc"), D("unidRat")});
            for (int j = 1; !FLeitor.rExtrai(6, "infNFe", {}, j).empty(); ++j)
                c.infNFe.push_back({S("chave"), D("unidRat")});
        }
        a.detCont.push_back(std::move(c));
    }
}

// ferrov, duto and multimodal are read independently; each one absent keeps its defaults.
void TCTeR::LerOutrosModais() {
    auto& n = FCTe.infCTeNorm;
    if (!FLeitor.rExtrai(3, "ferrov").empty()) {
        n.ferrov.tpTraf = S("tpTraf");
        n.ferrov.respFat = S("respFat");
        n.ferrov.ferrEmi = S("ferrEmi");
        n.ferrov.chCTeFerroOrigem = S("chCTeFerroOrigem");
        n.ferrov.fluxo = S("fluxo");
        n.ferrov.idTrem = S("idTrem");
        n.ferrov.vFrete = D("vFrete");
    }
    if (!FLeitor.rExtrai(3, "duto").empty())
        n.duto = {D("vTar"), DT("dIni"), DT("dFim")};
    if (!FLeitor.rExtrai(3, "multimodal").empty()) {
        n.multimodal.COTM = S("COTM");
        n.multimodal.indNegociavel = S("indNegociavel");
        n.multimodal.xSeg = S("xSeg");
        n.multimodal.CNPJ = S("CNPJ");
        n.multimodal.nApol = S("nApol");
        n.multimodal.nAver = S("nAver");
    }
}

void TCTeR::LerNormDemais() {
    auto& n = FCTe.infCTeNorm;
    // Every peri field is read as text, the quantities included.
    for (int i = 1; !FLeitor.rExtrai(3, "peri", {}, i).empty(); ++i) {
        TPeri p;
        p.nONU = S("nONU");
        p.xNomeAE = S("xNomeAE");
        p.xClaRisco = S("xClaRisco");
        p.grEmb = S("grEmb");
        p.qTotProd = S("qTotProd");
        p.qVolTipo = S("qVolTipo");
        p.pontoFulgor = S("pontoFulgor");
        p.qTotEmb = S("qTotEmb");
        p.uniAP = S("uniAP");
        n.peri.push_back(std::move(p));
    }
    for (int i = 1; !FLeitor.rExtrai(3, "veicNovos", {}, i).empty(); ++i)
        n.veicNovos.push_back({S("chassi"), S("cCor"), S("xCor"), S("cMod"), D("vUnit"), D("vFrete")});
    if (!FLeitor.rExtrai(3, "cobr").empty()) {
        if (!FLeitor.rExtrai(4, "fat").empty())
            n.cobr.fat = {S("nFat"), D("vOrig"), D("vDesc"), D("vLiq")};
        for (int i = 1; !FLeitor.rExtrai(4, "dup", {}, i).empty(); ++i)
            n.cobr.dup.push_back({S("nDup"), DT("dVenc"), D("vDup")});
    }
    if (!FLeitor.rExtrai(3, "infCteSub").empty()) {
        auto& s = n.infCteSub;
        s.chCte = S("chCte");
        // refCteAnu and indAlteraToma are read only from layout 3.00 on.
        if (FVersao >= 3) {
            s.refCteAnu = S("refCteAnu");
            s.indAlteraToma = I("indAlteraToma");
        }
        if (!FLeitor.rExtrai(4, "tomaICMS").empty()) {
            s.refNFe = S("refNFe");
            s.refNF = S("refNF");
            s.refCte = S("refCte");
        }
    }
    if (!FLeitor.rExtrai(3, "infGlobalizado").empty())
        n.infGlobalizado.xObs = S("xObs");
    // chCTeMultimodal is read from each level-4 infCTeMultimodal group.
    if (!FLeitor.rExtrai(3, "infServVinc").empty())
        for (int i = 1; !FLeitor.rExtrai(4, "infCTeMultimodal", {}, i).empty(); ++i)
            n.infServVinc.chCTeMultimodal.push_back(S("chCTeMultimodal"));
    for (int i = 1; !FLeitor.rExtrai(3, "infGTVe", {}, i).empty(); ++i) {
        // The key is read before the Comp loop moves the current group to level 4.
        TInfGTVe g{S("chCTe"), {}};
        for (int j = 1; !FLeitor.rExtrai(4, "Comp", {}, j).empty(); ++j)
            g.Comp.push_back({S("tpComp"), S("xComp"), D("vComp")});
        n.infGTVe.push_back(std::move(g));
    }
}

void TCTeR::LerCompAnu() {
    // A chave do CT-e complementado ou anulado: "chave" antes do leiaute 3.00, "chCTe" depois.
    const std::string_view tagChave = FVersao < 3 ? "chave" : "chCTe";
    // Each infCteComp becomes one entry, with its key element chosen by layout.
    for (int i = 1; !FLeitor.rExtrai(2, "infCteComp", {}, i).empty(); ++i)
        FCTe.infCteComp.push_back({S(tagChave), D("vTPrest")});
    // No CT-e anulado a chave é "chCte" (e minúsculo) no leiaute 3.00, diferente do complemento.
    if (!FLeitor.rExtrai(2, "infCteAnu").empty()) {
        std::string chave = S("chCte");
        // An empty chCte falls back to the layout's key name, either chCTe or chave.
        FCTe.infCteAnu = {chave.empty() ? S(tagChave) : std::move(chave), DT("dEmi")};
    }
    // autXML entries keep only the document number, in order.
    for (int i = 1; !FLeitor.rExtrai(2, "autXML", {}, i).empty(); ++i)
        FCTe.autXML.push_back({FLeitor.rCampoCNPJCPF()});
    if (!FLeitor.rExtrai(2, "infRespTec").empty())
        FCTe.infRespTec = {S("CNPJ"), S("xContato"), S("email"), S("fone"), S("idCSRT"), S("hashCSRT")};
}

void TCTeR::LerSuplProtocolo() {
    // infCTeSupl e protCTe ficam fora de infCte: lidos no texto inteiro.
    if (!FLeitor.rExtrai(1, "infCTeSupl").empty()) {
        // Only the first "<![CDATA[" (9 characters) and the first "]]>" (3 characters) are cut,
        // then blanks are trimmed, so "<![CDATA[abc]]>" gives "abc".
        std::string qr = FLeitor.rCampo(tcEsp, "qrCodCTe").Texto();
        if (const size_t p = qr.find("<![CDATA["); p != std::string::npos)
            qr.erase(p, 9);
        if (const size_t p = qr.find("]]>"); p != std::string::npos)
            qr.erase(p, 3);
        FCTe.infCTeSupl.qrCodCTe = std::string(dfe::Aparar(qr));
    }
    // protCTe is located at level 1, like infCTeSupl, outside infCte.
    if (!FLeitor.rExtrai(1, "protCTe").empty()) {
        auto& p = FCTe.procCTe;
        p.tpAmb = dfe::StrToTpAmb(S("tpAmb"));
        p.verAplic = S("verAplic");
        p.chCTe = S("chCTe");
        p.dhRecbto = DH("dhRecbto");
        p.nProt = S("nProt");
        p.digVal = S("digVal");
        // cStat and cMsg are read as integers; the other fields stay as text or a date.
        p.cStat = I("cStat");
        p.xMotivo = S("xMotivo");
        p.cMsg = I("cMsg");
        p.xMsg = S("xMsg");
    }
}

} // namespace quenvar::documents::cte
