// SPDX-License-Identifier: Apache-2.0
// Servidor HTTPS de loopback para os testes do transporte: TLS com certificado de cliente
// obrigatório, guarda cada requisição como chegou (bytes e ordem dos cabeçalhos).
#pragma once

#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quenvar::security::testes {

// Serves one connection at a time on a background thread. Each request and client CN is appended
// under FTrava, so tests can read them while the thread runs, and the handler chooses every reply.
class ServidorTLS {
public:
    /// Recebe a requisição bruta e o número dela (0, 1, ...) e devolve a resposta bruta.
    using Tratador = std::function<std::string(const std::string& requisicao, int indice)>;

    // The TLS context and the listening socket are fully prepared before the thread starts,
    // because Laco uses both from its first iteration.
    ServidorTLS(const std::filesystem::path& cert, const std::filesystem::path& chave,
                const std::filesystem::path& caClientes, Tratador tratador)
        : FTratador(std::move(tratador)) {
        std::signal(SIGPIPE, SIG_IGN); // o cliente pode desistir antes da resposta
        FCtx = SSL_CTX_new(TLS_server_method());
        // A failure loading the chain, the key or the client CA throws before any socket exists.
        // The CA is loaded only when caClientes is given.
        if (!FCtx || SSL_CTX_use_certificate_chain_file(FCtx, cert.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(FCtx, chave.c_str(), SSL_FILETYPE_PEM) != 1 ||
            (!caClientes.empty() && SSL_CTX_load_verify_locations(FCtx, caClientes.c_str(), nullptr) != 1))
            throw std::runtime_error("servidor de teste: falha ao preparar o TLS");
        // Sem caClientes o servidor não pede certificado de cliente.
        if (!caClientes.empty())
            SSL_CTX_set_verify(FCtx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
        static const unsigned char contexto[] = "quenvar-teste";
        // The length leaves out the literal's terminating zero byte.
        SSL_CTX_set_session_id_context(FCtx, contexto, sizeof contexto - 1);
        FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        int um = 1;
        ::setsockopt(FSocket, SOL_SOCKET, SO_REUSEADDR, &um, sizeof um);
        // Zeroing leaves sin_port at 0, so bind takes a free port chosen by the kernel, which is
        // read back below.
        sockaddr_in end{};
        end.sin_family = AF_INET;
        end.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(FSocket, reinterpret_cast<sockaddr*>(&end), sizeof end) != 0 || ::listen(FSocket, 16) != 0)
            throw std::runtime_error("servidor de teste: falha ao escutar");
        socklen_t tam = sizeof end;
        ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&end), &tam);
        FPorta = ntohs(end.sin_port);
        FThread = std::thread([this] { Laco(); });
    }

    // While idle, the loop sees FParar within one 50 ms poll timeout. The socket is closed only
    // after join, so the thread never uses a closed descriptor.
    ~ServidorTLS() {
        FParar = true;
        FThread.join();
        ::close(FSocket);
        SSL_CTX_free(FCtx);
    }

    int Porta() const { return FPorta; }
    std::string URL(const std::string& caminho) const {
        return "https://127.0.0.1:" + std::to_string(FPorta) + caminho;
    }
    // Returns a copy taken under the lock, not a reference into the vector the thread is still
    // appending to.
    std::vector<std::string> Requisicoes() {
        std::lock_guard lk(FTrava);
        return FRequisicoes;
    }
    /// Nome (CN) do certificado de cliente de cada conexão aceita.
    std::vector<std::string> Clientes() {
        std::lock_guard lk(FTrava);
        return FClientes;
    }

    /// Uma resposta HTTP/1.1 simples.
    static std::string Resposta(int status, const std::string& corpo, const std::string& extras = {}) {
        // The reason phrase is always X, and each header in extras must end with CRLF.
        // Resposta(200, "ok") sends Content-Length: 2 and then closes the connection.
        return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: application/soap+xml; charset=utf-8\r\n" +
               extras + "Content-Length: " + std::to_string(corpo.size()) + "\r\nConnection: close\r\n\r\n" + corpo;
    }

private:
    // indice counts only connections whose handshake succeeded, so a rejected handshake does not
    // shift the numbers the handler receives.
    void Laco() {
        int indice = 0;
        while (!FParar) {
            pollfd p{FSocket, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int cliente = ::accept(FSocket, nullptr, nullptr);
            if (cliente < 0)
                continue;
            SSL* ssl = SSL_new(FCtx);
            SSL_set_fd(ssl, cliente);
            if (SSL_accept(ssl) == 1) {
                // The get1 call returns a reference that must be released, hence X509_free. A CN
                // longer than the buffer is cut to 255 bytes.
                if (X509* c = SSL_get1_peer_certificate(ssl)) {
                    char cn[256] = {};
                    X509_NAME_get_text_by_NID(X509_get_subject_name(c), NID_commonName, cn, sizeof cn);
                    std::lock_guard lk(FTrava);
                    FClientes.push_back(cn);
                    X509_free(c);
                }
                const std::string req = LerRequisicao(ssl);
                {
                    std::lock_guard lk(FTrava);
                    FRequisicoes.push_back(req);
                }
                // The handler runs outside the lock, so it may call Requisicoes or Clientes
                // itself. An empty reply closes the connection without sending anything.
                const std::string resp = FTratador(req, indice++);
                if (!resp.empty())
                    SSL_write(ssl, resp.data(), static_cast<int>(resp.size()));
                SSL_shutdown(ssl);
            } else if (std::getenv("QUENVAR_DEPURAR_TLS")) {
                ERR_print_errors_fp(stderr);
            }
            // Clears the OpenSSL error queue so that one connection's errors do not show up with
            // the next.
            ERR_clear_error();
            SSL_free(ssl);
            ::close(cliente);
        }
    }

    // Reads until the headers end, then until the body size given by Content-Length. For example,
    // with the blank line at offset 100 and Content-Length: 6, total is 100 + 4 + 6 = 110. The
    // header match is case-sensitive and counts only before the blank line; without it the body is
    // taken as empty. A closed connection or a read error returns whatever arrived.
    static std::string LerRequisicao(SSL* ssl) {
        std::string req;
        char buf[4096];
        size_t fimCabecalho = std::string::npos;
        size_t total = 0;
        for (;;) {
            if (fimCabecalho == std::string::npos) {
                fimCabecalho = req.find("\r\n\r\n");
                if (fimCabecalho != std::string::npos) {
                    size_t tamanho = 0;
                    const auto p = req.find("Content-Length: ");
                    if (p != std::string::npos && p < fimCabecalho)
                        tamanho = std::stoul(req.substr(p + 16));
                    total = fimCabecalho + 4 + tamanho;
                }
            }
            if (fimCabecalho != std::string::npos && req.size() >= total)
                return req;
            const int n = SSL_read(ssl, buf, sizeof buf);
            if (n <= 0)
                return req;
            req.append(buf, static_cast<size_t>(n));
        }
    }

    Tratador FTratador;
    SSL_CTX* FCtx = nullptr;
    int FSocket = -1;
    int FPorta = 0;
    // Atomic because the destructor writes it from a different thread than the one where Laco
    // reads it.
    std::atomic<bool> FParar{false};
    std::thread FThread;
    // Guards FRequisicoes and FClientes.
    std::mutex FTrava;
    std::vector<std::string> FRequisicoes;
    std::vector<std::string> FClientes;
};

} // namespace quenvar::security::testes
