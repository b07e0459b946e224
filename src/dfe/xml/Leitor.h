// SPDX-License-Identifier: Apache-2.0
// TLeitor: leitor de XML por busca de texto, que acha elementos por nome e ocorrência sem montar
// árvore. Não interpreta entidades externas nem acessa a rede: só procura texto.
#pragma once

#include "dfe/xml/Erros.h"
#include "dfe/xml/TipoCampo.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quenvar::dfe {

/// Um elemento achado por TLeitor::rElementos: fatias do texto em leitura, sem cópia (valem
/// enquanto ele não for trocado).
struct TElemento {
    std::string_view Texto;     ///< da tag de início até o fim da tag de fim
    std::string_view TagInicio; ///< "<nome ...>"
    std::string_view Conteudo;  ///< entre as tags, aparado, como está no texto (sem decodificar)

    /// Valor do atributo na tag de início (entidades decodificadas e aparado), ou vazio. O nome
    /// vale depois de um branco e seguido de '='; como em rAtributo, não se olha se está dentro
    /// do valor de outro atributo.
    std::string Atributo(std::string_view nome) const;
};

/// Leitor de respostas e documentos. Níveis: o nível 0 é o Arquivo; rExtrai no nível n lê o
/// nível n − 1 e grava o nível n (1 a 10). Os textos dos níveis e do grupo são fatias do mesmo
/// texto carregado, sem cópia.
class TLeitor {
public:
    static constexpr int CNiveis = 11;

    TLeitor();
    TLeitor(const TLeitor& outro);
    TLeitor& operator=(const TLeitor& outro);
    TLeitor(TLeitor&&) noexcept = default;
    TLeitor& operator=(TLeitor&&) noexcept = default;
    ~TLeitor() = default;

    /// O texto inteiro em leitura (nível 0).
    std::string_view Arquivo() const;
    /// Troca o texto em leitura; ele passa a ser também o grupo atual e a pilha de grupos é esvaziada.
    void Arquivo(std::string texto);
    /// Como acima, compartilhando um texto que não muda (sem cópia).
    void Arquivo(std::shared_ptr<const std::string> texto);
    /// O grupo atual: o texto do último elemento extraído.
    std::string_view Grupo() const;
    /// Troca o grupo atual por um texto dado.
    void Grupo(std::string texto);
    /// Texto de um nível (vazio fora de 0..10).
    std::string_view Nivel(int nivel) const;

    /// Falso: decimais lidos como escritos. Verdadeiro: o campo traz só dígitos e os últimos N
    /// são as casas decimais.
    bool FloatIsIntString = false;

    /// O item-ésimo elemento TagInicio (a partir de 1) dentro do nível `nivel` − 1, da tag de
    /// início até a de fim (TagFim vazio = TagInicio), ou vazio. Achado, vira o grupo atual e o
    /// nível `nivel`. Elementos aninhados de mesmo nome não são suportados.
    /// O texto devolvido vale enquanto o Arquivo (ou o Grupo dado por texto) não for trocado.
    std::string_view rExtrai(int nivel, std::string_view TagInicio, std::string_view TagFim = {}, int item = 1);

    /// Valor do primeiro elemento TAG do grupo atual, convertido pelo tipo. TAGparada nomeia um
    /// elemento antes do qual TAG deve começar. Ausente: texto vazio, 0 ou data zero.
    /// Lança EConversao para tipo sem leitura e para partes de data ou hora não numéricas.
    TValorCampo rCampo(TTipoCampo Tipo, std::string_view TAG, std::string_view TAGparada = {});

    /// Todos os elementos Tag do grupo atual, na ordem, numa passada só; o grupo e os níveis não
    /// mudam. Para os laços sobre muitos itens (os docZip de uma resposta), que com rExtrai
    /// pagariam a localização de cada um e a busca de cada atributo no item inteiro. Como em
    /// rExtrai, a tag de fim é a primeira "</Tag>" depois do início, elementos aninhados de mesmo
    /// nome não são suportados e um elemento sem fim (texto truncado) não entra.
    std::vector<TElemento> rElementos(std::string_view Tag) const;

    /// O campo CNPJ, ou o CPF quando CNPJ está vazio ou em branco.
    std::string rCampoCNPJCPF(std::string_view TAGparada = {});

    /// Valor de um atributo no grupo atual (Tag, se dado e presente, limita a busca a partir dele).
    std::string rAtributo(std::string_view Atributo, std::string_view Tag = {});

    /// Empilha o grupo atual.
    void GroupStore();
    /// O grupo do topo da pilha vira o atual (desempilhado com ARemoveLast); sem grupos
    /// guardados, o Arquivo.
    void GroupRestore(bool ARemoveLast = true);

    /// Lê o arquivo inteiro para Arquivo. Lança std::runtime_error se não puder lê-lo.
    void CarregarArquivo(const std::filesystem::path& caminho);
    /// Lê o fluxo inteiro para Arquivo.
    void CarregarArquivo(std::istream& fluxo);

private:
    // Fatia de um texto imutável compartilhado.
    struct TFatia {
        const std::string* Texto = nullptr; // um dos textos de FTextos
        size_t Inicio = 0;
        size_t Tamanho = 0;
        // Posições (na fatia) de todos os '<' dela, quando rExtrai já as viu (NMenores < 0:
        // desconhecidas). Apontam para FMenores do nível de onde a fatia veio. Poupam rCampo e o
        // rExtrai do nível seguinte de varrer o mesmo texto de novo.
        const uint32_t* Menores = nullptr;
        std::ptrdiff_t NMenores = -1;
        std::string_view Ver() const {
            return Texto ? std::string_view(*Texto).substr(Inicio, Tamanho) : std::string_view();
        }
    };
    // Onde terminou a última ocorrência lida em cada nível, para que o laço item = 1, 2, 3...
    // continue de onde parou em vez de recomeçar do início do texto.
    struct TContinuacao {
        const std::string* Texto = nullptr;
        size_t Inicio = 0;
        size_t Tamanho = 0;
        std::string TagFim;
        int Item = 0;
        size_t Depois = 0;          // posição (na fatia de origem) logo após a tag de fim do item
        std::ptrdiff_t Cursor = -1; // índice, na lista de '<' da origem, do primeiro depois dela
    };

    // Donos dos textos lidos: o Arquivo e os grupos dados por texto. As fatias apontam para eles
    // sem contar referências (cópia de fatia sem operação atômica).
    std::vector<std::shared_ptr<const std::string>> FTextos;
    std::array<TFatia, CNiveis> FNiveis;
    // Os '<' de cada nível (ver TFatia::Menores) e o rascunho em que rExtrai monta a lista nova.
    std::array<std::vector<uint32_t>, CNiveis> FMenores;
    std::vector<uint32_t> FMenoresNovos;
    std::array<TContinuacao, CNiveis> FContinuacao;
    TFatia FGrupo;
    std::vector<TFatia> FPilha;
};

} // namespace quenvar::dfe
