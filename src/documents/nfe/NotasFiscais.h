// SPDX-License-Identifier: Apache-2.0
// Lista de documentos NF-e carregados de arquivos XML (para imprimir) e o documento de cada item.
#pragma once

#include "documents/nfe/NFe.h"

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quenvar::documents::nfe {

/// Valores com que cada item novo começa (vêm da configuração do componente NF-e).
struct TPadroesNFe {
    int modelo = 55;
    double Versao = 4.00;
    TpcnTipoAmbiente tpAmb = taProducao;
    TpcnTipoEmissao tpEmis = teNormal;
    TpcnTipoImpressao tpImp = tiRetrato;
};

class TNotasFiscais;

/// O DANFE ligado à lista (o relatório fica numa camada acima, que implementa esta interface).
class TDANFEVinculado {
public:
    virtual ~TDANFEVinculado() = default;
    /// Imprime ANFe, ou todas as NF-e da lista quando nulo.
    virtual void ImprimirDANFE(const TNotasFiscais& lista, const TNFe* ANFe) = 0;
};

/// Um documento da lista.
class NotaFiscal {
public:
    explicit NotaFiscal(const TPadroesNFe& padroes = {});

    TNFe NFe;
    std::string XMLOriginal; ///< UTF-8 com declaração
    std::string XMLAssinado; ///< igual a XMLOriginal quando há "<signature" (qualquer caixa)
    std::string NomeArq;

    int cStat() const { return NFe.procNFe.cStat; }
    const std::string& Msg() const { return NFe.procNFe.xMotivo; }
    /// Os dígitos de infNFe.ID (a chave de acesso).
    std::string NumID() const;
    bool Confirmada() const;
    bool Processada() const { return Confirmada(); }
    bool Cancelada() const;

    /// Lê um documento no item (sobrescreve campos e esvazia as coleções antes). Lança
    /// std::runtime_error com "Não encontrei o atributo: Id" / "...: versao"; o que já foi
    /// lido fica no item.
    bool LerXML(std::string_view AXML);

private:
    TPadroesNFe FPadroes;
};

/// Coleção de documentos, na ordem em que foram carregados.
class TNotasFiscais {
public:
    explicit TNotasFiscais(TPadroesNFe padroes = {}) : FPadroes(padroes) {}

    int Count() const { return static_cast<int>(FItens.size()); }
    NotaFiscal& Items(int i) { return *FItens.at(static_cast<size_t>(i)); }
    const NotaFiscal& Items(int i) const { return *FItens.at(static_cast<size_t>(i)); }
    void Clear() { FItens.clear(); }
    NotaFiscal& Add();

    /// Todo documento NF-e do arquivo; verdadeiro quando a lista tem ao menos um depois.
    /// Arquivo ausente ou ilegível: std::runtime_error com o erro do sistema; nada entra.
    bool LoadFromFile(const std::filesystem::path& CaminhoArquivo, bool AGerarNFe = false);
    /// O mesmo a partir do texto (vários documentos, um depois do outro).
    bool LoadFromString(std::string_view AXMLString, bool AGerarNFe = false);
    bool LoadFromStream(std::istream& AStream, bool AGerarNFe = false);

    TDANFEVinculado* DANFE = nullptr;
    /// Imprime todas pelo DANFE ligado; sem DANFE: "Componente DANFE não associado.".
    void Imprimir() const;

private:
    TPadroesNFe FPadroes;
    std::vector<std::unique_ptr<NotaFiscal>> FItens;
};

} // namespace quenvar::documents::nfe
