// SPDX-License-Identifier: Apache-2.0
// TLeitor::rElementos: todos os elementos de um nome numa passada, e os atributos de cada um.
#include "dfe/xml/BuscaTexto.h"
#include "dfe/xml/Leitor.h"
#include "dfe/xml/Texto.h"

#include <cstdint>

namespace quenvar::dfe {

using namespace busca;

std::vector<TElemento> TLeitor::rElementos(std::string_view Tag) const {
    std::vector<TElemento> r;
    Tag = Aparar(Tag);
    if (Tag.empty())
        return r;
    const std::string_view g = FGrupo.Ver();
    const size_t n = Tag.size();
    // Os '<' do grupo: os já conhecidos por rExtrai, ou uma varredura.
    const bool conhecidos = FGrupo.NMenores >= 0;
    const uint32_t* lista = FGrupo.Menores;
    const uint32_t* const fimLista = lista + (conhecidos ? FGrupo.NMenores : 0);
    auto proximo = [&](size_t desde) -> size_t {
        if (!conhecidos)
            return ProximoMenor(g, desde);
        return lista != fimLista ? *lista++ : npos;
    };
    if (conhecidos)
        r.reserve(static_cast<size_t>(FGrupo.NMenores) / 2); // cada elemento tem ao menos dois '<'
    size_t inicio = npos;                                    // '<' da tag de início do elemento aberto
    for (size_t q = proximo(0); q != npos; q = proximo(q + 1)) {
        if (q + 2 + n >= g.size())
            break;
        if (inicio == npos) {
            const char depois = g[q + 1 + n];
            if ((depois == '>' || EhBranco(depois)) && Iguais(g.substr(q + 1, n), Tag))
                inicio = q;
        } else if (g[q + 1] == '/' && g[q + 2 + n] == '>' && Iguais(g.substr(q + 2, n), Tag)) {
            // Como em rCampo: com aspas sem fim na tag, o conteúdo começa no último '>' antes
            // da tag de fim.
            size_t fimTag = FimDaTag(g, inicio, q);
            if (fimTag == npos)
                fimTag = g.substr(0, q).rfind('>');
            if (fimTag != npos && fimTag > inicio) {
                TElemento& e = r.emplace_back();
                e.Texto = g.substr(inicio, q + 3 + n - inicio);
                e.TagInicio = g.substr(inicio, fimTag + 1 - inicio);
                e.Conteudo = Aparar(g.substr(fimTag + 1, q - fimTag - 1));
            }
            inicio = npos;
        }
    }
    return r;
}

std::string TElemento::Atributo(std::string_view nome) const {
    nome = Aparar(nome);
    const std::string_view t = TagInicio;
    if (nome.empty())
        return {};
    // O nome, depois de um branco e seguido de '=' (brancos entre eles valem), e o valor entre as
    // aspas seguintes.
    for (size_t p = ProcurarCurto(t, nome, 1); p != npos; p = ProcurarCurto(t, nome, p + 1)) {
        if (!EhBranco(t[p - 1]))
            continue;
        size_t i = p + nome.size();
        while (i < t.size() && EhBranco(t[i]))
            ++i;
        if (i >= t.size() || t[i] != '=')
            continue;
        ++i;
        while (i < t.size() && EhBranco(t[i]))
            ++i;
        if (i >= t.size() || (t[i] != '"' && t[i] != '\''))
            continue;
        const char aspa = t[i++];
        const size_t inicio = i;
        bool decodificar = false;
        i = FimDoValor(t, i, aspa, decodificar);
        if (i >= t.size())
            return {};
        const std::string_view valor = t.substr(inicio, i - inicio);
        return decodificar ? ReverterFiltroTextoXML(valor) : std::string(Aparar(valor));
    }
    return {};
}

} // namespace quenvar::dfe
