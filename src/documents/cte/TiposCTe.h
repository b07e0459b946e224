// SPDX-License-Identifier: Apache-2.0
// Enumerações dos campos codificados do CT-e e a conversão de código para valor. Um código
// ausente ou fora da lista dá o primeiro valor da enumeração.
#pragma once

#include "dfe/TiposDFe.h"

#include <string_view>

namespace quenvar::documents::cte {

enum TpcnTipoCTe { tcNormal, tcComplemento, tcAnulacao, tcSubstituto, tcGTVe };
enum TpcnModal { mdRodoviario, mdAereo, mdAquaviario, mdFerroviario, mdDutoviario, mdMultimodal };
enum TpcnTipoServico {
    tsNormal,
    tsSubcontratacao,
    tsRedespacho,
    tsIntermediario,
    tsMultimodal,
    tsTranspPessoas,
    tsTranspValores,
    tsExcessoBagagem,
    tsGTV
};
enum TpcnTomador { tmRemetente, tmExpedidor, tmRecebedor, tmDestinatario, tmOutros };
enum TpcnFormaPagamento { fpPago, fpAPagar, fpOutros };
enum TpcnIndicadorRetira { rtSim, rtNao };
enum TpcnLotacao { ltNao, ltSim };
enum TpcnTipoDocumento { tdDeclaracao, tdDutoviario, tdCFeSAT, tdNFCe, tdOutros };
enum TpcnTipoImpressao { tiSemGeracao, tiRetrato, tiPaisagem, tiSimplificado, tiNFCe, tiMsgEletronica };
enum TIndicador { tiSim, tiNao };
enum TpcnIndIEToma { inContribuinte, inIsento, inNaoContribuinte };
enum TpcnRspSeg { rsRemetente, rsExpedidor, rsRecebedor, rsDestinatario, rsEmitenteCTe, rsTomadorServico };
enum TpcnDirecao { drNorte, drLeste, drSul, drOeste };
enum TpcnTipoNavegacao { tnInterior, tnCabotagem };

/// Situação do ICMS (a mesma enumeração da NF-e); os valores depois de cst90 não têm código.
enum TpcnCSTIcms {
    cst00,
    cst10,
    cst20,
    cst30,
    cst40,
    cst41,
    cst45,
    cst50,
    cst51,
    cst60,
    cst70,
    cst80,
    cst81,
    cst90,
    cstPart10,
    cstPart90,
    cstRep41,
    cstVazio,
    cstICMSOutraUF,
    cstICMSSN,
    cstRep60
};

TpcnTipoCTe StrToTpCTe(std::string_view s);
TpcnModal StrToTpModal(std::string_view s);
TpcnTipoServico StrToTpServico(std::string_view s);
TpcnTomador StrToTpTomador(std::string_view s);
TpcnFormaPagamento StrToTpforPag(std::string_view s);
TpcnIndicadorRetira StrToTpRetira(std::string_view s);
TpcnLotacao StrToTpLotacao(std::string_view s);
TpcnTipoDocumento StrToTpDocumento(std::string_view s);
TpcnTipoImpressao StrToTpImp(std::string_view s);
TpcnIndIEToma StrToindIEToma(std::string_view s);
TpcnRspSeg StrToTpRspSeguro(std::string_view s);
TpcnDirecao StrToTpDirecao(std::string_view s);
TpcnTipoNavegacao StrToTpNavegacao(std::string_view s);
dfe::TTipoEmissao StrToTpEmis(std::string_view s);

/// Descrições impressas no DACTE.
std::string_view TpCTeToDesc(TpcnTipoCTe t);
std::string_view TpServToDesc(TpcnTipoServico t);
std::string_view TpModalToDesc(TpcnModal m);
std::string_view TpTomadorToDesc(TpcnTomador t);
std::string_view TpforPagToDesc(TpcnFormaPagamento f);
std::string_view TpRspSeguroToDesc(TpcnRspSeg r);
/// Unidade de medida da carga pelo código cUnid ("M3", "KG", "TON", "UNIDADE", "LITROS", "MMBTU").
std::string_view UnidMedToDesc(int cUnid);

} // namespace quenvar::documents::cte
