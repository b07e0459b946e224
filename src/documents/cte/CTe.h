// SPDX-License-Identifier: Apache-2.0
// TCTe: o modelo do CT-e (modelo 57), do CT-e OS (67) e da GTV-e (64), nos leiautes 2.00 a
// 4.00. Um objeto por grupo e um campo por elemento, com o nome do elemento; o DACTE lê daqui.
#pragma once

#include "dfe/TiposDFe.h"
#include "dfe/eventos/InfEvento.h"
#include "dfe/xml/DataHora.h"
#include "documents/comum/Decimal.h"
#include "documents/cte/TiposCTe.h"

#include <string>
#include <vector>

namespace quenvar::documents::cte {

using dfe::TDataHora;

// Address shared by every party. cMun, CEP and cPais are held as int, so leading zeros in the text
// are not kept.
struct TEndereco {
    std::string xLgr, nro, xCpl, xBairro;
    int cMun = 0;
    std::string xMun;
    int CEP = 0;
    std::string UF;
    int cPais = 0;
    std::string xPais;
    std::string fone; ///< só no endereço do emitente
};

/// Remetente, expedidor, recebedor, destinatário, tomador: a mesma forma nos leiautes.
struct TParticipante {
    // CNPJCPF is filled by the reader's rCampoCNPJCPF. The other texts are kept exactly as read.
    std::string CNPJCPF, IE, xNome, xFant, fone, email, ISUF;
    TEndereco Ender; ///< enderReme, enderExped, enderReceb, enderDest, enderToma
};

// Payer code from toma03, toma3 or toma. When toma4 is present, the reader copies toma4's code
// here as well.
struct TToma03 {
    TpcnTomador toma = tmRemetente;
};

// Payer given as a full party: participant data plus the same toma code, filled from toma4 or
// tomaTerceiro.
struct TToma4 : TParticipante {
    TpcnTomador toma = tmRemetente;
};

struct TInfPercurso {
    std::string UFPer;
};

// The reader leaves every default in place when ide is missing. forPag and refCTE are read only
// below layout 3.00; indGlobalizado, indIEToma and the GTV-e times are read only from 3.00 on.
struct TIde {
    int cUF = 0;
    int cCT = 0;
    int CFOP = 0;
    std::string natOp;
    TpcnFormaPagamento forPag = fpPago;
    int modelo = 57;
    int serie = 0;
    int nCT = 0;
    TDataHora dhEmi;
    TpcnTipoImpressao tpImp = tiSemGeracao;
    dfe::TTipoEmissao tpEmis = dfe::teNormal;
    int cDV = 0;
    dfe::TTipoAmbiente tpAmb = dfe::taProducao;
    TpcnTipoCTe tpCTe = tcNormal;
    std::string procEmi;
    std::string verProc;
    TIndicador indGlobalizado = tiNao;
    std::string refCTE; ///< leiaute 2.00
    int cMunEnv = 0;
    std::string xMunEnv, UFEnv;
    TpcnModal modal = mdRodoviario;
    TpcnTipoServico tpServ = tsNormal;
    int cMunIni = 0;
    std::string xMunIni, UFIni;
    int cMunFim = 0;
    std::string xMunFim, UFFim;
    TpcnIndicadorRetira retira = rtSim;
    std::string xDetRetira;
    TpcnIndIEToma indIEToma = inContribuinte;
    TToma03 toma03;
    TToma4 toma4;
    // One entry per infPercurso group, in document order.
    std::vector<TInfPercurso> infPercurso;
    TDataHora dhCont;
    std::string xJust;
    TDataHora dhSaidaOrig, dhChegadaDest; ///< GTV-e
};

// Route fields of compl; pass keeps each passage name in document order.
struct TFluxo {
    std::string xOrig;
    std::vector<std::string> pass; ///< xPass de cada passagem
    std::string xDest, xRota;
};

// The dates here are read as dates without time, while hProg, hIni and hFim stay as raw text.
struct TEntrega {
    std::string tpPer;
    TDataHora dProg, dIni, dFim;
    std::string tpHor;
    std::string hProg, hIni, hFim;
};

// xCampo comes from the attribute of ObsCont or ObsFisco, and xTexto from its child element.
struct TObs {
    std::string xCampo, xTexto;
};

struct TCompl {
    std::string xCaracAd, xCaracSer, xEmi;
    TFluxo fluxo;
    TEntrega Entrega;
    std::string origCalc, destCalc, xObs;
    std::vector<TObs> ObsCont;
    std::vector<TObs> ObsFisco;
};

// Issuer. Unlike the other parties, enderEmit keeps its own fone, and CRT is kept as text.
struct TEmit {
    std::string CNPJCPF, IE, IEST, xNome, xFant;
    TEndereco enderEmit;
    std::string CRT;
};

struct TComp {
    std::string xNome;
    TDecimal4 vComp;
};

// Service totals; Comp lists the components in document order.
struct TVPrest {
    TDecimal4 vTPrest, vRec;
    std::vector<TComp> Comp;
};

/// As variantes do grupo ICMS; SituTrib diz qual vale.
struct TCST00 {
    // The reader stores the literal CST it matched ("00" here; "20", "60" and "90" in the
    // siblings), not the text read.
    std::string CST;
    TDecimal4 vBC, pICMS, vICMS;
};
struct TCST20 {
    std::string CST;
    TDecimal4 pRedBC, vBC, pICMS, vICMS, vICMSDeson;
    std::string cBenef;
};
struct TCST45 {
    // One of "40", "41" or "51", as read. The group name alone does not fix which one.
    std::string CST;
    TDecimal4 vICMSDeson;
    std::string cBenef;
};
struct TCST60 {
    std::string CST;
    TDecimal4 vBCSTRet, vICMSSTRet, pICMSSTRet, vCred, vICMSDeson;
    std::string cBenef;
};
struct TCST90 {
    std::string CST;
    TDecimal4 pRedBC, vBC, pICMS, vICMS, vCred, vICMSDeson;
    std::string cBenef;
};
struct TICMSOutraUF {
    // ICMSOutraUF is accepted only with CST "90" and stores that literal.
    std::string CST;
    TDecimal4 pRedBCOutraUF, vBCOutraUF, pICMSOutraUF, vICMSOutraUF, vICMSDeson;
    std::string cBenef;
};
struct TICMSSN {
    // Unlike the other variants, CST is kept as read, with no check.
    std::string CST;
    int indSN = 0;
};

// All variants are held side by side. Only the one named by SituTrib was filled; the rest keep
// zero defaults. SituTrib stays cst00 when ICMS is absent or no variant matches.
struct TICMS {
    TpcnCSTIcms SituTrib = cst00;
    TCST00 CST00;
    TCST20 CST20;
    TCST45 CST45;
    TCST60 CST60;
    TCST90 CST90;
    TICMSOutraUF ICMSOutraUF;
    TICMSSN ICMSSN;
};

// All values stay zero when ICMSUFFim is absent; the same holds for infTribFed below.
struct TICMSUFFim {
    TDecimal4 vBCUFFim, pFCPUFFim, pICMSUFFim, pICMSInter, vFCPUFFim, vICMSUFFim, vICMSUFIni;
};

struct TInfTribFed {
    TDecimal4 vPIS, vCOFINS, vIR, vINSS, vCSLL;
};

// vTotTrib and infAdFisco come from imp itself; the subgroups come from their own elements.
struct TImp {
    TICMS ICMS;
    TDecimal4 vTotTrib;
    std::string infAdFisco;
    TICMSUFFim ICMSUFFim;
    TInfTribFed infTribFed;
};

// cUnid is read as an integer, tpMed as text, and qCarga with four decimals.
struct TInfQ {
    int cUnid = 0;
    std::string tpMed;
    TDecimal4 qCarga;
};

struct TInfCarga {
    TDecimal4 vCarga;
    std::string proPred, xOutCat;
    std::vector<TInfQ> infQ;
    TDecimal4 vCargaAverb;
};

// Paper invoice from infDoc. dEmi and dPrev are dates without time, and modelo comes from the
// element mod.
struct TInfNF {
    std::string nRoma, nPed, modelo, serie, nDoc;
    TDataHora dEmi;
    TDecimal4 vBC, vICMS, vBCST, vST, vProd, vNF;
    int nCFOP = 0;
    TDecimal4 nPeso;
    std::string PIN;
    TDataHora dPrev;
};

struct TInfNFe {
    std::string chave, PIN;
    TDataHora dPrev;
};

// tpDoc is converted to an enum; descOutros and nDoc stay as text.
struct TInfOutros {
    TpcnTipoDocumento tpDoc = tdDeclaracao;
    std::string descOutros, nDoc;
    TDataHora dEmi;
    TDecimal4 vDocFisc;
    TDataHora dPrev;
};

// Filled from the infDoc that precedes infModal, or, below layout 2.00, from inside rem. It is
// never filled from the infDoc of containers.
struct TInfDoc {
    std::vector<TInfNF> infNF;
    std::vector<TInfNFe> infNFe;
    std::vector<TInfOutros> infOutros;
};

struct TIdDocAntPap {
    std::string tpDoc; ///< código de dois dígitos ("00" CTRC ... "12" TIF)
    std::string serie, subser, nDoc;
    TDataHora dEmi;
};

struct TIdDocAntEle {
    std::string chCTe; ///< "chave" no leiaute 2.00
};

// One idDocAnt group. Paper and electronic references are collected into separate lists, so their
// relative order is not kept.
struct TIdDocAnt {
    std::vector<TIdDocAntPap> idDocAntPap;
    std::vector<TIdDocAntEle> idDocAntEle;
};

// Issuer of earlier documents; each idDocAnt inside it becomes one entry.
struct TEmiDocAnt {
    std::string CNPJCPF, IE, UF, xNome;
    std::vector<TIdDocAnt> idDocAnt;
};

// Only seg groups ahead of infModal reach here. The multimodal insurance goes to TMultimodal.
struct TSeg {
    TpcnRspSeg respSeg = rsRemetente;
    std::string xSeg, nApol, nAver;
    TDecimal4 vCarga;
};

struct TEmiOcc {
    std::string CNPJ, cInt, IE, UF, fone;
};
struct TOcc {
    std::string serie, nOcc;
    TDataHora dEmi;
    TEmiOcc emiOcc;
};
struct TValePed {
    std::string CNPJForn, nCompra, CNPJPg;
    TDecimal4 vValePed;
};
struct TPropVeic {
    std::string CNPJCPF, RNTRC, xNome, IE, UF, tpProp;
};
// UF is the vehicle's own, taken after the prop group. prop holds the owner, with its separate UF.
struct TVeic {
    std::string cInt, RENAVAM, placa;
    int tara = 0, capKG = 0, capM3 = 0;
    std::string tpProp, tpVeic, tpRod, tpCar, UF;
    TPropVeic prop;
};
struct TLacre {
    std::string nLacre;
};
struct TMoto {
    std::string xNome, CPF;
};

// Road modal; each list follows the document order of its repeated group.
struct TRodo {
    std::string RNTRC;
    TDataHora dPrev;
    TpcnLotacao lota = ltNao;
    std::string CIOT;
    std::vector<TOcc> occ;
    std::vector<TValePed> valePed;
    std::vector<TVeic> veic;
    std::vector<TLacre> lacRodo;
    std::vector<TMoto> moto;
};

struct TInfFretamento {
    std::string tpFretamento;
    TDataHora dhViagem;
};
// Passenger road modal. The veic fields are flattened into placa, RENAVAM and UF.
struct TRodoOS {
    std::string TAF, NroRegEstadual;
    std::string placa, RENAVAM, UF; ///< veic
    TInfFretamento infFretamento;
};

struct TTarifa {
    std::string CL, cTar;
    TDecimal4 vTar;
};
// cInfManu keeps every occurrence of that element in order, since it repeats as a plain field.
struct TNatCarga {
    std::string xDime;
    std::vector<std::string> cInfManu;
    std::string cIMP;
};
struct TAereo {
    std::string nMinu, nOCA;
    TDataHora dPrevAereo;
    std::string xLAgEmi, IdT;
    TTarifa tarifa;
    TNatCarga natCarga;
};

// Container documents from detCont/infDoc; unidRat is read with four decimals.
struct TDetContInfNF {
    std::string serie, nDoc;
    TDecimal4 unidRat;
};
struct TDetContInfNFe {
    std::string chave;
    TDecimal4 unidRat;
};
struct TDetCont {
    std::string nCont;
    std::vector<TLacre> lacre;
    std::vector<TDetContInfNF> infNF;
    std::vector<TDetContInfNFe> infNFe;
};
// vPrest here is the waterway group's own element, distinct from the TVPrest group.
struct TAquav {
    TDecimal4 vPrest, vAFRMM;
    std::string nBooking, nCtrl, xNavio;
    std::vector<std::string> balsa; ///< xBalsa de cada balsa
    std::string nViag;
    TpcnDirecao direc = drNorte;
    std::string prtEmb, prtTrans, prtDest;
    TpcnTipoNavegacao tpNav = tnInterior;
    std::string irin;
    std::vector<TDetCont> detCont;
};

struct TFerrov {
    std::string tpTraf, respFat, ferrEmi, chCTeFerroOrigem, fluxo, idTrem;
    TDecimal4 vFrete;
};

struct TDuto {
    TDecimal4 vTar;
    TDataHora dIni, dFim;
};

struct TMultimodal {
    std::string COTM, indNegociavel;
    std::string xSeg, CNPJ, nApol, nAver; ///< seg / infSeg
};

// Every field is kept as text, including the quantities and the flash point.
struct TPeri {
    std::string nONU, xNomeAE, xClaRisco, grEmb, qTotProd, qVolTipo, pontoFulgor;
    std::string qTotEmb, uniAP; ///< aéreo: infTotAP
};

struct TVeicNovos {
    std::string chassi, cCor, xCor, cMod;
    TDecimal4 vUnit, vFrete;
};

// When fat is absent, all three values stay zero.
struct TFat {
    std::string nFat;
    TDecimal4 vOrig, vDesc, vLiq;
};
struct TDup {
    std::string nDup;
    TDataHora dVenc;
    TDecimal4 vDup;
};
struct TCobr {
    TFat fat;
    std::vector<TDup> dup;
};

// refCteAnu and indAlteraToma are read only from layout 3.00 on; the three ref fields come from
// tomaICMS.
struct TInfCteSub {
    std::string chCte, refCteAnu;
    std::string refNFe, refNF, refCte; ///< tomaICMS
    int indAlteraToma = 0;
};

struct TInfGlobalizado {
    std::string xObs;
};

// One key per infCTeMultimodal group, in order.
struct TInfServVinc {
    std::vector<std::string> chCTeMultimodal;
};

struct TInfServico {
    std::string xDescServ;
    TDecimal4 qCarga;
};

struct TInfDocRef {
    std::string nDoc, serie, subserie;
    TDataHora dEmi;
    TDecimal4 vDoc;
    std::string chBPe;
};

struct TInfGTVeComp {
    std::string tpComp, xComp;
    TDecimal4 vComp;
};
struct TInfGTVe {
    std::string chCTe;
    std::vector<TInfGTVeComp> Comp;
};

// Every modal group exists here; those not in the document keep their defaults.
struct TInfCTeNorm {
    TInfCarga infCarga;
    TInfDoc infDoc;
    std::vector<TEmiDocAnt> docAnt;
    std::vector<TSeg> seg;
    TRodo rodo;
    TRodoOS rodoOS;
    TAereo aereo;
    TAquav aquav;
    TFerrov ferrov;
    TDuto duto;
    TMultimodal multimodal;
    std::vector<TPeri> peri;
    std::vector<TVeicNovos> veicNovos;
    TCobr cobr;
    TInfCteSub infCteSub;
    TInfGlobalizado infGlobalizado;
    TInfServVinc infServVinc;
    TInfServico infServico;
    std::vector<TInfDocRef> infDocRef;
    std::vector<TInfGTVe> infGTVe;
};

struct TInfCteComp {
    std::string chCTe; ///< "chave" antes do leiaute 3.00
    TDecimal4 vTPrest; ///< vPresComp (leiaute 2.00)
};

// The reader first tries chCte, then the key name of the layout.
struct TInfCteAnu {
    std::string chCTe; ///< "chave" antes do leiaute 3.00
    TDataHora dEmi;
};

struct TAutXML {
    std::string CNPJCPF;
};

struct TInfRespTec {
    std::string CNPJ, xContato, email, fone, idCSRT, hashCSRT;
};

// QR code text with one CDATA wrapper removed and the surrounding blanks trimmed.
struct TInfCTeSupl {
    std::string qrCodCTe;
};

struct TInfEspecie {
    std::string tpEspecie;
    TDecimal4 vEspecie;
    std::string tpNumerario, xMoedaEstr;
};
struct TInfVeiculoGTV {
    std::string placa, UF, RNTRC;
};
// GTV-e details; each list follows document order.
struct TDetGTV {
    std::vector<TInfEspecie> infEspecie;
    TDecimal4 qCarga;
    std::vector<TInfVeiculoGTV> infVeiculo;
};

// Id must contain a digit and Versao must be a finite number, or reading stops with an error.
// Versao picks the layout branches: below 2, below 3, and 3 or above.
struct TInfCTe {
    std::string Id;
    double Versao = 0;
};

/// Protocolo de autorização (protCTe/infProt).
struct TProcCTe {
    dfe::TTipoAmbiente tpAmb = dfe::taProducao;
    std::string verAplic, chCTe;
    TDataHora dhRecbto;
    std::string nProt, digVal;
    int cStat = 0;
    std::string xMotivo;
    int cMsg = 0;
    std::string xMsg;
};

// The whole document as read. Groups missing from the XML keep their default values, so callers
// test fields, not presence.
class TCTe {
public:
    TInfCTe infCTe;
    TIde ide;
    TCompl Compl; ///< o grupo compl ("compl" é palavra reservada do C++)
    TEmit emit;
    TParticipante toma; ///< CT-e OS: tomador do serviço
    TParticipante rem, exped, receb, dest;
    TVPrest vPrest;
    TImp imp;
    TInfCTeNorm infCTeNorm;
    std::vector<TInfCteComp> infCteComp;
    TInfCteAnu infCteAnu;
    std::vector<TAutXML> autXML;
    TInfRespTec infRespTec;
    TInfCTeSupl infCTeSupl;
    TEndereco origem, destino; ///< GTV-e
    TDetGTV detGTV;
    TProcCTe procCTe;
    // Read from the full file text, not from infCte.
    dfe::TSignature signature;
};

} // namespace quenvar::documents::cte
