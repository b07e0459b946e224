// SPDX-License-Identifier: Apache-2.0
// Apoio aos testes: o processo do sefaz-simulador e as requisições HTTPS a ele.
#include "apoio/Simulador.h"

#include <chrono>
#include <cstdlib>
#include <curl/curl.h>
#include <fstream>
#include <memory>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace teste {

namespace fs = std::filesystem;

fs::path Binarios() {
    // A set but empty QUENVAR_BINARIOS yields an empty path. EsquemasCTe, by contrast, ignores an
    // empty value.
    const char* b = std::getenv("QUENVAR_BINARIOS");
    return b ? fs::path(b) : fs::path(QUENVAR_BINARIOS);
}

fs::path Pki() {
    return Binarios() / "pki";
}

fs::path EsquemasCTe() {
    const char* e = std::getenv("QUENVAR_SCHEMAS_CTE");
    const fs::path p = e && *e ? fs::path(e) : fs::path(QUENVAR_FONTE) / ".." / "shared" / "fixtures" / "schemas-cte";
    // Gives an empty path when there is no v4.00 subfolder, so tests can check empty() and skip.
    return fs::is_directory(p / "v4.00") ? p : fs::path();
}

fs::path EsquemasNFe() {
    const fs::path p = Binarios() / "esquemas";
    // Gives an empty path when the folder is missing, as EsquemasCTe does.
    return fs::is_directory(p) ? p : fs::path();
}

// The simulator is started with port 0 so it picks its own port. Its stdout comes back through a
// pipe, and the constructor waits for its first line, "PORTA=<n>".
Simulador::Simulador(std::vector<std::string> argumentos) {
    const fs::path pki = Pki();
    std::vector<std::string> args = {(Binarios() / "bin" / "sefaz-simulador").string(),
                                     "--porta",
                                     "0",
                                     "--certificado",
                                     (pki / "servidor.pem").string(),
                                     "--chave",
                                     (pki / "servidor.key").string(),
                                     "--ac-clientes",
                                     (pki / "cadeia.pem").string(),
                                     "--threads",
                                     "4"};
    args.insert(args.end(), argumentos.begin(), argumentos.end());
    int tubo[2];
    if (pipe(tubo) != 0)
        throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ < 0)
        throw std::runtime_error("fork");
    if (pid_ == 0) {
        // Only stdout goes to the pipe; stderr stays inherited. An exec failure exits 127, which
        // the parent sees as EOF without a PORTA line.
        dup2(tubo[1], STDOUT_FILENO);
        close(tubo[0]);
        close(tubo[1]);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent closes the write end, so read returns 0 once the child exits instead of blocking.
    close(tubo[1]);
    std::string saida;
    // Gerar 100 000 documentos na partida (medições) leva minutos numa máquina carregada; um
    // simulador que cai fecha o tubo e é visto na hora.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(600);
    while (saida.find('\n') == std::string::npos && std::chrono::steady_clock::now() < limite) {
        pollfd p{tubo[0], POLLIN, 0};
        // The 500 ms poll timeout keeps the loop checking the deadline even when the child writes
        // nothing.
        if (poll(&p, 1, 500) <= 0)
            continue;
        char buf[256];
        const ssize_t n = read(tubo[0], buf, sizeof buf);
        if (n <= 0)
            break;
        saida.append(buf, static_cast<size_t>(n));
    }
    close(tubo[0]);
    // Example: "PORTA=40123\n" passes the prefix test, and atoi from offset 6 stops at the newline
    // and gives 40123. Any other text stops the process and is included in the error.
    if (saida.rfind("PORTA=", 0) != 0) {
        Terminar();
        throw std::runtime_error("o simulador não informou a porta: " + saida);
    }
    porta_ = std::atoi(saida.c_str() + 6);
}

Simulador::~Simulador() {
    Terminar();
}

bool Simulador::Vivo() const {
    // waitpid with WNOHANG returns 0 while the child is still running.
    return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0;
}

// Gives the exit code, or 128 plus the signal number, or -1 when nothing was running or the
// process had to be killed.
int Simulador::Terminar() {
    if (pid_ <= 0)
        return -1;
    kill(pid_, SIGTERM);
    int estado = 0;
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid_, &estado, WNOHANG) == pid_) {
            pid_ = -1;
            return WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &estado, 0);
    pid_ = -1;
    return -1;
}

std::string Simulador::Url(const std::string& caminho) const {
    return "https://127.0.0.1:" + std::to_string(porta_) + caminho;
}

namespace {

// This is the libcurl write callback. Returning size times count tells curl that every byte was
// taken.
size_t Acumular(char* p, size_t t, size_t n, void* dados) {
    static_cast<std::string*>(dados)->append(p, t * n);
    return t * n;
}

Resposta Requisitar(const std::string& url, const std::string& metodo, const std::string* corpo,
                    const std::string& cert, const std::string& tipo, long tempoLimite, bool seguir) {
    // The function-local static makes curl_global_init run once, on the first request in the
    // process.
    static const bool iniciado = curl_global_init(CURL_GLOBAL_DEFAULT) == 0;
    (void)iniciado;
    struct Libera {
        void operator()(CURL* c) const { curl_easy_cleanup(c); }
    };
    // The custom deleter frees the easy handle on every return path.
    std::unique_ptr<CURL, Libera> c(curl_easy_init());
    Resposta r;
    const std::string ca = (Pki() / "raiz.pem").string();
    // Both paths are built even for an empty cert but are used only when cert is set. Example:
    // "empresa" gives Pki()/empresa.pem and Pki()/empresa.key.
    const std::string certPem = (Pki() / (cert + ".pem")).string(), chave = (Pki() / (cert + ".key")).string();
    curl_easy_setopt(c.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(c.get(), CURLOPT_CAINFO, ca.c_str());
    if (!cert.empty()) {
        curl_easy_setopt(c.get(), CURLOPT_SSLCERT, certPem.c_str());
        curl_easy_setopt(c.get(), CURLOPT_SSLKEY, chave.c_str());
    }
    curl_easy_setopt(c.get(), CURLOPT_TIMEOUT, tempoLimite);
    curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, Acumular);
    curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &r.corpo);
    // Com corpo, o POST vem de CURLOPT_POSTFIELDS; um método fixo seguiria nos redirecionamentos.
    if (!corpo || metodo != "POST")
        curl_easy_setopt(c.get(), CURLOPT_CUSTOMREQUEST, metodo.c_str());
    if (seguir) {
        curl_easy_setopt(c.get(), CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(c.get(), CURLOPT_MAXREDIRS, 10L);
    }
    curl_slist* cab = nullptr;
    if (corpo) {
        curl_easy_setopt(c.get(), CURLOPT_POSTFIELDS, corpo->data());
        curl_easy_setopt(c.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(corpo->size()));
        cab = curl_slist_append(cab, ("Content-Type: " + tipo).c_str());
        curl_easy_setopt(c.get(), CURLOPT_HTTPHEADER, cab);
    }
    // erroCurl keeps the transfer result. status is whatever curl reports, 0 when no response
    // arrived.
    r.erroCurl = curl_easy_perform(c.get());
    curl_easy_getinfo(c.get(), CURLINFO_RESPONSE_CODE, &r.status);
    // The header list is freed only after perform, because curl reads it during the transfer. A
    // null list is accepted.
    curl_slist_free_all(cab);
    return r;
}

} // namespace

Resposta Simulador::Post(const std::string& caminho, const std::string& corpo, const std::string& cert,
                         const std::string& tipo, long tempoLimite, bool seguir) const {
    return Requisitar(Url(caminho), "POST", &corpo, cert, tipo, tempoLimite, seguir);
}

Resposta Simulador::Admin(const std::string& metodo, const std::string& caminho) const {
    const std::string vazio;
    // POST gets an empty body so that POSTFIELDS and the text/plain header are set. Other methods
    // send no body. Every call uses the "empresa" certificate, a 120 s timeout and no redirects.
    return Requisitar(Url("/_admin/" + caminho), metodo, metodo == "POST" ? &vazio : nullptr, "empresa", "text/plain",
                      120, false);
}

namespace {

/// Troca o endereço de uma linha "Servico_versao=URL" pelo do simulador, quando o serviço é simulado.
std::string LinhaSobreposta(const std::string& secao, const std::string& linha, const Simulador& sim) {
    const auto igual = linha.find('=');
    // Lines without '=', such as headers, blank lines and comments, are copied unchanged.
    if (igual == std::string::npos)
        return linha;
    const std::string chave = linha.substr(0, igual);
    auto comeca = [&](const char* p) { return chave.rfind(p, 0) == 0; };
    // A section counts as national when its name is longer than 6, its second-to-last character is
    // '_', and it starts with NFe_AN_ or CTe_AN_. Example: "NFe_AN_P" has size 8 and '_' at index
    // 6.
    const bool nacional = secao.size() > 6 && secao.substr(secao.size() - 2, 1) == "_" &&
                          (secao.rfind("NFe_AN_", 0) == 0 || secao.rfind("CTe_AN_", 0) == 0);
    std::string caminho;
    if (nacional && secao[0] == 'N' && comeca("NFeDistribuicaoDFe_"))
        caminho = "/NFeDistribuicaoDFe/NFeDistribuicaoDFe.asmx";
    else if (nacional && secao[0] == 'N' && comeca("RecepcaoEvento_"))
        caminho = "/NFeRecepcaoEvento4/NFeRecepcaoEvento4.asmx";
    else if (nacional && secao[0] == 'C' && comeca("CTeDistribuicaoDFe_"))
        caminho = "/CTeDistribuicaoDFe/CTeDistribuicaoDFe.asmx";
    else if (!nacional && secao.rfind("CTe_", 0) == 0 &&
             (comeca("RecepcaoEvento_3.00") || comeca("RecepcaoEvento_4.00"))) {
        // Example: section "CTe_AB_P" gives substr(4, 2), which is "AB", so the URL path becomes
        // "/AB/CTeRecepcaoEvento/...".
        std::string aut = secao.substr(4, secao.size() - 6); // CTe_<AUT>_P
        caminho = "/" + aut +
                  (comeca("RecepcaoEvento_3.00") ? "/CTeRecepcaoEvento/CTeRecepcaoEvento.asmx"
                                                 : "/CTeRecepcaoEventoV4/CTeRecepcaoEventoV4.asmx");
    }
    // A key matching none of the cases keeps its original line.
    return caminho.empty() ? linha : chave + "=" + sim.Url(caminho);
}

} // namespace

void EscreverTabelasServicos(const fs::path& pastaApp, const Simulador& sim) {
    const char* fonte = std::getenv("QUENVAR_FONTE");
    // A non-empty QUENVAR_FONTE environment variable wins over the compile-time default.
    const fs::path raiz = fonte && *fonte ? fs::path(fonte) : fs::path(QUENVAR_FONTE);
    for (const char* tabela : {"FiscalNFeServicos.ini", "FiscalCTeServicos.ini"}) {
        std::ifstream in(raiz / "share" / "servicos" / tabela);
        if (!in)
            throw std::runtime_error(std::string("tabela de serviços não encontrada: ") + tabela);
        std::ostringstream saida;
        std::string linha, secao;
        while (std::getline(in, linha)) {
            // Strips a trailing CR so CRLF tables parse. The output is written in binary mode with
            // '\n', so the lines come out LF-only.
            if (!linha.empty() && linha.back() == '\r')
                linha.pop_back();
            if (!linha.empty() && linha.front() == '[')
                secao = linha.substr(1, linha.find(']') - 1);
            saida << LinhaSobreposta(secao, linha, sim) << '\n';
        }
        std::ofstream out(pastaApp / tabela, std::ios::binary);
        out << saida.str();
        // The stream state is checked after the write, so a failed open or a failed write both
        // raise an error.
        if (!out)
            throw std::runtime_error(std::string("não foi possível escrever ") + tabela);
    }
}

} // namespace teste
