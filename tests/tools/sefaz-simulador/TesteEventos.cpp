// SPDX-License-Identifier: Apache-2.0
// Recepção de eventos: manifestação do destinatário assinada (xmlsec1) e desacordo de CT-e.
#include "Simulador.h"

#include <gtest/gtest.h>

namespace {

using namespace teste;

// NF-e event reception endpoint used by every Eventos test.
constexpr const char* kEvento = "/NFeRecepcaoEvento4/NFeRecepcaoEvento4.asmx";

// Splits the admin gerar output into keys. Each key is 44 characters followed by one separator,
// hence the step of 45, so a 90-character body gives two keys. A final key without a separator is
// still taken, because the test is i + 44 <= size.
std::vector<std::string> Linhas(const std::string& t) {
    std::vector<std::string> v;
    for (size_t i = 0; i + 44 <= t.size(); i += 45)
        v.push_back(t.substr(i, 44));
    return v;
}

// Each test gets a fresh simulator started with the schema arguments, so keys and registered
// events never carry over between tests.
class Eventos : public ::testing::Test {
protected:
    Simulador sim{Esquemas()};
    // Generates n notes for the CNPJ without cancellations and returns their keys. extra is
    // appended as is, so it must start with &.
    std::vector<std::string> Gerar(const std::string& cnpj, int n, const std::string& extra = "") {
        return Linhas(
            sim.Admin("POST", "gerar?cancelamentos=0&nfe=" + std::to_string(n) + "&cnpj=" + cnpj + extra).corpo);
    }
};

TEST_F(Eventos, CienciaAssinadaERegistradaLiberaODocumentoCompleto) {
    const auto chaves = Gerar(kEmpresa, 2);
    ASSERT_EQ(chaves.size(), 2u);
    const Resposta r =
        sim.Post(kEvento, EnvelopeEnvEvento({EventoNFeAssinado("empresa", kEmpresa, chaves[0], "210210")}));
    ASSERT_EQ(r.status, 200) << r.corpo;
    EXPECT_NE(r.corpo.find("nfeRecepcaoEventoNFResult"), std::string::npos);
    EXPECT_EQ(Campo(r.corpo, "idLote"), "1");
    const auto cStat = Todos(r.corpo, "cStat");
    // Two cStat values: the lot's 128 first, then the event's own result.
    ASSERT_EQ(cStat.size(), 2u) << r.corpo;
    EXPECT_EQ(cStat[0], "128");
    EXPECT_EQ(Todos(r.corpo, "xMotivo")[0], "Lote de evento processado");
    EXPECT_EQ(cStat[1], "135");
    EXPECT_EQ(Todos(r.corpo, "xMotivo")[1], "Evento registrado e vinculado a NF-e");
    EXPECT_EQ(Campo(r.corpo, "chNFe"), chaves[0]);
    EXPECT_EQ(Campo(r.corpo, "xEvento"), "Ciencia da Operacao");
    // A registered event gets a 15-character protocol number.
    EXPECT_EQ(Campo(r.corpo, "nProt").size(), 15u);
    ASSERT_FALSE(EsquemasNFe().empty()) << "esquemas da NF-e não instalados (alvo esquemas_teste)";
    EXPECT_EQ(ValidarElemento(r.corpo, "retEnvEvento", "retEnvEvento_v1.00.xsd"), "");

    // O documento completo passa a sair na consulta pela chave...
    Resposta c = sim.Post(kDist, ConsChNFe(kEmpresa, chaves[0]));
    auto docs = DocZips(c.corpo);
    ASSERT_EQ(docs.size(), 1u) << c.corpo;
    // The manifestation unlocks procNFe for that key only.
    EXPECT_EQ(docs[0].schema, "procNFe_v4.00.xsd");
    EXPECT_NE(docs[0].xml.find("<nfeProc"), std::string::npos);
    EXPECT_NE(docs[0].xml.find(chaves[0]), std::string::npos);
    // ...a outra nota continua só com resumo...
    EXPECT_EQ(DocZips(sim.Post(kDist, ConsChNFe(kEmpresa, chaves[1])).corpo).at(0).schema, "resNFe_v1.01.xsd");
    // ...e a distribuição ganha o evento processado e a nota completa, depois dos dois resumos.
    docs = DocZips(sim.Post(kDist, DistNSU(kEmpresa, "000000000000000")).corpo);
    // The scan holds the two summaries at NSU 1 and 2, then the event and then the full note.
    ASSERT_EQ(docs.size(), 4u);
    EXPECT_EQ(docs[2].schema, "procEventoNFe_v1.00.xsd");
    EXPECT_NE(docs[2].xml.find("<Signature"), std::string::npos);
    EXPECT_EQ(Campo(docs[2].xml, "cStat"), "135");
    // The processed event carries a signature that must verify under the NF-e namespace.
    EXPECT_TRUE(AssinaturaConfere(docs[2].xml, "http://www.portalfiscal.inf.br/nfe")) << docs[2].xml;
    EXPECT_EQ(docs[3].schema, "procNFe_v4.00.xsd");
    EXPECT_EQ(ValidarElemento(docs[2].xml, "procEventoNFe", "procEventoNFe_v1.00.xsd"), "");
}

TEST_F(Eventos, RecusaAssinaturaAlteradaAutorDeOutroCertificadoEDuplicidade) {
    const auto chaves = Gerar(kEmpresa, 1);
    const auto outras = Gerar(kEmpresa2, 1);
    std::string alterado = EventoNFeAssinado("empresa", kEmpresa, chaves[0], "210210");
    const size_t pos = alterado.find("<nSeqEvento>1<");
    ASSERT_NE(pos, std::string::npos);
    // The 14 characters replaced are "<nSeqEvento>1<". This changes the sequence after signing, so
    // the signature no longer matches the content.
    alterado.replace(pos, 14, "<nSeqEvento>2<");
    struct Caso {
        const char* nome;
        std::string evento;
        std::string cStat;
    };
    const Caso casos[] = {
        {"conteúdo alterado depois de assinado", alterado, "297"},
        {"assinado com o certificado de outra empresa", EventoNFeAssinado("empresa2", kEmpresa, chaves[0], "210210"),
         "213"},
        {"assinado por certificado vencido", EventoNFeAssinado("vencido", kEmpresa, chaves[0], "210210"), "290"},
        {"cOrgao diferente do Ambiente Nacional",
         EventoNFeAssinado("empresa", kEmpresa, chaves[0], "210210", 1, "", "35"), "250"},
        {"empresa que não é destinatária", EventoNFeAssinado("empresa", kEmpresa, outras[0], "210210"), "574"},
    };
    // Every rejected event still yields a processed lot (128), the event's own cStat and no nProt.
    for (const Caso& c : casos) {
        const Resposta r = sim.Post(kEvento, EnvelopeEnvEvento({c.evento}));
        const auto cStat = Todos(r.corpo, "cStat");
        ASSERT_EQ(cStat.size(), 2u) << c.nome << "\n" << r.corpo;
        EXPECT_EQ(cStat[0], "128") << c.nome;
        EXPECT_EQ(cStat[1], c.cStat) << c.nome;
        EXPECT_EQ(Campo(r.corpo, "nProt"), "") << c.nome;
    }
    // Nada foi registrado: a consulta pela chave ainda dá só o resumo.
    EXPECT_EQ(DocZips(sim.Post(kDist, ConsChNFe(kEmpresa, chaves[0])).corpo).at(0).schema, "resNFe_v1.01.xsd");

    const std::string ciencia = EventoNFeAssinado("empresa", kEmpresa, chaves[0], "210210");
    EXPECT_EQ(Todos(sim.Post(kEvento, EnvelopeEnvEvento({ciencia})).corpo, "cStat").at(1), "135");
    // The same signed event sent in a second lot, "2", is refused as a duplicate of the one just
    // registered.
    const Resposta dup = sim.Post(kEvento, EnvelopeEnvEvento({ciencia}, "2"));
    EXPECT_EQ(Todos(dup.corpo, "cStat").at(1), "573");
    EXPECT_EQ(Todos(dup.corpo, "xMotivo").at(1), "Rejeicao: Duplicidade de evento");
}

TEST_F(Eventos, EventosConclusivosPrazosESegundaSequencia) {
    const auto chaves = Gerar(kEmpresa, 3);
    const auto registrar = [&](const std::string& ev) {
        // Returns the cStat list of a single-event lot: index 0 is the lot and index 1 the event.
        return Todos(sim.Post(kEvento, EnvelopeEnvEvento({ev})).corpo, "cStat");
    };
    // Confirmação e depois uma segunda manifestação conclusiva com nSeqEvento 2, num mesmo lote com outra nota.
    EXPECT_EQ(registrar(EventoNFeAssinado("empresa", kEmpresa, chaves[0], "210200")).at(1), "135");
    // A second conclusive manifestation for chaves[0] with nSeqEvento 2 and a justification,
    // batched with a 210220 for chaves[1]. Both are registered.
    const Resposta lote =
        sim.Post(kEvento, EnvelopeEnvEvento({EventoNFeAssinado("empresa", kEmpresa, chaves[0], "210240", 2,
                                                               "Mercadoria devolvida ao fornecedor"),
                                             EventoNFeAssinado("empresa", kEmpresa, chaves[1], "210220")}));
    EXPECT_EQ(Todos(lote.corpo, "cStat"), (std::vector<std::string>{"128", "135", "135"})) << lote.corpo;
    // Descrição fora do esquema do detalhe (só o arquivo e210210 a recusa).
    {
        ASSERT_FALSE(EsquemasNFe().empty()) << "esquemas da NF-e não instalados (alvo esquemas_teste)";
        std::string errado = EventoNFeAssinado("empresa", kEmpresa, chaves[2], "210210");
        // Lowering one letter of the 19-character "Ciencia da Operacao" breaks the detail schema.
        // A schema failure answers the whole lot with a single 215.
        errado.replace(errado.find("Ciencia da Operacao"), 19, "Ciencia da operacao");
        const Resposta r = sim.Post(kEvento, EnvelopeEnvEvento({errado}));
        EXPECT_EQ(Todos(r.corpo, "cStat"), (std::vector<std::string>{"215"})) << r.corpo;
    }
    // Justificativa curta demais: rejeição do esquema para o lote inteiro.
    const Resposta curta =
        sim.Post(kEvento, EnvelopeEnvEvento({EventoNFeAssinado("empresa", kEmpresa, chaves[2], "210240", 1, "curta")}));
    EXPECT_EQ(Todos(curta.corpo, "cStat"), (std::vector<std::string>{"215"})) << curta.corpo;
    // Ciência fora do prazo de 10 dias; conclusivo ainda dentro dos 180.
    sim.Admin("POST", "relogio?avancar=" + std::to_string(11 * 86400));
    const Resposta tarde =
        sim.Post(kEvento, EnvelopeEnvEvento({EventoNFeAssinado("empresa", kEmpresa, chaves[2], "210210")}));
    EXPECT_EQ(Todos(tarde.corpo, "cStat").at(1), "596");
    EXPECT_EQ(Todos(tarde.corpo, "xMotivo").at(1),
              "Rejeicao: Evento apresentado apos o prazo permitido para o evento: [10 dias]");
    EXPECT_EQ(registrar(EventoNFeAssinado("empresa", kEmpresa, chaves[2], "210200")).at(1), "135");
    // A further 180 days makes 191 in total, past the 180-day window, so the conclusive event for
    // chaves[1] is refused with 596.
    sim.Admin("POST", "relogio?avancar=" + std::to_string(180 * 86400));
    EXPECT_EQ(registrar(EventoNFeAssinado("empresa", kEmpresa, chaves[1], "210200")).at(1), "596");
}

class EventosCTe : public ::testing::Test {
protected:
    // Skips every CT-e event test when the CT-e schemas are absent.
    void SetUp() override {
        if (EsquemasCTe().empty())
            GTEST_SKIP() << "esquemas do CT-e ausentes: defina QUENVAR_SCHEMAS_CTE";
    }
};

TEST_F(EventosCTe, DesacordoSoNaAutorizadoraDaUfDaChaveNasVersoes3e4) {
    Simulador sim(Esquemas());
    // Three CT-e documents for CNPJ 11222333000181, their keys read 45 characters apart.
    const auto chaves = Linhas(sim.Admin("POST", "gerar?cnpj=11222333000181&cte=3").corpo);
    ASSERT_EQ(chaves.size(), 3u);
    // Builds the endpoint. The first two digits of the key pick the authorizer prefix from aut,
    // unknown codes fall back to SVRS, nacional drops the prefix, and 3.00 uses the non-V4 path.
    // For example, a key starting with 35 at 4.00 gives
    // "/SP/CTeRecepcaoEventoV4/CTeRecepcaoEventoV4.asmx".
    const auto caminho = [](const std::string& chave, const std::string& versao, bool nacional = false) {
        static const std::map<std::string, std::string> aut = {{"35", "SP"}, {"41", "PR"}, {"31", "MG"}, {"43", "RS"}};
        const std::string uf = chave.substr(0, 2);
        const std::string a = nacional ? "" : "/" + (aut.count(uf) ? aut.at(uf) : std::string("SVRS"));
        return a + (versao == "3.00" ? "/CTeRecepcaoEvento/CTeRecepcaoEvento.asmx"
                                     : "/CTeRecepcaoEventoV4/CTeRecepcaoEventoV4.asmx");
    };
    // O ambiente nacional recusa.
    Resposta r = sim.Post(caminho(chaves[0], "4.00", true),
                          EnvelopeEventoCTe(EventoCTeAssinado("empresa", kEmpresa, chaves[0], "4.00"), "4.00", "35"));
    ASSERT_EQ(r.status, 200) << r.corpo;
    // The national environment answers with HTTP 200 but rejects the event with 250.
    EXPECT_EQ(Campo(r.corpo, "cStat"), "250") << r.corpo;
    // Versão 4.00 sem cabeçalho, na autorizadora certa.
    r = sim.Post(caminho(chaves[0], "4.00"),
                 EnvelopeEventoCTe(EventoCTeAssinado("empresa", kEmpresa, chaves[0], "4.00"), "4.00", "35"));
    EXPECT_NE(r.corpo.find("cteRecepcaoEventoResult"), std::string::npos);
    EXPECT_EQ(Campo(r.corpo, "cStat"), "135") << r.corpo;
    EXPECT_EQ(Campo(r.corpo, "xMotivo"), "Evento registrado e vinculado a CT-e");
    // Repetido: duplicidade.
    r = sim.Post(caminho(chaves[0], "4.00"),
                 EnvelopeEventoCTe(EventoCTeAssinado("empresa", kEmpresa, chaves[0], "4.00"), "4.00", "35"));
    // Repeating the same event for the same key gives 631.
    EXPECT_EQ(Campo(r.corpo, "cStat"), "631");
    // Versão 3.00 com cteCabecMsg; sem o cabeçalho é falha SOAP.
    const std::string ev3 = EventoCTeAssinado("empresa", kEmpresa, chaves[1], "3.00");
    r = sim.Post(caminho(chaves[1], "3.00"), EnvelopeEventoCTe(ev3, "4.00", "35"));
    // A 3.00 event sent in the 4.00 envelope lacks the cteCabecMsg header, so the answer is an
    // HTTP 400 fault rather than a cStat.
    EXPECT_EQ(r.status, 400);
    r = sim.Post(caminho(chaves[1], "3.00"), EnvelopeEventoCTe(ev3, "3.00", "35"));
    EXPECT_EQ(Campo(r.corpo, "cStat"), "135") << r.corpo;
    // Assinado por outra empresa.
    r = sim.Post(caminho(chaves[2], "4.00"),
                 EnvelopeEventoCTe(EventoCTeAssinado("empresa2", kEmpresa, chaves[2], "4.00"), "4.00", "35"));
    // Signed with empresa2's certificate on behalf of kEmpresa, the event is rejected with 213.
    EXPECT_EQ(Campo(r.corpo, "cStat"), "213");
    // Os eventos registrados entram na distribuição de CT-e do tomador.
    const auto docs = DocZips(
        sim.Post("/CTeDistribuicaoDFe/CTeDistribuicaoDFe.asmx", DistNSU(kEmpresa, "000000000000000", true)).corpo);
    // Three CT-e documents plus the two registered events, the 4.00 event before the 3.00 one in
    // registration order. The rejected events add nothing.
    ASSERT_EQ(docs.size(), 5u);
    EXPECT_EQ(docs[3].schema, "procEventoCTe_v4.00.xsd");
    EXPECT_EQ(docs[4].schema, "procEventoCTe_v3.00.xsd");
    EXPECT_TRUE(AssinaturaConfere(docs[3].xml, "http://www.portalfiscal.inf.br/cte")) << docs[3].xml;
}

} // namespace
