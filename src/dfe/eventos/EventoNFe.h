// SPDX-License-Identifier: Apache-2.0
// TEventoNFe: o lote de eventos da NF-e e a geração do envEvento.
#pragma once

#include "dfe/eventos/InfEvento.h"
#include "dfe/xml/Gerador.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quenvar::dfe {

/// Lote de eventos da NF-e (o EventoNFe do componente).
class TEventoNFe {
public:
    TGerador Gerador; ///< o texto gerado fica em Gerador.ArquivoFormatoXML
    int64_t idLote = 0;
    std::vector<TInfEventoCollectionItem> Evento;
    std::string Versao; ///< versão do serviço, "0.00"

    /// Gera o envEvento (sem assinatura). Nunca recusa um valor: registra alertas no gerador.
    /// Verdadeiro quando nenhum alerta foi registrado.
    bool GerarXML();
    /// O texto gerado.
    const std::string& XML() const { return Gerador.ArquivoFormatoXML; }
};

/// CNPJ ou CPF do autor que o envEvento leva: os dígitos do CNPJ do evento ou, sem eles, o
/// emitente da chave; com série de 910 a 969 e tipo que não é manifestação, os 11 últimos.
std::string CNPJCPFDoEventoNFe(const TInfEvento& evento);

} // namespace quenvar::dfe
