// SPDX-License-Identifier: Apache-2.0
// Tipos de evento: tabelas de código, literais de pasta, descrições e radicais de esquema.
#include "dfe/eventos/TiposEvento.h"

#include "dfe/xml/Estados.h"

#include <array>
#include <utility>

namespace quenvar::dfe {

namespace {

// Código de cada membro, na ordem de TTpEvento.
constexpr std::array<std::string_view, CQuantidadeTpEvento> kCodigos{
    "-99999", "110110", "110111", "210200", "210210", "210220", "210240", "110112", "110113", "110114", "110160",
    "310620", "510620", "110140", "610600", "610501", "610550", "610601", "610611", "990900", "111500", "111501",
    "111502", "111503", "411500", "411501", "411502", "411503", "610500", "990910", "000000", "610610", "610110",
    "110170", "310610", "110115", "310611", "610614", "610510", "610514", "610554", "610615", "790700", "240130",
    "240131", "240140", "240150", "240160", "240170", "440130", "440140", "440150", "440160", "110112", "110116",
    "110180", "110181", "110115", "240140", "240150", "240170", "110116", "110117", "310112", "110130", "110131",
    "110150", "610130", "610131", "110117", "110118",
};
// Maps event types to their six-digit codes and back, and to folder literals, descriptions and
// schema names. kCodigos is indexed by enum value for the type-to-code direction. Because several
// types share a code, the reverse direction uses the per-document tables kNFe and kCTe, which
// Procurar scans. This assert keeps one kCodigos entry per enumerator up to
// teAlteracaoPagtoServMDFe, so the build fails if a type is added without its code.
static_assert(kCodigos.size() == teAlteracaoPagtoServMDFe + 1);

using TPar = std::pair<std::string_view, TTpEvento>;

// Codes accepted in NF-e responses; "-99999" maps to teNaoMapeado with ok set to true, unlike a
// code absent from the table.
constexpr std::array<TPar, 29> kNFe{{
    {"-99999", teNaoMapeado},
    {"110110", teCCe},
    {"110111", teCancelamento},
    {"110112", teCancSubst},
    {"110140", teEPECNFe},
    {"111500", tePedProrrog1},
    {"111501", tePedProrrog2},
    {"111502", teCanPedProrrog1},
    {"111503", teCanPedProrrog2},
    {"210200", teManifDestConfirmacao},
    {"210210", teManifDestCiencia},
    {"210220", teManifDestDesconhecimento},
    {"210240", teManifDestOperNaoRealizada},
    {"610600", teRegistroCTe},
    {"610614", teMDFeAutorizadoComCTe},
    {"790700", teAverbacaoExportacao},
    {"990900", teVistoriaSuframa},
    {"990910", teConfInternalizacao},
    {"110180", teComprEntrega},
    {"610554", teRegPasAutMDFeComCte},
    {"610510", teRegPasNfeProMDFe},
    {"610615", teCancelamentoMDFeAutComCTe},
    {"610610", teMDFeAutorizado},
    {"110130", teComprEntregaNFe},
    {"110131", teCancComprEntregaNFe},
    {"110150", teAtorInteressadoNFe},
    {"610130", teComprEntregaCTe},
    {"610131", teCancComprEntregaCTe},
    {"610601", teCTeCancelado},
}};

// Example: "110113" resolves to teEPEC here, while kNFe has no entry for it and gives
// teNaoMapeado.
constexpr std::array<TPar, 11> kCTe{{
    {"-99999", teNaoMapeado},
    {"110110", teCCe},
    {"110111", teCancelamento},
    {"110113", teEPEC},
    {"110160", teMultiModal},
    {"110170", teGTV},
    {"110180", teComprEntrega},
    {"110181", teCancComprEntrega},
    {"610110", tePrestDesacordo},
    {"310610", teMDFeAutorizado2},
    {"310611", teMDFeCancelado2},
}};

// Os códigos só têm dígitos e "-": a comparação sem diferença de maiúsculas é a exata, mas um
// texto com letras também não deve casar por acaso.
bool MesmoCodigo(std::string_view a, std::string_view b) {
    // Different lengths never match, so "11011" against "110110" is false before any character is
    // compared.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Only ASCII A–Z are folded to lower case; every other byte, digits included, is compared
        // as it is.
        const auto min = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (min(a[i]) != min(b[i]))
            return false;
    }
    return true;
}

// Scans in table order, and the first matching entry wins and sets ok to true. With no match ok is
// false and teNaoMapeado is returned, so callers read ok to tell a miss from the "-99999" entry.
template <size_t N> TTpEvento Procurar(const std::array<TPar, N>& tabela, bool& ok, std::string_view codigo) {
    for (const auto& [c, t] : tabela)
        if (MesmoCodigo(c, codigo)) {
            ok = true;
            return t;
        }
    ok = false;
    return teNaoMapeado;
}

} // namespace

std::string TpEventoToStr(TTpEvento tipo) {
    // The enum value is the index: teCCe, value 1, gives kCodigos[1], "110110". A value outside
    // the table, including a negative one wrapped by the cast, gives an empty string.
    const auto i = static_cast<size_t>(tipo);
    return i < kCodigos.size() ? std::string(kCodigos[i]) : std::string();
}

TTpEvento StrToTpEventoNFe(bool& ok, std::string_view codigo) {
    return Procurar(kNFe, ok, codigo);
}

TTpEvento StrToTpEventoCTe(bool& ok, std::string_view codigo) {
    return Procurar(kCTe, ok, codigo);
}

// Only the four recipient-manifestation types and tePrestDesacordo have a literal.
std::string TpEventoToDescStr(TTpEvento tipo) {
    switch (tipo) {
    case teManifDestConfirmacao:
        return "ManifDestConfirmacao";
    case teManifDestCiencia:
        return "ManifDestCiencia";
    case teManifDestDesconhecimento:
        return "ManifDestDesconhecimento";
    case teManifDestOperNaoRealizada:
        return "ManifDestOperNaoRealizada";
    case tePrestDesacordo:
        return "PrestDesacordo";
    default:
        return {};
    }
}

// The same five types as TpEventoToDescStr, each with its fixed descEvento text.
std::string DescricaoTpEvento(TTpEvento tipo) {
    switch (tipo) {
    case teManifDestConfirmacao:
        return "Confirmacao da Operacao";
    case teManifDestCiencia:
        return "Ciencia da Operacao";
    case teManifDestDesconhecimento:
        return "Desconhecimento da Operacao";
    case teManifDestOperNaoRealizada:
        return "Operacao nao Realizada";
    case tePrestDesacordo:
        return "Prestacao do Servico em Desacordo";
    default:
        return {};
    }
}

// schErro, or any value outside the enum, leaves the switch and gets the empty string.
std::string SchemaEventoToStr(TSchemaEventoNFe schema) {
    switch (schema) {
    case schEnvCCe:
        return "envCCe";
    case schEnvEventoCancNFe:
        return "envEventoCancNFe";
    case schManifDestConfirmacao:
        return "e210200";
    case schManifDestCiencia:
        return "e210210";
    case schManifDestDesconhecimento:
        return "e210220";
    case schManifDestOperNaoRealizada:
        return "e210240";
    case schEnvEPEC:
        return "envEPEC";
    case schErro:
        break;
    }
    return {};
}

// Seven types have an NF-e detail schema; teEPEC is not among them and gives schErro, while
// teEPECNFe gives schEnvEPEC.
TSchemaEventoNFe SchemaEventoNFeDoTipo(TTpEvento tipo) {
    switch (tipo) {
    case teCCe:
        return schEnvCCe;
    case teCancelamento:
        return schEnvEventoCancNFe;
    case teManifDestConfirmacao:
        return schManifDestConfirmacao;
    case teManifDestCiencia:
        return schManifDestCiencia;
    case teManifDestDesconhecimento:
        return schManifDestDesconhecimento;
    case teManifDestOperNaoRealizada:
        return schManifDestOperNaoRealizada;
    case teEPECNFe:
        return schEnvEPEC;
    default:
        return schErro;
    }
}

std::string SchemaCTeToStr(TSchemaCTe schema) {
    switch (schema) {
    case schevEPECCTe:
        return "evEPECCTe";
    case schevCancCTe:
        return "evCancCTe";
    case schevRegMultimodal:
        return "evRegMultimodal";
    case schevCCeCTe:
        return "evCCeCTe";
    case schevPrestDesacordo:
        return "evPrestDesacordo";
    case schevGTV:
        return "evGTV";
    case schevCECTe:
        return "evCECTe";
    case schevCancCECTe:
        return "evCancCECTe";
    case schErroCTe:
        break;
    }
    return {};
}

// teCancelamento and teCCe also appear in the NF-e mapping but lead to CT-e schemas here, so the
// caller picks the function by document type.
TSchemaCTe SchemaCTeDoTipo(TTpEvento tipo) {
    switch (tipo) {
    case teEPEC:
        return schevEPECCTe;
    case teCancelamento:
        return schevCancCTe;
    case teMultiModal:
        return schevRegMultimodal;
    case teCCe:
        return schevCCeCTe;
    case tePrestDesacordo:
        return schevPrestDesacordo;
    case teGTV:
        return schevGTV;
    case teComprEntrega:
        return schevCECTe;
    case teCancComprEntrega:
        return schevCancCECTe;
    default:
        return schErroCTe;
    }
}

// Codes 90 and 91 are answered before the general lookup; every other code is left to CUFtoUF.
std::string CodigoParaUF(int codigo) {
    if (codigo == 90 || codigo == 91)
        return "DF";
    return CUFtoUF(codigo);
}

} // namespace quenvar::dfe
