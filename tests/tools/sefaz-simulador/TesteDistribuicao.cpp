// SPDX-License-Identifier: Apache-2.0
// Distribuição DF-e pelo simulador: varredura por NSU, regras de consumo e consultas por NSU e chave.
#include "Identificacao.h"
#include "Simulador.h"

#include <gtest/gtest.h>
#include <set>

namespace {

using namespace teste;

// Path of the CT-e distribution service. Requests posted here follow their own NSU sequence,
// separate from the NF-e one on kDist.
constexpr const char* kDistCTe = "/CTeDistribuicaoDFe/CTeDistribuicaoDFe.asmx";

// Takes the argument list by value and appends the entries of Esquemas() after it, so the caller's
// flags come first. Tests that validate against schemas start the simulator through it.
std::vector<std::string> Com(std::vector<std::string> a) {
    auto e = Esquemas();
    a.insert(a.end(), e.begin(), e.end());
    return a;
}

TEST(Distribuicao, VarreduraPorNsuEmTresChamadasDepoisConsumoIndevidoAteAHoraPassar) {
    Simulador sim(Com({"--gerar", "120", "--cnpj", kEmpresa, "--cancelamentos", "0"}));
    // The 15-digit ultNSU of zeros asks for the sequence from its start. Each pass below replaces
    // it with the ultNSU of the page just read.
    std::string ult = "000000000000000";
    std::set<std::string> chaves;
    // Pages are expected to hold at most 50 documents, so 120 generated notes arrive as 50, 50 and
    // 20 before ultNSU reaches maxNSU.
    const size_t esperados[] = {50, 50, 20};
    for (size_t lote : esperados) {
        const Resposta r = sim.Post(kDist, DistNSU(kEmpresa, ult));
        ASSERT_EQ(r.erroCurl, 0);
        ASSERT_EQ(r.status, 200) << r.corpo;
        EXPECT_NE(r.corpo.find("<soap:Envelope"), std::string::npos);
        EXPECT_NE(r.corpo.find("nfeDistDFeInteresseResult"), std::string::npos);
        EXPECT_EQ(Campo(r.corpo, "cStat"), "138");
        EXPECT_EQ(Campo(r.corpo, "xMotivo"), "Documento(s) localizado(s)");
        // maxNSU is the highest NSU on record, so it reads 120 on every page, wherever the page
        // starts.
        EXPECT_EQ(Campo(r.corpo, "maxNSU"), "000000000000120");
        const auto docs = DocZips(r.corpo);
        ASSERT_EQ(docs.size(), lote);
        for (size_t i = 0; i < docs.size(); ++i) {
            // NSUs are consecutive and start just after the requested one. On the second pass ult
            // is 50, so docs[0] must be 51 and docs[49] must be 100.
            EXPECT_EQ(std::stoull(docs[i].nsu), std::stoull(ult) + i + 1);
            EXPECT_EQ(docs[i].schema, "resNFe_v1.01.xsd");
            const std::string chave = Campo(docs[i].xml, "chNFe");
            EXPECT_TRUE(sefazsim::ChaveValida(chave)) << chave;
            // Characters 20 and 21 of the 44-digit access key hold the document model, and 55 is
            // the NF-e model.
            EXPECT_EQ(chave.substr(20, 2), "55");
            chaves.insert(chave);
        }
        EXPECT_EQ(Campo(r.corpo, "ultNSU"), docs.back().nsu);
        // The next request must start from this value; any other ultNSU triggers the 656 checked
        // in the next test.
        ult = Campo(r.corpo, "ultNSU");
    }
    // 120 distinct keys over the three pages means no document was delivered twice.
    EXPECT_EQ(chaves.size(), 120u);
    {
        // A resposta e os documentos seguem os esquemas de retorno da autoridade.
        ASSERT_FALSE(EsquemasNFe().empty()) << "esquemas da NF-e não instalados (alvo esquemas_teste)";
        // A consNSU query returns a single document without moving the distNSU scan, so ult is
        // still the end of the sequence afterwards.
        const Resposta r = sim.Post(kDist, ConsNSU(kEmpresa, "000000000000001"));
        // ValidarElemento is expected to yield an empty string when the element passes its schema;
        // any text counts as a failure report.
        EXPECT_EQ(ValidarElemento(r.corpo, "retDistDFeInt", "retDistDFeInt_v1.01.xsd"), "");
        EXPECT_EQ(ValidarElemento(DocZips(r.corpo).at(0).xml, "resNFe", "resNFe_v1.01.xsd"), "");
    }
    EXPECT_EQ(ult, "000000000000120");

    // A última resposta trouxe ultNSU = maxNSU: pedir de novo dentro de uma hora é consumo indevido.
    Resposta r = sim.Post(kDist, DistNSU(kEmpresa, ult));
    EXPECT_EQ(Campo(r.corpo, "cStat"), "656");
    EXPECT_NE(Campo(r.corpo, "xMotivo").find("Deve ser aguardado 1 hora"), std::string::npos);
    // The rejection echoes the ultNSU the caller sent and reports maxNSU as zeros rather than 120.
    EXPECT_EQ(Campo(r.corpo, "ultNSU"), ult);
    EXPECT_EQ(Campo(r.corpo, "maxNSU"), "000000000000000");

    // 3601 seconds is one second past the one-hour wait counted from the rejected request.
    ASSERT_EQ(sim.Admin("POST", "relogio?avancar=3601").status, 200);
    r = sim.Post(kDist, DistNSU(kEmpresa, ult));
    EXPECT_EQ(Campo(r.corpo, "cStat"), "137");
    EXPECT_EQ(Campo(r.corpo, "xMotivo"), "Nenhum documento localizado");
    EXPECT_EQ(Campo(r.corpo, "ultNSU"), ult);
    // With nothing new, maxNSU equals ult, the 120th NSU.
    EXPECT_EQ(Campo(r.corpo, "maxNSU"), ult);
    EXPECT_TRUE(DocZips(r.corpo).empty());

    // Logo depois de um 137, 656; um pedido durante o bloqueio recomeça a hora.
    EXPECT_EQ(Campo(sim.Post(kDist, DistNSU(kEmpresa, ult)).corpo, "cStat"), "656");
    ASSERT_EQ(sim.Admin("POST", "relogio?avancar=1800").status, 200);
    // The 656 just after the 137 starts the hour at t0. This request at t0+1800 restarts it.
    EXPECT_EQ(Campo(sim.Post(kDist, DistNSU(kEmpresa, ult)).corpo, "cStat"), "656");
    ASSERT_EQ(sim.Admin("POST", "relogio?avancar=3000").status, 200);
    // At t0+4800 more than an hour has passed since the first 656, but only 3000 seconds since the
    // last one, so the block holds.
    EXPECT_EQ(Campo(sim.Post(kDist, DistNSU(kEmpresa, ult)).corpo, "cStat"), "656") << "a hora recomeçou no último";
    ASSERT_EQ(sim.Admin("POST", "relogio?avancar=3601").status, 200);
    // 3601 seconds after the last request the block ends, and the exhausted sequence again yields
    // 137.
    EXPECT_EQ(Campo(sim.Post(kDist, DistNSU(kEmpresa, ult)).corpo, "cStat"), "137");

    // O registro de requisições mostra cada consulta com o seu cStat.
    const std::string log = sim.Admin("GET", "log").corpo;
    // Log lines are tab-separated: operation, two CNPJ columns, cStat and HTTP status. A 656 still
    // carries HTTP 200.
    EXPECT_NE(log.find("distNSU\t11222333000181\t11222333000181\t138\t200"), std::string::npos) << log;
    EXPECT_NE(log.find("\t656\t200"), std::string::npos);
}

TEST(Distribuicao, UltNsuDiferenteDoUltimoDevolvidoEConsumoIndevido) {
    // Started without the schema arguments of Com. 60 documents give a first page of 50 and leave
    // 10.
    Simulador sim({"--gerar", "60", "--cnpj", kEmpresa, "--cancelamentos", "0"});
    Resposta r = sim.Post(kDist, DistNSU(kEmpresa, "000000000000000"));
    ASSERT_EQ(Campo(r.corpo, "ultNSU"), "000000000000050");
    // Asking from NSU 10 after the reply ended at 50 goes backwards, and is rejected even though
    // documents remain.
    r = sim.Post(kDist, DistNSU(kEmpresa, "000000000000010"));
    EXPECT_EQ(Campo(r.corpo, "cStat"), "656");
    EXPECT_EQ(
        Campo(r.corpo, "xMotivo"),
        "Rejeicao: Consumo Indevido (Deve ser utilizado o ultNSU nas solicitacoes subsequentes. Tente apos 1 hora)");
    // The reply points back to 50, the ultNSU the client should have used.
    EXPECT_EQ(Campo(r.corpo, "ultNSU"), "000000000000050");
    EXPECT_EQ(Campo(r.corpo, "maxNSU"), "000000000000000");
    // Bloqueado por uma hora mesmo usando o ultNSU certo.
    EXPECT_EQ(Campo(sim.Post(kDist, DistNSU(kEmpresa, "000000000000050")).corpo, "cStat"), "656");
    // Advancing 3601 seconds lifts the block. The status of this call is not checked.
    sim.Admin("POST", "relogio?avancar=3601");
    r = sim.Post(kDist, DistNSU(kEmpresa, "000000000000050"));
    EXPECT_EQ(Campo(r.corpo, "cStat"), "138");
    // The remaining 60 - 50 = 10 documents follow from NSU 50.
    EXPECT_EQ(DocZips(r.corpo).size(), 10u);
}

TEST(Distribuicao, RecusaCnpjDeOutroCertificadoENsuAlemDoMaior) {
    Simulador sim({"--gerar", "5", "--cnpj", kEmpresa, "--cancelamentos", "0"});
    // O certificado da empresa2 pedindo os documentos da empresa.
    Resposta r = sim.Post(kDist, DistNSU(kEmpresa, "000000000000000"), "empresa2");
    // The third argument of Post names the client certificate. The empresa2 certificate asking
    // about kEmpresa is refused with 593 and no documents.
    EXPECT_EQ(Campo(r.corpo, "cStat"), "593");
    EXPECT_EQ(Campo(r.corpo, "xMotivo"), "Rejeicao: CNPJ-Base consultado difere do CNPJ-Base do Certificado Digital");
    EXPECT_TRUE(DocZips(r.corpo).empty());
    // Certificado sem CNPJ.
    EXPECT_EQ(Campo(sim.Post(kDist, DistNSU(kEmpresa, "000000000000000"), "semcnpj").corpo, "cStat"), "593");
    // Uma empresa sem documentos: 137 com zeros.
    r = sim.Post(kDist, DistNSU(kEmpresa2, "000000000000000"), "empresa2");
    // With its own certificate, kEmpresa2 has nothing generated, so the reply is 137 and maxNSU
    // stays all zeros.
    EXPECT_EQ(Campo(r.corpo, "cStat"), "137");
    EXPECT_EQ(Campo(r.corpo, "maxNSU"), "000000000000000");
    // Primeiro pedido com NSU além do maior.
    r = sim.Post(kDist, DistNSU(kEmpresa, "000000000000900"));
    // NSU 900 lies beyond the 5 generated documents. The 589 reply reports the real maxNSU, 5.
    EXPECT_EQ(Campo(r.corpo, "cStat"), "589");
    EXPECT_EQ(Campo(r.corpo, "maxNSU"), "000000000000005");
    // Pedido de homologação a um simulador de produção.
    std::string homologacao = DistNSU(kEmpresa, "000000000000000");
    const size_t amb = homologacao.find("<tpAmb>1</tpAmb>");
    ASSERT_NE(amb, std::string::npos);
    // The 16 characters replaced are exactly "<tpAmb>1</tpAmb>". This turns the production request
    // into a homologation one, which the production simulator rejects.
    homologacao.replace(amb, 16, "<tpAmb>2</tpAmb>");
    r = sim.Post(kDist, homologacao);
    EXPECT_EQ(Campo(r.corpo, "cStat"), "252");
    EXPECT_EQ(Campo(r.corpo, "xMotivo"), "Rejeicao: Ambiente informado diverge do Ambiente de recebimento");
    EXPECT_TRUE(DocZips(r.corpo).empty());
}

TEST(Distribuicao, ConsultaPorNsuEntregaUmDocumentoELimitaVinteConsultasPorHora) {
    // 30 documents make NSU 7 valid and NSU 31 one past the maximum.
    Simulador sim({"--gerar", "30", "--cnpj", kEmpresa, "--cancelamentos", "0"});
    Resposta r = sim.Post(kDist, ConsNSU(kEmpresa, "000000000000007"));
    EXPECT_EQ(Campo(r.corpo, "cStat"), "138");
    EXPECT_EQ(Campo(r.corpo, "xMotivo"), "Documento localizado");
    auto docs = DocZips(r.corpo);
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0].nsu, "000000000000007");
    const std::string chave = Campo(docs[0].xml, "chNFe");
    // The rejected NSU 31 query still counts: with NSU 7 it is the second query of the hour.
    EXPECT_EQ(Campo(sim.Post(kDist, ConsNSU(kEmpresa, "000000000000031")).corpo, "cStat"), "589");
    // As consultas por chave entram na mesma conta das consultas por NSU.
    for (int i = 3; i <= 20; ++i) {
        // Odd i sends a key query and even i an NSU query. Queries 3 to 20 are 18 more, bringing
        // the total to 20.
        const std::string pedido = i % 2 ? ConsChNFe(kEmpresa, chave) : ConsNSU(kEmpresa, "000000000000001");
        EXPECT_EQ(Campo(sim.Post(kDist, pedido).corpo, "cStat"), "138") << "consulta " << i;
    }
    // The 21st query, here by key, is refused with 656.
    r = sim.Post(kDist, ConsChNFe(kEmpresa, chave));
    EXPECT_EQ(Campo(r.corpo, "cStat"), "656") << "a 21ª consulta na hora";
    EXPECT_EQ(Campo(r.corpo, "xMotivo"),
              "Rejeicao: Consumo Indevido (Ultrapassado o limite de 20 consultas por NSU ou chave de acesso no periodo "
              "de uma hora. Tente apos 1 hora)");
    EXPECT_EQ(Campo(r.corpo, "maxNSU"), "000000000000000");
    // A varredura por distNSU segue liberada.
    EXPECT_EQ(Campo(sim.Post(kDist, DistNSU(kEmpresa, "000000000000000")).corpo, "cStat"), "138");
    // Um pedido durante o bloqueio recomeça a hora.
    ASSERT_EQ(sim.Admin("POST", "relogio?avancar=1800").status, 200);
    // The clock moves 1800 seconds, and this request inside the block restarts the hour.
    EXPECT_EQ(Campo(sim.Post(kDist, ConsNSU(kEmpresa, "000000000000002")).corpo, "cStat"), "656");
    ASSERT_EQ(sim.Admin("POST", "relogio?avancar=3000").status, 200);
    EXPECT_EQ(Campo(sim.Post(kDist, ConsNSU(kEmpresa, "000000000000002")).corpo, "cStat"), "656")
        << "80 minutos depois do primeiro 656, mas só 50 depois do último pedido";
    ASSERT_EQ(sim.Admin("POST", "relogio?avancar=3601").status, 200);
    // 3601 seconds after the last rejected request the limit is lifted, and a single-document
    // query succeeds again.
    EXPECT_EQ(Campo(sim.Post(kDist, ConsNSU(kEmpresa, "000000000000002")).corpo, "cStat"), "138");
}

TEST(Distribuicao, ConsultaPorChaveRespeitaAtorEPrazoDeNoventaDias) {
    // Started with no documents. Each admin gerar call below creates one note and returns its
    // access key at the start of the body, so the first 44 characters are taken.
    Simulador sim({"--cancelamentos", "0"});
    const std::string chave = sim.Admin("POST", "gerar?cnpj=11222333000181&nfe=1&cancelamentos=0").corpo.substr(0, 44);
    // The second note is generated for CNPJ 11444777000161, so kEmpresa is not a party to it and
    // gets the 640 refusal.
    const std::string outra = sim.Admin("POST", "gerar?cnpj=11444777000161&nfe=1&cancelamentos=0").corpo.substr(0, 44);
    ASSERT_TRUE(sefazsim::ChaveValida(chave));
    // Antes da manifestação, só o resumo.
    Resposta r = sim.Post(kDist, ConsChNFe(kEmpresa, chave));
    EXPECT_EQ(Campo(r.corpo, "cStat"), "138");
    auto docs = DocZips(r.corpo);
    ASSERT_EQ(docs.size(), 1u);
    // Before any manifestation only the summary is delivered, not the full procNFe.
    EXPECT_EQ(docs[0].schema, "resNFe_v1.01.xsd");
    EXPECT_EQ(Campo(docs[0].xml, "chNFe"), chave);
    EXPECT_EQ(Campo(r.corpo, "ultNSU"), "") << "a consulta por chave não traz NSU";
    // Documento em que a empresa não é parte.
    r = sim.Post(kDist, ConsChNFe(kEmpresa, outra));
    EXPECT_EQ(Campo(r.corpo, "cStat"), "640");
    EXPECT_EQ(Campo(r.corpo, "xMotivo"),
              "Rejeicao: CNPJ/CPF do interessado nao possui permissao para consultar esta NF-e");
    // Chave com dígito errado.
    std::string errada = chave;
    // Alters the last digit, the key's check digit. A 9 wraps to 0 and any other digit is raised
    // by one, so the result is always a different digit, and the key is rejected with 236.
    errada[43] = errada[43] == '9' ? '0' : static_cast<char>(errada[43] + 1);
    EXPECT_EQ(Campo(sim.Post(kDist, ConsChNFe(kEmpresa, errada)).corpo, "cStat"), "236");
    // Passados 90 dias, não está mais disponível.
    sim.Admin("POST", "relogio?avancar=" + std::to_string(91 * 86400));
    r = sim.Post(kDist, ConsChNFe(kEmpresa, chave));
    EXPECT_EQ(Campo(r.corpo, "cStat"), "632");
}

TEST(Distribuicao, CTeTemSuaPropriaSequenciaComDocumentosCompletos) {
    // 3 NF-e notes and 4 CT-e documents are generated for the same CNPJ.
    Simulador sim(Com({"--gerar", "3", "--gerar-cte", "4", "--cnpj", kEmpresa, "--cancelamentos", "0"}));
    // DistNSU with true builds the request posted to the CT-e endpoint.
    Resposta r = sim.Post(kDistCTe, DistNSU(kEmpresa, "000000000000000", true));
    ASSERT_EQ(r.status, 200) << r.corpo;
    EXPECT_NE(r.corpo.find("cteDistDFeInteresseResult"), std::string::npos);
    EXPECT_EQ(Campo(r.corpo, "cStat"), "138");
    const auto docs = DocZips(r.corpo);
    ASSERT_EQ(docs.size(), 4u);
    for (const auto& d : docs) {
        // CT-e distribution delivers full procCTe documents, not summaries.
        EXPECT_EQ(d.schema, "procCTe_v4.00.xsd");
        EXPECT_NE(d.xml.find("<cteProc"), std::string::npos);
        EXPECT_TRUE(sefazsim::ChaveValida(Campo(d.xml, "chCTe")));
    }
    // The NF-e maxNSU is 3, so the 4 CT-e documents took no NSUs from the NF-e sequence.
    EXPECT_EQ(Campo(sim.Post(kDist, DistNSU(kEmpresa, "000000000000000")).corpo, "maxNSU"), "000000000000003");
}

TEST(Distribuicao, CancelamentosEntramComoResumoDeEventoDepoisDoResumoDaNota) {
    // A full page of 50 from only 40 notes means at least 10 documents in it are not note
    // summaries.
    Simulador sim({"--gerar", "40", "--cnpj", kEmpresa, "--cancelamentos", "100"});
    const auto docs = DocZips(sim.Post(kDist, DistNSU(kEmpresa, "000000000000000")).corpo);
    ASSERT_EQ(docs.size(), 50u);
    // Maps each note key to the index of its summary in the page. Only summaries already passed
    // are present when an event is checked.
    std::map<std::string, size_t> resumo;
    size_t eventos = 0;
    for (size_t i = 0; i < docs.size(); ++i) {
        const std::string chave = Campo(docs[i].xml, "chNFe");
        if (docs[i].schema == "resNFe_v1.01.xsd")
            resumo[chave] = i;
        if (docs[i].schema != "resEvento_v1.01.xsd")
            continue;
        ++eventos;
        // 110111 is the cancellation event type.
        EXPECT_EQ(Campo(docs[i].xml, "tpEvento"), "110111");
        // The key must already be in the map, so the note's summary came at a lower NSU than its
        // cancellation event.
        ASSERT_TRUE(resumo.count(chave)) << "cancelamento antes do resumo da nota";
    }
    // At least one cancellation must fall within the first page.
    EXPECT_GT(eventos, 0u);
}

} // namespace

namespace {

TEST(Distribuicao, PedidoForaDoEsquemaDaAutoridadeRecebe215) {
    // Skipped when the NF-e schemas are not installed, since the 215 checks depend on them.
    if (EsquemasNFe().empty())
        GTEST_SKIP() << "esquemas da NF-e não instalados (alvo esquemas_teste)";
    Simulador sim(Com({"--gerar", "2", "--cnpj", kEmpresa, "--cancelamentos", "0"}));
    // Shared opening tag with namespace and version 1.01. Each case completes it with a different
    // schema violation.
    const std::string ns = "<distDFeInt xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\">";
    const std::pair<const char*, std::string> casos[] = {
        {"elemento a mais", ns + "<tpAmb>1</tpAmb><CNPJ>11222333000181</CNPJ><extra/><distNSU><ultNSU>000000000000000"
                                 "</ultNSU></distNSU></distDFeInt>"},
        {"NSU com 14 dígitos", ns + "<tpAmb>1</tpAmb><CNPJ>11222333000181</CNPJ><distNSU><ultNSU>00000000000000"
                                    "</ultNSU></distNSU></distDFeInt>"},
        {"chave curta", ns + "<tpAmb>1</tpAmb><CNPJ>11222333000181</CNPJ><consChNFe><chNFe>123</chNFe></consChNFe>"
                             "</distDFeInt>"},
    };
    for (const auto& [nome, dist] : casos) {
        // EnvelopeDist wraps each raw distDFeInt text in a SOAP envelope.
        const Resposta r = sim.Post(kDist, EnvelopeDist(dist));
        EXPECT_EQ(Campo(r.corpo, "cStat"), "215") << nome << "\n" << r.corpo;
        // rfind with position 0 matches only at the start, so this checks that xMotivo begins with
        // the prefix while the detail after it may vary.
        EXPECT_EQ(Campo(r.corpo, "xMotivo").rfind("Rejeicao: Falha no schema XML", 0), 0u) << nome;
    }
    // O mesmo pedido dentro do esquema é atendido.
    EXPECT_EQ(Campo(sim.Post(kDist, DistNSU(kEmpresa, "000000000000000")).corpo, "cStat"), "138");
}

} // namespace
