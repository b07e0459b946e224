// SPDX-License-Identifier: Apache-2.0
// Enumerações dos campos codificados do CT-e e a conversão de código para valor. Um código
// ausente ou fora da lista dá o primeiro valor da enumeração.
#pragma once

#include "dfe/TiposDFe.h"
#include "documents/nfe/TiposNFe.h"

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
enum TIndicador { tiSim, tiNao };
enum TpcnRspSeg { rsRemetente, rsExpedidor, rsRecebedor, rsDestinatario, rsEmitenteCTe, rsTomadorServico };
enum TpcnDirecao { drNorte, drLeste, drSul, drOeste };
enum TpcnTipoNavegacao { tnInterior, tnCabotagem };

// Situação do ICMS, tipo de impressão e indicador da IE do tomador: as mesmas enumerações da NF-e.
using TpcnCSTIcms = nfe::TpcnCSTIcms;
using enum nfe::TpcnCSTIcms;
using TpcnTipoImpressao = nfe::TpcnTipoImpressao;
using enum nfe::TpcnTipoImpressao;
using TpcnIndIEToma = nfe::TpcnIndicadorIEDest;
using enum nfe::TpcnIndicadorIEDest;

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
