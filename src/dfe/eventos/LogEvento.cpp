// SPDX-License-Identifier: Apache-2.0
// Texto de log das chamadas de evento.
#include "dfe/eventos/LogEvento.h"

#include <cstdio>

namespace quenvar::dfe {

std::string FormatarDataHoraLog(const TDataHora& d) {
    // A zero date gives an empty string, so the Recebimento line then ends right after its label.
    if (d.DataZero())
        return {};
    char b[32];
    // Zero-padded day, month and year order. For example, 5 March 2019 14:07:09 becomes
    // "05/03/2019 14:07:09".
    std::snprintf(b, sizeof b, "%02d/%02d/%04d %02d:%02d:%02d", d.Dia, d.Mes, d.Ano, d.Hora, d.Minuto, d.Segundo);
    return b;
}

std::string MsgLogEvento(const std::string& versao, TTipoAmbiente tpAmb, const std::string& verAplic, int cStat,
                         const std::string& xMotivo, const std::vector<TRetEventoCollectionItem>& itens) {
    std::string r = "Versão Layout: " + versao + " \r\nAmbiente: " + TpAmbToStr(tpAmb) +
                    " \r\nVersão Aplicativo: " + verAplic + " \r\nStatus Código: " + std::to_string(cStat) +
                    " \r\nStatus Descrição: " + xMotivo + " \r\n";
    // Only the first item's dhRegEvento is shown, however many items the response has.
    if (!itens.empty())
        r += "Recebimento: " + FormatarDataHoraLog(itens[0].RetInfEvento.dhRegEvento) + " \r\n";
    return r;
}

} // namespace quenvar::dfe
