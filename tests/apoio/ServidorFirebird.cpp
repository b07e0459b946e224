// SPDX-License-Identifier: Apache-2.0
#include "apoio/ServidorFirebird.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <random>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace teste {

namespace fs = std::filesystem;

namespace {

// These are fixed paths of the distribution's Firebird 3 packages. The constructor checks that
// they exist before it creates anything.
const fs::path kRaizFirebird = "/usr/lib/x86_64-linux-gnu/firebird/3.0";
const fs::path kServidor = "/usr/sbin/firebird";
const fs::path kIsql = "/usr/bin/isql-fb";

// Binding to port 0 lets the kernel pick a free port, which getsockname reads back. The socket is
// closed before the number is returned, and the server binds the port later.
int PortaLivre() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        throw std::runtime_error("socket");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t t = sizeof a;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &t) != 0) {
        ::close(s);
        throw std::runtime_error("sem porta livre em 127.0.0.1");
    }
    ::close(s);
    return ntohs(a.sin_port);
}

bool AceitaConexao(int porta) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(porta));
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

// The alphabet has 32 characters, so rd() % 32 can pick each one. The result is "fb" plus 14
// characters, 16 in all.
std::string SenhaAleatoria() {
    std::random_device rd;
    std::string s = "fb";
    const char* letras = "abcdefghijkmnpqrstuvwxyz23456789";
    for (int i = 0; i < 14; ++i)
        s += letras[rd() % 32];
    return s;
}

/// Ambiente do servidor e do isql local: raiz, travas e temporários dentro da pasta do teste.
std::vector<std::string> Ambiente(const fs::path& pasta) {
    // Copies the current environment but drops every FIREBIRD* and ISC_* variable, so host
    // settings cannot redirect the instance. It then points the root, lock and temp directories
    // into the test folder.
    std::vector<std::string> amb;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        if (v.rfind("FIREBIRD", 0) != 0 && v.rfind("ISC_", 0) != 0)
            amb.push_back(v);
    }
    amb.push_back("FIREBIRD=" + pasta.string());
    amb.push_back("FIREBIRD_LOCK=" + (pasta / "travas").string());
    amb.push_back("FIREBIRD_TMP=" + (pasta / "tmp").string());
    return amb;
}

/// fork + exec com o ambiente dado; a entrada padrão vem de `arquivoEntrada` (ou /dev/null) e as
/// saídas vão para `log`.
pid_t Executar(const std::vector<std::string>& args, const std::vector<std::string>& ambiente,
               const fs::path& arquivoEntrada, const fs::path& log) {
    // Copies are made because execve needs non-const char* pointers. The arrays are built before
    // fork, so the child only redirects and calls exec.
    std::vector<char*> argv, envp;
    auto a = args;
    auto e = ambiente;
    for (auto& x : a)
        argv.push_back(x.data());
    argv.push_back(nullptr);
    for (auto& x : e)
        envp.push_back(x.data());
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork");
    // In the child: it gets its own process group, and its stdout and stderr are appended to the
    // log. It exits 126 if a redirect fails and 127 if execve returns.
    if (pid == 0) {
        ::setpgid(0, 0);
        const fs::path entrada = arquivoEntrada.empty() ? fs::path("/dev/null") : arquivoEntrada;
        if (!std::freopen(entrada.c_str(), "r", stdin) || !std::freopen(log.c_str(), "a", stdout) ||
            !std::freopen(log.c_str(), "a", stderr))
            ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    // The parent gets the child's pid back without waiting for it.
    return pid;
}

// Gives an empty string when the file cannot be opened.
std::string Ler(const fs::path& p) {
    std::ifstream f(p);
    return {std::istreambuf_iterator<char>(f), {}};
}

} // namespace

// The order is required. First the folder and symlinks, then the config files, then isql creates
// the security database holding the SYSDBA password, and only after that does the server start.
ServidorFirebird::ServidorFirebird() {
    if (!fs::exists(kServidor) || !fs::exists(kIsql) || !fs::is_directory(kRaizFirebird / "plugins"))
        throw std::runtime_error("servidor Firebird 3 não instalado: instale os pacotes firebird3.0-server e "
                                 "firebird3.0-utils (scripts/instalar-dependencias)");
    // mkdtemp replaces the trailing XXXXXX in place and creates a folder with a unique name.
    std::string modelo = (fs::temp_directory_path() / "quenvar-fbserv-XXXXXX").string();
    if (!::mkdtemp(modelo.data()))
        throw std::runtime_error("mkdtemp");
    pasta_ = modelo;
    for (const char* d : {"dados", "travas", "tmp"})
        fs::create_directories(pasta_ / d);
    // A raiz de uma instância: os módulos do pacote e a configuração própria desta.
    for (const char* item : {"plugins", "intl", "UDF", "lib", "plugins.conf", "firebird.msg"})
        fs::create_symlink(kRaizFirebird / item, pasta_ / item);
    senha_ = SenhaAleatoria();
    // The port is picked before firebird.conf is written, because RemoteServicePort needs it.
    porta_ = PortaLivre();
    {
        // The inner block closes all three streams, so the files are flushed before isql and the
        // server read them.
        std::ofstream conf(pasta_ / "firebird.conf");
        conf << "RemoteServicePort = " << porta_ << "\nRemoteBindAddress = 127.0.0.1\nServerMode = Super\n"
             << "UdfAccess = None\n"
             // O banco de segurança desta instância, também para o isql que o cria: sem isso o motor
             // embarcado abre o do sistema (/var/lib/firebird/3.0/system), e dois processos que o
             // abrem no mesmo instante recebem "I/O error during lock".
             << "SecurityDatabase = " << (pasta_ / "seguranca.fdb").string() << "\n";
        std::ofstream bancos(pasta_ / "databases.conf");
        bancos << "security.db = " << (pasta_ / "seguranca.fdb").string() << "\n{\n\tRemoteAccess = false\n}\n";
        std::ofstream roteiro(pasta_ / "seguranca.sql");
        roteiro << "create database '" << (pasta_ / "seguranca.fdb").string() << "';\n"
                << "create or alter user SYSDBA password '" << senha_ << "' using plugin Srp;\ncommit;\nquit;\n";
    }
    // isql gets the instance environment, so it reads this folder's firebird.conf and creates the
    // security database named there.
    const pid_t isql = Executar({kIsql.string(), "-q", "-user", "SYSDBA"}, Ambiente(pasta_), pasta_ / "seguranca.sql",
                                pasta_ / "isql.log");
    int estado = 0;
    ::waitpid(isql, &estado, 0);
    // A nonzero exit, a death by signal, or a missing database file aborts the setup. The
    // destructor does not run when the constructor throws, so the folder is removed here and the
    // isql log goes into the message.
    if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0 || !fs::exists(pasta_ / "seguranca.fdb")) {
        const std::string log = Ler(pasta_ / "isql.log");
        std::error_code ec;
        fs::remove_all(pasta_, ec);
        throw std::runtime_error("não foi possível criar o banco de segurança do servidor de teste: " + log);
    }
    // The script is removed once used, because it holds the password in plain text.
    fs::remove(pasta_ / "seguranca.sql");
    Iniciar();
}

ServidorFirebird::~ServidorFirebird() {
    Terminar();
    std::error_code ec;
    // Errors during removal land in ec and are ignored, so the destructor does not throw.
    fs::remove_all(pasta_, ec);
}

std::string ServidorFirebird::SecaoConfig(const std::string& nome) const {
    // Example: with porta_ 3051 and nome "a.fdb", this gives PORTA=3051 and
    // DATABASE=<pasta>/dados/a.fdb.
    return "[CONFIG]\nSERVER=127.0.0.1\nPORTA=" + std::to_string(porta_) + "\nDATABASE=" + CaminhoBanco(nome).string() +
           "\nUSER=SYSDBA\nSENHA=" + senha_ + "\n";
}

void ServidorFirebird::Iniciar() {
    pid_ = Executar({kServidor.string()}, Ambiente(pasta_), {}, pasta_ / "servidor.log");
    EsperarConexoes();
}

void ServidorFirebird::EsperarConexoes() {
    // Polls every 50 ms for up to 30 s and returns on the first accepted connection.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < limite) {
        if (AceitaConexao(porta_))
            return;
        int estado = 0;
        // If the server exits while starting, pid_ is cleared so Terminar will not signal a reaped
        // pid. Both logs go into the exception.
        if (::waitpid(pid_, &estado, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("o servidor Firebird de teste terminou ao subir: " + Ler(pasta_ / "servidor.log") +
                                     Ler(pasta_ / "firebird.log"));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // On timeout the server is stopped before throwing, so the failed constructor leaves no
    // running process behind.
    Terminar();
    throw std::runtime_error("o servidor Firebird de teste não aceitou conexões em 30 s na porta " +
                             std::to_string(porta_));
}

void ServidorFirebird::Pausar() {
    // SIGSTOP freezes the process while its sockets stay open, so clients see no reply and no
    // closed connection.
    if (pid_ > 0)
        ::kill(pid_, SIGSTOP);
}

void ServidorFirebird::Continuar() {
    if (pid_ > 0)
        ::kill(pid_, SIGCONT);
}

void ServidorFirebird::Reiniciar() {
    if (pid_ > 0) {
        ::kill(pid_, SIGCONT);
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // A porta pode ficar presa por instantes depois da morte do processo.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits up to 10 s for the port to stop accepting connections, then starts the new server
    // either way.
    while (AceitaConexao(porta_) && std::chrono::steady_clock::now() < limite)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Iniciar();
}

void ServidorFirebird::Terminar() {
    // With pid_ at -1 this returns at once, so calling it again, or from the destructor after an
    // explicit call, does nothing.
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGCONT);
    ::kill(pid_, SIGTERM);
    int estado = 0;
    // SIGCONT comes first because a process stopped by Pausar only acts on SIGTERM once resumed.
    // This loop gives it about 10 s, 100 checks 100 ms apart, before SIGKILL and a blocking wait.
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid_, &estado, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &estado, 0);
    pid_ = -1;
}

} // namespace teste
