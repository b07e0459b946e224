// SPDX-License-Identifier: Apache-2.0
// Leiautes de serviço da NF-e e do CT-e: nome do serviço na tabela e nome do esquema da mensagem.
#include "dfe/LayOuts.h"

#include "dfe/xml/IniMemoria.h"

#include <array>

namespace quenvar::dfe {

namespace {

// One table row links a layout to its service name and its message schema name; the string_views
// point at string literals, so the constexpr tables own no memory.
struct TLinhaNFe {
    TLayOut Layout;
    std::string_view Servico;
    std::string_view Schema;
};
struct TLinhaCTe {
    TLayOutCTe Layout;
    std::string_view Servico;
    std::string_view Schema;
};

// Three layouts share the service "RecepcaoEvento", so ServicoToLayOut("RecepcaoEvento") returns
// the last of them, LayNFeEventoAN; reordering these rows changes that answer. The size 17 must
// match the number of rows given.
constexpr std::array<TLinhaNFe, 17> kNFe{{
    {LayNfeRecepcao, "NfeRecepcao", "Nfe"},
    {LayNfeRetRecepcao, "NfeRetRecepcao", "consReciNFe"},
    {LayNfeCancelamento, "NfeCancelamento", "cancNFe"},
    {LayNfeInutilizacao, "NfeInutilizacao", "InutNFe"},
    {LayNfeConsulta, "NfeConsultaProtocolo", "consSitNFe"},
    {LayNfeStatusServico, "NfeStatusServico", "consStatServ"},
    {LayNfeCadastro, "NfeConsultaCadastro", "consCad"},
    {LayNFeCCe, "RecepcaoEvento", "envEvento"},
    {LayNFeEvento, "RecepcaoEvento", "envEvento"},
    {LayNFeEventoAN, "RecepcaoEvento", "envEvento"},
    {LayNFeConsNFeDest, "NfeConsultaDest", "consNFeDest"},
    {LayNFeDownloadNFe, "NfeDownloadNF", "downloadNFe"},
    {LayNfeAutorizacao, "NfeAutorizacao", "Nfe"},
    {LayNfeRetAutorizacao, "NfeRetAutorizacao", "retEnviNFe"},
    {LayAdministrarCSCNFCe, "AdministrarCSCNFCe", "admCscNFCe"},
    {LayDistDFeInt, "NFeDistribuicaoDFe", "distDFeInt"},
    {LayNFCeEPEC, "EventoEPEC", "eventoEPEC"},
}};

// Here only LayCTeEvento uses "RecepcaoEvento", and LayCTeEventoAN has its own name, so each CT-e
// service name maps back to one layout; "CTe" is shared only as a schema name, which is looked up
// from the layout.
constexpr std::array<TLinhaCTe, 13> kCTe{{
    {LayCTeRecepcao, "CTeRecepcao", "CTe"},
    {LayCTeRetRecepcao, "CTeRetRecepcao", "consReciCTe"},
    {LayCTeCancelamento, "CTeCancelamento", "cancCTe"},
    {LayCTeInutilizacao, "CTeInutilizacao", "InutCTe"},
    {LayCTeConsulta, "CTeConsultaProtocolo", "consSitCTe"},
    {LayCTeStatusServico, "CTeStatusServico", "consStatServCTe"},
    {LayCTeCadastro, "CTeConsultaCadastro", "consCad"},
    {LayCTeEvento, "RecepcaoEvento", "EventoCTe"},
    {LayCTeEventoAN, "RecepcaoEventoAN", "EventoCTe"},
    {LayCTeDistDFeInt, "CTeDistribuicaoDFe", "distDFeInt"},
    {LayCTeRecepcaoOS, "CTeRecepcaoOS", "CTeOS"},
    {LayCTeRecepcaoSinc, "CTeRecepcaoSinc", "CTe"},
    {LayCTeRecepcaoGTVe, "CTeRecepcaoGTVe", "GTVe"},
}};

// Linear search that stops at the first row with this layout; the null is cast to the row pointer
// type so both returns deduce the same auto type.
template <class Tabela, class L> const auto* Linha(const Tabela& t, L layout) {
    for (const auto& l : t)
        if (l.Layout == layout)
            return &l;
    return static_cast<decltype(&t[0])>(nullptr);
}

// Keeps scanning after a match and overwrites the pointer, so the last matching row wins; names
// are compared with TIniMemoria::MesmoNome, not ==.
template <class Tabela> const auto* UltimaPorServico(const Tabela& t, std::string_view servico) {
    decltype(&t[0]) achada = nullptr;
    for (const auto& l : t)
        if (TIniMemoria::MesmoNome(l.Servico, servico))
            achada = &l;
    return achada;
}

} // namespace

// A layout with no row yields an empty string rather than an error.
std::string LayOutToServico(TLayOut layout) {
    const auto* l = Linha(kNFe, layout);
    return l ? std::string(l->Servico) : std::string();
}
std::string LayOutToServico(TLayOutCTe layout) {
    const auto* l = Linha(kCTe, layout);
    return l ? std::string(l->Servico) : std::string();
}

std::optional<TLayOut> ServicoToLayOut(std::string_view servico) {
    const auto* l = UltimaPorServico(kNFe, servico);
    return l ? std::optional(l->Layout) : std::nullopt;
}
std::optional<TLayOutCTe> ServicoToLayOutCTe(std::string_view servico) {
    const auto* l = UltimaPorServico(kCTe, servico);
    return l ? std::optional(l->Layout) : std::nullopt;
}

std::string LayOutToSchema(TLayOut layout) {
    const auto* l = Linha(kNFe, layout);
    return l ? std::string(l->Schema) : std::string();
}
std::string LayOutToSchema(TLayOutCTe layout) {
    const auto* l = Linha(kCTe, layout);
    return l ? std::string(l->Schema) : std::string();
}

// Goes from service name to layout and then to schema: "RecepcaoEvento" → LayNFeEventoAN →
// "envEvento". An unknown name gives no layout and so an empty string.
std::string NomeServicoToNomeSchemaNFe(std::string_view servico) {
    const auto l = ServicoToLayOut(servico);
    return l ? LayOutToSchema(*l) : std::string();
}
// Example: "CTeRecepcaoSinc" → LayCTeRecepcaoSinc → "CTe".
std::string NomeServicoToNomeSchemaCTe(std::string_view servico) {
    const auto l = ServicoToLayOutCTe(servico);
    return l ? LayOutToSchema(*l) : std::string();
}

} // namespace quenvar::dfe
