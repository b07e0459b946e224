// SPDX-License-Identifier: Apache-2.0
// TConhecimentos: a lista de CT-e carregados do componente do CT-e, e Conhecimento, um item.
#pragma once

#include "documents/cte/CTe.h"

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quenvar::dfe {
class TFiscalDFe;
class TFiscalCTe;
} // namespace quenvar::dfe

namespace quenvar::documents::cte {

class TConhecimentos;

/// O DACTE ligado à lista (o relatório fica numa camada acima, que implementa esta interface).
class TDACTEVinculado {
public:
    virtual ~TDACTEVinculado() = default;
    /// Imprime ACTe, ou todos os CT-e da lista quando nulo.
    virtual void ImprimirDACTe(const TConhecimentos& lista, const TCTe* ACTe) = 0;
    /// Tipo de impressão que um item novo recebe em ide.tpImp.
    virtual TpcnTipoImpressao TipoImpressao() const { return tiSemGeracao; }
};

class Conhecimento {
public:
    explicit Conhecimento(const TConhecimentos& ALista);

    TCTe CTe;
    /// O texto como carregado, em UTF-8 e com a declaração XML UTF-8 na frente.
    std::string XMLOriginal;
    /// Igual a XMLOriginal quando ele traz assinatura; senão vazio.
    std::string XMLAssinado;
    std::filesystem::path NomeArq;

    int cStat() const { return CTe.procCTe.cStat; }
    const std::string& Msg() const { return CTe.procCTe.xMotivo; }
    /// Os dígitos de infCTe.Id.
    std::string NumID() const;
    bool Confirmado() const;
    bool Processado() const;
    bool Cancelado() const;

    /// Lê um CT-e (texto já decodificado) para este item: volta aos valores iniciais, decodifica
    /// as entidades e lê. Lança as falhas do leitor (atributos Id e versao).
    bool LerXML(std::string_view AXML);
    /// Imprime só este item pelo DACTE ligado; sem DACTE: "Componente DACTE não associado.".
    void Imprimir() const;

private:
    void ValoresIniciais();
    const TConhecimentos& FLista;
};

class TConhecimentos {
public:
    /// O dono tem de ser o componente do CT-e: "AOwner deve ser do tipo TFiscalCTe".
    explicit TConhecimentos(dfe::TFiscalDFe* AOwner);
    TConhecimentos(const TConhecimentos&) = delete;
    TConhecimentos& operator=(const TConhecimentos&) = delete;

    dfe::TFiscalCTe& Owner() const { return *FOwner; }
    TDACTEVinculado* DACTE = nullptr;

    int Count() const { return static_cast<int>(FItens.size()); }
    Conhecimento& Items(int i) { return *FItens.at(static_cast<size_t>(i)); }
    const Conhecimento& Items(int i) const { return *FItens.at(static_cast<size_t>(i)); }
    void Clear() { FItens.clear(); }
    Conhecimento& Add();

    /// Todos os CT-e do arquivo; verdadeiro quando a lista tem ao menos um depois. O arquivo é
    /// lido como está: sem declaração UTF-8, como texto de um byte por caractere (Windows-1252).
    /// Arquivo ausente ou ilegível: std::runtime_error com o caminho.
    bool LoadFromFile(const std::filesystem::path& CaminhoArquivo);
    /// Os documentos do texto (bytes do arquivo), um depois do outro.
    bool LoadFromString(std::string_view AXMLString);
    bool LoadFromStream(std::istream& AStream);

    /// Imprime todos pelo DACTE ligado; sem DACTE: "Componente DACTE não associado.".
    void Imprimir() const;

private:
    dfe::TFiscalCTe* FOwner;
    std::vector<std::unique_ptr<Conhecimento>> FItens;
};

} // namespace quenvar::documents::cte
