// SPDX-License-Identifier: Apache-2.0
// Tabela de serviços DF-e: consulta com versão, redirecionamento e conferência dos esquemas.
#include "dfe/ServicosDFe.h"

#include "dfe/Excecoes.h"
#include "dfe/LayOuts.h"
#include "dfe/xml/PastaAplicacao.h"
#include "dfe/xml/Texto.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace quenvar::dfe {

namespace fs = std::filesystem;

namespace {


// Versões são comparadas em centésimos: 1.01 vindo da tabela e 1.01 pedido são iguais.
long long Centesimos(double v) {
    // Rounding the scaled value absorbs binary error: 1.01 * 100 may come out as 100.99999…, and
    // llround makes it 101 on both sides.
    return std::llround(v * 100);
}

std::string Aspas(std::string_view s) {
    return "\"" + std::string(s) + "\"";
}

// A missing or unreadable file gives an empty string, which LerParamsIni treats as "use the
// embedded table". Binary mode keeps the bytes unchanged.
std::string LerArquivoInteiro(const fs::path& caminho) {
    std::ifstream f(caminho, std::ios::binary);
    if (!f)
        return {};
    std::ostringstream s;
    s << f.rdbuf();
    return std::move(s).str();
}

} // namespace

// Any tipo other than tsNFe gets the CT-e resource name and the CT-e service-to-schema function.
TServicosDFe::TServicosDFe(TTipoServicos tipo)
    : ResourceName(tipo == tsNFe ? "FiscalNFeServicos" : "FiscalCTeServicos"),
      NomeServicoToNomeSchema(tipo == tsNFe ? &NomeServicoToNomeSchemaNFe : &NomeServicoToNomeSchemaCTe) {}

std::string TServicosDFe::VersaoSchemaDoubleToString(double versao) {
    return FloatToString(versao, '.', FloatMask(2));
}

double TServicosDFe::VersaoSchemaStringToDouble(std::string_view versao) {
    return StringToFloatDef(versao, 0);
}

// Params is filled only while empty, so text set beforehand is kept. The order is the IniServicos
// file, then ResourceName + ".ini" in the application folder, then the embedded table. Without
// ApenasSeNaoLido the text is parsed again on every call.
void TServicosDFe::LerParamsIni(bool ApenasSeNaoLido) {
    if (ApenasSeNaoLido && FIniParamsCarregado)
        return;
    if (Params.empty()) {
        fs::path arquivo = IniServicos;
        if (arquivo.empty() && !ResourceName.empty())
            arquivo = PastaAplicacao() / (ResourceName + ".ini");
        std::error_code ec;
        if (!arquivo.empty() && fs::is_regular_file(arquivo, ec))
            Params = LerArquivoInteiro(arquivo);
        if (Params.empty())
            Params = std::string(TabelaServicosEmbutida(ResourceName));
    }
    FIniParams.Carregar(Params);
    FIniParamsCarregado = true;
}

// Keys are the upper-cased service name, "_" and the version. An exact key with a non-empty value
// wins. Otherwise the highest version not above the request is taken: asking for 4.01 with keys
// _3.10 and _4.00 picks _4.00. If none is found, Versao becomes 0 and the URL is read from the
// plain service-name key.
void TServicosDFe::LerServicoChaveDeParams(std::string_view NomeSessao, std::string_view NomeServico, double& Versao,
                                           std::string& URL) const {
    URL.clear();
    // A missing section leaves URL empty and Versao untouched; the caller uses the empty URL to
    // follow "Usar".
    if (!FIniParams.ExisteSecao(NomeSessao))
        return;
    const std::string base = MaiusculasASCII(NomeServico) + "_";
    const std::string exata = base + VersaoSchemaDoubleToString(Versao);
    double achada = 0;
    std::string escolhida;
    if (!FIniParams.LerTexto(NomeSessao, exata).empty()) {
        achada = Versao;
        escolhida = exata;
    } else {
        for (const auto& [chave, valor] : FIniParams.Entradas(NomeSessao)) {
            const std::string maiuscula = MaiusculasASCII(chave);
            if (!maiuscula.starts_with(base))
                continue;
            // A suffix that is not a number reads as 0 and can never beat the starting value of 0.
            const double v = VersaoSchemaStringToDouble(std::string_view(maiuscula).substr(base.size()));
            if (Centesimos(v) > Centesimos(achada) && Centesimos(v) <= Centesimos(Versao)) {
                achada = v;
                escolhida = chave;
            }
        }
    }
    Versao = achada;
    URL = Centesimos(achada) > 0 ? FIniParams.LerTexto(NomeSessao, escolhida)
                                 : FIniParams.LerTexto(NomeSessao, NomeServico);
}

// Sections are named model_UF_environment, for example "X_SP_H" for homologation.
void TServicosDFe::LerServicoDeParams(std::string_view ModeloDFe, std::string_view UF, TTipoAmbiente TipoAmbiente,
                                      std::string_view NomeServico, double& Versao, std::string& URL,
                                      std::string& Servico, std::string& SoapAction) {
    if (ModeloDFe.empty())
        throw EFiscalDFeException("ModeloDFe não pode ser vazio");
    if (UF.empty())
        throw EFiscalDFeException("UF não pode ser vazia");
    LerParamsIni(true);

    const double pedida = Versao;
    std::string sessao =
        std::string(ModeloDFe) + "_" + std::string(UF) + "_" + (TipoAmbiente == taHomologacao ? "H" : "P");
    double achada = pedida;

    // The WSDL and SoapAction keys name other sections, searched for the same service. v is reset
    // to achada before each search so those lookups do not change the resolved version.
    auto consultar = [&] {
        achada = pedida;
        LerServicoChaveDeParams(sessao, NomeServico, achada, URL);
        double v = achada;
        LerServicoChaveDeParams(FIniParams.LerTexto(sessao, "WSDL"), NomeServico, v, Servico);
        v = achada;
        LerServicoChaveDeParams(FIniParams.LerTexto(sessao, "SoapAction"), NomeServico, v, SoapAction);
    };
    consultar();

    std::vector<std::string> visitadas;
    // An empty URL means the section redirects: its "Usar" key names the next section to try. Each
    // visited name is recorded, so A → B → A is rejected before it can loop forever. The
    // missing-section error is raised here, not in the lookup.
    while (URL.empty()) {
        for (const auto& s : visitadas)
            if (TIniMemoria::MesmoNome(s, sessao))
                throw EFiscalDFeException("Redirecionamento circular detectado: Sessão " + Aspas(sessao) +
                                          " no arquivo " + Aspas(ResourceName));
        visitadas.push_back(sessao);
        if (!FIniParams.ExisteSecao(sessao))
            throw EFiscalDFeException("Sessão " + Aspas(sessao) + ", não encontrada no arquivo " + Aspas(ResourceName));
        const std::string usar = FIniParams.LerTexto(sessao, "Usar");
        if (usar.empty())
            throw EFiscalDFeException("URL para o serviço " + Aspas(NomeServico) + " não encontrada na sessão " +
                                      Aspas(sessao) + " no arquivo " + Aspas(ResourceName));
        sessao = usar;
        consultar();
    }

    // A versão anunciada é a do esquema instalado (a maior que não passa da pedida), se houver.
    const std::string schema = NomeServicoToNomeSchema ? NomeServicoToNomeSchema(NomeServico) : std::string();
    // The version of the installed schema overrides the table's version. AchaArquivoSchema throws
    // when the schema folder holds no .xsd file.
    if (!schema.empty()) {
        double v = pedida;
        fs::path arquivo;
        AchaArquivoSchema(schema, v, arquivo);
        if (Centesimos(v) > 0)
            achada = v;
    }
    // When neither the table nor the schemas gave a version above 0, the requested version is
    // returned unchanged.
    Versao = Centesimos(achada) > 0 ? achada : pedida;
}

void TServicosDFe::LerServicoDeParams(std::string_view ModeloDFe, std::string_view UF, TTipoAmbiente TipoAmbiente,
                                      std::string_view NomeServico, double& Versao, std::string& URL) {
    std::string servico, acao;
    LerServicoDeParams(ModeloDFe, UF, TipoAmbiente, NomeServico, Versao, URL, servico, acao);
}

// VersaoBase is a copy, so the resolved version is returned instead of written back to the caller.
double TServicosDFe::LerVersaoDeParams(std::string_view ModeloDFe, std::string_view UF, TTipoAmbiente TipoAmbiente,
                                       std::string_view NomeServico, double VersaoBase) {
    std::string url;
    LerServicoDeParams(ModeloDFe, UF, TipoAmbiente, NomeServico, VersaoBase, url);
    return VersaoBase;
}

std::string TServicosDFe::LerURLDeParams(std::string_view ModeloDFe, std::string_view UF, TTipoAmbiente TipoAmbiente,
                                         std::string_view NomeServico, double VersaoBase) {
    std::string url;
    LerServicoDeParams(ModeloDFe, UF, TipoAmbiente, NomeServico, VersaoBase, url);
    return url;
}

fs::path TServicosDFe::PastaSchemas() const {
    return PathSchemas.empty() ? PastaAplicacao() / "Schemas" : PathSchemas;
}

// The file list is cached per folder and rebuilt when PastaSchemas() changes. A folder with no
// .xsd files throws on every call, because the list stays empty.
void TServicosDFe::AchaArquivoSchema(std::string_view NomeSchema, double& Versao, fs::path& ArqSchema) {
    if (NomeSchema.empty())
        return;
    const fs::path pasta = PastaSchemas();
    if (pasta != FPathSchemasLido)
        FListaDeSchemas.clear();
    if (FListaDeSchemas.empty()) {
        FPathSchemasLido = pasta;
        std::error_code ec;
        // Directory errors end the scan quietly; a folder that does not exist just gives an empty
        // list, which leads to the throw below.
        for (fs::directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec)) {
            const auto nome = it->path().filename().string();
            if (it->is_regular_file(ec) && TIniMemoria::MesmoNome(it->path().extension().string(), ".xsd"))
                FListaDeSchemas.push_back(nome);
        }
        std::sort(FListaDeSchemas.begin(), FListaDeSchemas.end());
        if (FListaDeSchemas.empty())
            throw EFiscalDFeException("Nenhum arquivo de Schema encontrado na pasta: \r\n" + pasta.string());
    }

    const std::string prefixo = std::string(NomeSchema) + std::string(SeparadorVersaoSchema);
    // With Versao 0 only the unversioned "Nome.xsd" is sought, and Versao is left at 0.
    const std::string procurado = Centesimos(Versao) == 0 ? std::string(NomeSchema) + ".xsd"
                                                          : prefixo + VersaoSchemaDoubleToString(Versao) + ".xsd";
    std::string arquivo;
    for (const auto& n : FListaDeSchemas)
        if (TIniMemoria::MesmoNome(n, procurado)) {
            arquivo = n;
            break;
        }
    // Fallback example: "consStatServ" at 4.01 with files _v3.10.xsd and _v4.00.xsd has no exact
    // match, so 4.00 is chosen and Versao becomes 4.00. The prefix test here is case-sensitive,
    // while the exact match above uses MesmoNome.
    if (arquivo.empty() && Centesimos(Versao) > 0) {
        double melhor = 0;
        for (const auto& n : FListaDeSchemas) {
            if (!n.starts_with(prefixo))
                continue;
            std::string_view resto = std::string_view(n).substr(prefixo.size());
            if (const auto p = resto.find(".xsd"); p != std::string_view::npos)
                resto = resto.substr(0, p);
            const double v = VersaoSchemaStringToDouble(resto);
            if (Centesimos(v) > 0 && Centesimos(v) <= Centesimos(Versao) && Centesimos(v) > Centesimos(melhor)) {
                melhor = v;
                arquivo = n;
            }
        }
        // With no candidate, Versao becomes 0 and ArqSchema is left empty.
        Versao = melhor;
    }
    ArqSchema = arquivo.empty() ? fs::path() : pasta / arquivo;
}

std::string GetUFFormaEmissaoNFe(TTipoEmissao FormaEmissao, std::string_view UF) {
    switch (FormaEmissao) {
    case teSVCAN:
        return "SVC-AN";
    case teSVCRS:
        return "SVC-RS";
    default:
        return std::string(UF);
    }
}

std::string GetUFFormaEmissaoCTe(TTipoEmissao FormaEmissao, std::string_view UF, int UFCodigo) {
    switch (FormaEmissao) {
    case teSVCSP:
        return "SVC-SP";
    case teSVCAN:
        return "SVC-AN";
    case teSVCRS:
        return "SVC-RS";
    // The 26/35/50/51 test runs before the range test. So code 35 gives "SVC-RS", 60 gives an
    // empty string, and 33 gives "SVC-SP".
    case teDPEC: {
        const int c = UFCodigo;
        if (c == 26 || c == 35 || c == 50 || c == 51)
            return "SVC-RS";
        if (c < 11 || c > 53 || c == 18 || c == 19 || c == 20 || c == 30 || c == 34 || (c >= 36 && c <= 40) ||
            (c >= 44 && c <= 49))
            return {};
        return "SVC-SP";
    }
    default:
        return std::string(UF);
    }
}

} // namespace quenvar::dfe
