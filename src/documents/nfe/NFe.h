// SPDX-License-Identifier: Apache-2.0
// Modelo da NF-e (modelos 55 e 65, leiautes 2.00, 3.10 e 4.00): um objeto por grupo do leiaute e
// um campo por elemento, com o nome do elemento. Textos em UTF-8, já decodificados.
#pragma once

#include "documents/comum/DataHoraFuso.h"
#include "documents/comum/Decimal.h"
#include "documents/nfe/TiposNFe.h"

#include <string>
#include <vector>

namespace quenvar::documents::nfe {

using Dec = TDecimal4;

// ID keeps the Id attribute of infNFe as written; LerXml refuses an Id that has no digits.
struct TinfNFe {
    std::string ID;    ///< "NFe" + chave de acesso
    double Versao = 0; ///< 0 lido como 2
};

// Filled by LerIde only when a refNF group with non-blank text exists, otherwise all zero and
// empty; modelo becomes 55 when mod is missing or not an integer.
struct TRefNF {
    int cUF = 0;
    std::string AAMM, CNPJ;
    int modelo = 0, serie = 0, nNF = 0;
};
struct TRefNFP {
    int cUF = 0;
    // Here mod stays as text, with no default, unlike TRefNF::modelo.
    std::string AAMM, CNPJCPF, IE, modelo;
    int serie = 0, nNF = 0;
};
struct TRefECF {
    std::string modelo, nECF, nCOO;
};
// One NFref entry holds every kind of reference; only the kinds present in that entry are filled,
// so an all-default RefNF, RefNFP or RefECF means that kind was not given.
struct TNFrefItem {
    std::string refNFe, refNFeSig, refCTe;
    TRefNF RefNF;
    TRefNFP RefNFP;
    TRefECF RefECF;
};

/// Compra governamental (reforma tributária).
struct TgCompraGov {
    std::string tpEnteGov; ///< código como escrito
    Dec pRedutor;
    // LerIde assigns all three fields even when gCompraGov is absent, so TIde::TemCompraGov is the
    // only presence signal.
    std::string tpOperGov;
};

/// Notas de pagamento antecipado a que esta se refere.
struct TgPagAntecipado {
    // One entry per refNFe element inside gPagAntecipado, in document order; LerIde clears the
    // group before reading.
    std::vector<std::string> refNFe;
};

struct TIde {
    // After reading, cNF is -2 when the source value is absent, zero or not an integer.
    int cUF = 0, cNF = 0;
    std::string natOp;
    // Default ipVista here, while TpagItem::indPag defaults to ipNenhum.
    TpcnIndicadorPagamento indPag = ipVista;
    // The 55 default does not survive a read: a missing mod gives 0.
    int modelo = 55, serie = 0, nNF = 0;
    // dEmi and dSaiEnt hold dEmi/dSaiEnt below layout 3 and dhEmi/dhSaiEnt from 3 on; hSaiEnt is
    // read only below 3.
    TDataHoraFuso dEmi, dSaiEnt, hSaiEnt;
    TpcnTipoNFe tpNF = tnSaida;
    // idDest, indFinal and indPres are read only from layout 3; for older notes they keep whatever
    // value they already had.
    TpcnDestinoOperacao idDest = doInterna;
    int cMunFG = 0;
    int cMunFGIBS = 0; ///< município do fato gerador do IBS/CBS
    TpcnTipoImpressao tpImp = tiRetrato;
    TpcnTipoEmissao tpEmis = teNormal;
    int cDV = 0;
    TpcnTipoAmbiente tpAmb = taProducao;
    TpcnFinalidadeNFe finNFe = fnNormal;
    std::string tpNFDebito, tpNFCredito; ///< tipo da nota de débito / de crédito, como escritos
    TpcnConsumidorFinal indFinal = cfNao;
    TpcnPresencaComprador indPres = pcNao;
    // Kept as text and read only from layout 4.
    std::string indIntermed;
    TpcnProcessoEmissao procEmi = peAplicativoContribuinte;
    std::string verProc;
    TDataHoraFuso dhCont;
    std::string xJust;
    // Cleared and rebuilt on each read, one entry per NFref element.
    std::vector<TNFrefItem> NFref;
    TgCompraGov gCompraGov;
    // True when the ide group contains a non-empty gCompraGov.
    bool TemCompraGov = false;
    TgPagAntecipado gPagAntecipado;
};

struct TEndereco {
    std::string xLgr, nro, xCpl, xBairro;
    int cMun = 0;
    std::string xMun, UF;
    // CEP is parsed as a whole integer, so a value written with a hyphen, such as "12345-678",
    // reads as 0.
    int CEP = 0;
    // LerEndereco also restores the cPais and xPais defaults whenever the XML leaves them missing,
    // zero or empty, so a read address always names a country.
    int cPais = 1058;
    std::string xPais = "BRASIL";
    std::string fone;
};

struct TEmit {
    std::string CNPJCPF, xNome, xFant;
    TEndereco EnderEmit;
    std::string IE, IEST, IM, CNAE;
    // Default crtSimplesNacional, replaced by LerEnum on every read.
    TpcnCRT CRT = crtSimplesNacional;
};

// LerXml fills this with one brace list in declaration order, so the field order here is relied
// on.
struct TAvulsa {
    std::string CNPJ, xOrgao, matr, xAgente, fone, UF, nDAR;
    TDataHoraFuso dEmi;
    Dec vDAR;
    std::string repEmi;
    TDataHoraFuso dPag;
};

struct TDest {
    // idEstrangeiro, like IM, is read only from layout 3.
    std::string CNPJCPF, idEstrangeiro, xNome;
    TEndereco EnderDest;
    // Read only from layout 3; when the note has no dest group at all LerXml sets
    // inNaoContribuinte instead.
    TpcnIndicadorIEDest indIEDest = inContribuinte;
    std::string IE, ISUF, IM, email;
};

/// Local de retirada ou entrega.
struct TLocal {
    // LerLocal resets this before reading; unlike TEndereco there is no country default, so cPais
    // is 0 and xPais empty when absent.
    std::string CNPJCPF, xNome, xLgr, nro, xCpl, xBairro;
    int cMun = 0;
    std::string xMun, UF;
    int CEP = 0, cPais = 0;
    std::string xPais, fone, email, IE;
};

struct TobsItem {
    std::string xCampo, xTexto;
};

struct TadiItem {
    // nSeqAdi is read from the element nSeqAdic.
    int nAdicao = 0, nSeqAdi = 0;
    std::string cFabricante;
    Dec vDescDI;
    std::string nDraw;
};
struct TDIItem {
    std::string nDI;
    TDataHoraFuso dDI;
    std::string xLocDesemb, UFDesemb;
    TDataHoraFuso dDesemb;
    std::string tpViaTransp;
    Dec vAFRMM;
    std::string tpIntermedio, CNPJ, UFTerceiro, cExportador;
    std::vector<TadiItem> adi;
};
struct TdetExportItem {
    std::string nDraw, nRE, chNFe;
    Dec qExport;
};
struct TrastroItem {
    std::string nLote;
    Dec qLote;
    TDataHoraFuso dFab, dVal;
    std::string cAgreg;
};
struct TmedItem {
    std::string cProdANVISA, xMotivoIsencao, nLote;
    Dec qLote;
    TDataHoraFuso dFab, dVal;
    Dec vPMC;
};
struct TarmaItem {
    std::string tpArma, nSerie, nCano, descr;
};
struct TveicProd {
    // All kept as text except the two years; tpOP and Cilin are read from the elements tpOp and
    // cilin.
    std::string tpOP, chassi, cCor, xCor, pot, Cilin, pesoL, pesoB, nSerie, tpComb, nMotor, CMT, dist;
    // anoMod and anoFab are 0 when missing or not integers.
    int anoMod = 0, anoFab = 0;
    std::string tpPint, tpVeic, espVeic, VIN, condVeic, cMod, cCorDENATRAN, lota, tpRest;
};
struct Tencerrante {
    int nBico = 0, nBomba = 0, nTanque = 0;
    Dec vEncIni, vEncFin;
};
struct Tcomb {
    std::string cProdANP, descANP, CODIF;
    Dec qTemp;
    std::string UFcons;
    Dec qBCProd, vAliqProd, vCIDE;
    // Set only when a CIDE subgroup exists inside comb; qBCProd, vAliqProd and vCIDE stay default
    // otherwise.
    bool TemCIDE = false;
    Tencerrante encerrante;
    // Same rule for the encerrante subgroup and its fields.
    bool TemEncerrante = false;
};

/// Crédito presumido do item (até quatro).
struct TgCredItem {
    std::string cCredPresumido;
    Dec pCredPresumido, vCredPresumido;
};
struct TinfProdNFF {
    std::string cProdFisco, cOperNFF;
};
struct TinfProdEmb {
    std::string xEmb;
    Dec qVolEmb;
    std::string uEmb;
};

struct TProd {
    // nItem comes from the nItem attribute of det, not from prod; a missing or unquoted value
    // makes the read throw.
    int nItem = 0;
    // indEscala, CNPJFab and cBenef are read only from layout 4.
    std::string cProd, cEAN, cBarra, xProd, NCM, CEST, indEscala, CNPJFab, cBenef, EXTIPI;
    std::vector<TgCredItem> gCred;
    std::vector<std::string> NVE;
    std::string CFOP, uCom;
    Dec qCom;
    // vUnCom and vUnTrib are double, read through StringToFloatDef with 0.0 on failure, while
    // quantities and values are TDecimal4.
    double vUnCom = 0;
    Dec vProd;
    std::string cEANTrib, cBarraTrib, uTrib;
    Dec qTrib;
    double vUnTrib = 0;
    Dec vFrete, vSeg, vDesc, vOutro;
    TpcnIndicadorTotal IndTot = itSomaTotalNFe;
    std::string indBemMovelUsado;
    std::string xPed, nItemPed, nFCI;
    std::vector<TDIItem> DI;
    std::vector<TdetExportItem> detExport;
    std::vector<TrastroItem> rastro;
    TinfProdNFF infProdNFF;
    TinfProdEmb infProdEmb;
    std::vector<TmedItem> med;
    std::vector<TarmaItem> arma;
    TveicProd veicProd;
    // TemVeicProd false always comes with a default veicProd, because the reader resets it before
    // checking.
    bool TemVeicProd = false;
    Tcomb comb;
    // TemComb works the same way for comb, whose CIDE and encerrante flags are cleared with it.
    bool TemComb = false;
};

struct TICMS {
    std::string orig; ///< código de origem como escrito ("0".."8")
    // Besides the plain codes, CST can hold cstPart10, cstPart90, cstRep41 or cstRep60, chosen by
    // LerICMS from the name of the child group.
    TpcnCSTIcms CST = cst00;
    std::string CSOSN; ///< código do Simples Nacional como escrito ("101", "500"...)
    std::string modBC, modBCST, motDesICMS, motDesICMSST, UFST, cBenefRBC, indDeduzDeson, motRedAdRem;
    // Every value is searched across the whole ICMS group, so only those present in the note's
    // variant differ from the default.
    Dec vBC, pRedBC, pICMS, vICMS, pMVAST, pRedBCST, vBCST, pICMSST, vICMSST, vBCFCP, pFCP, vFCP, vBCFCPST, pFCPST,
        vFCPST, pCredSN, vCredICMSSN, vICMSDeson, vICMSSTDeson, vICMSOp, pDif, vICMSDif, pFCPDif, vFCPDif, vFCPEfet,
        vBCSTRet, pST, vICMSSTRet, vBCFCPSTRet, pFCPSTRet, vFCPSTRet, vBCSTDest, vICMSSTDest, pBCOp, vICMSSubstituto,
        pRedBCEfet, vBCEfet, pICMSEfet, vICMSEfet;
    // Monofásico sobre combustíveis.
    Dec qBCMono, adRemICMS, vICMSMono, qBCMonoReten, adRemICMSReten, vICMSMonoReten, pRedAdRem, qBCMonoDif,
        adRemICMSDif, vICMSMonoDif, vICMSMonoOp, qBCMonoRet, adRemICMSRet, vICMSMonoRet;
};
struct TICMSUFDest {
    Dec vBCUFDest, vBCFCPUFDest, pFCPUFDest, pICMSUFDest, pICMSInter, pICMSInterPart, vFCPUFDest, vICMSUFDest,
        vICMSUFRemet;
};
struct TIPI {
    std::string clEnq, CNPJProd, cSelo, cEnq, CST;
    int qSelo = 0;
    Dec vBC, qUnid, vUnid, pIPI, vIPI;
};
struct TII {
    // vBc is read from the vBC element.
    Dec vBc, vDespAdu, vII, vIOF;
};
/// PIS, PISST, COFINS e COFINSST têm os mesmos campos.
struct TContribuicao {
    std::string CST;
    // pAliq and vValor hold pPIS/vPIS for PIS and PISST, and pCOFINS/vCOFINS for COFINS and
    // COFINSST.
    Dec vBC, pAliq, vValor, qBCProd, vAliqProd;
    std::string indSoma; ///< indSomaPISST / indSomaCOFINSST (só nos de substituição)
};
/// Imposto Seletivo.
struct TIS {
    std::string CSTIS, cClassTribIS;
    Dec vBCIS, pIS, pISEspec;
    std::string uTrib;
    Dec qTrib, vIS;
};
/// Diferimento, devolução de tributo e redução de alíquota de uma parcela do IBS ou da CBS.
struct TgDif {
    // Shared by the three parcels below through LerParcela, which needs each parcel to have
    // members named gDif, gDevTrib and gRed.
    Dec pDif, vDif;
};
struct TgDevTrib {
    Dec vDevTrib;
};
struct TgRed {
    Dec pRedAliq, pAliqEfet;
};
struct TgIBSUF {
    Dec pIBSUF;
    TgDif gDif;
    TgDevTrib gDevTrib;
    TgRed gRed;
    Dec vIBSUF;
};
struct TgIBSMun {
    Dec pIBSMun;
    TgDif gDif;
    TgDevTrib gDevTrib;
    TgRed gRed;
    Dec vIBSMun;
};
struct TgCBS {
    Dec pCBS;
    TgDif gDif;
    TgDevTrib gDevTrib;
    TgRed gRed;
    Dec vCBS;
};
struct TgTribRegular {
    std::string CSTReg, cClassTribReg;
    Dec pAliqEfetRegIBSUF, vTribRegIBSUF, pAliqEfetRegIBSMun, vTribRegIBSMun, pAliqEfetRegCBS, vTribRegCBS;
};
struct TgCredPres {
    std::string cCredPres;
    Dec pCredPres, vCredPres, vCredPresCondSus;
};
struct TgTribCompraGov {
    Dec pAliqIBSUF, vTribIBSUF, pAliqIBSMun, vTribIBSMun, pAliqCBS, vTribCBS;
};
struct TgIBSCBS {
    Dec vBC;
    TgIBSUF gIBSUF;
    TgIBSMun gIBSMun;
    Dec vIBS;
    TgCBS gCBS;
    TgTribRegular gTribRegular;
    TgCredPres gIBSCredPres, gCBSCredPres;
    TgTribCompraGov gTribCompraGov;
};
struct TgMonoPadrao {
    Dec qBCMono, adRemIBS, adRemCBS, vIBSMono, vCBSMono;
};
struct TgMonoReten {
    Dec qBCMonoReten, adRemIBSReten, vIBSMonoReten, adRemCBSReten, vCBSMonoReten;
};
struct TgMonoRet {
    Dec qBCMonoRet, adRemIBSRet, vIBSMonoRet, adRemCBSRet, vCBSMonoRet;
};
struct TgMonoDif {
    Dec pDifIBS, vIBSMonoDif, pDifCBS, vCBSMonoDif;
};
struct TgIBSCBSMono {
    TgMonoPadrao gMonoPadrao;
    TgMonoReten gMonoReten;
    TgMonoRet gMonoRet;
    TgMonoDif gMonoDif;
    Dec vTotIBSMonoItem, vTotCBSMonoItem;
};
struct TgTransfCred {
    Dec vIBS, vCBS;
};
struct TgCredPresIBSZFM {
    std::string tpCredPresIBSZFM;
    Dec vCredPresIBSZFM;
};
/// IBS e CBS do item (reforma tributária): um dos três grupos, conforme a operação.
struct TIBSCBS {
    std::string CST, cClassTrib;
    TgIBSCBS gIBSCBS;
    // Each Tem flag is set by LerIBSCBS only when its group exists, and the matching data stays
    // default otherwise; gCredPresIBSZFM has no flag.
    bool TemIBSCBS = false;
    TgIBSCBSMono gIBSCBSMono;
    bool TemMono = false;
    TgTransfCred gTransfCred;
    bool TemTransfCred = false;
    TgCredPresIBSZFM gCredPresIBSZFM;
};
struct TISSQN {
    Dec vBC, vAliq, vISSQN;
    int cMunFG = 0;
    std::string cListServ;
    Dec vDeducao, vOutro, vDescIncond, vDescCond, vISSRet;
    std::string indISS, cServico;
    int cMun = 0, cPais = 0;
    std::string nProcesso, indIncentivo;
};
struct TImposto {
    Dec vTotTrib;
    TICMS ICMS;
    TICMSUFDest ICMSUFDest;
    TIPI IPI;
    TII II;
    TContribuicao PIS, PISST, COFINS, COFINSST;
    TISSQN ISSQN;
    TIS IS;
    // TemIS and TemIBSCBS mark presence of the IS and IBSCBS groups; the other taxes have no flag
    // and hold the results of empty fields when absent.
    bool TemIS = false;
    TIBSCBS IBSCBS;
    bool TemIBSCBS = false;
};

/// Observações do contribuinte e do fisco de um item (uma de cada).
struct TobsItemDet {
    TobsItem obsCont, obsFisco;
};
/// Documento fiscal eletrônico (e item dele) a que o item se refere.
struct TDFeReferenciado {
    std::string chaveAcesso;
    int nItem = 0;
};

struct TDetItem {
    TProd Prod;
    TImposto Imposto;
    Dec pDevol, vIPIDevol;
    std::string infAdProd;
    TobsItemDet obsItem;
    // vItem, like infAdProd, is read from the whole det text, outside prod and imposto.
    Dec vItem;
    // nItem here is the element inside DFeReferenciado, distinct from Prod.nItem.
    TDFeReferenciado DFeReferenciado;
};

// LerTotal fills this with one brace list of 29 values, so adding or moving a field here shifts
// every later value unless the reader changes in step.
struct TICMSTot {
    Dec vBC, vICMS, vICMSDeson, vFCPUFDest, vICMSUFDest, vICMSUFRemet, vFCP, vBCST, vST, vFCPST, vFCPSTRet, vProd,
        vFrete, vSeg, vDesc, vII, vIPI, vIPIDevol, vPIS, vCOFINS, vOutro, vNF, vTotTrib;
    Dec qBCMono, vICMSMono, qBCMonoReten, vICMSMonoReten, qBCMonoRet, vICMSMonoRet;
};
/// Imposto Seletivo total.
struct TISTot {
    Dec vIS;
};
/// Totais do IBS e da CBS (reforma tributária).
struct TgIBSUFTot {
    Dec vDif, vDevTrib, vIBSUF;
};
struct TgIBSMunTot {
    Dec vDif, vDevTrib, vIBSMun;
};
struct TgIBSTot {
    TgIBSUFTot gIBSUF;
    TgIBSMunTot gIBSMun;
    Dec vIBS, vCredPres, vCredPresCondSus;
};
struct TgCBSTot {
    Dec vDif, vDevTrib, vCBS, vCredPres, vCredPresCondSus;
};
struct TgMonoTot {
    Dec vIBSMono, vCBSMono, vIBSMonoReten, vCBSMonoReten, vIBSMonoRet, vCBSMonoRet;
};
struct TgEstornoCred {
    Dec vIBSEstCred, vCBSEstCred;
};
struct TIBSCBSTot {
    Dec vBCIBSCBS;
    TgIBSTot gIBS;
    TgCBSTot gCBS;
    TgMonoTot gMono;
    TgEstornoCred gEstornoCred;
};
struct TISSQNtot {
    Dec vServ, vBC, vISS, vPIS, vCOFINS;
    TDataHoraFuso dCompet;
    Dec vDeducao, vOutro, vDescIncond, vDescCond, vISSRet;
    std::string cRegTrib;
};
struct TretTrib {
    Dec vRetPIS, vRetCOFINS, vRetCSLL, vBCIRRF, vIRRF, vBCRetPrev, vRetPrev;
};
struct TTotal {
    TICMSTot ICMSTot;
    TISSQNtot ISSQNtot;
    TretTrib retTrib;
    TISTot ISTot;
    TIBSCBSTot IBSCBSTot;
    // True when total contains IBSCBSTot; IBSCBSTot itself is filled either way.
    bool TemIBSCBSTot = false;
    Dec vNFTot;
};

struct TTransporta {
    std::string CNPJCPF, xNome, IE, xEnder, xMun, UF;
};
struct TretTransp {
    Dec vServ, vBCRet, pICMSRet, vICMSRet;
    std::string CFOP;
    int cMunFG = 0;
};
struct TVeiculo {
    std::string placa, UF, RNTC;
};
struct TVolItem {
    Dec qVol;
    std::string esp, marca, nVol;
    Dec pesoL, pesoB;
    // One entry per lacres element of the volume, holding its nLacre.
    std::vector<std::string> Lacres;
};
struct TTransp {
    TpcnModalidadeFrete modFrete = mfContaEmitente;
    TTransporta Transporta;
    TretTransp retTransp;
    TVeiculo veicTransp;
    // One entry per reboque element, in document order.
    std::vector<TVeiculo> Reboque;
    std::vector<TVolItem> Vol;
    std::string vagao, balsa;
};

struct TFat {
    std::string nFat;
    Dec vOrig, vDesc, vLiq;
};
struct TDupItem {
    std::string nDup;
    TDataHoraFuso dVenc;
    Dec vDup;
};
struct TCobr {
    TFat Fat;
    std::vector<TDupItem> Dup;
};

struct TpagItem {
    // Default ipNenhum here, while TIde::indPag defaults to ipVista.
    TpcnIndicadorPagamento indPag = ipNenhum;
    TpcnFormaPagamento tPag = fpDinheiro;
    std::string xPag;
    Dec vPag;
    TDataHoraFuso dPag;
    std::string CNPJPag, UFPag;
    std::string tpIntegra, CNPJ, tBand, cAut, CNPJReceb, idTermPag;
};
struct Tpag {
    // Empty for layouts below 3; in 3.x one entry per pag element, from 4 one per detPag.
    std::vector<TpagItem> Itens;
    // vTroco is read only from layout 4.
    Dec vTroco;
};

struct TinfIntermed {
    std::string CNPJ, idCadIntTran;
};

struct TprocRefItem {
    std::string nProc, indProc, tpAto;
};
struct TInfAdic {
    std::string infAdFisco, infCpl;
    std::vector<TobsItem> obsCont, obsFisco;
    std::vector<TprocRefItem> procRef;
};

struct Texporta {
    std::string UFSaidaPais, xLocExporta, xLocDespacho;
};
struct Tcompra {
    std::string xNEmp, xPed, xCont;
};
struct TforDiaItem {
    // dia comes from the dia attribute of forDia through atoi, and is 0 when that text does not
    // start with a number.
    int dia = 0;
    Dec qtde;
};
struct TdeducItem {
    std::string xDed;
    Dec vDed;
};
struct Tcana {
    std::string safra, ref;
    std::vector<TforDiaItem> forDia;
    Dec qTotMes, qTotAnt, qTotGer;
    std::vector<TdeducItem> deduc;
    Dec vFor, vTotDed, vLiqFor;
};
struct TinfRespTec {
    std::string CNPJ, xContato, email, fone, idCSRT, hashCSRT;
};
/// Pedido de emissão da nota fiscal fácil.
struct TinfSolicNFF {
    std::string xSolic;
};
struct TdefensivoItem {
    std::string nReceituario, CPFRespTec;
};
struct TguiaTransito {
    std::string tpGuia, UFGuia, serieGuia, nGuia;
};
/// Dados do setor agropecuário: receituários de defensivos ou a guia de trânsito.
struct Tagropecuario {
    std::vector<TdefensivoItem> defensivo;
    TguiaTransito guiaTransito;
};

struct TinfNFeSupl {
    // qrCode has its CDATA markers removed on read.
    std::string qrCode, urlChave;
};
struct Tsignature {
    // URI is the Reference URI attribute; all four are read from the whole document, not from
    // infNFe.
    std::string URI, DigestValue, SignatureValue, X509Certificate;
};
struct TProcNFe {
    TpcnTipoAmbiente tpAmb = taProducao;
    std::string verAplic, chNFe;
    TDataHoraFuso dhRecbto;
    std::string nProt, digVal;
    // 0 when the document has no protNFe, as procNFe is reset before reading.
    int cStat = 0;
    std::string xMotivo;
    int cMsg = 0;
    std::string xMsg;
};

/// Evento de cancelamento homologado que veio no mesmo arquivo (retEvento ou procEventoNFe com
/// tpEvento 110111 e cStat 135 ou 155).
struct TCancelamentoNFe {
    // Homologado is true only when a matching cancellation event was found; otherwise every field
    // keeps its default.
    bool Homologado = false;
    int cStat = 0;
    std::string nProt;
    TDataHoraFuso dhRegEvento;
};

/// O documento inteiro, na ordem dos grupos do leiaute.
struct TNFe {
    TinfNFe infNFe;
    TIde Ide;
    TEmit Emit;
    TAvulsa Avulsa;
    TDest Dest;
    TLocal Retirada, Entrega;
    std::vector<std::string> autXML; ///< CNPJCPF de cada autorizado
    // One entry per det element, in document order; cleared on each read.
    std::vector<TDetItem> Det;
    TTotal Total;
    TTransp Transp;
    TCobr Cobr;
    Tpag pag;
    TinfIntermed infIntermed;
    TInfAdic InfAdic;
    Texporta exporta;
    Tcompra compra;
    Tcana cana;
    TinfRespTec infRespTec;
    TinfSolicNFF infSolicNFF;
    Tagropecuario agropecuario;
    TinfNFeSupl infNFeSupl;
    Tsignature signature;
    TProcNFe procNFe;
    TCancelamentoNFe Cancelamento;
};

} // namespace quenvar::documents::nfe
