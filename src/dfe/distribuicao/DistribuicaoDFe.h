// SPDX-License-Identifier: Apache-2.0
// TDistribuicaoDFe: a chamada da Distribuição DF-e (NF-e e CT-e) sobre o quadro das chamadas.
#pragma once

#include "dfe/distribuicao/RetDistDFeInt.h"
#include "dfe/webservices/CTeWebService.h"
#include "dfe/webservices/NFeWebService.h"

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace quenvar::dfe {

/// A mesma chamada sobre a base da NF-e ou do CT-e (instanciada só para as duas).
template <class TBase> class TDistribuicaoDFe : public TBase {
public:
    using TOwner = std::conditional_t<TBase::EhCTe, TFiscalCTe, TFiscalNFe>;
    explicit TDistribuicaoDFe(TOwner& AOwner);
    ~TDistribuicaoDFe() override;

    std::string NomeClasse() const override { return "TDistribuicaoDFe"; }
    void Clear() override;

    int cUFAutor = 0;
    std::string CNPJCPF;
    std::string ultNSU;
    std::string NSU;
    std::string chDFe; ///< chNFe (NF-e) ou chCTe (CT-e)

    /// A resposta da última chamada (continua legível depois de uma exceção).
    TRetDistDFeInt& retDistDFeInt() { return *FretDistDFeInt; }
    /// Nomes (sem pasta) dos documentos da última resposta que receberam nome.
    const std::vector<std::string>& listaArqs() const { return FlistaArqs; }
    /// Pasta + nome do último documento tratado.
    const std::string& NomeArq() const { return FNomeArq; }
    /// Pasta + nome de cada documento da última resposta, na ordem de docZip (vazio quando não teve
    /// nome). O registro da segunda leitura não guarda NomeArq; quem lista a resposta usa este.
    const std::vector<std::string>& NomesArqItens() const { return FNomesArqItens; }

protected:
    void DefinirURL() override;
    void DefinirServicoEAction() override;
    void DefinirDadosMsg() override;
    bool TratarResposta() override;
    std::string GerarMsgLog() override;
    std::string IdentificacaoArquivo() override;
    std::string GerarMsgErro(const std::exception& E) override;

private:
    std::string TpDFe() const { return TBase::EhCTe ? "CTe" : "NFe"; }
    std::string GerarPathDistribuicao(const TdocZipCollectionItem& item);

    std::unique_ptr<TRetDistDFeInt> FretDistDFeInt;
    std::vector<std::string> FlistaArqs;
    std::vector<std::string> FNomesArqItens;
    std::string FNomeArq;
};

using TNFeDistribuicaoDFe = TDistribuicaoDFe<TNFeWebService>;
using TCTeDistribuicaoDFe = TDistribuicaoDFe<TCTeWebService>;
extern template class TDistribuicaoDFe<TNFeWebService>;
extern template class TDistribuicaoDFe<TCTeWebService>;

} // namespace quenvar::dfe
