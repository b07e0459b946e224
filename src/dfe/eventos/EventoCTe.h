// SPDX-License-Identifier: Apache-2.0
// TEventoCTe: o evento do CT-e e a geração do eventoCTe (só o primeiro evento do lote).
#pragma once

#include "dfe/configuracoes/ConfGeral.h"
#include "dfe/eventos/InfEvento.h"
#include "dfe/xml/Gerador.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quenvar::dfe {

/// Lote de eventos do CT-e (o EventoCTe do componente). Gera só o primeiro evento: um eventoCTe
/// é a mensagem inteira.
class TEventoCTe {
public:
    TGerador Gerador;
    int64_t idLote = 0;
    std::vector<TInfEventoCTeCollectionItem> Evento;
    std::string Versao; ///< versão do serviço, "0.00"
    std::string XML;
    TVersaoCTe VersaoDF = TVersaoCTe::ve300; ///< tirada de Versao ao gerar

    /// Gera o eventoCTe. Na 2.00 dhEvento vai sem o deslocamento UTC; na 4.00 o Id e
    /// nSeqEvento levam três dígitos de sequência, como o esquema 4.00 exige.
    bool GerarXML();
};

} // namespace quenvar::dfe
