// SPDX-License-Identifier: Apache-2.0
// Leitura estrita e rápida do XML na forma em que os documentos fiscais circulam (UTF-8, nomes
// sem prefixo — prefixos só declarados, como o xmlns:xsi da distribuição —, CDATA permitido; sem
// DTD, comentários, instruções de processamento, referências numéricas nem CR), numa árvore leve
// sobre o próprio texto, com a forma canônica C14N 1.0 de um elemento. Qualquer coisa fora dessa
// forma é recusada (nulo) e quem chama usa a libxml2: esta leitura nunca adivinha nem aceita o que
// a libxml2 recusaria. Uso interno da camada.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenvar::security::xml {

class TArvoreSimples {
public:
    /// Elemento ou trecho de texto; só os elementos são expostos a quem navega.
    struct TNo {
        std::string_view nome;  ///< nome local (elemento)
        std::string_view ns;    ///< namespace padrão em escopo (elemento); vazio se nenhum
        std::string_view texto; ///< texto como está no arquivo, com as entidades (trecho de texto)
        int32_t pai = -1, proximo = -1, primeiro = -1;
        uint32_t atributo0 = 0, atributos = 0;
        uint32_t declaracao0 = 0, declaracoes = 0; ///< xmlns:prefixo declarados no elemento
        bool elemento = false;
        bool cdata = false; ///< trecho CDATA: o texto vale como está, sem entidades
    };

    /// A árvore do texto, que precisa viver mais que ela; nulo se o texto sair da forma simples
    /// (ou não for XML bem formado).
    static std::optional<TArvoreSimples> Ler(std::string_view texto);

    const TNo* Raiz() const { return &FNos.front(); }
    /// Primeiro filho elemento (nulo se não houver) e o próximo irmão elemento.
    const TNo* PrimeiroFilho(const TNo* no) const;
    const TNo* Proximo(const TNo* no) const;
    /// Valor do atributo sem namespace, com as entidades resolvidas; nulo se não houver.
    std::optional<std::string> Atributo(const TNo* no, std::string_view nome) const;
    /// Texto de todos os descendentes, com as entidades resolvidas.
    std::string Conteudo(const TNo* no) const;
    /// C14N 1.0 inclusiva, sem comentários, do elemento e seus descendentes (o elemento como ápice
    /// de um subconjunto do documento: recebe o namespace em escopo).
    std::string Canonica(const TNo* no) const;

private:
    struct TAtributo {
        std::string_view nome, valor; ///< valor como está no arquivo
    };
    struct TDeclaracao {
        std::string_view prefixo, uri;
    };
    const TNo* No(int32_t i) const { return i < 0 ? nullptr : &FNos[static_cast<size_t>(i)]; }
    void Escrever(const TNo* no, std::string_view nsPai, bool apice, std::string& saida) const;
    /// URI do prefixo em escopo no elemento (vazio se não declarado).
    std::string_view Prefixo(const TNo* no, std::string_view prefixo) const;

    std::vector<TNo> FNos; ///< em ordem de documento; o primeiro é a raiz
    std::vector<TAtributo> FAtributos;
    std::vector<TDeclaracao> FDeclaracoes;
};

} // namespace quenvar::security::xml
