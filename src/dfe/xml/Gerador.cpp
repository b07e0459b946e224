// SPDX-License-Identifier: Apache-2.0
// TGerador: escritor de XML com formatação por tipo de campo e alertas.
#include "dfe/xml/Gerador.h"

#include "dfe/xml/Texto.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace quenvar::dfe {

namespace {

constexpr std::string_view CRLF = "\r\n";

// Tamanho em caracteres (bytes de continuação UTF-8 não contam).
int Caracteres(std::string_view s) {
    // Counts every byte except UTF-8 continuation bytes (10xxxxxx), so "ção" (5 bytes) counts 3;
    // all size limits are checked in characters, not bytes.
    int n = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++n;
    return n;
}

// Pads with '0' on the left up to tamanho characters and never shortens: "7" with 3 gives "007",
// while "1234" with 3 stays as is.
std::string PreencherEsquerda(std::string s, int tamanho) {
    const int falta = tamanho - Caracteres(s);
    if (falta > 0)
        s.insert(0, static_cast<size_t>(falta), '0');
    return s;
}

// Inteiro do valor, dentro dos limites do tipo; nullopt quando não é um inteiro.
bool InteiroDoValor(const TValorCampo& valor, bool de64, int64_t& r) {
    // Accepts an int64 as is, a trimmed string with an optional '+' that must parse completely ("
    // +42 " gives 42, "4.0" fails), or a finite integral double under 9.2e18 in magnitude, which
    // keeps the cast inside int64. Without de64 the result must also fit int32; r is written only
    // on success.
    const auto& d = valor.Dados();
    int64_t v = 0;
    if (const auto* i = std::get_if<int64_t>(&d)) {
        v = *i;
    } else if (const auto* s = std::get_if<std::string>(&d)) {
        auto t = Aparar(*s);
        if (t.starts_with('+'))
            t.remove_prefix(1);
        auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        if (t.empty() || ec != std::errc() || p != t.data() + t.size())
            return false;
    } else if (const auto* f = std::get_if<double>(&d)) {
        if (!std::isfinite(*f) || *f != std::trunc(*f) || std::fabs(*f) >= 9.2e18)
            return false;
        v = static_cast<int64_t>(*f);
    } else {
        return false;
    }
    if (!de64 && (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()))
        return false;
    r = v;
    return true;
}

// Número do valor; nullopt quando não é um número.
bool DecimalDoValor(const TValorCampo& valor, double& r) {
    // An unparseable string becomes NaN through the default and so fails the isfinite test, just
    // as an infinite double does.
    const auto& d = valor.Dados();
    if (const auto* f = std::get_if<double>(&d)) {
        r = *f;
    } else if (const auto* i = std::get_if<int64_t>(&d)) {
        r = static_cast<double>(*i);
    } else if (const auto* s = std::get_if<std::string>(&d)) {
        r = StringToFloatDef(*s, std::numeric_limits<double>::quiet_NaN());
    } else {
        return false;
    }
    return std::isfinite(r);
}

// Número com zeros à esquerda (datas e horas: ano com 4 dígitos, o resto com 2).
std::string Z(int v, int digitos) {
    // Negative parts are written as zero; Z(5, 2) gives "05" and Z(7, 4) gives "0007".
    return PreencherEsquerda(std::to_string(v < 0 ? 0 : v), digitos);
}

} // namespace

std::string TGerador::Identacao() const {
    // Spaces per level times depth, e.g. 3 × 2 = 6 spaces; a zero or negative product gives no
    // indentation.
    const int n = Opcoes.TamanhoIdentacao * Opcoes.NivelIdentacao;
    return n > 0 ? std::string(static_cast<size_t>(n), ' ') : std::string();
}

void TGerador::wTexto(std::string_view texto) {
    // Appended verbatim: no escaping, indentation or line ending, and the chain of open tags is
    // not touched.
    ArquivoFormatoXML += texto;
}

void TGerador::wAlerta(std::string_view ID, std::string_view TAG, std::string_view Alerta, std::string_view Descricao) {
    // A blank message means no alert, so wCampo can always pass its possibly empty alert here.
    if (Aparar(Alerta).empty())
        return;
    // Uma passada só: um valor que contenha "%MSG%" não é trocado de novo.
    static constexpr std::string_view kMarcas[] = {"%TAGNIVEL%", "%TAG%", "%ID%", "%MSG%", "%DESCRICAO%"};
    const std::string_view valores[] = {FTagNivel, TAG, ID, Alerta, Aparar(Descricao)};
    const std::string_view modelo = Opcoes.FormatoAlerta;
    std::string r;
    // One scan of the template: at each '%' the markers are tried; an unmatched '%' and every
    // other character are copied literally. With the default template, TAG "xNome", ID "C03" and
    // ERR_MSG_VAZIO, the tail reads "ID:C03/xNome(...) - Nenhum valor informado.".
    for (size_t i = 0; i < modelo.size();) {
        bool trocou = false;
        if (modelo[i] == '%') {
            for (size_t k = 0; k < std::size(kMarcas); ++k) {
                if (modelo.substr(i).starts_with(kMarcas[k])) {
                    r += valores[k];
                    i += kMarcas[k].size();
                    trocou = true;
                    break;
                }
            }
        }
        if (!trocou)
            r += modelo[i++];
    }
    ListaDeAlertas.push_back(std::move(r));
}

void TGerador::wGrupo(std::string_view TAG, std::string_view ID, bool Identar) {
    (void)ID;
    // A leading '/' marks a closing tag, and Prefixo goes after it: "/ide" with prefix "p:" writes
    // "</p:ide>".
    const bool fim = TAG.starts_with('/');
    const std::string texto = fim ? "/" + Prefixo + std::string(TAG.substr(1)) : Prefixo + std::string(TAG);
    // Depth drops before a closing tag is written and rises after an opening one, so both tags of
    // a group get the same indentation.
    if (fim && Identar)
        --Opcoes.NivelIdentacao;
    if (Opcoes.IdentarXML)
        ArquivoFormatoXML += Identacao() + "<" + texto + ">" + std::string(CRLF);
    else
        ArquivoFormatoXML += "<" + texto + ">";
    if (!fim) {
        if (Identar)
            ++Opcoes.NivelIdentacao;
        // The full tag text, attributes included, joins the chain shown in %TAGNIVEL%.
        FTagNivel += "<" + texto + ">";
        return;
    }
    // Fim de grupo: tira da cadeia a primeira "<nome>" (uma tag de início com atributos fica).
    const std::string resto(TAG.substr(1));
    // Any closing name beginning with "det" cuts the chain from the first "<det" onward, whatever
    // attributes that opening tag carried.
    if (resto.starts_with("det")) {
        if (const auto p = FTagNivel.find("<" + Prefixo + "det"); p != std::string::npos)
            FTagNivel.erase(p);
        return;
    }
    const std::string marca = "<" + Prefixo + resto + ">";
    // Only the first exact "<name>" is removed; for nested groups of the same name, that is the
    // outermost one.
    if (const auto p = FTagNivel.find(marca); p != std::string::npos)
        FTagNivel.erase(p, marca.size());
}

void TGerador::wCampo(TTipoCampo Tipo, std::string_view ID, std::string_view TAG, int min, int max, int ocorrencias,
                      const TValorCampo& valor, std::string_view Descricao, bool ParseTextoXML,
                      std::string_view Atributo) {
    if (ocorrencias < 0)
        return;
    ID = Aparar(ID);
    TAG = Aparar(TAG);
    Atributo = Aparar(Atributo);
    const std::string nome = Prefixo + std::string(TAG);

    std::string conteudo;
    bool vazio = false;
    switch (Tipo) {
    case tcStr:
        conteudo = Aparar(valor.Texto());
        vazio = conteudo.empty();
        break;
    case tcStrOrig:
        // Unlike tcStr, surrounding spaces are kept, reach the XML and count toward the limits.
        conteudo = valor.Texto();
        vazio = conteudo.empty();
        break;
    case tcEsp:
        conteudo = Aparar(valor.Texto());
        vazio = conteudo.empty();
        // The text is still written when ValidarNumeros rejects it; only the alert is added.
        if (!ValidarNumeros(conteudo))
            wAlerta(ID, nome, ERR_MSG_INVALIDO, Descricao);
        break;
    case tcNumStr:
        conteudo = Aparar(valor.Texto());
        vazio = conteudo.empty();
        // Padding uses min, so "12" with min 4 becomes "0012"; an empty value stays empty.
        if (!vazio)
            conteudo = PreencherEsquerda(conteudo, min);
        break;
    case tcInt:
    case tcInt64: {
        int64_t v = 0;
        if (!InteiroDoValor(valor, Tipo == tcInt64, v))
            v = 0;
        conteudo = PreencherEsquerda(std::to_string(v), min);
        // Zero is empty only for optional fields: a required field writes "0", while an optional
        // one is omitted.
        vazio = v == 0 && ocorrencias == 0;
        break;
    }
    case tcDat:
    case tcDatCFe:
    case tcDatVcto:
    case tcDatHor:
    case tcDatHorCFe: {
        const TDataHora d = valor.DataHora();
        vazio = d.DataZero();
        // Formats in order of type: AAAA-MM-DD, AAAAMMDD, DD/MM/AAAA, DateTimeTodh's, then
        // AAAAMMDDhhmmss.
        if (Tipo == tcDat)
            conteudo = Z(d.Ano, 4) + "-" + Z(d.Mes, 2) + "-" + Z(d.Dia, 2);
        else if (Tipo == tcDatCFe)
            conteudo = Z(d.Ano, 4) + Z(d.Mes, 2) + Z(d.Dia, 2);
        else if (Tipo == tcDatVcto)
            conteudo = Z(d.Dia, 2) + "/" + Z(d.Mes, 2) + "/" + Z(d.Ano, 4);
        else if (Tipo == tcDatHor)
            conteudo = DateTimeTodh(d);
        else
            conteudo = Z(d.Ano, 4) + Z(d.Mes, 2) + Z(d.Dia, 2) + Z(d.Hora, 2) + Z(d.Minuto, 2) + Z(d.Segundo, 2);
        break;
    }
    case tcHor:
    case tcHorCFe: {
        const TDataHora d = valor.DataHora();
        vazio = d.HoraZero();
        const char* sep = Tipo == tcHor ? ":" : "";
        conteudo = Z(d.Hora, 2) + sep + Z(d.Minuto, 2) + sep + Z(d.Segundo, 2);
        break;
    }
    case tcBoolStr:
        // vazio stays false, so a boolean field is written even when optional.
        conteudo = valor.Logico() ? "true" : "false";
        break;
    case tcDe2:
    case tcDe3:
    case tcDe4:
    case tcDe5:
    case tcDe6:
    case tcDe7:
    case tcDe8:
    case tcDe10: {
        double v = 0;
        if (!DecimalDoValor(valor, v))
            v = 0;
        const int casas = CasasDecimais(Tipo);
        // With SuprimirDecimais, a whole value uses mask "0" (15.0 gives "15"); any other value
        // keeps the places from CasasDecimais.
        if (Opcoes.SuprimirDecimais && v == std::trunc(v))
            conteudo = FloatToString(v, Opcoes.DecimalChar, "0");
        else
            conteudo = FloatToString(v, Opcoes.DecimalChar, FloatMask(casas));
        if (!Opcoes.SuprimirDecimais) {
            // O separador decimal conta nos limites.
            ++min;
            ++max;
        }
        conteudo = PreencherEsquerda(conteudo, min);
        vazio = v == 0 && ocorrencias == 0;
        break;
    }
    }

    // Alertas de tamanho, contados no conteúdo antes do filtro.
    const int tamanho = Caracteres(conteudo);
    std::string alerta;
    // An empty required field with min > 0 gets ERR_MSG_VAZIO, and non-empty text under min gets
    // ERR_MSG_MENOR; text over max replaces either one with ERR_MSG_MAIOR, so at most one alert is
    // recorded per field.
    if (ocorrencias == 1 && vazio && min > 0)
        alerta = ERR_MSG_VAZIO;
    else if (!conteudo.empty() && tamanho < min)
        alerta = ERR_MSG_MENOR;
    if (tamanho > max)
        alerta = ERR_MSG_MAIOR;
    // Length alerts on non-empty values quote the raw input: "ABC" with max 2 gives "Tamanho maior
    // que o máximo permitido [ABC]".
    if (!alerta.empty() && alerta != ERR_MSG_VAZIO && !vazio)
        alerta += " [" + valor.Texto() + "]";
    wAlerta(ID, nome, alerta, Descricao);

    if (Opcoes.SomenteValidar)
        return;
    const std::string atributo = Atributo.empty() ? std::string() : " " + std::string(Atributo);
    // An empty required field still produces an element, either self-closing or as an open/close
    // pair, according to TagVaziaNoFormatoResumido.
    if (ocorrencias == 1 && vazio) {
        const std::string vaziaCom = Opcoes.TagVaziaNoFormatoResumido ? "<" + nome + atributo + "/>"
                                                                      : "<" + nome + atributo + "></" + nome + ">";
        const std::string vaziaSem =
            Opcoes.TagVaziaNoFormatoResumido ? "<" + nome + "/>" : "<" + nome + "></" + nome + ">";
        if (Opcoes.IdentarXML)
            ArquivoFormatoXML += Identacao() + vaziaSem + std::string(CRLF);
        else
            ArquivoFormatoXML += vaziaCom;
    } else if (ocorrencias == 1 || !vazio) {
        // Empty optional fields match neither branch and are omitted. FiltrarTextoXML runs only
        // when ParseTextoXML is set.
        const std::string texto = ParseTextoXML ? FiltrarTextoXML(Opcoes.RetirarEspacos, conteudo,
                                                                  Opcoes.RetirarAcentos, Opcoes.QuebraLinha, true)
                                                : conteudo;
        std::string elemento = "<" + nome + atributo + ">" + texto + "</" + nome + ">";
        if (Opcoes.IdentarXML)
            ArquivoFormatoXML += Identacao() + elemento + std::string(CRLF);
        else
            ArquivoFormatoXML += elemento;
    }
}

void TGerador::wCampoCNPJCPF(std::string_view ID1, std::string_view ID2, std::string_view CNPJCPF, bool obrigatorio,
                             bool PreencheZeros) {
    // Only the digits of the trimmed input are kept; zero digits or more than 11 select CNPJ, and
    // 1 to 11 select CPF.
    std::string numero = OnlyNumber(Aparar(CNPJCPF));
    const size_t n = numero.size();
    if (n == 0 || n > 11) {
        if (PreencheZeros && n != 14 && (obrigatorio || n > 0)) {
            // Pads to 14 and keeps the first 14 digits, so 13 digits gain one leading zero and 15
            // lose the last; an empty optional value stays empty and is omitted.
            numero = PreencherEsquerda(numero, 14).substr(0, 14);
        }
        wCampo(tcStr, ID1, "CNPJ", 0, 14, obrigatorio ? 1 : 0, numero);
        if (!numero.empty() && !ValidarCNPJ(numero))
            wAlerta(ID1, Prefixo + "CNPJ", ERR_MSG_INVALIDO, "CNPJ");
    } else {
        if (PreencheZeros && n != 11)
            numero = PreencherEsquerda(numero, 11);
        wCampo(tcStr, ID2, "CPF", 0, 11, obrigatorio ? 1 : 0, numero);
        // This branch is reached only with at least one digit, so the check-digit test always runs
        // here.
        if (!ValidarCPF(numero))
            wAlerta(ID2, Prefixo + "CPF", ERR_MSG_INVALIDO, "CPF");
    }
    const size_t t = numero.size();
    // With PreencheZeros, every path above ends at 0, 11 or 14 digits, so this combined "ID1-ID2"
    // alert comes only from unpadded input.
    if (t != 0 && t != 11 && t != 14)
        wAlerta(std::string(ID1) + "-" + std::string(ID2), "CNPJ-CPF", ERR_MSG_INVALIDO, "CNPJ/CPF");
}

} // namespace quenvar::dfe
