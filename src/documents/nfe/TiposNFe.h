// SPDX-License-Identifier: Apache-2.0
// Enumerações dos campos codificados da NF-e, na ordem das listas de códigos do leiaute, e a
// conversão de um código: comparação sem caixa; código fora da lista (ou ausente) dá o primeiro
// valor.
#pragma once

#include <array>
#include <string_view>

namespace quenvar::documents::nfe {

// Each enumerator's value is its index in the code array with the matching name, so enum and array
// must keep the same order; for example, tnSaida is 1 and CCodigosTipoNFe[1] is "1".
enum TpcnTipoNFe { tnEntrada, tnSaida };
enum TpcnTipoAmbiente { taProducao, taHomologacao };
// The codes run from "1", so the index is one less than the code: teOffLine is 8 and its code is
// "9".
enum TpcnTipoEmissao { teNormal, teContingencia, teSCAN, teDPEC, teFSDA, teSVCAN, teSVCRS, teSVCSP, teOffLine };
enum TpcnFinalidadeNFe { fnNormal, fnComplementar, fnAjuste, fnDevolucao };
enum TpcnTipoImpressao { tiSemGeracao, tiRetrato, tiPaisagem, tiSimplificado, tiNFCe, tiMsgEletronica };
enum TpcnDestinoOperacao { doInterna, doInterestadual, doExterior };
enum TpcnConsumidorFinal { cfNao, cfConsumidorFinal };
// The codes skip from "5" to "9", so pcOutros (index 6) has the code "9".
enum TpcnPresencaComprador {
    pcNao,
    pcPresencial,
    pcInternet,
    pcTeleatendimento,
    pcEntregaDomicilio,
    pcPresencialForaEstabelecimento,
    pcOutros
};
enum TpcnProcessoEmissao {
    peAplicativoContribuinte,
    peAvulsaFisco,
    peAvulsaContribuinte,
    peContribuinteAplicativoFisco
};
enum TpcnIndicadorPagamento { ipVista, ipPrazo, ipOutras, ipNenhum };
enum TpcnCRT { crtSimplesNacional, crtSimplesExcessoReceita, crtRegimeNormal };
// mfSemFrete is index 5, and its code is "9".
enum TpcnModalidadeFrete {
    mfContaEmitente,
    mfContaDestinatario,
    mfContaTerceiros,
    mfProprioRemetente,
    mfProprioDestinatario,
    mfSemFrete
};
// The codes are not consecutive: fpValeAlimentacao is index 5 with code "10", and fpOutro is index
// 17 with code "99".
enum TpcnFormaPagamento {
    fpDinheiro,
    fpCheque,
    fpCartaoCredito,
    fpCartaoDebito,
    fpCreditoLoja,
    fpValeAlimentacao,
    fpValeRefeicao,
    fpValePresente,
    fpValeCombustivel,
    fpDuplicataMercantil,
    fpBoletoBancario,
    fpDepositoBancario,
    fpPagamentoInstantaneo,
    fpTransfBancario,
    fpProgramaFidelidade,
    fpSemPagamento,
    fpRegimeEspecial,
    fpOutro
};
// The codes are in reverse order: itSomaTotalNFe (0) has the code "1".
enum TpcnIndicadorTotal { itSomaTotalNFe, itNaoSomaTotalNFe };
enum TpcnIndicadorIEDest { inContribuinte, inIsento, inNaoContribuinte };
// CCodigosCSTIcms holds 14 codes, so the values from cstPart10 on have no code: LerEnum never
// yields them, and CodigoDe gives an empty view for them.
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

/// Listas de códigos na ordem das enumerações.
inline constexpr std::array<std::string_view, 2> CCodigosTipoNFe{"0", "1"};
inline constexpr std::array<std::string_view, 2> CCodigosTipoAmbiente{"1", "2"};
inline constexpr std::array<std::string_view, 9> CCodigosTipoEmissao{"1", "2", "3", "4", "5", "6", "7", "8", "9"};
inline constexpr std::array<std::string_view, 4> CCodigosFinalidade{"1", "2", "3", "4"};
inline constexpr std::array<std::string_view, 6> CCodigosTipoImpressao{"0", "1", "2", "3", "4", "5"};
inline constexpr std::array<std::string_view, 3> CCodigosDestino{"1", "2", "3"};
inline constexpr std::array<std::string_view, 2> CCodigosConsumidorFinal{"0", "1"};
inline constexpr std::array<std::string_view, 7> CCodigosPresenca{"0", "1", "2", "3", "4", "5", "9"};
inline constexpr std::array<std::string_view, 4> CCodigosProcessoEmissao{"0", "1", "2", "3"};
inline constexpr std::array<std::string_view, 4> CCodigosIndicadorPagamento{"0", "1", "2", ""};
inline constexpr std::array<std::string_view, 3> CCodigosCRT{"1", "2", "3"};
inline constexpr std::array<std::string_view, 6> CCodigosModalidadeFrete{"0", "1", "2", "3", "4", "9"};
inline constexpr std::array<std::string_view, 18> CCodigosFormaPagamento{
    "01", "02", "03", "04", "05", "10", "11", "12", "13", "14", "15", "16", "17", "18", "19", "90", "98", "99"};
inline constexpr std::array<std::string_view, 2> CCodigosIndicadorTotal{"1", "0"};
inline constexpr std::array<std::string_view, 3> CCodigosIndicadorIEDest{"1", "2", "9"};
inline constexpr std::array<std::string_view, 14> CCodigosCSTIcms{"00", "10", "20", "30", "40", "41", "45",
                                                                  "50", "51", "60", "70", "80", "81", "90"};

/// Posição do código na lista (sem caixa, aparado), ou 0 quando não está nela.
template <size_t N> int IndiceCodigo(std::string_view codigo, const std::array<std::string_view, N>& lista) {
    // Bytes up to the space (spaces, tabs, line breaks) are trimmed at both ends before the
    // comparison.
    while (!codigo.empty() && static_cast<unsigned char>(codigo.front()) <= ' ')
        codigo.remove_prefix(1);
    while (!codigo.empty() && static_cast<unsigned char>(codigo.back()) <= ' ')
        codigo.remove_suffix(1);
    for (size_t i = 0; i < N; ++i) {
        const std::string_view c = lista[i];
        // The lengths must match first, so "1" never matches the prefix of "10".
        if (c.size() != codigo.size())
            continue;
        bool igual = true;
        for (size_t k = 0; k < c.size() && igual; ++k) {
            // Both sides are folded to ASCII lowercase; this only matters for codes that contain
            // letters.
            auto baixa = [](char x) { return x >= 'A' && x <= 'Z' ? static_cast<char>(x - 'A' + 'a') : x; };
            igual = baixa(c[k]) == baixa(codigo[k]);
        }
        if (igual)
            return static_cast<int>(i);
    }
    // An unknown code returns the same 0 as the first entry: IndiceCodigo("7", CCodigosTipoNFe)
    // gives 0, which LerEnum turns into tnEntrada.
    return 0;
}

template <typename E, size_t N> E LerEnum(std::string_view codigo, const std::array<std::string_view, N>& lista) {
    // The cast depends on `lista` being the array that matches E's order.
    return static_cast<E>(IndiceCodigo(codigo, lista));
}

/// Código de um valor (para mostrar o número do tipo de emissão, do tipo da nota...).
template <typename E, size_t N> std::string_view CodigoDe(E valor, const std::array<std::string_view, N>& lista) {
    const auto i = static_cast<size_t>(valor);
    // An index past the list gives an empty view; for example, cstICMSSN (19) with the 14 CST
    // codes.
    return i < N ? lista[i] : std::string_view();
}

} // namespace quenvar::documents::nfe
