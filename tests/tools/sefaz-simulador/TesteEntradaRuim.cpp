// SPDX-License-Identifier: Apache-2.0
// Entrada ruim e falhas injetadas: respostas de erro claras e o simulador segue de pé.
#include "Compressao.h"
#include "Simulador.h"
#include "Xml.h"

#include <chrono>
#include <curl/curl.h>
#include <gtest/gtest.h>

namespace {

using namespace teste;


TEST(EntradaRuim, RespondeComErroDeProtocoloSemCair) {
    // Three notes are enough here, since the cases exercise the request layer rather than
    // distribution.
    Simulador sim({"--gerar", "3", "--cnpj", kEmpresa, "--cancelamentos", "0"});
    const std::string valido = DistNSU(kEmpresa, "000000000000000");
    struct Caso {
        const char* nome;
        std::string caminho, corpo, tipo;
        long status;
        const char* trecho; ///< nullptr: resposta sem corpo
    };
    // The content type the services accept. The 415 case sends text/xml instead.
    const std::string soap = "application/soap+xml; charset=utf-8";
    std::string grande = valido;
    // Inserts an XML comment of 1 MiB plus 10 bytes before the SOAP body, pushing the body past
    // the 1 MB limit.
    grande.insert(grande.find("<soap12:Body>"), "<!--" + std::string(1024 * 1024 + 10, 'x') + "-->");
    const Caso casos[] = {
        {"texto que não é XML", kDist, "isto nao e SOAP", soap, 400, "XML mal formado"},
        {"XML que não é envelope", kDist, "<distDFeInt/>", soap, 400, "não é um envelope SOAP"},
        {"envelope SOAP 1.1", kDist,
         "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body/></s:Envelope>", soap, 400,
         "VersionMismatch"},
        {"operação desconhecida", kDist,
         "<soap12:Envelope xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Body><nfeConsultaNF "
         "xmlns=\"x\"/></soap12:Body></soap12:Envelope>",
         soap, 400, "Operação desconhecida"},
        {"DTD com entidades", kDist, "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY b \"bbbbbbbb\">]><a>&b;</a>", soap,
         400, "DTD"},
        {"tipo de conteúdo errado", kDist, valido, "text/xml; charset=utf-8", 415, "application/soap+xml"},
        {"caminho desconhecido", "/NFeConsultaProtocolo4/NFeConsultaProtocolo4.asmx", valido, soap, 404,
         "Caminho desconhecido"},
        // Recusado pelo servidor HTTP antes de chegar ao serviço: só o status, sem corpo.
        {"corpo acima de 1 MB", kDist, grande, soap, 413, nullptr},
    };
    for (const Caso& c : casos) {
        // Each case is sent with the empresa client certificate and its own content type.
        const Resposta r = sim.Post(c.caminho, c.corpo, "empresa", c.tipo);
        EXPECT_EQ(r.erroCurl, 0) << c.nome;
        EXPECT_EQ(r.status, c.status) << c.nome << "\n" << r.corpo;
        if (c.trecho)
            EXPECT_NE(r.corpo.find(c.trecho), std::string::npos) << c.nome << "\n" << r.corpo;
        else
            EXPECT_EQ(r.corpo, "") << c.nome;
        // Every 400 answer must be a SOAP fault with the soap:Sender code, placing the error on
        // the request.
        if (c.status == 400) {
            EXPECT_NE(r.corpo.find("soap:Sender"), std::string::npos) << c.nome;
        }
    }
    // Sem certificado de cliente, ou com um vencido, o TLS não se completa.
    EXPECT_NE(sim.Post(kDist, valido, "").erroCurl, 0);
    EXPECT_NE(sim.Post(kDist, valido, "vencido").erroCurl, 0);
    // Depois de tudo isso, atende normalmente.
    ASSERT_TRUE(sim.Vivo());
    EXPECT_EQ(Campo(sim.Post(kDist, valido).corpo, "cStat"), "138");
    EXPECT_EQ(sim.Terminar(), 0) << "SIGTERM encerra de forma limpa";
}

TEST(Falhas, InjetadasUmaVezPorRequisicao) {
    Simulador sim({"--gerar", "200", "--cnpj", kEmpresa, "--cancelamentos", "0"});
    // Schedules a fault through the admin interface. Each fault applies to one later request only.
    const auto agendar = [&](const std::string& parametros) {
        ASSERT_EQ(sim.Admin("POST", "falha?" + parametros).status, 200) << parametros;
    };
    const auto pedir = [&](const std::string& ult) { return sim.Post(kDist, DistNSU(kEmpresa, ult)); };

    agendar("tipo=http500");
    Resposta r = pedir("000000000000000");
    EXPECT_EQ(r.status, 500);
    EXPECT_NE(r.corpo.find("soap:Receiver"), std::string::npos);

    agendar("tipo=vazio");
    r = pedir("000000000000000");
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.corpo.empty());

    agendar("tipo=xml-invalido");
    r = pedir("000000000000000");
    EXPECT_EQ(r.status, 200);
    // The xml-invalido fault returns HTTP 200 with a body that LerXml cannot parse.
    EXPECT_THROW(sefazsim::LerXml(r.corpo), sefazsim::ErroXml);

    agendar("tipo=reset");
    r = pedir("000000000000000");
    EXPECT_NE(r.erroCurl, CURLE_OK) << "conexão derrubada";

    agendar("tipo=redirecionamento");
    // The fifth argument is the timeout in seconds and the sixth lets curl follow redirects. The
    // injected redirect keeps repeating until curl gives up.
    r = sim.Post(kDist, DistNSU(kEmpresa, "000000000000000"), "empresa", "application/soap+xml", 30, true);
    EXPECT_EQ(r.erroCurl, CURLE_TOO_MANY_REDIRECTS);

    // Uma falha só vale para o caminho indicado.
    agendar("tipo=http500&caminho=/CTeDistribuicaoDFe/CTeDistribuicaoDFe.asmx");
    agendar("tipo=atraso&segundos=3");
    const auto inicio = std::chrono::steady_clock::now();
    r = sim.Post(kDist, DistNSU(kEmpresa, "000000000000000"), "empresa", "application/soap+xml", 1);
    // A 1-second client timeout against a 3-second delay ends with CURLE_OPERATION_TIMEDOUT well
    // before the delay expires.
    EXPECT_EQ(r.erroCurl, CURLE_OPERATION_TIMEDOUT);
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(3));
    std::this_thread::sleep_for(std::chrono::seconds(3)); // a resposta atrasada também conta como consulta

    // Os documentos: CRC do gzip errado no primeiro, depois schema desconhecido no primeiro.
    sim.Admin("POST", "relogio?avancar=7200");
    agendar("tipo=crc-gzip");
    r = pedir("000000000000050");
    ASSERT_EQ(Campo(r.corpo, "cStat"), "138") << r.corpo;
    const std::string b64 = Campo(r.corpo, "docZip");
    // Campo takes the first docZip. Its gzip CRC is wrong, so Gunzip throws after the Base64
    // decoding.
    EXPECT_THROW(sefazsim::Gunzip(sefazsim::DeBase64(b64)), std::runtime_error);
    agendar("tipo=schema-desconhecido");
    r = pedir(Campo(r.corpo, "ultNSU"));
    ASSERT_EQ(Campo(r.corpo, "cStat"), "138") << r.corpo;
    // Only the schema attribute of a document is altered, and DocZips still decodes all 50.
    EXPECT_NE(r.corpo.find("schema=\"resDocDesconhecido_v9.99.xsd\""), std::string::npos);
    EXPECT_EQ(DocZips(r.corpo).size(), 50u) << "o conteúdo segue íntegro";

    // A falha agendada para a distribuição de CT-e ainda espera a sua vez.
    r = sim.Post("/CTeDistribuicaoDFe/CTeDistribuicaoDFe.asmx", DistNSU(kEmpresa, "000000000000000", true));
    // The CT-e request consumes the http500 fault scheduled for its path earlier.
    EXPECT_EQ(r.status, 500);
    const std::string log = sim.Admin("GET", "log").corpo;
    // Each applied fault appears in the log as a tab followed by its name at the end of a line.
    for (const char* f :
         {"http500", "vazio", "xml-invalido", "reset", "redirecionamento", "atraso", "crc-gzip", "schema-desconhecido"})
        EXPECT_NE(log.find(std::string("\t") + f + "\n"), std::string::npos) << f << "\n" << log;
    EXPECT_TRUE(sim.Vivo());
}

TEST(Falhas, AdministracaoRecusaPedidosInvalidos) {
    // Started with defaults, since only the admin interface is exercised.
    Simulador sim;
    EXPECT_EQ(sim.Admin("POST", "falha?tipo=inexistente").status, 400);
    EXPECT_EQ(sim.Admin("POST", "relogio?avancar=abc").status, 400);
    // Answers 400 for a gerar call with this CNPJ, as it does for an unknown fault type and a
    // non-numeric clock advance.
    EXPECT_EQ(sim.Admin("POST", "gerar?cnpj=11222333000100&nfe=1").status, 400);
    EXPECT_EQ(sim.Admin("GET", "nada").status, 404);
    // A negative offset of one day is accepted and echoed in upper case in the reply body.
    const Resposta r = sim.Admin("POST", "relogio?deslocamento=-86400");
    EXPECT_NE(r.corpo.find("DESLOCAMENTO=-86400"), std::string::npos) << r.corpo;
}

} // namespace
