// SPDX-License-Identifier: Apache-2.0
// O transporte diante de endereços e servidores hostis: só HTTPS, redirecionamentos que descem
// para HTTP ou vão a outro servidor, e a confiança lida sob demanda (pasta com nomes por hash).
#include "Comum.h"
#include "ServidorTLS.h"
#include "security/Confiaveis.h"
#include "security/Excecoes.h"
#include "security/Transporte.h"

#include <curl/curl.h>
#include <gmock/gmock.h>

using namespace quenvar::security;
using namespace quenvar::security::testes;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

namespace {

/// Um soquete que só escuta: serve para provar que nenhuma conexão chegou a ele.
class Escuta {
public:
    // Binds a free loopback port and listens but never accepts, so a connection attempt stays
    // queued and can be detected later.
    Escuta() {
        FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in end{};
        end.sin_family = AF_INET;
        end.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FSocket, reinterpret_cast<sockaddr*>(&end), sizeof end);
        ::listen(FSocket, 4);
        socklen_t tam = sizeof end;
        ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&end), &tam);
        FPorta = ntohs(end.sin_port);
    }
    ~Escuta() { ::close(FSocket); }
    int Porta() const { return FPorta; }
    // A queued connection makes the listening socket readable, and poll waits up to 200 ms for
    // one.
    bool AlguemConectou() const {
        pollfd p{FSocket, POLLIN, 0};
        return ::poll(&p, 1, 200) > 0;
    }

private:
    int FSocket = -1;
    int FPorta = 0;
};

// Each test gets a temporary folder whose trusted-certificates folder holds only the test root.
// The client certificate comes from empresa.pfx, and every OnLog message is collected in log.
class TransporteHostil : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(PastaPKI() / "servidor.pem"))
            GTEST_SKIP() << "PKI de teste ausente em " << PastaPKI();
        Configurar(ssl, pasta / "certificados");
        fs::create_directories(pasta / "certs");
        fs::copy_file(PastaPKI() / "raiz.pem", pasta / "certs" / "raiz.pem");
        ssl.PastaCertsConfiaveis = pasta / "certs";
        ssl.ArquivoPFX((PastaPKI() / "empresa.pfx").string());
        ssl.Senha(SenhaPKI());
        ssl.TimeOut = 5000;
        ssl.OnLog = [this](const std::string& m) { log.push_back(m); };
    }

    // Every server built here demands a client certificate issued under the test root. cert and
    // chave let a test swap in another server identity.
    std::unique_ptr<ServidorTLS> Servidor(ServidorTLS::Tratador t, const fs::path& cert = PastaPKI() / "servidor.pem",
                                          const fs::path& chave = PastaPKI() / "servidor.key") {
        return std::make_unique<ServidorTLS>(cert, chave, PastaPKI() / "raiz.pem", std::move(t));
    }

    // Returns the message of any std::exception, or the marker text when nothing was thrown, so
    // both outcomes compare as strings.
    std::string Falha(const std::function<void()>& f) {
        try {
            f();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "(nada lançado)";
    }

    PastaTemporaria pasta;
    TDFeSSL ssl;
    std::vector<std::string> log;
};

} // namespace

TEST_F(TransporteHostil, EnderecoSemHttpsRecusadoAntesDeQualquerTrafego) {
    Escuta escuta;
    // Lowercase http, uppercase HTTP and an address with no scheme are all refused by both Enviar
    // and HTTPGet with the same message.
    for (const std::string& url : {"http://127.0.0.1:" + std::to_string(escuta.Porta()) + "/ws",
                                  "HTTP://127.0.0.1:" + std::to_string(escuta.Porta()) + "/ws",
                                  "127.0.0.1:" + std::to_string(escuta.Porta()) + "/ws"}) {
        EXPECT_EQ(Falha([&] { ssl.Enviar("<env/>", url, "acao"); }), "O endereço " + url + " não usa HTTPS");
        EXPECT_EQ(Falha([&] { ssl.HTTPGet(url); }), "O endereço " + url + " não usa HTTPS");
    }
    // The listener proves the refusal happened before any connection was opened.
    EXPECT_FALSE(escuta.AlguemConectou());
    // Maiúsculas no esquema seguem valendo.
    auto srv = Servidor([](const std::string&, int) { return ServidorTLS::Resposta(200, "ok"); });
    EXPECT_EQ(ssl.Enviar("x", "HTTPS://127.0.0.1:" + std::to_string(srv->Porta()) + "/", "a"), "ok");
}

// A 302 pointing to plain http must fail with code 12156, still reporting the original URL and
// status. The server must receive exactly one request, and the http target must never be touched.
TEST_F(TransporteHostil, RedirecionamentoParaHttpNaoESeguido) {
    Escuta escuta;
    const std::string destino = "http://127.0.0.1:" + std::to_string(escuta.Porta()) + "/ws";
    auto srv = Servidor(
        [&](const std::string&, int) { return ServidorTLS::Resposta(302, "", "Location: " + destino + "\r\n"); });
    EXPECT_THAT(Falha([&] { ssl.Enviar("<env/>", srv->URL("/ws"), "acao"); }),
                StartsWith("Erro Interno: 12156\r\nErro HTTP: 302\r\nURL: " + srv->URL("/ws") +
                           "\r\nErro: 12156 - O endereço " + destino +
                           " não usa HTTPS; o redirecionamento não foi seguido"));
    EXPECT_EQ(srv->Requisicoes().size(), 1u);
    EXPECT_FALSE(escuta.AlguemConectou());
}

TEST_F(TransporteHostil, RedirecionamentoParaOutroServidorSoComAMesmaVerificacao) {
    // Outro servidor da mesma AC, mas com certificado emitido para outro nome: o nome não confere.
    const fs::path cert = pasta / "outro.pem", chave = pasta / "outro.key";
    std::string saida;
    ASSERT_EQ(Executar("(cd " + pasta.Caminho().string() +
                           " && OPENSSL_CONF=/dev/null openssl req -new -newkey rsa:2048 -nodes -keyout outro.key "
                           "-subj /CN=outro.invalido -out outro.csr && printf 'subjectAltName=DNS:outro.invalido\\n"
                           "extendedKeyUsage=serverAuth\\n' > ext && OPENSSL_CONF=/dev/null openssl x509 -req -in "
                           "outro.csr -CA " +
                           (PastaPKI() / "intermediaria.pem").string() + " -CAkey " +
                           (PastaPKI() / "intermediaria.key").string() +
                           " -CAcreateserial -days 2 -extfile ext -out folha.pem && cat folha.pem " +
                           (PastaPKI() / "intermediaria.pem").string() + " > outro.pem)",
                       saida),
              0)
        << saida;
    auto impostor =
        Servidor([](const std::string&, int) { return ServidorTLS::Resposta(200, "capturado"); }, cert, chave);

    // localhost tem o mesmo certificado de 127.0.0.1: passa na verificação, é seguido e registrado.
    int porta = 0;
    // Routes by request line: POST /ida redirects to this same server under the name localhost,
    // and GET /volta answers. Any other request redirects to the impostor.
    auto srv = Servidor([&](const std::string& req, int) {
        if (req.rfind("POST /ida ", 0) == 0)
            return ServidorTLS::Resposta(302, "",
                                         "Location: https://localhost:" + std::to_string(porta) + "/volta\r\n");
        if (req.rfind("GET /volta ", 0) == 0)
            return ServidorTLS::Resposta(200, "verificado");
        return ServidorTLS::Resposta(302, "", "Location: " + impostor->URL("/fim") + "\r\n");
    });
    // The handler reads porta by reference, so it is filled in here, before the first request is
    // sent.
    porta = srv->Porta();
    // The followed redirect must show up as exactly one log line naming the new address.
    EXPECT_EQ(ssl.Enviar("<env/>", srv->URL("/ida"), "acao"), "verificado");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "Redirecionado para outro servidor: https://localhost:" + std::to_string(porta) +
                          "/volta (certificado do servidor verificado como o do primeiro)");

    // O impostor falha no aperto de mãos, antes de receber o certificado do cliente.
    log.clear();
    // Besides the 12175 error, the impostor must have recorded no CN and no request, and exactly
    // one refusal line must be logged.
    EXPECT_THAT(Falha([&] { ssl.Enviar("<env/>", srv->URL("/desvio"), "acao"); }),
                HasSubstr("Erro: 12175 - Um ou mais erros foram encontrados no certificado"));
    EXPECT_THAT(impostor->Clientes(), IsEmpty());
    EXPECT_THAT(impostor->Requisicoes(), IsEmpty());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_THAT(log[0], StartsWith("Redirecionamento para outro servidor recusado: " + impostor->URL("/fim")));

    // Acessado direto pelo nome errado, também: o nome vale já no primeiro endereço.
    EXPECT_THAT(Falha([&] { ssl.Enviar("<env/>", impostor->URL("/"), "acao"); }), HasSubstr("Erro: 12175 - "));
    EXPECT_THAT(impostor->Clientes(), IsEmpty());
}

// SSL_CERT_DIR selects the hashed folder that PastaHashSistema reports. The same send succeeds
// while that folder holds the root, and fails with 12045 once the variable points to a folder
// never created here. The variable is removed before the checks run, so a failed check leaves it
// unset for later tests.
TEST_F(TransporteHostil, RaizesDoSistemaPelaPastaComHashECertsLidosUmaVez) {
    auto srv = Servidor([](const std::string&, int) { return ServidorTLS::Resposta(200, "ok"); });
    // Sem certs/ e com a raiz de teste só numa pasta com nomes por hash (o formato da pasta do
    // sistema): o emissor é achado sob demanda.
    fs::create_directories(pasta / "hash");
    fs::copy_file(PastaPKI() / "raiz.pem", pasta / "hash" / "raiz.pem");
    std::string saida;
    // openssl rehash adds the hash-named links that lookup by issuer name needs.
    ASSERT_EQ(Executar("openssl rehash " + (pasta / "hash").string(), saida), 0) << saida;
    ssl.PastaCertsConfiaveis = pasta / "vazia";
    ::setenv("SSL_CERT_DIR", (pasta / "hash").c_str(), 1);
    EXPECT_EQ(PastaHashSistema(), (pasta / "hash").string());
    const std::string comHash = Falha([&] { ssl.Enviar("x", srv->URL("/"), "a"); });
    ::setenv("SSL_CERT_DIR", (pasta / "vazia").c_str(), 1);
    const std::string semHash = Falha([&] { ssl.Enviar("x", srv->URL("/"), "a"); });
    ::unsetenv("SSL_CERT_DIR");
    EXPECT_EQ(comHash, "(nada lançado)");
    EXPECT_THAT(semHash, HasSubstr("Erro: 12045 - "));

    // certs/ é lido uma vez por fachada e relido só quando muda.
    TConfiaveis confiaveis;
    // Da returns the same shared list while the folder is unchanged, and a new list after a file
    // is added. A folder that does not exist gives an empty list.
    const auto primeira = confiaveis.Da(pasta / "certs");
    ASSERT_EQ(primeira->size(), 1u);
    EXPECT_EQ(confiaveis.Da(pasta / "certs"), primeira);
    fs::copy_file(PastaPKI() / "intermediaria.pem", pasta / "certs" / "intermediaria.pem");
    const auto segunda = confiaveis.Da(pasta / "certs");
    EXPECT_NE(segunda, primeira);
    EXPECT_EQ(segunda->size(), 2u);
    EXPECT_TRUE(confiaveis.Da(pasta / "vazia")->empty());
}

// Known curl codes get their own Portuguese text and any other code gets a generic one. In each
// case the number is appended as (curl N).
TEST(TextoFalhaCurl, EmPortuguesComOCodigo) {
    EXPECT_EQ(TextoFalhaCurl(CURLE_PARTIAL_FILE), "A resposta chegou incompleta (curl 18)");
    EXPECT_EQ(TextoFalhaCurl(CURLE_OUT_OF_MEMORY), "Memória insuficiente (curl 27)");
    EXPECT_EQ(TextoFalhaCurl(9999), "Falha na comunicação (curl 9999)");
}
