// SPDX-License-Identifier: Apache-2.0
// HTTPS com certificado de cliente contra um servidor TLS de loopback que exige certificado.
#include "security/Transporte.h"

#include "Comum.h"
#include "ServidorTLS.h"
#include "security/Excecoes.h"

#include <chrono>
#include <gmock/gmock.h>
#include <sstream>
#include <thread>

using namespace quenvar::security;
using namespace quenvar::security::testes;
using ::testing::AnyOf;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// Takes the header part of a raw captured request, which is everything before the first CRLF CRLF,
// and returns one entry per line with the request line first. If there is no blank line, find
// gives npos and substr keeps the whole text.
std::vector<std::string> Linhas(const std::string& req) {
    std::vector<std::string> r;
    const std::string cab = req.substr(0, req.find("\r\n\r\n"));
    std::istringstream in(cab);
    for (std::string l; std::getline(in, l);) {
        // getline splits only on LF, so each line keeps its CR. The CR must be dropped for the
        // exact comparisons made with ElementsAre.
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        r.push_back(l);
    }
    return r;
}

// The +4 skips the CRLF CRLF separator itself, so a request that has headers and no body yields
// "".
std::string Corpo(const std::string& req) {
    return req.substr(req.find("\r\n\r\n") + 4);
}

// Binding to port 0 (sin_port is left zero by the value-initialised struct) makes the kernel pick
// a loopback port, and getsockname reads it back. The socket is closed right away, so nothing
// listens there afterwards. The tests use the port as a destination that refuses connections or as
// an unreachable proxy.
int PortaLivre() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in end{};
    end.sin_family = AF_INET;
    end.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&end), sizeof end);
    socklen_t tam = sizeof end;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&end), &tam);
    ::close(s);
    return ntohs(end.sin_port);
}

class Transporte : public ::testing::Test {
protected:
    void SetUp() override {
        // The server certificate stands for the whole test PKI: without it, every test in this
        // fixture is skipped instead of failing.
        if (!fs::exists(PastaPKI() / "servidor.pem"))
            GTEST_SKIP() << "PKI de teste ausente em " << PastaPKI();
        // Configurar runs first so that the trust folder, PFX, password and timeout set below take
        // precedence over whatever it sets.
        Configurar(ssl, pasta / "certificados");
        // A raiz de teste entra como confiável pela pasta de certificados extras.
        fs::create_directories(pasta / "certs");
        fs::copy_file(PastaPKI() / "raiz.pem", pasta / "certs" / "raiz.pem");
        ssl.PastaCertsConfiaveis = pasta / "certs";
        // The client identity comes from a password-protected PFX, and the loopback server demands
        // a client certificate.
        ssl.ArquivoPFX((PastaPKI() / "empresa.pfx").string());
        ssl.Senha(SenhaPKI());
        // Milliseconds. The timeout tests lower this value.
        ssl.TimeOut = 5000;
    }

    // The third argument is the test root, handed to the server alongside its own key pair. The
    // handler gets each raw request and returns the reply to send.
    std::unique_ptr<ServidorTLS> Servidor(ServidorTLS::Tratador t) {
        return std::make_unique<ServidorTLS>(PastaPKI() / "servidor.pem", PastaPKI() / "servidor.key",
                                             PastaPKI() / "raiz.pem", std::move(t));
    }

    // Returns the message of the EFiscalDFeException thrown by f. If nothing is thrown it returns
    // a fixed marker text, so an unexpected success shows up as a readable mismatch. Any other
    // exception type propagates and fails the test.
    std::string Falha(const std::function<void()>& f) {
        try {
            f();
        } catch (const EFiscalDFeException& e) {
            return e.what();
        }
        return "(nada lançado)";
    }

    // Declared before ssl, so the folder outlives the object that points into it.
    PastaTemporaria pasta;
    TDFeSSL ssl;
};

} // namespace

// Pins the exact request that Enviar writes: header order, the content type string exactly as
// expected, the quoted SOAPAction, and a body that is byte-for-byte the envelope, including
// non-ASCII text and a control byte.
TEST_F(Transporte, CabecalhosNaOrdemECorpoSemMudanca) {
    auto srv = Servidor([](const std::string&, int) { return ServidorTLS::Resposta(200, "<resposta>ç</resposta>"); });
    const std::string envelope =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap12:Envelope>ação\x01</soap12:Envelope>";
    const std::string acao = "http://www.portalfiscal.inf.br/nfe/wsdl/NFeDistribuicaoDFe/nfeDistDFeInteresse";

    // The query string stays in the request line, and the UTF-8 response body comes back
    // unchanged.
    EXPECT_EQ(ssl.Enviar(envelope, srv->URL("/ws/NFeDistribuicaoDFe.asmx?op=1"), acao), "<resposta>ç</resposta>");
    EXPECT_EQ(ssl.HTTPResultCode(), 200);
    EXPECT_EQ(ssl.InternalErrorCode(), 0);
    // 23 is the byte length of the reply: "<resposta>" (10) + "ç" (2 bytes in UTF-8) +
    // "</resposta>" (11).
    EXPECT_THAT(ssl.HeaderResp(), testing::Contains("Content-Length: 23"));

    const auto reqs = srv->Requisicoes();
    // ASSERT rather than EXPECT, so that reqs[0] is never read from an empty vector.
    ASSERT_EQ(reqs.size(), 1u);
    const auto l = Linhas(reqs[0]);
    EXPECT_THAT(l,
                ElementsAre("POST /ws/NFeDistribuicaoDFe.asmx?op=1 HTTP/1.1",
                            "Host: 127.0.0.1:" + std::to_string(srv->Porta()),
                            "Content-Type: application/soap+xml; charset=utf-8; charset=utf-8", "Accept-Charset: utf-8",
                            "SOAPAction: \"" + acao + "\"", "Content-Length: " + std::to_string(envelope.size())));
    EXPECT_EQ(Corpo(reqs[0]), envelope);
    // The server records the subject of each client certificate it accepts, which shows which
    // identity the PFX from SetUp presented.
    EXPECT_THAT(srv->Clientes(), ElementsAre("EMPRESA TESTE LTDA:11222333000181"));

    // Autorização logo depois do Host; tipo informado; aspas na ação dobradas; envelope vazio = GET.
    ssl.Enviar("x", srv->URL("/"), "a\"b", "text/xml", "Bearer abc");
    ssl.Enviar("", srv->URL("/vazio"), "");
    // The server keeps every request since the test began, so index 0 is the first Enviar and
    // indexes 1 and 2 are the two just sent.
    const auto r2 = srv->Requisicoes();
    EXPECT_THAT(Linhas(r2[1]), ElementsAre("POST / HTTP/1.1", "Host: 127.0.0.1:" + std::to_string(srv->Porta()),
                                           "Authorization: Bearer abc", "Content-Type: text/xml; charset=utf-8",
                                           "Accept-Charset: utf-8", "SOAPAction: \"a\"\"b\"", "Content-Length: 1"));
    // ElementsAre demands exactly these four lines: with an empty action and no body, neither
    // SOAPAction nor Content-Length is written.
    EXPECT_THAT(Linhas(r2[2]), ElementsAre("GET /vazio HTTP/1.1", "Host: 127.0.0.1:" + std::to_string(srv->Porta()),
                                           "Content-Type: application/soap+xml; charset=utf-8; charset=utf-8",
                                           "Accept-Charset: utf-8"));

    // Porta padrão: só o host.
    EXPECT_EQ(DividirURL("https://nfe.fazenda.gov.br/ws").PortaPadrao, true);
    // The scheme is matched case-insensitively, and the user info before '@' is left out of Host.
    EXPECT_EQ(DividirURL("HTTPS://u:s@h:443/a?b").Host, "h");
    // A URL without a path gets "/" as its URI.
    EXPECT_EQ(DividirURL("http://h:8080").URI, "/");
    // With a bracketed IPv6 literal, the port is still taken from after the closing bracket.
    EXPECT_EQ(DividirURL("https://[::1]:8443/x").Port, "8443");
}

// 201 and 202 count as success: the body is returned even when it holds a SOAP fault, and an empty
// 202 gives "". Only 500 throws.
TEST_F(Transporte, StatusDeSucessoEDeFalha) {
    auto srv = Servidor([](const std::string& req, int) {
        const std::string falha = "<soap:Fault><soap:Reason>quebrou</soap:Reason></soap:Fault>";
        // rfind(prefix, 0) == 0 is a starts-with test against the request line.
        if (req.rfind("POST /201", 0) == 0)
            return ServidorTLS::Resposta(201, falha);
        if (req.rfind("POST /202", 0) == 0)
            return ServidorTLS::Resposta(202, "");
        return ServidorTLS::Resposta(500, falha);
    });
    EXPECT_THAT(ssl.Enviar("x", srv->URL("/201"), "a"), HasSubstr("quebrou"));
    EXPECT_EQ(ssl.Enviar("x", srv->URL("/202"), "a"), "");
    const std::string url = srv->URL("/500");
    // Layout for an HTTP error: internal code 0, the status, the URL, then a blank line and the
    // response body. There is no "Erro:" line because the internal code is 0.
    EXPECT_EQ(Falha([&] { ssl.Enviar("x", url, "a"); }),
              "Erro Interno: 0\r\nErro HTTP: 500\r\nURL: " + url +
                  "\r\n\r\n<soap:Fault><soap:Reason>quebrou</soap:Reason></soap:Fault>");
    // The status stays readable after the exception.
    EXPECT_EQ(ssl.HTTPResultCode(), 500);
}

TEST_F(Transporte, FalhasDeConexao) {
    // Porta recusada.
    const std::string url = "https://127.0.0.1:" + std::to_string(PortaLivre()) + "/ws";
    // Nothing listens on a PortaLivre port, so the connection is refused. Unlike the HTTP-error
    // layout, this message ends with the description line and its CRLF.
    EXPECT_EQ(Falha([&] { ssl.Enviar("x", url, "a"); }), "Erro Interno: 12029\r\nErro HTTP: 0\r\nURL: " + url +
                                                             "\r\nErro: 12029 - Conexão com o Servidor falhou\r\n");
    EXPECT_EQ(ssl.InternalErrorCode(), 12029);
    // No reply arrived, so the HTTP code stays 0.
    EXPECT_EQ(ssl.HTTPResultCode(), 0);

    // Nome que não resolve.
    EXPECT_THAT(Falha([&] { ssl.Enviar("x", "https://nao-existe.invalid/ws", "a"); }),
                HasSubstr("Erro: 12007 - O nome do servidor não pode ser resolvido"));

    // Servidor que não responde a tempo.
    auto lento = Servidor([](const std::string&, int) {
        // This 2500 ms delay is longer than the 1000 ms timeout set below.
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        return ServidorTLS::Resposta(200, "tarde");
    });
    ssl.TimeOut = 1000;
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_THAT(Falha([&] { ssl.Enviar("x", lento->URL("/"), "a"); }),
                HasSubstr("Erro Interno: 12002\r\nErro HTTP: 0\r\nURL: " + lento->URL("/") +
                          "\r\nErro: 12002 - TimeOut de Requisição\r\n"));
    // The call must return before the server's 2500 ms reply. The 2400 ms bound leaves room for
    // setup and still proves the timeout cut the wait short.
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(2400));
}

TEST_F(Transporte, CertificadosDoServidorEDoCliente) {
    auto srv = Servidor([](const std::string&, int) { return ServidorTLS::Resposta(200, "ok"); });

    // Sem a raiz de teste entre os confiáveis: servidor não confiável.
    ssl.PastaCertsConfiaveis = pasta / "vazia";
    // With an empty trust folder, server verification fails during the handshake, before any
    // request is written. That is why the request list stays empty.
    EXPECT_THAT(Falha([&] { ssl.Enviar("x", srv->URL("/"), "a"); }),
                HasSubstr("Erro: 12045 - Certificado raiz não é confiável pelo provedor de confiança"));
    EXPECT_TRUE(srv->Requisicoes().empty());

    // Sem certificado de cliente, o servidor recusa o aperto de mãos.
    ssl.PastaCertsConfiaveis = pasta / "certs";
    ssl.UseCertificateHTTP = false;
    EXPECT_THAT(Falha([&] { ssl.Enviar("x", srv->URL("/"), "a"); }), HasSubstr("Erro HTTP: 0"));
    // The handshake refusal can surface as any of these three codes.
    EXPECT_THAT(ssl.InternalErrorCode(), AnyOf(12157, 12030, 12031));

    // Trocar o certificado (outra empresa) descarrega o anterior e apresenta o novo.
    ssl.UseCertificateHTTP = true;
    // Setting a new PFX before the next Enviar is enough to present the new identity.
    // Clientes().back() is the subject from the latest handshake.
    ssl.ArquivoPFX((PastaPKI() / "empresa2.pfx").string());
    EXPECT_EQ(ssl.Enviar("x", srv->URL("/"), "a"), "ok");
    EXPECT_EQ(srv->Clientes().back(), "OUTRA EMPRESA SA:11444777000161");
}

TEST_F(Transporte, Redirecionamentos) {
    int porta = 0;
    // porta is captured by reference because the port is known only after the server is built. It
    // is assigned before the first request.
    auto srv = Servidor([&porta](const std::string& req, int) {
        if (req.rfind("POST /a ", 0) == 0)
            return ServidorTLS::Resposta(307, "", "Location: b; x=1\r\n");
        if (req.rfind("POST /b ", 0) == 0)
            return ServidorTLS::Resposta(302, "", "Location: https://127.0.0.1:" + std::to_string(porta) + "/c\r\n");
        if (req.rfind("GET /c ", 0) == 0)
            return ServidorTLS::Resposta(200, "fim");
        if (req.rfind("POST /raiz/d ", 0) == 0)
            return ServidorTLS::Resposta(303, "", "Location: /e\r\n");
        if (req.rfind("GET /e ", 0) == 0)
            return ServidorTLS::Resposta(200, "e");
        // Every other path, /laco included, redirects to /laco again.
        return ServidorTLS::Resposta(302, "", "Location: /laco\r\n"); // sem fim
    });
    porta = srv->Porta();
    EXPECT_EQ(ssl.Enviar("<env/>", srv->URL("/a"), "acao"), "fim");
    auto reqs = srv->Requisicoes();
    // The three requests are POST /a, POST /b (the 307 kept the method) and GET /c (the 302
    // followed a POST).
    ASSERT_EQ(reqs.size(), 3u);
    // 307 mantém o método, mas sem corpo e com o tipo text/html; 302 depois de POST vira GET.
    EXPECT_THAT(Linhas(reqs[1]), testing::Contains("Content-Type: text/html; charset=utf-8"));
    EXPECT_EQ(Corpo(reqs[1]), "");
    EXPECT_THAT(Linhas(reqs[2])[0], "GET /c HTTP/1.1");

    // Caminho absoluto no Location vai para a raiz do servidor.
    EXPECT_EQ(ssl.Enviar("<env/>", srv->URL("/raiz/d"), "acao"), "e");

    // Mais de 10: para no 11º pedido e falha com o último 3xx.
    const size_t antes = srv->Requisicoes().size();
    EXPECT_THAT(Falha([&] { ssl.Enviar("<env/>", srv->URL("/laco"), "acao"); }),
                StartsWith("Erro Interno: 0\r\nErro HTTP: 302\r\n"));
    // 1 original request plus 10 followed redirects makes 11. The 11th reply is still a 302, so
    // the error carries that status.
    EXPECT_EQ(srv->Requisicoes().size() - antes, 11u);
}

TEST_F(Transporte, EnvioEmThread) {
    auto srv = Servidor([](const std::string& req, int) {
        if (req.rfind("POST /lento", 0) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        return ServidorTLS::Resposta(200, "ok");
    });
    // In thread mode the send runs on a worker while the caller waits up to TimeOut. Failures come
    // back with messages of their own, different from the direct path.
    ssl.TimeOutPorThread = true;
    ssl.TimeOut = 1000;
    EXPECT_EQ(ssl.Enviar("x", srv->URL("/rapido"), "a"), "ok");
    EXPECT_EQ(ssl.HTTPResultCode(), 200);
    // The caller gives up after 1000 ms while the worker is still blocked on the 2500 ms reply.
    EXPECT_EQ(Falha([&] { ssl.Enviar("x", srv->URL("/lento"), "a"); }),
              "Timeout - Não foi possível obter a resposta do servidor");
    // In thread mode an empty envelope is rejected as an invalid parameter, whereas the direct
    // path turns it into a GET.
    EXPECT_EQ(Falha([&] { ssl.Enviar("", srv->URL("/"), "a"); }), "TDFeSendThread, parâmetros inválidos");
    // A thread abandonada foi abortada, mas segura a trava até sair; o próximo envio espera por ela.
    ssl.TimeOut = 4000;
    const std::string recusada = "https://127.0.0.1:" + std::to_string(PortaLivre()) + "/";
    // An error raised inside the worker keeps its usual text behind a prefix that names the send
    // thread.
    EXPECT_THAT(Falha([&] { ssl.Enviar("x", recusada, "a"); }),
                StartsWith("Erro na thread de envio: Erro Interno: 12029\r\n"));
}

TEST_F(Transporte, ProxyDoAmbienteEProxyExplicito) {
    auto srv = Servidor([](const std::string&, int) { return ServidorTLS::Resposta(200, "ok"); });
    // O proxy do sistema (variáveis de ambiente) é usado: apontado para uma porta fechada, a troca falha.
    const std::string proxy = "http://127.0.0.1:" + std::to_string(PortaLivre());
    for (const char* v : {"no_proxy", "NO_PROXY"})
        ::unsetenv(v);
    ::setenv("https_proxy", proxy.c_str(), 1);
    // The message is captured first so that unsetenv runs before any expectation is checked.
    const std::string falha = Falha([&] { ssl.Enviar("x", srv->URL("/"), "a"); });
    ::unsetenv("https_proxy");
    EXPECT_THAT(falha, HasSubstr("Erro: 12029 - "));
    // The server sees nothing, because the connection attempt went to the closed proxy port.
    EXPECT_TRUE(srv->Requisicoes().empty());
    // Once the variable is gone, a direct send succeeds, showing that the earlier failure came
    // only from the environment.
    EXPECT_EQ(ssl.Enviar("x", srv->URL("/"), "a"), "ok");

    // Proxy explícito tem precedência.
    ssl.ProxyHost = "127.0.0.1";
    // A fresh closed port: failing with no proxy variable set proves the explicit proxy is the one
    // being used.
    ssl.ProxyPort = std::to_string(PortaLivre());
    EXPECT_THAT(Falha([&] { ssl.Enviar("x", srv->URL("/"), "a"); }), HasSubstr("Erro: 12029 - "));
}

TEST_F(Transporte, CertificadoBaixadoPorURL) {
    const std::string pfx = Ler(PastaPKI() / "empresa.pfx");
    // An empty path is passed in place of the test root.
    auto srv = std::make_unique<ServidorTLS>(PastaPKI() / "servidor.pem", PastaPKI() / "servidor.key", fs::path(),
                                             [&pfx](const std::string& req, int) {
                                                 if (req.rfind("GET /empresa.pfx ", 0) == 0)
                                                     return ServidorTLS::Resposta(200, pfx);
                                                 if (req.rfind("GET /lixo.pfx ", 0) == 0)
                                                     return ServidorTLS::Resposta(200, "lixo");
                                                 return ServidorTLS::Resposta(404, "");
                                             });
    const fs::path local = pasta / "baixado.pfx";
    // ArquivoPFX gives the local path where the download is written, and URLPFX gives the source.
    ssl.ArquivoPFX(local.string());
    ssl.URLPFX(srv->URL("/empresa.pfx"));
    ssl.CarregarCertificado();
    EXPECT_EQ(ssl.CertCNPJ(), "11222333000181");
    EXPECT_EQ(Ler(local), pfx) << "o arquivo local é substituído pelo baixado";

    // The local file is removed so the failure cases can show that no file is written.
    fs::remove(local);
    ssl.URLPFX(srv->URL("/nada.pfx"));
    EXPECT_EQ(Falha([&] { ssl.CarregarCertificado(); }),
              "Http erro 404, baixando Certificado de " + srv->URL("/nada.pfx"));
    ssl.URLPFX(srv->URL("/lixo.pfx"));
    EXPECT_EQ(Falha([&] { ssl.CarregarCertificado(); }),
              "Certificado obtido de " + srv->URL("/lixo.pfx") + " é inválido");
    // Neither the 404 nor the invalid content leaves a file at the local path.
    EXPECT_FALSE(fs::exists(local));
}

TEST(DescricaoErro, TabelaEFormatos) {
    // Code 0 means no error and yields an empty description.
    EXPECT_EQ(DescricaoErroInterno(0), "");
    EXPECT_EQ(DescricaoErroInterno(12031), "Erro: 12031 - A conexão com o servidor foi redefinida");
    // A supplied text replaces the table text, and its trailing space is trimmed.
    EXPECT_EQ(DescricaoErroInterno(12004, "Texto da biblioteca "), "Erro: 12004 - Texto da biblioteca");
    // An unknown code keeps the "Erro: n - " prefix with an empty text.
    EXPECT_EQ(DescricaoErroInterno(99999), "Erro: 99999 - ");

    THttpHeader h;
    h.AddHeader("Content-Type", "a");
    h.AddHeader("SOAPAction", "b");
    // Adding an existing name replaces its value in place, so Content-Type keeps its first
    // position. Text ends every header with CRLF.
    h.AddHeader("Content-Type", "c");
    EXPECT_EQ(h.Text(), "Content-Type: c\r\nSOAPAction: b\r\n");
    EXPECT_EQ(h.GetHeaderValue("SOAPAction"), "b");
    // A missing header gives "".
    EXPECT_EQ(h.GetHeaderValue("Location"), "");
}
