// SPDX-License-Identifier: Apache-2.0
// TEnvEvento: a chamada de envio de eventos, uma só para a NF-e (TNFeEnvEvento, lote de
// manifestações) e para o CT-e (TCTeEnvEvento, prestação de serviço em desacordo).
#pragma once

#include "dfe/eventos/EventoCTe.h"
#include "dfe/eventos/EventoNFe.h"
#include "dfe/eventos/RetEvento.h"
#include "dfe/eventos/TiposEvento.h"
#include "dfe/webservices/CTeWebService.h"
#include "dfe/webservices/NFeWebService.h"

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

namespace quenvar::dfe {

/// Envia o lote do componente (já conferido por EnviarEvento), assinado e validado pelos
/// esquemas antes de qualquer tráfego; cada evento respondido recebe o seu resultado e o
/// documento de evento processado.
///
/// NF-e: todos os eventos do lote num envEvento, verdadeiro com cStat 128; o procEventoNFe só
/// para os registrados (135, 136, 155). CT-e: o primeiro evento num eventoCTe, verdadeiro com
/// cStat de 134 a 136; no leiaute 3.00 o envelope leva o cabeçalho cteCabecMsg, no 4.00 (serviços
/// "…V4") não há cabeçalho: versão e UF vão na própria mensagem.
template <class TBase> class TEnvEvento : public TBase {
public:
    static constexpr bool EhCTe = TBase::EhCTe;
    using TOwner = std::conditional_t<EhCTe, TFiscalCTe, TFiscalNFe>;
    using TLote = std::conditional_t<EhCTe, TEventoCTe, TEventoNFe>;
    using TRetorno = std::conditional_t<EhCTe, TRetEventoCTe, TRetEventoNFe>;
    using TSchema = std::conditional_t<EhCTe, TSchemaCTe, TSchemaEventoNFe>;

    explicit TEnvEvento(TOwner& AOwner);
    ~TEnvEvento() override;

    std::string NomeClasse() const override { return EhCTe ? "TCTeEnvEvento" : "TNFeEnvEvento"; }
    void Clear() override;

    int64_t idLote = 0;
    /// O lote do componente (não é desta chamada).
    TLote& Evento();
    int cStat = 0;
    std::string xMotivo;
    TTipoAmbiente TpAmb = taHomologacao;
    std::string CNPJ;
    std::string IE;
    /// A resposta inteira do último envio.
    TRetorno& EventoRetorno() { return *FEventoRetorno; }
    const TRetorno& EventoRetorno() const { return *FEventoRetorno; }

protected:
    void DefinirURL() override;
    void DefinirServicoEAction() override;
    void DefinirDadosMsg() override;
    void DefinirEnvelopeSoap() override;
    bool TratarResposta() override;
    std::string GerarMsgLog() override;
    std::string GerarPrefixoArquivo() override;

private:
    TOwner& Owner() const { return static_cast<TOwner&>(this->FPDFeOwner); }
    /// Versão pedida ao serviço: a do leiaute configurado.
    double VersaoDF() const;
    /// Assina o texto gerado pelo lote privado, guarda-o em FPDadosMsg e o valida (mensagem e
    /// detalhe) pelos esquemas; lança na falha.
    void AssinarEValidar(TLote& privado, TSchema schema);
    bool Versao4() const;

    std::unique_ptr<TRetorno> FEventoRetorno;
};

using TNFeEnvEvento = TEnvEvento<TNFeWebService>;
using TCTeEnvEvento = TEnvEvento<TCTeWebService>;
extern template class TEnvEvento<TNFeWebService>;
extern template class TEnvEvento<TCTeWebService>;

} // namespace quenvar::dfe
