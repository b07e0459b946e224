// SPDX-License-Identifier: Apache-2.0
#include "security/ArvoreXmlSimples.h"

#include <algorithm>
#include <array>

namespace quenvar::security::xml {

namespace {

// Acima disto a libxml2 decide, com os limites dela (tamanho de texto, profundidade).
constexpr size_t kTamanhoMaximo = 4u << 20;
// Start tags are refused once this many elements are already open, so a 65th level of nesting
// sends the document to libxml2.
constexpr size_t kProfundidadeMaxima = 64;

constexpr std::string_view kNsXml = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kNsXmlns = "http://www.w3.org/2000/xmlns/";

// White space as the reader and Conferir see it: between attributes, around '=', inside the
// declaration and after the root element.
bool Branco(char c) {
    return c == ' ' || c == '\t' || c == '\n'; // CR já foi recusado
}
// Name-start test for ASCII letters and underscore. The colon is not in the set, so a prefixed
// name stops at its ':' and Nome then refuses it.
constexpr bool Letra(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
// Lookup table for the later characters of a name, filled at compile time for codes below 128
// only. Every byte from 0x80 up stays false, so a non-ASCII byte ends the ASCII part of a name.
constexpr auto kParteNome = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 128; ++c)
        t[static_cast<size_t>(c)] = Letra(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
    return t;
}();
// The cast to unsigned char makes bytes from 0x80 up reach Letra as 128–255, where they fail,
// rather than as negative values.
bool InicioNome(char c) {
    return Letra(static_cast<unsigned char>(c));
}
bool ParteNome(char c) {
    return kParteNome[static_cast<unsigned char>(c)];
}

// Cursor over the whole source text, with p as an offset into t. Every string_view it hands out
// points into t, which is why the tree needs the text to outlive it.
struct TLeitor {
    std::string_view t;
    size_t p = 0;

    bool Fim() const { return p >= t.size(); }
    // Returns '\0' at the end, so callers can test the current character without checking Fim
    // first; '\0' matches none of the characters they look for.
    char C() const { return p < t.size() ? t[p] : '\0'; }
    void Brancos() {
        while (p < t.size() && Branco(t[p]))
            ++p;
    }
    // Advances only on a full match, so a failed probe such as Literal("<?xml") leaves p where it
    // was.
    bool Literal(std::string_view s) {
        if (t.substr(p, s.size()) != s)
            return false;
        p += s.size();
        return true;
    }
    // Nome ASCII sem prefixo; com prefixo (ou não ASCII) fica fora da forma simples.
    bool Nome(std::string_view& nome) {
        const size_t ini = p;
        if (p >= t.size() || !InicioNome(t[p]))
            return false;
        while (++p < t.size() && ParteNome(t[p])) {
        }
        // A ':' or a byte of 0x80 or more right after the ASCII part marks a prefixed or non-ASCII
        // name. p is left moved, but every caller then gives up on the whole document.
        if (p < t.size() && (t[p] == ':' || static_cast<unsigned char>(t[p]) >= 0x80))
            return false;
        nome = t.substr(ini, p - ini);
        return true;
    }
    // S? "=" S? e o valor entre aspas simples ou duplas (sem conferir o conteúdo).
    bool Valor(std::string_view& valor) {
        Brancos();
        if (!Literal("="))
            return false;
        Brancos();
        // Only the quote that opened the value can close it, so "it's" in double quotes is kept
        // whole. The value is returned raw and is checked later by Conferir.
        const char aspas = C();
        if (aspas != '"' && aspas != '\'')
            return false;
        // ++p skips the opening quote before the search. On success p ends just past the closing
        // quote.
        const size_t fim = t.find(aspas, ++p);
        if (fim == std::string_view::npos)
            return false;
        valor = t.substr(p, fim - p);
        p = fim + 1;
        return true;
    }
};

// Uma das cinco entidades predefinidas no começo de s (que começa em '&'): o tamanho da
// referência e o caractere; 0 se for outra coisa.
size_t Entidade(std::string_view s, char& c) {
    // Each entry pairs the full reference, semicolon included, with its character. Numeric
    // references match none of them, so Conferir refuses them.
    static constexpr struct {
        std::string_view ref;
        char c;
    } kEntidades[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
    for (const auto& e : kEntidades)
        if (s.substr(0, e.ref.size()) == e.ref) {
            c = e.c;
            return e.ref.size();
        }
    return 0;
}

// Tamanho da sequência UTF-8 estrita de um caractere XML que começa em s[0] (>= 0x80); 0 se
// inválida (forma longa, metade de par substituto, U+FFFE/U+FFFF, acima de U+10FFFF).
size_t Utf8(std::string_view s) {
    // A byte past the end reads as 0, which fails the continuation test, so a sequence cut off by
    // the end of s gives 0.
    const auto b = [&](size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
    const auto cont = [&](size_t i) { return (b(i) & 0xC0u) == 0x80u; };
    const unsigned c0 = b(0), c1 = b(1);
    // C0 and C1 are excluded because they could only start overlong two-byte forms. For example
    // "é" is C3 A9, which gives 2.
    if (c0 >= 0xC2 && c0 <= 0xDF)
        return cont(1) ? 2 : 0;
    if (c0 >= 0xE0 && c0 <= 0xEF) {
        // After E0, a second byte below A0 is an overlong form. After ED, one of A0 or more
        // encodes U+D800–U+DFFF. EF BF BE and EF BF BF are U+FFFE and U+FFFF.
        if (!cont(1) || !cont(2) || (c0 == 0xE0 && c1 < 0xA0) || (c0 == 0xED && c1 >= 0xA0) ||
            (c0 == 0xEF && c1 == 0xBF && b(2) >= 0xBE))
            return 0;
        return 3;
    }
    if (c0 >= 0xF0 && c0 <= 0xF4) {
        // F0 needs a second byte of 90 or more to avoid an overlong form, and F4 needs one below
        // 90 to stay at or below U+10FFFF.
        if (!cont(1) || !cont(2) || !cont(3) || (c0 == 0xF0 && c1 < 0x90) || (c0 == 0xF4 && c1 >= 0x90))
            return 0;
        return 4;
    }
    // Reached for a stray continuation byte (80–BF) and for the lead bytes C0, C1 and F5–FF.
    return 0;
}

enum class TTrecho { Texto, Atributo, CDATA };

// Texto entre marcas, valor de atributo ou CDATA: caracteres XML em UTF-8 e, fora do CDATA, só as
// cinco entidades. No valor de atributo, tabulação e quebra de linha (que a leitura trocaria por
// espaço) ficam de fora.
bool Conferir(std::string_view s, TTrecho trecho) {
    const bool atributo = trecho == TTrecho::Atributo;
    // ASCII comum (quase todo o texto) passa direto; o resto é olhado um a um.
    static constexpr auto kComum = [] {
        std::array<bool, 256> t{};
        for (int c = 0x20; c < 0x80; ++c)
            t[static_cast<size_t>(c)] = c != '&' && c != '<' && c != ']';
        return t;
    }();
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (kComum[c]) {
            ++i;
        } else if (c >= 0x80) {
            const size_t n = Utf8(s.substr(i));
            if (!n)
                return false;
            i += n;
        } else if (c < 0x20) {
            // Text keeps tab and line feed as they are. In an attribute they are refused, so the
            // canonical output never has to encode them as character references.
            if (atributo || (c != '\t' && c != '\n'))
                return false;
            ++i;
        } else if (trecho == TTrecho::CDATA) {
            ++i;
        } else if (c == '&') {
            char x;
            // Example: in "a&amp;b" at i = 1, Entidade returns 5 and the check resumes at 'b'.
            // "&nbsp;" returns 0, so the span is refused.
            const size_t n = Entidade(s.substr(i), x);
            if (!n)
                return false;
            i += n;
        } else if (c == '<' || (c == ']' && !atributo && s.substr(i, 3) == "]]>")) {
            return false;
        } else {
            ++i;
        }
    }
    return true;
}

// Namespace absoluto e sem nada a escapar; vazio desfaz o padrão herdado.
bool NamespaceSimples(std::string_view v) {
    // An empty value can only come from xmlns="", because Ler refuses empty prefix values before
    // calling this.
    if (v.empty())
        return true;
    if (v.substr(0, 7) != "http://" || v == kNsXml || v == kNsXmlns)
        return false;
    // The allowed set has no '&', '<', '"' or white space, so Escrever copies the URI out without
    // escaping. A URI with a percent sign, a query or the https scheme is refused.
    return std::all_of(v.begin(), v.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
               c == '_' || c == ':' || c == '#' || c == '~' || c == '-';
    });
}

bool IgualSemCaixa(std::string_view a, std::string_view b) {
    // ASCII-only comparison, so "utf-8" and "Utf-8" both match "UTF-8".
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto baixa = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
               return baixa(x) == baixa(y);
           });
}

// Resto da declaração depois de "<?xml": versão 1.0, UTF-8, standalone opcional.
bool Declaracao(TLeitor& l) {
    // Reads one pseudo-attribute, which must follow at least one white-space character. On any
    // failure p goes back, so a missing optional one leaves the reader ready for the next.
    const auto par = [&](std::string_view nome, std::string_view& valor) {
        const size_t antes = l.p;
        l.Brancos();
        if (l.p == antes || !l.Literal(nome) || !l.Valor(valor)) {
            l.p = antes;
            return false;
        }
        return true;
    };
    std::string_view v;
    // The order is fixed: version, then encoding, then standalone. ' version="1.0"
    // encoding="utf-8"?>' is accepted, while ' encoding="UTF-8" version="1.0"?>' fails at the
    // version.
    if (!par("version", v) || v != "1.0")
        return false;
    if (par("encoding", v) && !IgualSemCaixa(v, "UTF-8"))
        return false;
    if (par("standalone", v) && v != "yes" && v != "no")
        return false;
    l.Brancos();
    // Anything else left here, such as another pseudo-attribute, means no "?>" follows and the
    // document is refused.
    return l.Literal("?>");
}

// Appends s to saida with the five references replaced by their characters. The runs between '&'s
// are appended whole.
void Decodificar(std::string_view s, std::string& saida) {
    for (size_t i = 0; i < s.size();) {
        const size_t e = s.find('&', i);
        saida.append(s.substr(i, e == std::string_view::npos ? std::string_view::npos : e - i));
        if (e == std::string_view::npos)
            break;
        char c = '&';
        const size_t n = Entidade(s.substr(e), c);
        saida += c;
        // When no known reference matches, n is 0: the '&' itself was appended and the scan moves
        // one byte on. Texts stored by Ler always match, since Conferir checked them.
        i = e + std::max<size_t>(n, 1);
    }
}

// Forma canônica de um CDATA: vira texto comum.
void EscaparCDATA(std::string_view s, std::string& saida) {
    // C14N writes CDATA content as ordinary text, escaping '&', '<' and '>' while quotes stay
    // literal. For example "a<b" becomes "a&lt;b".
    for (char c : s) {
        switch (c) {
        case '&':
            saida += "&amp;";
            break;
        case '<':
            saida += "&lt;";
            break;
        case '>':
            saida += "&gt;";
            break;
        default:
            saida += c;
            break;
        }
    }
}

// Forma canônica de um texto ou valor de atributo já conferidos (só as cinco entidades).
void Escapar(std::string_view s, bool atributo, std::string& saida) {
    // In text a raw '>' must become &gt;. In an attribute a raw '"', possible when the value was
    // single-quoted, must become &quot;.
    const char aspasOuMaior = atributo ? '"' : '>';
    size_t inicio = 0; // do trecho que vai como está
    for (size_t i = 0; i < s.size();) {
        char c = s[i];
        if (c != '&' && c != aspasOuMaior) {
            ++i;
            continue;
        }
        saida.append(s.data() + inicio, i - inicio);
        // A reference is decoded to its character and re-escaped by the rules below. So &apos;
        // becomes a literal quote, &gt; in an attribute becomes '>', and text "a&gt;&quot;b"
        // becomes a&gt;"b.
        i += c == '&' ? std::max<size_t>(Entidade(s.substr(i), c), 1) : 1;
        inicio = i;
        switch (c) {
        case '&':
            saida += "&amp;";
            break;
        // Reached only from a decoded &lt;, since Conferir refuses a raw '<'.
        case '<':
            saida += "&lt;";
            break;
        case '>':
            saida += atributo ? ">" : "&gt;";
            break;
        case '"':
            saida += atributo ? "&quot;" : "\"";
            break;
        default:
            saida += c;
            break;
        }
    }
    // Copies the run after the last special character, or all of s when there was none.
    saida.append(s.data() + inicio, s.size() - inicio);
}

} // namespace

std::optional<TArvoreSimples> TArvoreSimples::Ler(std::string_view t) {
    // Refusing every carriage return means no line-end normalization is needed, so texts and
    // offsets stay exactly as in the source.
    if (t.empty() || t.size() > kTamanhoMaximo || t.find('\r') != std::string_view::npos)
        return std::nullopt;
    TLeitor l{t};
    // The declaration is optional, but once "<?xml" is present it must pass Declaracao. This also
    // rejects "<?xml-stylesheet", which has no white space after "<?xml".
    if (l.Literal("<?xml") && !Declaracao(l))
        return std::nullopt;
    l.Brancos();
    // Only white space may precede the root. A comment, DTD or processing instruction starts with
    // '<' and is refused later, when Nome fails on '!' or '?'.
    if (l.C() != '<')
        return std::nullopt;

    TArvoreSimples a;
    a.FNos.reserve(t.size() / 24 + 8);
    a.FAtributos.reserve(16);
    // Elementos abertos e o último filho de cada um, para encadear os irmãos.
    std::vector<std::pair<int32_t, int32_t>> abertos;
    abertos.reserve(16);
    // Appends a node as the next child of the innermost open element. It is linked from the
    // parent's primeiro if it is the first child, otherwise from the previous sibling's proximo.
    // Only the root is appended with nothing open, so it keeps pai -1.
    const auto anexar = [&](TNo no) {
        const auto i = static_cast<int32_t>(a.FNos.size());
        if (!abertos.empty()) {
            auto& [pai, ultimo] = abertos.back();
            no.pai = pai;
            (ultimo < 0 ? a.FNos[static_cast<size_t>(pai)].primeiro : a.FNos[static_cast<size_t>(ultimo)].proximo) = i;
            ultimo = i;
        }
        a.FNos.push_back(no);
        return i;
    };
    // Runs until the root element closes, so a second root is never read and only white space may
    // follow.
    do {
        // A text node, white space between tags included, runs up to the next '<'. Text with no
        // '<' after it means the document ended unclosed.
        if (l.C() != '<') {
            const size_t fim = t.find('<', l.p);
            if (fim == std::string_view::npos)
                return std::nullopt;
            TNo no;
            no.texto = t.substr(l.p, fim - l.p);
            if (!Conferir(no.texto, TTrecho::Texto))
                return std::nullopt;
            anexar(no);
            l.p = fim;
            continue;
        }
        ++l.p;
        std::string_view nome;
        // An end tag must name the innermost open element. "<a><b></a>" fails on "</a>", and an
        // end tag with nothing open is refused.
        if (l.C() == '/') {
            ++l.p;
            if (!l.Nome(nome))
                return std::nullopt;
            l.Brancos();
            if (l.C() != '>' || abertos.empty() || a.FNos[static_cast<size_t>(abertos.back().first)].nome != nome)
                return std::nullopt;
            ++l.p;
            abertos.pop_back();
            continue;
        }
        // "<!" followed by anything but "[CDATA[" falls through to Nome, which fails on '!'.
        if (l.C() == '!' && l.Literal("![CDATA[")) {
            const size_t fim = t.find("]]>", l.p);
            TNo no;
            no.cdata = true;
            no.texto = t.substr(l.p, fim - l.p);
            // CDATA needs a closing "]]>" and an open element. The node's text is exactly the
            // content between the markers.
            if (fim == std::string_view::npos || abertos.empty() || !Conferir(no.texto, TTrecho::CDATA))
                return std::nullopt;
            anexar(no);
            l.p = fim + 3;
            continue;
        }
        // Comentário, DTD e instruções de processamento caem aqui: fora da forma simples.
        if (!l.Nome(nome) || abertos.size() >= kProfundidadeMaxima)
            return std::nullopt;
        TNo no;
        no.elemento = true;
        no.nome = nome;
        // The default namespace is inherited from the parent and replaced below if this tag has
        // its own xmlns.
        no.ns = abertos.empty() ? std::string_view() : a.FNos[static_cast<size_t>(abertos.back().first)].ns;
        // The attributes and declarations of one tag are appended contiguously, so an element
        // keeps only its first index and a count.
        no.atributo0 = static_cast<uint32_t>(a.FAtributos.size());
        no.declaracao0 = static_cast<uint32_t>(a.FDeclaracoes.size());
        bool declarouNs = false, vazio = false;
        for (;;) {
            const size_t antes = l.p;
            l.Brancos();
            if (l.C() == '>') {
                ++l.p;
                break;
            }
            if (l.C() == '/' && l.Literal("/>")) {
                vazio = true;
                break;
            }
            std::string_view atributo, valor;
            // Each attribute must follow white space, so '<a b="1"c="2">' is refused. The '>' and
            // "/>" checks come first because they need none.
            if (l.p == antes)
                return std::nullopt;
            if (l.C() == 'x' && l.Literal("xmlns:")) {
                // Prefixo só declarado (nenhum nome o usa): entra na forma canônica.
                if (!l.Nome(atributo) || !l.Valor(valor) || valor.empty() || !Conferir(valor, TTrecho::Atributo) ||
                    !NamespaceSimples(valor) || atributo.substr(0, 3) == "xml")
                    return std::nullopt;
                for (size_t i = no.declaracao0; i < a.FDeclaracoes.size(); ++i)
                    if (a.FDeclaracoes[i].prefixo == atributo)
                        return std::nullopt;
                a.FDeclaracoes.push_back({atributo, valor});
                continue;
            }
            // Prefixed attributes such as xsi:schemaLocation fail Nome here and send the whole
            // document to libxml2.
            if (!l.Nome(atributo) || !l.Valor(valor) || !Conferir(valor, TTrecho::Atributo))
                return std::nullopt;
            // A second xmlns in the same tag is refused. xmlns="" leaves ns empty, undeclaring the
            // inherited default.
            if (atributo == "xmlns") {
                if (declarouNs || !NamespaceSimples(valor))
                    return std::nullopt;
                declarouNs = true;
                no.ns = valor;
                continue;
            }
            for (size_t i = no.atributo0; i < a.FAtributos.size(); ++i)
                if (a.FAtributos[i].nome == atributo)
                    return std::nullopt;
            a.FAtributos.push_back({atributo, valor});
        }
        no.atributos = static_cast<uint32_t>(a.FAtributos.size()) - no.atributo0;
        no.declaracoes = static_cast<uint32_t>(a.FDeclaracoes.size()) - no.declaracao0;
        const int32_t i = anexar(no);
        // With "/>" the element is already closed. Otherwise it becomes the innermost open element
        // with no child yet.
        if (!vazio)
            abertos.emplace_back(i, -1);
    } while (!abertos.empty());
    l.Brancos();
    if (!l.Fim())
        return std::nullopt;
    return a;
}

// Skips text and CDATA siblings, so only elements come back; a null node gives null.
const TArvoreSimples::TNo* TArvoreSimples::PrimeiroFilho(const TNo* no) const {
    const TNo* c = no ? No(no->primeiro) : nullptr;
    while (c && !c->elemento)
        c = No(c->proximo);
    return c;
}

const TArvoreSimples::TNo* TArvoreSimples::Proximo(const TNo* no) const {
    const TNo* c = no ? No(no->proximo) : nullptr;
    while (c && !c->elemento)
        c = No(c->proximo);
    return c;
}

// Linear scan over this element's own attributes. Each call decodes anew from the source text;
// nothing is cached.
std::optional<std::string> TArvoreSimples::Atributo(const TNo* no, std::string_view nome) const {
    if (!no)
        return std::nullopt;
    for (uint32_t i = 0; i < no->atributos; ++i) {
        const TAtributo& a = FAtributos[no->atributo0 + i];
        if (a.nome == nome) {
            std::string r;
            Decodificar(a.valor, r);
            return r;
        }
    }
    return std::nullopt;
}

std::string TArvoreSimples::Conteudo(const TNo* no) const {
    std::string r;
    if (!no)
        return r;
    // Os descendentes vêm logo depois do elemento, em ordem de documento, até o próximo irmão
    // dele (ou de um ancestral).
    const TNo* fim = no;
    // Climbs to the nearest node, itself or an ancestor, that has a next sibling; that sibling's
    // index bounds the descendants. Example: root r(0) has a(1), which holds text(2), and then
    // b(3). Conteudo(a) reads index 2 only, while Conteudo(b) reads to the end.
    while (fim && fim->proximo < 0)
        fim = No(fim->pai);
    const size_t ate = fim ? static_cast<size_t>(fim->proximo) : FNos.size();
    // CDATA goes in raw and text is decoded; elements add nothing of their own. So
    // "<a>x<b>y</b></a>" gives "xy".
    for (size_t i = static_cast<size_t>(no - FNos.data()) + 1; i < ate; ++i)
        if (FNos[i].cdata)
            r += FNos[i].texto;
        else if (!FNos[i].elemento)
            Decodificar(FNos[i].texto, r);
    return r;
}

std::string TArvoreSimples::Canonica(const TNo* no) const {
    std::string r;
    if (!no)
        return r;
    // A forma canônica tem quase o tamanho do trecho do arquivo: uma alocação só.
    const TNo* ultimo = no;
    // Follows last children down to the node that starts last in document order. For an empty
    // element it stays on the element itself.
    while (ultimo->primeiro >= 0) {
        ultimo = No(ultimo->primeiro);
        while (ultimo->proximo >= 0)
            ultimo = No(ultimo->proximo);
    }
    // Both pointers point into the source text, so their difference approximates the bytes the
    // element spans there. The reserve adds room beyond that span.
    const char* ini = no->nome.data();
    const char* fim = (ultimo->elemento ? ultimo->nome : ultimo->texto).data();
    r.reserve(static_cast<size_t>(fim - ini) + 2 * no->nome.size() + 256);
    Escrever(no, {}, true, r);
    return r;
}

void TArvoreSimples::Escrever(const TNo* no, std::string_view nsPai, bool apice, std::string& saida) const {
    saida += '<';
    saida += no->nome;
    // O ápice declara o namespace em escopo; os demais, só quando muda em relação ao pai.
    if (apice ? !no->ns.empty() : no->ns != nsPai) {
        saida += " xmlns=\"";
        saida += no->ns;
        saida += '"';
    }
    // Prefixos: no ápice, todos os em escopo (o mais próximo vale); nos demais, os que mudam.
    std::vector<TDeclaracao> prefixos;
    if (apice) {
        for (const TNo* n = no; n; n = No(n->pai))
            for (uint32_t i = 0; i < n->declaracoes; ++i) {
                const TDeclaracao& d = FDeclaracoes[n->declaracao0 + i];
                if (std::none_of(prefixos.begin(), prefixos.end(),
                                 [&](const TDeclaracao& x) { return x.prefixo == d.prefixo; }))
                    prefixos.push_back(d);
            }
    } else {
        for (uint32_t i = 0; i < no->declaracoes; ++i) {
            const TDeclaracao& d = FDeclaracoes[no->declaracao0 + i];
            // A declaration is repeated in a child only if its URI differs from what the parent's
            // scope gives, including a prefix not declared above at all.
            if (Prefixo(No(no->pai), d.prefixo) != d.uri)
                prefixos.push_back(d);
        }
    }
    // C14N orders namespace declarations by prefix, after the default one already written. Byte
    // order of string_view equals code point order for these ASCII names.
    std::sort(prefixos.begin(), prefixos.end(),
              [](const TDeclaracao& x, const TDeclaracao& y) { return x.prefixo < y.prefixo; });
    for (const TDeclaracao& d : prefixos) {
        saida += " xmlns:";
        saida += d.prefixo;
        saida += "=\"";
        saida += d.uri;
        saida += '"';
    }
    const TAtributo* atributos = FAtributos.data() + no->atributo0;
    // All attribute names are unprefixed, so sorting by local name gives the C14N order. A single
    // attribute needs no sort.
    std::vector<const TAtributo*> ordem;
    if (no->atributos > 1) {
        for (uint32_t i = 0; i < no->atributos; ++i)
            ordem.push_back(atributos + i);
        std::sort(ordem.begin(), ordem.end(), [](const TAtributo* x, const TAtributo* y) { return x->nome < y->nome; });
    } else if (no->atributos == 1) {
        ordem.push_back(atributos);
    }
    for (const TAtributo* a : ordem) {
        saida += ' ';
        saida += a->nome;
        saida += "=\"";
        Escapar(a->valor, true, saida);
        saida += '"';
    }
    // Empty elements also get a start and an end tag, never "/>".
    saida += '>';
    for (const TNo* c = No(no->primeiro); c; c = No(c->proximo)) {
        // Child elements receive this element's default namespace as nsPai, which decides whether
        // they write their own xmlns.
        if (c->elemento)
            Escrever(c, no->ns, false, saida);
        else if (c->cdata)
            EscaparCDATA(c->texto, saida);
        else
            Escapar(c->texto, false, saida);
    }
    saida += "</";
    saida += no->nome;
    saida += '>';
}

// Finds the nearest declaration of the prefix from this element upward. Declarations never have
// empty URIs, so an empty result means undeclared, and a null element also gives empty.
std::string_view TArvoreSimples::Prefixo(const TNo* no, std::string_view prefixo) const {
    for (; no; no = No(no->pai))
        for (uint32_t i = 0; i < no->declaracoes; ++i)
            if (FDeclaracoes[no->declaracao0 + i].prefixo == prefixo)
                return FDeclaracoes[no->declaracao0 + i].uri;
    return {};
}

} // namespace quenvar::security::xml
