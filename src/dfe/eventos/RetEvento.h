// SPDX-License-Identifier: Apache-2.0
// Leitura das respostas de evento (retEnvEvento da NF-e, retEventoCTe do CT-e) e dos documentos
// de evento processado.
#pragma once

#include "dfe/eventos/InfEvento.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quenvar::dfe {

/// Resposta de um lote de eventos da NF-e (o EventoRetorno da chamada).
class TRetEventoNFe {
public:
    int64_t idLote = 0;
    std::string versao;
    TTipoAmbiente tpAmb = taProducao;
    std::string verAplic;
    int cStat = 0;
    int cOrgao = 0;
    std::string xMotivo;
    std::vector<TRetEventoCollectionItem> retEvento;
    /// Preenchidos só quando o texto lido é um evento processado.
    TInfEvento InfEvento;
    TSignature signature;
    std::string XML;

    /// Lê a resposta (ou um procEventoNFe). Uma falha no meio é engolida: o registro fica com o
    /// que foi lido e o resultado é falso.
    bool LerXml(const std::string& texto);
};

/// Resposta do evento do CT-e.
class TRetEventoCTe {
public:
    int64_t idLote = 0;
    std::string versao;
    TTipoAmbiente tpAmb = taProducao;
    std::string verAplic; ///< nunca preenchido
    int cOrgao = 0;
    int cStat = 0;
    std::string xMotivo;
    TInfEventoCTe InfEvento;
    std::vector<TRetEventoCollectionItem> retEvento;
    std::string XML;
    TSignature signature;

    /// Lê a resposta: tpAmb, cStat e xMotivo ficam os do último item; sem item, um item vazio.
    bool LerXml(const std::string& texto);
};

} // namespace quenvar::dfe
