// SPDX-License-Identifier: Apache-2.0
#include "documents/cte/ChaveContingencia.h"

#include "dfe/xml/Texto.h"

#include <cstdint>

namespace quenvar::documents::cte {

namespace {

// Left-pads s with zeros to exactly n characters; a longer string keeps only its last n
// characters, so "123" with n 2 gives "23".
std::string Zeros(std::string s, size_t n) {
    if (s.size() > n)
        return s.substr(s.size() - n);
    return std::string(n - s.size(), '0') + s;
}

// Returns the own ICMS value only for the situations that carry one; any other situation returns a
// default-constructed value.
TDecimal4 ValorICMS(const TICMS& icms) {
    switch (icms.SituTrib) {
    case cst00:
        return icms.CST00.vICMS;
    case cst20:
        return icms.CST20.vICMS;
    case cst90:
        return icms.CST90.vICMS;
    case cstICMSOutraUF:
        return icms.ICMSOutraUF.vICMSOutraUF;
    default:
        return {};
    }
}

} // namespace

std::string GerarChaveContingencia(const TCTe& c) {
    // The scaled integer of vTPrest divided by 100 is used as centavos, and a negative total is
    // written by its absolute value.
    int64_t centavos = c.vPrest.vTPrest.Escalado() / 100;
    if (centavos < 0)
        centavos = -centavos;
    // tpEmis goes in as its enum position plus one, and an empty emission date writes day "00".
    std::string chave = Zeros(std::to_string(c.ide.cUF), 2) + std::to_string(static_cast<int>(c.ide.tpEmis) + 1) +
                        Zeros(dfe::OnlyNumber(c.emit.CNPJCPF), 14) + Zeros(std::to_string(centavos), 14) +
                        (ValorICMS(c.imp.ICMS).Zero() ? "2" : "1") +
                        (c.imp.ICMS.SituTrib == cst60 && !c.imp.ICMS.CST60.vICMSSTRet.Zero() ? "1" : "2") +
                        Zeros(std::to_string(c.ide.dhEmi.DataZero() ? 0 : c.ide.dhEmi.Dia), 2);
    int digito = 0;
    // GerarDigito computes the check digit from the 35 characters built above; it is appended as
    // the last character.
    dfe::GerarDigito(digito, chave);
    return chave + std::to_string(digito);
}

} // namespace quenvar::documents::cte
