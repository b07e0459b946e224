// SPDX-License-Identifier: Apache-2.0
// TCTeR: lê o texto de um CT-e, CT-e OS ou GTV-e (com ou sem protocolo) para o modelo TCTe.
#pragma once

#include "dfe/xml/Leitor.h"
#include "documents/cte/CTe.h"

#include <string>

namespace quenvar::documents::cte {

class TCTeR {
public:
    explicit TCTeR(TCTe& ACTe) : FCTe(ACTe) {}

    /// O leitor com o texto a ler (já decodificado: UTF-8 e entidades).
    dfe::TLeitor& Leitor() { return FLeitor; }

    /// Preenche o modelo pelo texto do Leitor. Lança std::runtime_error "Não encontrei o
    /// atributo: Id" / "Não encontrei o atributo: versao", com o modelo lido até ali. Um código
    /// fora da lista dá o primeiro valor da enumeração; uma data ilegível, a data zero.
    bool LerXml();

private:
    void LerIde();
    void LerToma4();
    void LerCompl();
    void LerEmit();
    void LerParticipantes();
    void LerVPrest();
    void LerImp();
    void LerICMS();
    void LerInfCTeNorm();
    void LerInfDoc(int nivel);
    void LerDocAnt();
    void LerModais();
    void LerRodo();
    void LerAereo();
    void LerAquav();
    void LerOutrosModais();
    void LerNormDemais();
    void LerCompAnu();
    void LerSuplProtocolo();

    std::string S(std::string_view tag);
    int I(std::string_view tag);
    TDecimal4 D(std::string_view tag);
    TDataHora DH(std::string_view tag);
    TDataHora DT(std::string_view tag);
    void LerEndereco(int nivel, std::string_view tag, TEndereco& e);
    bool LerParticipante(int nivel, std::string_view tag, std::string_view tagEndereco, TParticipante& p);

    TCTe& FCTe;
    dfe::TLeitor FLeitor;
    double FVersao = 0;
};

} // namespace quenvar::documents::cte
