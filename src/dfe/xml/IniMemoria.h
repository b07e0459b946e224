// SPDX-License-Identifier: Apache-2.0
// Arquivo INI em memória que guarda a ordem das sessões e das chaves.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quenvar::dfe {

/// INI lido de um texto: uma entrada por linha, "[sessão]", "chave=valor", linhas começando
/// com ";" são comentários. Sessões e chaves mantêm a ordem do texto; os nomes são comparados
/// sem diferença de maiúsculas (ASCII). Sessões repetidas somam suas chaves à primeira; numa
/// chave repetida vale a primeira.
class TIniMemoria {
public:
    using TEntrada = std::pair<std::string, std::string>;

    TIniMemoria() = default;
    explicit TIniMemoria(std::string_view texto) { Carregar(texto); }

    /// Substitui o conteúdo pelo texto dado.
    void Carregar(std::string_view texto);
    void Limpar() { FSecoes.clear(); }

    bool ExisteSecao(std::string_view secao) const;
    /// Valor da chave, ou `padrao` quando a sessão ou a chave não existe.
    std::string LerTexto(std::string_view secao, std::string_view chave, std::string_view padrao = {}) const;
    /// Nomes das sessões, na ordem.
    std::vector<std::string> Secoes() const;
    /// Entradas de uma sessão, na ordem (vazio quando ela não existe).
    const std::vector<TEntrada>& Entradas(std::string_view secao) const;

    /// Comparação de nomes sem diferença de maiúsculas.
    static bool MesmoNome(std::string_view a, std::string_view b);

private:
    struct TSecao {
        std::string Nome;
        std::vector<TEntrada> Entradas;
    };
    const TSecao* Achar(std::string_view secao) const;
    std::vector<TSecao> FSecoes;
};

} // namespace quenvar::dfe
