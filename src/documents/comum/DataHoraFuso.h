// SPDX-License-Identifier: Apache-2.0
// Data e hora como escritas no documento, com o deslocamento do fuso que o documento traz.
#pragma once

#include "dfe/xml/DataHora.h"

#include <optional>
#include <string>
#include <string_view>

namespace quenvar::documents {

/// Data e hora locais do documento e o seu deslocamento em relação a UTC. Impressões usam
/// Local como está: nunca convertem para UTC nem para o fuso da máquina.
struct TDataHoraFuso {
    dfe::TDataHora Local;                   ///< data zero quando ausente
    std::optional<int> DeslocamentoMinutos; ///< -180 para "-03:00"; vazio quando o texto não traz fuso

    bool Zero() const { return Local.DataZero(); }

    /// Lê "AAAA-MM-DD", "AAAA-MM-DDThh:mm[:ss[.fff]]" com "Z" ou "±hh:mm" opcional, e
    /// "hh:mm:ss" (só a hora). Texto vazio ou ilegível: data zero.
    static TDataHoraFuso Ler(std::string_view texto);

    bool operator==(const TDataHoraFuso&) const = default;
};

} // namespace quenvar::documents
