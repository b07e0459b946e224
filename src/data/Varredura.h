// SPDX-License-Identifier: Apache-2.0
// Interface das varreduras da Distribuição DF-e chamadas pelo agendador da janela principal
// (RodaDFE/RodaDFECte). A área de trabalho a implementa; a janela só conhece esta interface.
#pragma once

#include <QDateTime>
#include <optional>

namespace quenvar::data {

class IVarredura {
public:
    virtual ~IVarredura() = default;
    /// Varredura NF-e da empresa `emitente` (id de certificado). Enquanto roda, FDQuery1 do módulo
    /// de dados está aberta na linha dessa empresa (a regra dos 3600 s lê ultimaconsulta dela).
    /// Mostra as suas próprias mensagens; uma exceção que escapa é mostrada pela janela principal.
    virtual void BuscaDFe(int emitente) = 0;
    /// Varredura CT-e da empresa `emitente`.
    virtual void BuscaDFeCTe(int emitente) = 0;
    /// Quando a empresa poderá pedir de novo à Distribuição NF-e; vazio se já pode (ou se a
    /// varredura não tem essa regra).
    virtual std::optional<QDateTime> ProximaConsulta(int emitente) {
        static_cast<void>(emitente);
        return std::nullopt;
    }
};

} // namespace quenvar::data
