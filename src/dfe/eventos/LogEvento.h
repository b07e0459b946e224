// SPDX-License-Identifier: Apache-2.0
// Texto de log das chamadas de evento (versão, ambiente, aplicativo, status e recebimento).
#pragma once

#include "dfe/eventos/InfEvento.h"

#include <string>
#include <vector>

namespace quenvar::dfe {

/// "DD/MM/YYYY hh:nn:ss"; vazio para a data zero.
std::string FormatarDataHoraLog(const TDataHora& d);

/// As linhas "Versão Layout", "Ambiente", "Versão Aplicativo", "Status Código", "Status Descrição"
/// (cada uma com " \r\n") e, havendo item, "Recebimento" com o dhRegEvento do primeiro.
std::string MsgLogEvento(const std::string& versao, TTipoAmbiente tpAmb, const std::string& verAplic, int cStat,
                         const std::string& xMotivo, const std::vector<TRetEventoCollectionItem>& itens);

} // namespace quenvar::dfe
