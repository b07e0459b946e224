// SPDX-License-Identifier: Apache-2.0
// TCTeEnvEvento: a chamada de envio do evento do CT-e (prestação de serviço em desacordo).
#pragma once

#include "dfe/eventos/EventoCTe.h"
#include "dfe/eventos/RetEvento.h"
#include "dfe/webservices/CTeWebService.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quenvar::dfe {

/// Envia o primeiro evento de EventoCTe, assinado e validado pelos esquemas do leiaute
/// configurado. No leiaute 3.00 o envelope leva o cabeçalho cteCabecMsg; no 4.00 (serviços
/// "…V4") não há cabeçalho: versão e UF vão na própria mensagem. Verdadeiro com cStat de 134 a 136.
class TCTeEnvEvento : public TCTeWebService {
public:
    explicit TCTeEnvEvento(TFiscalCTe& AOwner);
    ~TCTeEnvEvento() override;

    std::string NomeClasse() const override { return "TCTeEnvEvento"; }
    void Clear() override;

    int64_t idLote = 0;
    TEventoCTe& Evento();
    int cStat = 0;
    std::string xMotivo;
    TTipoAmbiente TpAmb = taHomologacao;
    std::string CNPJ;
    std::string IE;
    TRetEventoCTe& EventoRetorno() { return *FEventoRetorno; }
    const TRetEventoCTe& EventoRetorno() const { return *FEventoRetorno; }

protected:
    void DefinirURL() override;
    void DefinirServicoEAction() override;
    void DefinirDadosMsg() override;
    void DefinirEnvelopeSoap() override;
    bool TratarResposta() override;
    std::string GerarMsgLog() override;
    std::string GerarPrefixoArquivo() override;

private:
    bool Versao4() const;
    std::unique_ptr<TRetEventoCTe> FEventoRetorno;
};

} // namespace quenvar::dfe
