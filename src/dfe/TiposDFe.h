// SPDX-License-Identifier: Apache-2.0
// Tipos comuns da configuração DF-e: ambiente e forma de emissão.
#pragma once

namespace quenvar::dfe {

/// Ambiente da autoridade: produção ("1") ou homologação ("2").
enum TTipoAmbiente { taProducao, taHomologacao };

/// Forma de emissão; as de contingência escolhem outro autorizador na tabela de serviços.
enum TTipoEmissao { teNormal, teContingencia, teSCAN, teDPEC, teFSDA, teSVCAN, teSVCRS, teSVCSP, teOffLine };

} // namespace quenvar::dfe
