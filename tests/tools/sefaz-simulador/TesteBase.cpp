// SPDX-License-Identifier: Apache-2.0
// Base em pasta (relida na partida), CNPJ do certificado do cliente e dígitos verificadores.
#include "Identificacao.h"
#include "Simulador.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <sstream>

namespace {

using namespace teste;
namespace fs = std::filesystem;

// Path of the event reception service on the simulator.
constexpr const char* kEvento = "/NFeRecepcaoEvento4/NFeRecepcaoEvento4.asmx";

TEST(Base, PastaDeDocumentosSobreviveAoReinicioComOsEventos) {
    char modelo[] = "/tmp/sefazsim-base-XXXXXX";
    ASSERT_TRUE(mkdtemp(modelo));
    const fs::path pasta = modelo;
    std::string primeira, chave;
    {
        // The first run generates 8 NF-e and 2 CT-e for kEmpresa, with no cancellations, and keeps
        // them in the --dados folder.
        Simulador sim({"--dados", pasta.string(), "--gerar", "8", "--gerar-cte", "2", "--cnpj", kEmpresa,
                       "--cancelamentos", "0"});
        primeira = sim.Post(kDist, DistNSU(kEmpresa, "000000000000000")).corpo;
        chave = Campo(DocZips(primeira).at(0).xml, "chNFe");
        const Resposta r =
            sim.Post(kEvento, EnvelopeEnvEvento({EventoNFeAssinado("empresa", kEmpresa, chave, "210210")}));
        // The second cStat of the reply is the one checked for the event.
        ASSERT_EQ(Todos(r.corpo, "cStat").at(1), "135") << r.corpo;
        // Terminar returns the simulator's exit code, and a clean exit is expected before the
        // folder is inspected.
        EXPECT_EQ(sim.Terminar(), 0);
    }
    EXPECT_TRUE(fs::exists(pasta / "indice.txt"));
    EXPECT_TRUE(fs::exists(pasta / "docs" / (chave + "-procNFe.xml")));
    EXPECT_TRUE(fs::exists(pasta / "docs" / (chave + "-210210-01-procEventoNFe.xml")));
    {
        // Only --dados is given, so everything served here must come from the folder.
        Simulador sim({"--dados", pasta.string()});
        const Resposta r = sim.Post(kDist, DistNSU(kEmpresa, "000000000000000"));
        const auto docs = DocZips(r.corpo);
        ASSERT_EQ(docs.size(), 10u) << r.corpo; // 8 resumos + evento + nota completa
        const auto antes = DocZips(primeira);
        // Documents that existed before the restart come back identical, in the same NSU order.
        for (size_t i = 0; i < antes.size(); ++i)
            EXPECT_EQ(docs[i].xml, antes[i].xml);
        EXPECT_EQ(docs[8].schema, "procEventoNFe_v1.00.xsd");
        EXPECT_EQ(docs[9].schema, "procNFe_v4.00.xsd");
        // A manifestação lida da pasta continua liberando a nota completa e impedindo a repetição.
        EXPECT_EQ(DocZips(sim.Post(kDist, ConsChNFe(kEmpresa, chave)).corpo).at(0).schema, "procNFe_v4.00.xsd");
        const Resposta dup =
            sim.Post(kEvento, EnvelopeEnvEvento({EventoNFeAssinado("empresa", kEmpresa, chave, "210210")}));
        // Repeating the same manifestation after the restart is still refused.
        EXPECT_EQ(Todos(dup.corpo, "cStat").at(1), "573");
        // The CT-e count also survives the restart: maxNSU matches --gerar-cte 2.
        EXPECT_EQ(
            Campo(sim.Post("/CTeDistribuicaoDFe/CTeDistribuicaoDFe.asmx", DistNSU(kEmpresa, "000000000000000", true))
                      .corpo,
                  "maxNSU"),
            "000000000000002");
    }
    // Índice com linha estragada ou apontando para fora da pasta: o simulador recusa a partida.
    const std::string ruins[] = {std::string("D\tNFe\t") + kEmpresa + "\tabc\tresNFe_v1.01.xsd\tdocs/x.xml",
                                 "B\tNFe\t/etc/passwd", "B\tNFe\tdocs/../../fora.xml", "X\tNFe\tdocs/a.xml"};
    // The intact index is read once, so that each bad line is appended to the original on its own.
    const std::string original = [&] {
        std::ifstream f(pasta / "indice.txt");
        std::stringstream t;
        t << f.rdbuf();
        return t.str();
    }();
    for (const auto& linha : ruins) {
        // The file is rewritten on every pass, so each startup sees exactly one bad line.
        std::ofstream(pasta / "indice.txt") << original << linha << "\n";
        // A failed startup shows up as a runtime_error from the constructor.
        EXPECT_THROW(Simulador({"--dados", pasta.string()}), std::runtime_error) << linha;
    }
    fs::remove_all(pasta);
}

TEST(Identificacao, CnpjDoCertificadoPeloOtherNameOuPeloCN) {
    // Each certificate in the test PKI paired with the CNPJ expected from it. An empty string
    // means none should be found.
    const std::pair<const char*, const char*> casos[] = {{"empresa", "11222333000181"},
                                                         {"empresa2", "11444777000161"},
                                                         {"empresa-san", "11444777000161"},
                                                         {"vencido", "11222333000181"},
                                                         {"semcnpj", ""},
                                                         {"ecpf", ""}};
    for (const auto& [nome, cnpj] : casos) {
        FILE* f = std::fopen((Pki() / (std::string(nome) + ".pem")).c_str(), "r");
        ASSERT_TRUE(f) << nome;
        // The file can be closed right after the read, because the parsed X509 no longer needs it.
        X509* x = PEM_read_X509(f, nullptr, nullptr, nullptr);
        std::fclose(f);
        ASSERT_TRUE(x) << nome;
        EXPECT_EQ(sefazsim::CnpjDoCertificado(x), cnpj) << nome;
        X509_free(x);
    }
}

TEST(Identificacao, DigitosVerificadores) {
    EXPECT_TRUE(sefazsim::CnpjValido("11222333000181"));
    EXPECT_FALSE(sefazsim::CnpjValido("11222333000182"));
    // A string of all zeros is rejected even though it is 14 digits long.
    EXPECT_FALSE(sefazsim::CnpjValido("00000000000000"));
    // Appends two check digits to a 12-digit base.
    EXPECT_EQ(sefazsim::CompletarCnpj("112223330001"), "11222333000181");
    // Chave sintética com o dígito calculado à parte, a mesma com o dígito trocado e uma curta.
    EXPECT_TRUE(sefazsim::ChaveValida("35261211222333000181550010000000011000000018"));
    // Only the last digit differs from the valid key.
    EXPECT_FALSE(sefazsim::ChaveValida("35261211222333000181550010000000011000000017"));
    // One digit short of the valid key.
    EXPECT_FALSE(sefazsim::ChaveValida("3526121122233300018155001000000001100000001"));
}

} // namespace

namespace {

TEST(Base, DocumentosGeradosAssinadosSeguemOsEsquemasDaAutoridade) {
    // Com a chave da PKI de teste e, sem --assinar-*, com a do emitente que o simulador gera.
    const std::vector<std::string> comChave{"--assinar-chave", (Pki() / "empresa2.key").string(),
                                            "--assinar-certificado", (Pki() / "empresa2.pem").string()};
    // The same checks run with the key from the test PKI and with the key generated by the
    // simulator.
    for (const bool chaveInformada : {true, false}) {
        SCOPED_TRACE(chaveInformada ? "chave informada" : "chave gerada");
        std::vector<std::string> args{"--gerar", "2", "--gerar-cte", "2", "--cnpj", kEmpresa, "--cancelamentos", "0"};
        if (chaveInformada)
            args.insert(args.end(), comChave.begin(), comChave.end());
        Simulador sim(args);
        const auto nfe = DocZips(sim.Post(kDist, DistNSU(kEmpresa, "000000000000000")).corpo);
        ASSERT_EQ(nfe.size(), 2u);
        const std::string chave = Campo(nfe[0].xml, "chNFe");
        const Resposta r = sim.Post("/NFeRecepcaoEvento4/NFeRecepcaoEvento4.asmx",
                                    EnvelopeEnvEvento({EventoNFeAssinado("empresa", kEmpresa, chave, "210210")}));
        // The event must be accepted so that the full note is released to ConsChNFe.
        ASSERT_EQ(Todos(r.corpo, "cStat").at(1), "135");
        const std::string procNFe = DocZips(sim.Post(kDist, ConsChNFe(kEmpresa, chave)).corpo).at(0).xml;
        const auto cte = DocZips(
            sim.Post("/CTeDistribuicaoDFe/CTeDistribuicaoDFe.asmx", DistNSU(kEmpresa, "000000000000000", true)).corpo);
        ASSERT_EQ(cte.size(), 2u);

        // With the generated key the emitter is outside the test PKI, so the chain check is turned
        // off.
        EXPECT_TRUE(AssinaturaConfere(procNFe, "http://www.portalfiscal.inf.br/nfe", "infNFe", chaveInformada));
        EXPECT_TRUE(AssinaturaConfere(cte[0].xml, "http://www.portalfiscal.inf.br/cte", "infCte", chaveInformada));
        // O digVal do protocolo é o resumo da assinatura.
        EXPECT_EQ(Campo(procNFe, "digVal"), Campo(procNFe, "DigestValue"));
        // Fails instead of quietly skipping the NF-e schema checks.
        ASSERT_FALSE(EsquemasNFe().empty()) << "esquemas da NF-e não instalados (alvo esquemas_teste)";
        EXPECT_EQ(ValidarElemento(procNFe, "nfeProc", "procNFe_v4.00.xsd"), "");
        EXPECT_EQ(ValidarElemento(nfe[1].xml, "resNFe", "resNFe_v1.01.xsd"), "");
        if (!EsquemasCTe().empty())
            EXPECT_EQ(ValidarElemento(cte[1].xml, "cteProc", "procCTe_v4.00.xsd"), "");
    }
    // Skipped at the end, after the NF-e checks have run, to flag that the full CT-e was not
    // validated.
    if (EsquemasCTe().empty())
        GTEST_SKIP() << "esquemas do CT-e ausentes: defina QUENVAR_SCHEMAS_CTE (o CT-e completo não foi validado)";
}

} // namespace
