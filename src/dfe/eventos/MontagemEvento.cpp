// SPDX-License-Identifier: Apache-2.0
// Peças de texto das chamadas de evento.
#include "dfe/eventos/MontagemEvento.h"

#include "dfe/eventos/InfEvento.h"
#include "dfe/xml/Leitor.h"
#include "dfe/xml/Texto.h"

namespace quenvar::dfe {

namespace {

// Trims only space, tab, CR and LF from both ends, narrowing the view without copying.
std::string_view Aparado(std::string_view s) {
    const auto branco = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && branco(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && branco(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string MontarProcEvento(std::string_view raiz, std::string_view evento, std::string_view retorno,
                             std::string_view ns, std::string_view versao, std::string_view pedidoAssinado, int i,
                             std::string_view resposta, int j) {
    const std::string v(versao);
    // The root carries versao and then xmlns; the inner event element gets only versao.
    std::string r = "<" + std::string(raiz) + " versao=\"" + v + "\" xmlns=\"" + std::string(ns) + "\">";
    r += "<" + std::string(evento) + " versao=\"" + v + "\">";
    // The i-th infEvento and the i-th SignedInfo, SignatureValue and KeyInfo are taken by
    // position. The signed request must therefore hold its events in lot order, each with one
    // signature.
    r += ElementoInteiro(pedidoAssinado, "infEvento", i);
    // The Signature wrapper is rebuilt here with the DSig namespace, and only the three children
    // taken below are carried into it.
    r += "<Signature xmlns=\"" + std::string(CNameSpaceDSig) + "\">";
    r += ElementoInteiro(pedidoAssinado, "SignedInfo", i);
    r += ElementoInteiro(pedidoAssinado, "SignatureValue", i);
    r += ElementoInteiro(pedidoAssinado, "KeyInfo", i);
    r += "</Signature></" + std::string(evento) + ">";
    r += "<" + std::string(retorno) + " versao=\"" + v + "\">";
    // The response's infEvento is chosen by the separate index j, so it need not sit at the same
    // position as the request's event.
    r += ElementoInteiro(resposta, "infEvento", j);
    r += "</" + std::string(retorno) + "></" + std::string(raiz) + ">";
    return r;
}

} // namespace

std::string ElementoInteiro(std::string_view texto, std::string_view nome, int item) {
    TLeitor l;
    // A fresh TLeitor parses the whole text on every call, so each extraction costs one full
    // parse.
    l.Arquivo(std::string(texto));
    return std::string(l.rExtrai(1, nome, {}, item));
}

std::vector<std::string> CortarEventos(std::string_view texto, std::string_view fim) {
    std::vector<std::string> pedacos;
    size_t de = 0;
    while (true) {
        const size_t p = texto.find(fim, de);
        if (p == std::string_view::npos)
            break;
        // Each piece includes its end marker. For example, "<a/></evento><b/></evento>x" gives two
        // pieces and drops "x".
        pedacos.emplace_back(texto.substr(de, p + fim.size() - de));
        de = p + fim.size();
    }
    return pedacos;
}

std::string DetalheEventoNFe(std::string_view eventoSemAssinatura, std::string_view versao) {
    // Only the first detEvento's inner text is used, which is why the caller passes one event
    // piece at a time.
    return "<detEvento versao=\"" + std::string(versao) + "\" xmlns=\"" + std::string(CNameSpaceNFe) + "\">" +
           SeparaDados(eventoSemAssinatura, "detEvento") + "</detEvento>";
}

std::string DetalheEventoCTe(std::string_view eventoAssinado, std::string_view grupo) {
    const std::string det = SeparaDados(eventoAssinado, "detEvento");
    const std::string g(grupo);
    // The search is for exactly "<grupo>", so the group's opening tag must carry no attributes.
    const std::string conteudo = RetornarConteudoEntre(det, "<" + g + ">", "</" + g + ">");
    // Whitespace around the group's content is trimmed before it is wrapped with the declaration
    // and namespace.
    return std::string(CUTF8DeclaracaoXML) + "<" + g + " xmlns=\"" + std::string(CNameSpaceCTe) + "\">" +
           std::string(Aparado(conteudo)) + "</" + g + ">";
}

std::string MontarProcEventoNFe(std::string_view versao, std::string_view pedidoAssinado, int i,
                                std::string_view resposta, int j) {
    return MontarProcEvento("procEventoNFe", "evento", "retEvento", CNameSpaceNFe, versao, pedidoAssinado, i, resposta,
                            j);
}

std::string MontarProcEventoCTe(std::string_view versao, std::string_view pedidoAssinado, int i,
                                std::string_view resposta, int j) {
    return MontarProcEvento("procEventoCTe", "eventoCTe", "retEventoCTe", CNameSpaceCTe, versao, pedidoAssinado, i,
                            resposta, j);
}

} // namespace quenvar::dfe
