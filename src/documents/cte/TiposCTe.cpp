// SPDX-License-Identifier: Apache-2.0
// Códigos do leiaute do CT-e para as enumerações, e as descrições que o DACTE imprime.
#include "documents/cte/TiposCTe.h"

#include <array>
#include <cstddef>

namespace quenvar::documents::cte {

namespace {

// Compares byte by byte after folding only ASCII A–Z to lower case; any other byte, including each
// byte of a UTF-8 accented letter, must match exactly. Texts of different lengths return false
// before the loop runs.
bool IguaisSemCaixa(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto m = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (m(a[i]) != m(b[i]))
            return false;
    }
    return true;
}

// Posição do código na lista; fora dela (ou ausente), o primeiro valor.
template <class E, size_t N> E PorCodigo(std::string_view s, const std::array<std::string_view, N>& codigos) {
    // Linear scan in list order, comparing through IguaisSemCaixa, so "n" and "N" both match the
    // same position. The index of the match is the enum value returned.
    for (size_t i = 0; i < N; ++i)
        if (IguaisSemCaixa(s, codigos[i]))
            return static_cast<E>(i);
    // An empty or unknown code lands here and cannot be told apart from the first code of the
    // list: "9" in StrToTpCTe returns tcNormal just as "0" does.
    return static_cast<E>(0);
}

} // namespace

TpcnTipoCTe StrToTpCTe(std::string_view s) {
    // The code list order must match the enumerator order of TpcnTipoCTe, because the index found
    // is cast straight to the enum.
    return PorCodigo<TpcnTipoCTe>(s, std::array<std::string_view, 5>{"0", "1", "2", "3", "4"});
}
TpcnModal StrToTpModal(std::string_view s) {
    return PorCodigo<TpcnModal>(s, std::array<std::string_view, 6>{"01", "02", "03", "04", "05", "06"});
}
TpcnTipoServico StrToTpServico(std::string_view s) {
    // There is no code "5" in this list, so codes and positions drift apart after "4": "6" sits at
    // index 5 and yields tsTranspPessoas, "9" at index 8 yields tsGTV, and "5" falls back to
    // tsNormal.
    return PorCodigo<TpcnTipoServico>(s, std::array<std::string_view, 9>{"0", "1", "2", "3", "4", "6", "7", "8", "9"});
}
TpcnTomador StrToTpTomador(std::string_view s) {
    return PorCodigo<TpcnTomador>(s, std::array<std::string_view, 5>{"0", "1", "2", "3", "4"});
}
TpcnFormaPagamento StrToTpforPag(std::string_view s) {
    return PorCodigo<TpcnFormaPagamento>(s, std::array<std::string_view, 3>{"0", "1", "2"});
}
TpcnIndicadorRetira StrToTpRetira(std::string_view s) {
    return PorCodigo<TpcnIndicadorRetira>(s, std::array<std::string_view, 2>{"0", "1"});
}
TpcnLotacao StrToTpLotacao(std::string_view s) {
    return PorCodigo<TpcnLotacao>(s, std::array<std::string_view, 2>{"0", "1"});
}
TpcnTipoDocumento StrToTpDocumento(std::string_view s) {
    // Two-digit codes map by position: "59" is index 2, giving tdCFeSAT, and "65" is index 3,
    // giving tdNFCe.
    return PorCodigo<TpcnTipoDocumento>(s, std::array<std::string_view, 5>{"00", "10", "59", "65", "99"});
}
TpcnTipoImpressao StrToTpImp(std::string_view s) {
    return PorCodigo<TpcnTipoImpressao>(s, std::array<std::string_view, 6>{"0", "1", "2", "3", "4", "5"});
}
TpcnIndIEToma StrToindIEToma(std::string_view s) {
    // Codes "1", "2" and "9" become values 0, 1 and 2 of the enumeration shared with the NF-e, so
    // "9" yields the third enumerator, not the value 9.
    return PorCodigo<TpcnIndIEToma>(s, std::array<std::string_view, 3>{"1", "2", "9"});
}
TpcnRspSeg StrToTpRspSeguro(std::string_view s) {
    return PorCodigo<TpcnRspSeg>(s, std::array<std::string_view, 6>{"0", "1", "2", "3", "4", "5"});
}
TpcnDirecao StrToTpDirecao(std::string_view s) {
    // Letters are compared without case, so "s" also yields drSul.
    return PorCodigo<TpcnDirecao>(s, std::array<std::string_view, 4>{"N", "L", "S", "O"});
}
TpcnTipoNavegacao StrToTpNavegacao(std::string_view s) {
    return PorCodigo<TpcnTipoNavegacao>(s, std::array<std::string_view, 2>{"0", "1"});
}
// "1" is index 0, so a missing code and "1" both give the first TTipoEmissao value; "9" gives the
// ninth.
dfe::TTipoEmissao StrToTpEmis(std::string_view s) {
    return PorCodigo<dfe::TTipoEmissao>(s,
                                        std::array<std::string_view, 9>{"1", "2", "3", "4", "5", "6", "7", "8", "9"});
}

std::string_view TpCTeToDesc(TpcnTipoCTe t) {
    static constexpr std::array<std::string_view, 5> d{"NORMAL", "COMPLEMENTO", "ANULAÇÃO", "SUBSTITUTO", "GTV-E"};
    // Indexes the table directly with the enumerator; each description table here has exactly as
    // many entries as its enumeration, in the same order.
    return d[static_cast<size_t>(t)];
}

std::string_view TpServToDesc(TpcnTipoServico t) {
    static constexpr std::array<std::string_view, 9> d{"NORMAL",
                                                       "SUBCONTRATAÇÃO",
                                                       "REDESPACHO",
                                                       "REDESP. INTERMEDIÁRIO",
                                                       "SERV. VINC. MULTIMODAL",
                                                       "TRANSPORTE DE PESSOAS",
                                                       "TRANSPORTE DE VALORES",
                                                       "EXCESSO DE BAGAGEM",
                                                       "GTV"};
    return d[static_cast<size_t>(t)];
}

std::string_view TpModalToDesc(TpcnModal m) {
    static constexpr std::array<std::string_view, 6> d{"RODOVIÁRIO",  "AÉREO",      "AQUAVIÁRIO",
                                                       "FERROVIÁRIO", "DUTOVIÁRIO", "MULTIMODAL"};
    return d[static_cast<size_t>(m)];
}

std::string_view TpTomadorToDesc(TpcnTomador t) {
    static constexpr std::array<std::string_view, 5> d{"REMETENTE", "EXPEDIDOR", "RECEBEDOR", "DESTINATÁRIO", "OUTROS"};
    return d[static_cast<size_t>(t)];
}

std::string_view TpforPagToDesc(TpcnFormaPagamento f) {
    static constexpr std::array<std::string_view, 3> d{"PAGO", "A PAGAR", "OUTROS"};
    return d[static_cast<size_t>(f)];
}

std::string_view TpRspSeguroToDesc(TpcnRspSeg r) {
    static constexpr std::array<std::string_view, 6> d{"REMETENTE",    "EXPEDIDOR",     "RECEBEDOR",
                                                       "DESTINATÁRIO", "EMITENTE CT-E", "TOMADOR"};
    return d[static_cast<size_t>(r)];
}

std::string_view UnidMedToDesc(int cUnid) {
    static constexpr std::array<std::string_view, 6> d{"M3", "KG", "TON", "UNIDADE", "LITROS", "MMBTU"};
    // Unlike the enum-based functions this takes a raw int, and anything outside 0..5, such as 6
    // or -1, gives an empty view.
    return (cUnid >= 0 && cUnid < 6) ? d[static_cast<size_t>(cUnid)] : std::string_view();
}

} // namespace quenvar::documents::cte
