// SPDX-License-Identifier: Apache-2.0
// Tabela de serviços: versões, redirecionamento, mensagens de erro, esquemas e tabelas embutidas.
#include "dfe/ServicosDFe.h"

#include "dfe/Excecoes.h"
#include "dfe/LayOuts.h"

#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace quenvar::dfe;
namespace fs = std::filesystem;

namespace {

// Tabela pequena que mostra cada regra.
constexpr const char* kTabela = R"(; comentário
[NFe_AN_P]
RecepcaoEvento_1.00=https://an/RecepcaoEvento1
NFeDistribuicaoDFe_1.00=https://an/dist100
NFeDistribuicaoDFe_1.01=https://an/dist101
RecepcaoEvento_4.00=https://an/evento4
WSDL=WSDL_X
SoapAction=SOAP_X

[nfe_rj_p]
RecepcaoEvento_4.00=
NfeStatusServico=https://rj/status-sem-versao
Usar=NFe_SVRS_P

[NFe_SVRS_P]
RecepcaoEvento_4.00=https://svrs/evento4

[NFe_AA_P]
Usar=NFe_BB_P
[NFe_BB_P]
Usar=NFe_AA_P

[NFe_CC_P]
Usar=NFe_NAOEXISTE_P

[NFe_DD_P]
Outra=1

[WSDL_X]
NFeDistribuicaoDFe_1.01=urn:ns-dist
[SOAP_X]
NFeDistribuicaoDFe_1.01=urn:ns-dist/nfeDistDFeInteresse
)";

// Tests TServicosDFe against a small hand-written table, kTabela, in which each section shows one
// rule: versioned keys, an empty entry that falls through to Usar, a redirection cycle, a redirect
// to a missing section, a section without the key, and WSDL and SoapAction sections for namespace
// and action. SetUp writes stub .xsd files into a per-process temporary folder because the version
// announced depends on which schema files exist. Other tests cover the override file, the built-in
// tables, layout-name conversions and the UF used in contingency.
class ServicosDFe : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps parallel runs apart, and the folder is removed first in case an
        // earlier run left it behind.
        pasta = fs::temp_directory_path() / ("quenvar-servicos-" + std::to_string(::getpid()));
        fs::remove_all(pasta);
        fs::create_directories(pasta / "schemas");
        // envEventoCancNFe is here to show that a longer name with the same prefix is not taken as
        // envEvento.
        for (const char* n : {"distDFeInt_v1.00.xsd", "distDFeInt_v1.01.xsd", "envEvento_v1.00.xsd",
                              "envEventoCancNFe_v2.00.xsd", "e210210_v1.00.xsd"})
            Criar(pasta / "schemas" / n);
        s.Params = kTabela;
        s.PathSchemas = pasta / "schemas";
    }
    void TearDown() override { fs::remove_all(pasta); }
    // A minimal schema body; the tests below depend only on which names exist.
    static void Criar(const fs::path& p) { std::ofstream(p) << "<xs:schema/>"; }

    fs::path pasta;
    // tsNFe selects the FiscalNFeServicos table named in the error messages.
    TServicosDFe s{tsNFe};
};

// Same pattern as the Quadro fixture's Erro: the thrown message, or a marker when nothing is
// thrown.
std::string MensagemDe(const std::function<void()>& f) {
    try {
        f();
    } catch (const EFiscalDFeException& e) {
        return e.what();
    }
    return "(não lançou)";
}

} // namespace

// Each case passes the requested version in v and reads back the URL and the version to announce.
TEST_F(ServicosDFe, VersaoRedirecionamentoEEsquema) {
    struct Caso {
        const char* porque;
        const char* uf;
        const char* servico;
        double pedida;
        const char* url;
        double anunciada;
    };
    // Worked case: a 4.00 distribution request has no _4.00 key, so it takes the 1.01 entry and
    // announces 1.01 because distDFeInt_v1.01.xsd exists. For RJ, RecepcaoEvento_4.00 is empty, so
    // Usar leads to NFe_SVRS_P.
    const Caso casos[] = {
        {"4.00 resolve para a entrada 1.01", "AN", "NFeDistribuicaoDFe", 4.00, "https://an/dist101", 1.01},
        {"versão exata", "AN", "NFeDistribuicaoDFe", 1.00, "https://an/dist100", 1.00},
        {"evento: tabela 4.00, esquema 1.00", "AN", "RecepcaoEvento", 4.00, "https://an/evento4", 1.00},
        {"entrada vazia segue Usar", "RJ", "RecepcaoEvento", 4.00, "https://svrs/evento4", 1.00},
        {"chave sem versão quando nenhuma versionada serve", "RJ", "NfeStatusServico", 4.00,
         "https://rj/status-sem-versao", 4.00},
    };
    for (const auto& c : casos) {
        double v = c.pedida;
        std::string url;
        s.LerServicoDeParams("NFe", c.uf, taProducao, c.servico, v, url);
        EXPECT_EQ(url, c.url) << c.porque;
        EXPECT_DOUBLE_EQ(v, c.anunciada) << c.porque;
    }

    // The overload with two more outputs also resolves the namespace and action through the WSDL
    // and SoapAction sections that NFe_AN_P names.
    double v = 4.00;
    std::string url, ns, acao;
    s.LerServicoDeParams("NFe", "AN", taProducao, "NFeDistribuicaoDFe", v, url, ns, acao);
    EXPECT_EQ(ns, "urn:ns-dist");
    EXPECT_EQ(acao, "urn:ns-dist/nfeDistDFeInteresse");
    EXPECT_DOUBLE_EQ(s.LerVersaoDeParams("NFe", "AN", taProducao, "NFeDistribuicaoDFe", 4.00), 1.01);
    // A 1.00 request takes the exact RecepcaoEvento_1.00 entry instead of the 4.00 one.
    EXPECT_EQ(s.LerURLDeParams("NFe", "AN", taProducao, "RecepcaoEvento", 1.00), "https://an/RecepcaoEvento1");
}

TEST_F(ServicosDFe, MensagensDeErro) {
    double v = 4.00;
    std::string url;
    // v is reset inside each call because an earlier lookup rewrites it.
    auto consultar = [&](const char* modelo, const char* uf, const char* servico) {
        return MensagemDe([&] {
            v = 4.00;
            s.LerServicoDeParams(modelo, uf, taProducao, servico, v, url);
        });
    };
    EXPECT_EQ(consultar("", "AN", "X"), "ModeloDFe não pode ser vazio");
    EXPECT_EQ(consultar("NFe", "", "X"), "UF não pode ser vazia");
    // NFe_AA_P and NFe_BB_P point at each other through Usar, and the message names NFe_AA_P.
    EXPECT_EQ(consultar("NFe", "AA", "RecepcaoEvento"),
              "Redirecionamento circular detectado: Sessão \"NFe_AA_P\" no arquivo \"FiscalNFeServicos\"");
    EXPECT_EQ(consultar("NFe", "CC", "RecepcaoEvento"),
              "Sessão \"NFe_NAOEXISTE_P\", não encontrada no arquivo \"FiscalNFeServicos\"");
    // NFe_DD_P exists but has neither the service key nor Usar.
    EXPECT_EQ(consultar("NFe", "DD", "RecepcaoEvento"),
              "URL para o serviço \"RecepcaoEvento\" não encontrada na sessão \"NFe_DD_P\" no arquivo "
              "\"FiscalNFeServicos\"");
    // Distribuição por chave de NFC-e: a sessão NFCe_AN_P não existe.
    EXPECT_EQ(consultar("NFCe", "AN", "NFeDistribuicaoDFe"),
              "Sessão \"NFCe_AN_P\", não encontrada no arquivo \"FiscalNFeServicos\"");
    // Homologação procura a sessão _H.
    EXPECT_EQ(MensagemDe([&] { s.LerServicoDeParams("NFe", "AN", taHomologacao, "RecepcaoEvento", v, url); }),
              "Sessão \"NFe_AN_H\", não encontrada no arquivo \"FiscalNFeServicos\"");
}

// Removing distDFeInt_v1.01.xsd leaves only 1.00: the URL still comes from the 1.01 entry while
// the announced version drops to 1.00.
TEST_F(ServicosDFe, EsquemaInstaladoDecideAVersao) {
    // Só a 1.00 instalada: anuncia 1.00 mesmo com a entrada 1.01 na tabela.
    fs::remove(pasta / "schemas" / "distDFeInt_v1.01.xsd");
    double v = 4.00;
    std::string url;
    s.PathSchemas = pasta / "schemas" / ".." / "schemas"; // outra pasta: a lista é relida
    s.LerServicoDeParams("NFe", "AN", taProducao, "NFeDistribuicaoDFe", v, url);
    EXPECT_EQ(url, "https://an/dist101");
    EXPECT_DOUBLE_EQ(v, 1.00);

    // AchaArquivoSchema direto: exato, o maior que não passa, nenhum, sem versão.
    fs::path arq;
    double ve = 1.00;
    s.AchaArquivoSchema("envEvento", ve, arq);
    EXPECT_EQ(arq.filename(), "envEvento_v1.00.xsd");
    // Worked: 9.00 falls to 1.00, the only envEvento version installed; 0.50 has nothing at or
    // below it, so ve becomes 0 and arq stays empty.
    ve = 9.00;
    s.AchaArquivoSchema("envEvento", ve, arq); // envEventoCancNFe não conta
    EXPECT_DOUBLE_EQ(ve, 1.00);
    EXPECT_EQ(arq.filename(), "envEvento_v1.00.xsd");
    ve = 0.50;
    s.AchaArquivoSchema("envEvento", ve, arq);
    EXPECT_DOUBLE_EQ(ve, 0);
    EXPECT_TRUE(arq.empty());
    EXPECT_EQ(s.ListaDeSchemas().front(), "distDFeInt_v1.00.xsd");

    // Pasta sem nenhum .xsd.
    fs::create_directories(pasta / "vazia");
    s.PathSchemas = pasta / "vazia";
    ve = 1.00;
    // An empty folder throws instead of returning version 0.
    EXPECT_EQ(MensagemDe([&] { s.AchaArquivoSchema("envEvento", ve, arq); }),
              "Nenhum arquivo de Schema encontrado na pasta: \r\n" + (pasta / "vazia").string());
}

// An INI file set through IniServicos replaces the built-in table completely, is read once per
// object, and is ignored when empty.
TEST_F(ServicosDFe, ArquivoAoLadoSubstituiATabelaEmbutida) {
    const fs::path ini = pasta / "FiscalNFeServicos.ini";
    std::ofstream(ini) << "[NFe_AN_P]\nNFeDistribuicaoDFe_1.01=https://local/dist\n";
    TServicosDFe t(tsNFe);
    t.IniServicos = ini;
    t.PathSchemas = pasta / "schemas";
    EXPECT_EQ(t.LerURLDeParams("NFe", "AN", taProducao, "NFeDistribuicaoDFe", 4.00), "https://local/dist");
    // A substituição é completa: o que só a tabela embutida tem deixa de existir.
    EXPECT_EQ(MensagemDe([&] { t.LerURLDeParams("NFe", "SP", taProducao, "RecepcaoEvento", 4.00); }),
              "Sessão \"NFe_SP_P\", não encontrada no arquivo \"FiscalNFeServicos\"");
    // Carregada uma vez: mudar o arquivo depois não muda este objeto.
    std::ofstream(ini) << "[NFe_AN_P]\nNFeDistribuicaoDFe_1.01=https://outro\n";
    EXPECT_EQ(t.LerURLDeParams("NFe", "AN", taProducao, "NFeDistribuicaoDFe", 4.00), "https://local/dist");

    // Arquivo vazio ou ausente: vale a tabela embutida.
    std::ofstream(ini, std::ios::trunc).flush();
    TServicosDFe e(tsNFe);
    e.IniServicos = ini;
    e.PathSchemas = pasta / "schemas";
    EXPECT_EQ(e.LerURLDeParams("NFe", "AN", taProducao, "NFeDistribuicaoDFe", 4.00),
              "https://www1.nfe.fazenda.gov.br/NFeDistribuicaoDFe/NFeDistribuicaoDFe.asmx");
}

// Checks the built-in NF-e table in both environments: the three national service keys and their
// https URLs, which UFs redirect to SVRS or SVAN and which have their own endpoints, and that no
// NFCe national section exists.
TEST(TabelasEmbutidas, EstruturaDaNFe) {
    TIniMemoria ini(TabelaServicosEmbutida("FiscalNFeServicos"));
    for (const char* amb : {"P", "H"}) {
        // O Ambiente Nacional tem exatamente as três entradas de serviço.
        std::vector<std::string> chaves;
        // Entradas keeps file order, so the comparison also fixes the order of the keys.
        for (const auto& [k, v] : ini.Entradas(std::string("NFe_AN_") + amb))
            if (k != "WSDL" && k != "SoapAction") {
                chaves.push_back(k);
                EXPECT_TRUE(v.starts_with("https://")) << k;
            }
        EXPECT_EQ(chaves,
                  (std::vector<std::string>{"RecepcaoEvento_1.00", "NFeDistribuicaoDFe_1.01", "RecepcaoEvento_4.00"}));
    }
    EXPECT_TRUE(
        ini.LerTexto("NFe_AN_P", "NFeDistribuicaoDFe_1.01").ends_with("/NFeDistribuicaoDFe/NFeDistribuicaoDFe.asmx"));
    EXPECT_TRUE(
        ini.LerTexto("NFe_AN_P", "RecepcaoEvento_4.00").ends_with("/NFeRecepcaoEvento4/NFeRecepcaoEvento4.asmx"));
    EXPECT_TRUE(ini.LerTexto("NFe_AN_P", "RecepcaoEvento_1.00").ends_with("/RecepcaoEvento/RecepcaoEvento.asmx"));
    for (const char* uf :
         {"AC", "AL", "AP", "CE", "DF", "ES", "PA", "PB", "PI", "RJ", "RN", "RO", "RR", "SC", "SE", "TO"})
        EXPECT_EQ(ini.LerTexto(std::string("NFe_") + uf + "_P", "Usar"), "NFe_SVRS_P") << uf;
    EXPECT_EQ(ini.LerTexto("NFe_MA_P", "Usar"), "NFe_SVAN_P");
    for (const char* uf : {"AM", "BA", "GO", "MG", "MS", "MT", "PE", "PR", "RS", "SP"}) {
        EXPECT_EQ(ini.LerTexto(std::string("NFe_") + uf + "_P", "Usar"), "") << uf;
        EXPECT_FALSE(ini.LerTexto(std::string("NFe_") + uf + "_P", "RecepcaoEvento_4.00").empty()) << uf;
    }
    for (const char* s : {"NFe_SVRS_P", "NFe_SVAN_P", "NFe_SVC-AN_P", "NFe_SVC-RS_P", "NFe_SVRS_H", "NFe_SVC-RS_H"})
        EXPECT_TRUE(ini.ExisteSecao(s)) << s;
    EXPECT_FALSE(ini.ExisteSecao("NFCe_AN_P"));
}

// Same kind of checks for CTe, then a cross-check on both tables that every Usar, WSDL and
// SoapAction value names an existing section.
TEST(TabelasEmbutidas, EstruturaDoCTe) {
    TIniMemoria ini(TabelaServicosEmbutida("FiscalCTeServicos"));
    for (const char* amb : {"P", "H"})
        EXPECT_TRUE(ini.LerTexto(std::string("CTe_AN_") + amb, "CTeDistribuicaoDFe_1.00")
                        .ends_with("/CTeDistribuicaoDFe/CTeDistribuicaoDFe.asmx"));
    for (const char* uf : {"AP", "PE", "RR"})
        EXPECT_EQ(ini.LerTexto(std::string("CTe_") + uf + "_P", "Usar"), "CTe_SP_P") << uf;
    for (const char* uf : {"MG", "MS", "MT", "PR", "SP"}) {
        EXPECT_FALSE(ini.LerTexto(std::string("CTe_") + uf + "_P", "RecepcaoEvento_3.00").empty()) << uf;
        EXPECT_FALSE(ini.LerTexto(std::string("CTe_") + uf + "_P", "RecepcaoEvento_4.00").empty()) << uf;
    }
    for (const char* uf : {"AC", "BA", "RJ", "RS", "SC", "TO"})
        EXPECT_EQ(ini.LerTexto(std::string("CTe_") + uf + "_P", "Usar"), "CTe_SVRS_P") << uf;
    for (const char* s : {"CTe_SVRS_P", "CTe_SVSP_H", "CTe_SVC-RS_P", "CTe_SVC-SP_P", "CTeOS_SP_P"})
        EXPECT_TRUE(ini.ExisteSecao(s)) << s;
    // An unknown table name yields an empty text, not an error.
    EXPECT_TRUE(TabelaServicosEmbutida("Outra").empty());

    // Todo "Usar" e toda sessão WSDL/SoapAction citada existe nas duas tabelas.
    for (const char* nome : {"FiscalNFeServicos", "FiscalCTeServicos"}) {
        TIniMemoria t(TabelaServicosEmbutida(nome));
        for (const auto& sec : t.Secoes())
            for (const char* ref : {"Usar", "WSDL", "SoapAction"}) {
                const auto alvo = t.LerTexto(sec, ref);
                // Empty values pass, since LerTexto returns an empty string for a missing key.
                EXPECT_TRUE(alvo.empty() || t.ExisteSecao(alvo)) << nome << " " << sec << " " << ref;
            }
    }
}

// LayOutToServico maps layouts to service names, and the schema-name helpers return an empty
// string for a service with no schema, as URL-QRCode shows.
TEST(LayOuts, ServicosEEsquemas) {
    EXPECT_EQ(LayOutToServico(LayDistDFeInt), "NFeDistribuicaoDFe");
    EXPECT_EQ(LayOutToServico(LayCTeEventoAN), "RecepcaoEventoAN");
    // A conversão inversa ignora maiúsculas e fica com o último leiaute que casa.
    EXPECT_EQ(ServicoToLayOut("recepcaoevento"), LayNFeEventoAN);
    EXPECT_EQ(ServicoToLayOut("naoexiste"), std::nullopt);
    EXPECT_EQ(NomeServicoToNomeSchemaNFe("NFeDistribuicaoDFe"), "distDFeInt");
    EXPECT_EQ(NomeServicoToNomeSchemaNFe("RecepcaoEvento"), "envEvento");
    EXPECT_EQ(NomeServicoToNomeSchemaCTe("RecepcaoEvento"), "EventoCTe");
    EXPECT_EQ(NomeServicoToNomeSchemaCTe("CTeDistribuicaoDFe"), "distDFeInt");
    EXPECT_EQ(NomeServicoToNomeSchemaCTe("URL-QRCode"), "");
}

// The contingency modes replace the UF with the SVC authorizer; for CTe under teDPEC, the numeric
// code decides between SVC-RS and SVC-SP, and codes such as 18 or 54 give an empty string.
TEST(FormaEmissao, UFDaConsulta) {
    EXPECT_EQ(GetUFFormaEmissaoNFe(teSVCAN, "SP"), "SVC-AN");
    EXPECT_EQ(GetUFFormaEmissaoNFe(teSVCRS, "SP"), "SVC-RS");
    EXPECT_EQ(GetUFFormaEmissaoNFe(teNormal, "SP"), "SP");
    EXPECT_EQ(GetUFFormaEmissaoCTe(teSVCSP, "RS", 43), "SVC-SP");
    EXPECT_EQ(GetUFFormaEmissaoCTe(teNormal, "RS", 43), "RS");
    struct Caso {
        int codigo;
        const char* uf;
    };
    for (const Caso& c : {Caso{26, "SVC-RS"}, Caso{35, "SVC-RS"}, Caso{51, "SVC-RS"}, Caso{33, "SVC-SP"},
                          Caso{43, "SVC-SP"}, Caso{18, ""}, Caso{37, ""}, Caso{45, ""}, Caso{10, ""}, Caso{54, ""}})
        EXPECT_EQ(GetUFFormaEmissaoCTe(teDPEC, "XX", c.codigo), c.uf) << c.codigo;
}
