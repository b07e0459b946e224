// SPDX-License-Identifier: Apache-2.0
// Rotinas de texto das mensagens DF-e.
#include "dfe/xml/Texto.h"

#include "dfe/xml/BuscaTexto.h"
#include "dfe/xml/Estados.h"
#include "dfe/xml/Utf8.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace quenvar::dfe {

namespace {

// The result is built in a new string, so inserted text is never searched again. Replacing "ab"
// with "b" in "aab" gives "ab", not "b". The early return avoids an allocation when nothing
// matches.
void TrocarTodos(std::string& s, std::string_view de, std::string_view para) {
    if (de.empty() || s.find(de) == std::string::npos)
        return;
    std::string r;
    r.reserve(s.size());
    size_t i = 0;
    for (size_t p; (p = s.find(de, i)) != std::string::npos; i = p + de.size()) {
        r.append(s, i, p - i);
        r.append(para);
    }
    r.append(s, i, std::string::npos);
    s.swap(r);
}

// Only ASCII letters change; bytes of multi-byte UTF-8 sequences are left as they are.
std::string Minusculas(std::string_view s) {
    std::string r(s);
    for (auto& c : r)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return r;
}

// An empty view counts as all digits, so callers that need at least one digit check for emptiness
// themselves.
bool SoDigitos(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int ValorDigito(char c) {
    return c - '0';
}

// Letra simples das letras U+00C0..U+00FF; 0 para as que não têm troca.
char LetraSimples(int32_t cp) {
    static constexpr std::string_view kTroca =
        // C0..DF
        "AAAAAAACEEEEIIIIDNOOOOOx0UUUUYbB"
        // E0..FF
        "aaaaaaaceeeeiiiionooooo/0uuuuyby";
    if (cp >= 0xC0 && cp <= 0xFF)
        return kTroca[static_cast<size_t>(cp - 0xC0)];
    return 0;
}

// Arredonda a representação decimal (sinal, dígitos, ponto) em `casas` decimais, metade para
// longe do zero. Trabalha sobre o texto para que 1.005 vire 1.01, como a pessoa lê o número.
std::string ArredondarDecimal(double valor, int casas) {
    // Fixed notation of extreme doubles runs to several hundred characters, which this buffer
    // holds.
    std::array<char, 1200> buf{};
    // to_chars without a precision gives the shortest round-trip form, so 2.675 is written "2.675"
    // rather than its binary expansion; that is what lets the text rounding below follow the
    // written digits.
    auto [fim, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), valor, std::chars_format::fixed);
    if (ec != std::errc())
        return "0";
    std::string s(buf.data(), fim);
    bool negativo = false;
    if (!s.empty() && s[0] == '-') {
        negativo = true;
        s.erase(0, 1);
    }
    auto ponto = s.find('.');
    std::string inteira = ponto == std::string::npos ? s : s.substr(0, ponto);
    std::string frac = ponto == std::string::npos ? std::string() : s.substr(ponto + 1);
    // Only the first dropped digit decides. For 2.675 to two places, frac is "675" and frac[2] is
    // '5', so the value rounds up to "2.68".
    const bool sobe = static_cast<int>(frac.size()) > casas && frac[static_cast<size_t>(casas)] >= '5';
    // Pads with zeros when there are fewer decimals than asked, so "2" to two places becomes
    // "2.00".
    frac.resize(static_cast<size_t>(casas), '0');
    std::string digitos = inteira + frac;
    // The carry runs through integer and fraction digits together. For 9.96 to one place, the
    // digits "99" become "00", a leading '1' is inserted, and the result is "10.0".
    if (sobe) {
        int i = static_cast<int>(digitos.size()) - 1;
        for (; i >= 0; --i) {
            if (digitos[static_cast<size_t>(i)] == '9') {
                digitos[static_cast<size_t>(i)] = '0';
            } else {
                ++digitos[static_cast<size_t>(i)];
                break;
            }
        }
        if (i < 0)
            digitos.insert(digitos.begin(), '1');
    }
    // The fraction always has exactly casas digits, so the integer part is whatever comes before
    // them, including an inserted carry digit.
    const size_t tamInteira = digitos.size() - static_cast<size_t>(casas);
    std::string r = digitos.substr(0, tamInteira);
    if (casas > 0)
        r += "." + digitos.substr(tamInteira);
    // A negative value that rounds to zero, such as -0.001 to two places, is written "0.00" with
    // no sign.
    if (negativo && r.find_first_not_of("0.") != std::string::npos)
        r.insert(r.begin(), '-');
    return r;
}

} // namespace

std::string MaiusculasASCII(std::string_view s) {
    std::string r(s);
    for (auto& c : r)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return r;
}

// ---- entidades e filtros -------------------------------------------------------------------

std::string ParseText(std::string_view Texto, bool Decode, bool IsUTF8) {
    // Encoding mode escapes the five markup characters, writing the apostrophe as a numeric
    // reference; the reserve leaves room for some growth.
    if (!Decode) {
        std::string r;
        r.reserve(Texto.size() + Texto.size() / 8);
        for (char c : Texto) {
            switch (c) {
            case '&':
                r += "&amp;";
                break;
            case '<':
                r += "&lt;";
                break;
            case '>':
                r += "&gt;";
                break;
            case '"':
                r += "&quot;";
                break;
            case '\'':
                r += "&#39;";
                break;
            default:
                r += c;
            }
        }
        return r;
    }
    std::string r = IsUTF8 ? std::string(Texto) : utf8::Cp1252ParaUtf8(Texto);
    // Text without '&' holds no entity, so it is returned after the optional conversion only.
    if (r.find('&') == std::string::npos)
        return r;
    // Primeiro "&amp;" em todo o texto (por isso "&amp;lt;" vira "<"). As demais trocas, feitas
    // uma a uma na ordem, dão o mesmo que uma passada só: todas começam com "&", terminam com
    // ";" e nenhuma produz "&", então não se sobrepõem nem criam casos novos.
    TrocarTodos(r, "&amp;", "&");
    static constexpr std::pair<std::string_view, std::string_view> kEntidades[] = {
        {"&lt;", "<"},     {"&gt;", ">"},     {"&quot;", "\""},  {"&#39;", "'"},    {"&#45;", "-"},
        {"&aacute;", "á"}, {"&Aacute;", "Á"}, {"&acirc;", "â"},  {"&Acirc;", "Â"},  {"&atilde;", "ã"},
        {"&Atilde;", "Ã"}, {"&agrave;", "à"}, {"&Agrave;", "À"}, {"&eacute;", "é"}, {"&Eacute;", "É"},
        {"&ecirc;", "ê"},  {"&Ecirc;", "Ê"},  {"&iacute;", "í"}, {"&Iacute;", "Í"}, {"&oacute;", "ó"},
        {"&Oacute;", "Ó"}, {"&otilde;", "õ"}, {"&Otilde;", "Õ"}, {"&ocirc;", "ô"},  {"&Ocirc;", "Ô"},
        {"&uacute;", "ú"}, {"&Uacute;", "Ú"}, {"&uuml;", "ü"},   {"&Uuml;", "Ü"},   {"&ccedil;", "ç"},
        {"&Ccedil;", "Ç"}, {"&apos;", "'"},
    };
    std::string saida;
    saida.reserve(r.size());
    size_t i = 0;
    // One left-to-right pass. At each '&', the first table entry that starts there is replaced. An
    // unknown sequence keeps its '&' and scanning resumes right after it, so "&foo;" stays as
    // written.
    for (size_t p; (p = r.find('&', i)) != std::string::npos;) {
        saida.append(r, i, p - i);
        const std::string_view resto = std::string_view(r).substr(p);
        bool trocou = false;
        for (const auto& [de, para] : kEntidades)
            if (resto.starts_with(de)) {
                saida += para;
                i = p + de.size();
                trocou = true;
                break;
            }
        if (!trocou) {
            saida += '&';
            i = p + 1;
        }
    }
    saida.append(r, i, std::string::npos);
    return saida;
}

std::string TiraAcentos(std::string_view texto) {
    std::string r;
    r.reserve(texto.size());
    for (size_t i = 0; i < texto.size();) {
        int32_t cp;
        i += static_cast<size_t>(utf8::Decodificar(texto, i, cp));
        // Backspace, line feed, carriage return and printable ASCII are kept. Code points
        // U+00C0..U+00FF go through LetraSimples when it gives a non-zero char, and anything else
        // becomes one space, so each decoded character yields exactly one byte.
        if (cp == 8 || cp == 10 || cp == 13 || (cp >= 32 && cp <= 126))
            r += static_cast<char>(cp);
        else if (char c = LetraSimples(cp))
            r += c;
        else
            r += ' ';
    }
    return r;
}

std::string ChangeLineBreak(std::string_view texto, std::string_view NewLineBreak) {
    // Text that is empty or only blanks is returned unchanged.
    if (Aparar(texto).empty())
        return std::string(texto);
    std::string r;
    r.reserve(texto.size());
    for (size_t i = 0; i < texto.size(); ++i) {
        char c = texto[i];
        // A "\r\n" pair is consumed as one break and a lone '\r' counts as one too, so "a\r\nb\rc"
        // with "|" gives "a|b|c".
        if (c == '\r') {
            if (i + 1 < texto.size() && texto[i + 1] == '\n')
                ++i;
            c = '\n';
        }
        // When the new break is "\n", the character is copied as is, which gives the same output.
        if (c == '\n' && NewLineBreak != "\n")
            r += NewLineBreak;
        else
            r += c;
    }
    return r;
}

std::string FiltrarTextoXML(bool RetirarEspacos, std::string_view aTexto, bool RetirarAcentos,
                            std::string_view QuebraLinha, bool SubstituirQuebrasLinha) {
    std::string r = RetirarAcentos ? TiraAcentos(aTexto) : std::string(aTexto);
    r = ParseText(r, false);
    // Runs of spaces collapse to one, so "a   b" becomes "a b"; tabs and line breaks are not
    // touched.
    if (RetirarEspacos) {
        std::string junto;
        junto.reserve(r.size());
        for (char c : r)
            if (!(c == ' ' && !junto.empty() && junto.back() == ' '))
                junto += c;
        r.swap(junto);
    }
    if (SubstituirQuebrasLinha)
        r = ChangeLineBreak(r, QuebraLinha);
    // Trimming comes last, so blanks left at either end by the steps above are removed too.
    return std::string(Aparar(r));
}

std::string ReverterFiltroTextoXML(std::string_view aTexto) {
    // Sem "&" e sem "<" não há entidade nem CDATA: só aparar.
    if (aTexto.find('&') == std::string_view::npos && aTexto.find('<') == std::string_view::npos)
        return std::string(Aparar(aTexto));
    std::string r(aTexto);
    // Only the first CDATA opening and the first "]]>" after it are cut. Entities in that text are
    // then not decoded.
    if (const auto p = r.find("<![CDATA["); p != std::string::npos) {
        r.erase(p, 9);
        if (const auto f = r.find("]]>"); f != std::string::npos)
            r.erase(f, 3);
        return std::string(Aparar(r));
    }
    // The fixed order starts with "&amp;", so double-escaped "&amp;gt;" ends up as ">".
    TrocarTodos(r, "&amp;", "&");
    TrocarTodos(r, "&lt;", "<");
    TrocarTodos(r, "&gt;", ">");
    TrocarTodos(r, "&quot;", "\"");
    TrocarTodos(r, "&#39;", "'");
    // Cada troca encurta o texto, então o laço termina mesmo com referências que geram outras.
    for (size_t p; (p = r.find("&#x")) != std::string::npos;) {
        // Each iteration searches the whole text again from the start, so a reference produced by
        // an earlier replacement is decoded as well. A "&#x" with no ';' after it ends decoding.
        const auto f = r.find(';', p);
        if (f == std::string::npos)
            break;
        // The digits between "&#x" and ';' are accepted only if there are at most six and all of
        // them parse as hex.
        const std::string_view hex = std::string_view(r).substr(p + 3, f - p - 3);
        std::string troca;
        uint32_t valor = 0;
        const bool ehHex =
            !hex.empty() && hex.size() <= 6 &&
            std::from_chars(hex.data(), hex.data() + hex.size(), valor, 16).ptr == hex.data() + hex.size();
        // For example, "&#xE9;" has two digits and is read as a Windows-1252 byte, while
        // "&#x00E9;" has four and is read as U+00E9.
        if (ehHex && hex.size() <= 2 && valor != 0) {
            // Dois dígitos: um byte em Windows-1252.
            utf8::Acrescentar(troca, utf8::DeCp1252(static_cast<unsigned char>(valor)));
        } else if (ehHex && valor != 0 && valor <= 0x10FFFF && !(valor >= 0xD800 && valor <= 0xDFFF)) {
            // Mais dígitos: o código Unicode (&#x00E9; é "é", não um NUL seguido de "é").
            utf8::Acrescentar(troca, static_cast<int32_t>(valor));
        } else {
            // Anything else, such as "&#xZZ;", a zero value or a surrogate, is replaced by the raw
            // text between "&#x" and ';', and both markers are dropped.
            troca = hex;
        }
        r.replace(p, f - p + 1, troca);
    }
    return std::string(Aparar(r));
}

// ---- extração ------------------------------------------------------------------------------

namespace {

std::string Separa(std::string_view AString, std::string_view Chave, bool MantemChave, bool PermitePrefixo,
                   bool AIgnoreCase) {
    if (Chave.empty())
        return {};
    // Sem diferença de maiúsculas, a busca compara letra a letra em vez de passar o texto
    // inteiro (a resposta) para maiúsculas.
    const std::string_view texto = AString;
    // Case-insensitive searches go through busca::Procurar and case-sensitive ones through
    // string_view::find, both from a start offset.
    auto achar = [&](std::string_view agulha, size_t de) {
        return AIgnoreCase ? busca::Procurar(texto, agulha, de, true) : texto.find(agulha, de);
    };
    const std::string abre = "<" + std::string(Chave);
    const std::string fecha = "</" + std::string(Chave) + ">";

    size_t ini = std::string_view::npos;
    // Tries each "<Chave" in turn until one is followed by a blank or '>'. This skips longer names
    // with the same start, and also a match at the very end of the text.
    for (size_t p = achar(abre, 0); p != std::string_view::npos; p = achar(abre, p + 1)) {
        const size_t seg = p + abre.size();
        // Um nome mais longo que começa igual ("retDistDFeIntX") não é o elemento.
        if (seg < texto.size() && (texto[seg] == ' ' || texto[seg] == '>' || texto[seg] == '\t' || texto[seg] == '\r' ||
                                   texto[seg] == '\n')) {
            ini = p;
            break;
        }
    }
    if (ini != std::string_view::npos) {
        if (MantemChave) {
            // The closing tag is the first one after the start, so a nested element of the same
            // name ends the match early.
            const auto f = achar(fecha, ini);
            if (f != std::string_view::npos)
                return std::string(AString.substr(ini, f + fecha.size() - ini));
        } else {
            // The content starts after the first '>' following the start, so attributes are left
            // out: "<a x=\"1\">v</a>" gives "v".
            const auto gt = texto.find('>', ini);
            const auto f = gt == std::string_view::npos ? gt : achar(fecha, gt);
            if (f != std::string_view::npos)
                return std::string(AString.substr(gt + 1, f - gt - 1));
        }
    }
    // Fallback for prefixed names. The first ":Chave" in the text, searched case-sensitively,
    // yields the prefix between the preceding '<' and the colon; "<ns2:retDistDFeInt>" gives
    // "ns2". The search is then retried once as "ns2:retDistDFeInt" with the fallback off, so the
    // recursion stops after one level.
    if (PermitePrefixo) {
        const std::string comPrefixo = ":" + std::string(Chave);
        const auto p = AString.find(comPrefixo);
        if (p != std::string_view::npos && p > 0) {
            const auto lt = AString.rfind('<', p);
            const size_t inicioPrefixo = lt == std::string_view::npos ? 0 : lt + 1;
            const std::string prefixo(AString.substr(inicioPrefixo, p - inicioPrefixo));
            return Separa(AString, prefixo + ":" + std::string(Chave), MantemChave, false, AIgnoreCase);
        }
    }
    return {};
}

} // namespace

std::string SeparaDados(std::string_view AString, std::string_view Chave, bool MantemChave, bool PermitePrefixo,
                        bool AIgnoreCase) {
    return Separa(AString, Chave, MantemChave, PermitePrefixo, AIgnoreCase);
}

std::string SeparaDadosArray(const std::vector<std::string>& AArray, std::string_view AString, bool MantemChave,
                             bool PermitePrefixo, bool AIgnoreCase) {
    // Names are tried in order, each one trimmed, and the first non-empty result wins. An element
    // that is present but empty counts as missing, so the next name is tried.
    for (const auto& nome : AArray) {
        auto r = Separa(AString, Aparar(nome), MantemChave, PermitePrefixo, AIgnoreCase);
        if (!r.empty())
            return r;
    }
    return {};
}

std::string RetornarConteudoEntre(std::string_view Frase, std::string_view Inicio, std::string_view Fim,
                                  bool IncluiInicioFim) {
    // Uses the first Inicio and the first Fim after it; if either is missing, the result is empty.
    const auto ini = Frase.find(Inicio);
    if (ini == std::string_view::npos)
        return {};
    const auto depois = ini + Inicio.size();
    const auto fim = Frase.find(Fim, depois);
    if (fim == std::string_view::npos)
        return {};
    if (IncluiInicioFim)
        return std::string(Frase.substr(ini, fim + Fim.size() - ini));
    return std::string(Frase.substr(depois, fim - depois));
}

// ---- declaração XML ------------------------------------------------------------------------

bool XmlEhUTF8(std::string_view AXML) {
    // Only the first 50 bytes are lowered and searched, and "utf-8" must appear after "encoding"
    // within them. The 38-byte declaration <?xml version="1.0" encoding="UTF-8"?> passes.
    const std::string inicio = Minusculas(AXML.substr(0, 50));
    const auto p = inicio.find("encoding");
    return p != std::string::npos && inicio.find("utf-8", p) != std::string::npos;
}

std::string ObtemDeclaracaoXML(std::string_view AXML) {
    // Any "<?...?>" counts, not only "<?xml"; the first one in the text is taken.
    const auto ini = AXML.find("<?");
    if (ini == std::string_view::npos)
        return {};
    const auto fim = AXML.find("?>", ini + 2);
    if (fim == std::string_view::npos)
        return {};
    return std::string(AXML.substr(ini, fim + 2 - ini));
}

std::string RemoverDeclaracaoXML(std::string_view AXML, bool aTodas) {
    const std::string decl = ObtemDeclaracaoXML(AXML);
    std::string r(AXML);
    if (decl.empty())
        return r;
    // With aTodas, every identical copy of the first declaration is removed; otherwise only its
    // first occurrence, which is the one just found.
    if (aTodas)
        TrocarTodos(r, decl, "");
    else
        r.erase(r.find(decl), decl.size());
    return r;
}

std::string InserirDeclaracaoXMLSeNecessario(std::string_view AXML, std::string_view ADeclaracao) {
    // The given declaration is inserted only if it has the form "<?...?>" and the text has no
    // declaration of its own.
    const bool declaracaoOk = ADeclaracao.starts_with("<?") && ADeclaracao.ends_with("?>");
    if (declaracaoOk && ObtemDeclaracaoXML(AXML).empty())
        return std::string(ADeclaracao) + std::string(AXML);
    return std::string(AXML);
}

std::string ConverteXMLtoUTF8(std::string_view AXML) {
    // Text that declares UTF-8 is returned as is, even when its bytes are not valid UTF-8.
    if (XmlEhUTF8(AXML))
        return std::string(AXML);
    // Valid UTF-8 bytes are kept even under another declared encoding; only invalid input is read
    // as Windows-1252.
    std::string texto = utf8::Valido(AXML) ? std::string(AXML) : utf8::Cp1252ParaUtf8(AXML);
    // Uma declaração com outra codificação daria duas declarações; fica só a UTF-8.
    if (Aparar(texto).starts_with("<?xml"))
        texto = RemoverDeclaracaoXML(texto);
    return std::string(CUTF8DeclaracaoXML) + texto;
}

std::string ConverteXMLtoNativeString(std::string_view AXML) {
    // Only text that declares UTF-8 loses its declaration; any other text is returned unchanged.
    if (XmlEhUTF8(AXML))
        return RemoverDeclaracaoXML(AXML);
    return std::string(AXML);
}

// ---- números e datas -----------------------------------------------------------------------

std::string CortarTexto(std::string_view valor, size_t maximo) {
    // Conta caracteres, não bytes: só os bytes que não continuam um caractere (10xxxxxx) começam um.
    const auto inicio = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; };
    // corte marks where character number maximo starts. A text longer than maximo characters keeps
    // maximo − 1 of them plus "…", so "abcdef" with maximo 4 gives "abc…". Texts of at most maximo
    // characters come back whole, and maximo 0 turns any non-empty text into "".
    size_t caracteres = 0, corte = 0;
    for (size_t i = 0; i < valor.size(); ++i) {
        if (!inicio(valor[i]))
            continue;
        if (caracteres == maximo - 1)
            corte = i;
        if (++caracteres > maximo)
            return std::string(valor.substr(0, maximo == 0 ? 0 : corte)) + (maximo == 0 ? "" : "…");
    }
    return std::string(valor);
}

std::string OnlyNumber(std::string_view texto) {
    std::string r;
    for (char c : texto)
        if (c >= '0' && c <= '9')
            r += c;
    return r;
}

std::string IntToStrZero(int64_t Numero, int tamanho) {
    std::string s = std::to_string(Numero);
    if (tamanho <= 0)
        return {};
    const auto t = static_cast<size_t>(tamanho);
    // Pads on the left up to tamanho and, when the number is longer, keeps only its last tamanho
    // characters: (42, 5) gives "00042" and (123456, 3) gives "456".
    if (s.size() < t)
        s.insert(0, t - s.size(), '0');
    return s.substr(s.size() - t);
}

namespace {

bool LerNumero(std::string_view texto, double& valor) {
    // While there are several separators, the first one is dropped, so "1.234,56" becomes
    // "1234,56" and then "1234.56". The last separator is read as the decimal point.
    std::string s(Aparar(texto));
    auto separadores = [&s] { return std::count_if(s.begin(), s.end(), [](char c) { return c == '.' || c == ','; }); };
    while (separadores() > 1)
        s.erase(s.find_first_of(".,"), 1);
    std::replace(s.begin(), s.end(), ',', '.');
    std::string_view v = s;
    if (v.starts_with('+'))
        v.remove_prefix(1);
    // After an optional '+', which from_chars does not accept itself, only digits, '.', '-', 'e',
    // 'E' and '+' may appear.
    if (v.empty() || v.find_first_not_of("0123456789.-eE+") != std::string_view::npos)
        return false;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), valor);
    // The whole text must be consumed and the result must be finite; values out of range fail
    // through ec.
    return ec == std::errc() && p == v.data() + v.size() && std::isfinite(valor);
}

} // namespace

double StringToFloat(std::string_view texto) {
    double v = 0;
    if (!LerNumero(texto, v))
        throw EConversao("'" + std::string(texto) + "' não é um valor numérico válido");
    return v;
}

double StringToFloatDef(std::string_view texto, double Def) {
    double v = 0;
    return LerNumero(texto, v) ? v : Def;
}

std::string FloatMask(int decimais) {
    // Two places give "0.00"; zero or fewer give "0".
    if (decimais <= 0)
        return "0";
    return "0." + std::string(static_cast<size_t>(decimais), '0');
}

std::string FloatToString(double valor, char separador, std::string_view mascara) {
    if (!std::isfinite(valor))
        valor = 0;
    std::string r;
    if (mascara.empty()) {
        std::array<char, 64> buf{};
        // Below 1e15 in magnitude, fixed notation keeps the plain decimal form; larger values
        // switch to general format, which may use an exponent.
        const auto fmt = std::fabs(valor) < 1e15 ? std::chars_format::fixed : std::chars_format::general;
        auto [fim, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), valor, fmt);
        // A conversion error leaves the result empty.
        r.assign(buf.data(), ec == std::errc() ? fim : buf.data());
    } else {
        const auto ponto = mascara.find('.');
        // After the '.', each '0' is a required place and each '#' an optional one; a mask without
        // '.' gives no decimals.
        int obrigatorias = 0, opcionais = 0;
        if (ponto != std::string_view::npos)
            for (char c : mascara.substr(ponto + 1)) {
                if (c == '0')
                    ++obrigatorias;
                else if (c == '#')
                    ++opcionais;
            }
        r = ArredondarDecimal(valor, obrigatorias + opcionais);
        // Optional places are trimmed from the right only while they are zeros. With mask "0.0#",
        // 1.5 goes "1.50" → "1.5" and 2 goes "2.00" → "2.0".
        for (int i = 0; i < opcionais && r.back() == '0'; ++i)
            r.pop_back();
        // When every place was optional and all were zero, the bare point goes too, so mask "0.##"
        // turns 3 into "3".
        if (r.back() == '.')
            r.pop_back();
    }
    // The separator is swapped in last, so the rounding above always works on '.'.
    std::replace(r.begin(), r.end(), '.', separador);
    return r;
}

std::string DateTimeTodh(const TDataHora& valor) {
    char buf[64];
    // Fixed-width, zero-padded fields with no time zone and no fraction of a second; an all-zero
    // value prints as 0000-00-00T00:00:00.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", valor.Ano, valor.Mes, valor.Dia, valor.Hora,
                  valor.Minuto, valor.Segundo);
    return buf;
}

// ---- validações ----------------------------------------------------------------------------

bool GerarDigito(int& Digito, std::string_view chave) {
    // Modulo 11 with weights 2..9 cycling from the rightmost digit; a remainder of 0 or 1 gives 0.
    // For "123": 3·2 + 2·3 + 1·4 = 16, and 16 % 11 = 5, so the digit is 6. Empty or non-numeric
    // input returns false with Digito set to 0.
    Digito = 0;
    if (chave.empty() || !SoDigitos(chave))
        return false;
    int soma = 0, peso = 2;
    for (auto it = chave.rbegin(); it != chave.rend(); ++it) {
        soma += ValorDigito(*it) * peso;
        peso = peso == 9 ? 2 : peso + 1;
    }
    const int resto = soma % 11;
    Digito = (resto == 0 || resto == 1) ? 0 : 11 - resto;
    return true;
}

bool ValidarCodigoUF(int codigo) {
    // Besides 90 and 91, any code that CUFtoUF maps to a non-empty result is accepted.
    return codigo == 90 || codigo == 91 || !CUFtoUF(codigo).empty();
}

bool ValidarAAMM(std::string_view aamm) {
    if (aamm.size() != 4 || !SoDigitos(aamm))
        return false;
    // The first two digits are not checked; only the month in the last two must be 1 to 12.
    const int mes = ValorDigito(aamm[2]) * 10 + ValorDigito(aamm[3]);
    return mes >= 1 && mes <= 12;
}

namespace {

// Dígito módulo 11 com pesos 2..`maximo` a partir da direita; resto < 2 dá 0.
int DigitoModulo11(std::string_view numeros, int maximo) {
    int soma = 0, peso = 2;
    for (auto it = numeros.rbegin(); it != numeros.rend(); ++it) {
        soma += ValorDigito(*it) * peso;
        peso = peso == maximo ? 2 : peso + 1;
    }
    const int resto = soma % 11;
    return resto < 2 ? 0 : 11 - resto;
}

} // namespace

bool ValidarCNPJ(std::string_view numero) {
    // A number of all zeros is rejected, even though its check digits would match.
    if (numero.size() != 14 || !SoDigitos(numero) || numero.find_first_not_of('0') == std::string_view::npos)
        return false;
    // The first check digit uses the 12 base digits, and the second uses 13, the first check digit
    // included; both use weights cycling 2..9.
    const int d1 = DigitoModulo11(numero.substr(0, 12), 9);
    const int d2 = DigitoModulo11(numero.substr(0, 13), 9);
    return d1 == ValorDigito(numero[12]) && d2 == ValorDigito(numero[13]);
}

bool ValidarCPF(std::string_view numero) {
    // A number made of one repeated digit, such as "11111111111", is rejected.
    if (numero.size() != 11 || !SoDigitos(numero) || numero.find_first_not_of(numero[0]) == std::string_view::npos)
        return false;
    // Pesos do CPF crescem sem voltar (2..10 e 2..11): o "máximo" nunca é atingido.
    const int d1 = DigitoModulo11(numero.substr(0, 9), 99);
    const int d2 = DigitoModulo11(numero.substr(0, 10), 99);
    return d1 == ValorDigito(numero[9]) && d2 == ValorDigito(numero[10]);
}

bool ValidarNumeros(std::string_view texto) {
    return !texto.empty() && SoDigitos(texto);
}

std::string ExtrairCNPJCPFChaveAcesso(std::string_view chave) {
    const std::string n = OnlyNumber(chave);
    // Non-digits are dropped first, so a key written with spaces is accepted; anything other than
    // 44 digits gives empty.
    if (n.size() != 44)
        return {};
    const std::string_view c = n;
    const auto modelo = c.substr(20, 2);
    const int serie = std::stoi(std::string(c.substr(22, 3)));
    const char tpEmis = c[34];
    bool porCPF = false;
    // The model is read at offsets 20–21, the series at 22–24 and the emission type at 34. For
    // models "55" and "65", emission type '3' lets digit 29 decide; otherwise a series of 910–969
    // means CPF. "57" looks only at the emission type and "58" needs a series of 920–969. Every
    // other model is read as CNPJ.
    if (modelo == "55" || modelo == "65")
        porCPF = tpEmis == '3' ? c[29] == '2' : (serie >= 910 && serie <= 969);
    else if (modelo == "57")
        porCPF = tpEmis == '3';
    else if (modelo == "58")
        porCPF = serie >= 920 && serie <= 969;
    // The 14-digit field starts at 6 and ends at 20; the CPF is its last 11 digits, starting at 9.
    return std::string(porCPF ? c.substr(9, 11) : c.substr(6, 14));
}

bool ValidarChave(std::string_view chave) {
    // Any exception from the conversions, such as std::stoi, makes the key invalid instead of
    // propagating.
    try {
        const std::string n = OnlyNumber(chave);
        if (n.size() != 44)
            return false;
        int dv = 0;
        // The checks run in order: the check digit over the first 43 digits against the 44th, then
        // the code in the first two digits, then the year and month at 2–5, and last the document,
        // read as a CPF when it has 11 digits and as a CNPJ otherwise.
        if (!GerarDigito(dv, std::string_view(n).substr(0, 43)) || dv != ValorDigito(n[43]))
            return false;
        if (!ValidarCodigoUF(std::stoi(n.substr(0, 2))))
            return false;
        if (!ValidarAAMM(std::string_view(n).substr(2, 4)))
            return false;
        const std::string doc = ExtrairCNPJCPFChaveAcesso(n);
        return doc.size() == 11 ? ValidarCPF(doc) : ValidarCNPJ(doc);
    } catch (...) {
        return false;
    }
}

} // namespace quenvar::dfe
