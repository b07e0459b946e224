// SPDX-License-Identifier: Apache-2.0
#include "data/VigiaBanco.h"

#include "data/ErroBanco.h"

#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <netinet/in.h>
#include <spdlog/spdlog.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quenvar::data {

namespace {

/// Descritores examinados a cada volta: as conexões do programa com o banco ficam entre os primeiros.
constexpr int kMaximoDescritores = 4096;
// The watcher wakes every 200 ms, so an interruption happens at most about one interval after the
// limit is passed, e.g. between 30 s and 30.2 s for a 30 s limit.
constexpr std::chrono::milliseconds kIntervalo{200};

/// Porta TCP do outro lado, se o descritor for um socket TCP conectado; 0 se não.
int PortaRemota(int fd) {
    // fstat filters out non-sockets first, so getpeername only runs on sockets.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode))
        return 0;
    sockaddr_storage endereco{};
    socklen_t tamanho = sizeof endereco;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0)
        return 0;
    // Other families, such as Unix sockets, give 0, which never matches a positive watched port.
    if (endereco.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(&endereco)->sin_port);
    if (endereco.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&endereco)->sin6_port);
    return 0;
}

/// Início da espera em curso pelo servidor (relógio monotônico, ns); 0 = nenhuma.
std::atomic<std::int64_t> gInicioEspera{0};
// Counts live TEsperaServidor objects across threads: only the first sets the start and only the
// last clears it, so nested waits are timed from the outermost one.
std::atomic<int> gEsperasAbertas{0};

// steady_clock is used so changes to the wall clock do not stretch or shrink a wait.
std::int64_t AgoraNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One background thread per process, owned by a function-local static: Vigiar starts it, Parar
// stops and joins it, and FTrava guards every field.
class TVigia {
public:
    static TVigia& Instancia() {
        static TVigia vigia;
        return vigia;
    }
    // Stopping here joins the thread before the static is destroyed; destroying a joinable
    // std::thread would call std::terminate.
    ~TVigia() { Parar(); }

    // A later call updates server, port and limit and clears the previous interruption text, but
    // reuses a thread that is already running.
    void Vigiar(const QString& servidor, int porta, std::chrono::milliseconds limite) {
        std::unique_lock lk(FTrava);
        FServidor = servidor;
        FPorta = porta;
        FLimite = limite;
        FInterrupcao.clear();
        // FParar is reset only when a new thread starts, so after Parar a later Vigiar starts
        // watching again.
        if (!FThread.joinable()) {
            FParar = false;
            FThread = std::thread([this] { Laco(); });
        }
    }

    // FParar is set under the lock and then notified, so the loop wakes at once instead of after
    // the next 200 ms.
    void Parar() {
        {
            std::lock_guard lk(FTrava);
            FPorta = 0;
            FParar = true;
        }
        FAcordar.notify_all();
        if (FThread.joinable())
            FThread.join();
    }

    QString Interrupcao() {
        std::lock_guard lk(FTrava);
        return FInterrupcao;
    }

private:
    void Laco() {
        std::unique_lock lk(FTrava);
        while (!FParar) {
            // wait_for releases FTrava while sleeping, so Vigiar, Parar and Interrupcao can run;
            // the predicate makes Parar take effect right away.
            FAcordar.wait_for(lk, kIntervalo, [this] { return FParar; });
            // Port 0 means nothing is being watched; the loop just keeps sleeping.
            if (FParar || FPorta <= 0)
                continue;
            // Examinar runs with FTrava held, so a call to Interrupcao waits until a scan
            // finishes.
            Examinar();
        }
    }

    void Examinar() {
        rlimit limite{};
        // The scan stops at the lower of 4096 and the soft RLIMIT_NOFILE, e.g. a soft limit of
        // 1024 scans descriptors 0 to 1023.
        int maximo = kMaximoDescritores;
        if (::getrlimit(RLIMIT_NOFILE, &limite) == 0 && limite.rlim_cur < static_cast<rlim_t>(maximo))
            maximo = static_cast<int>(limite.rlim_cur);
        const std::int64_t inicio = gInicioEspera.load();
        // No TEsperaServidor is alive, so no call is blocked on the server.
        if (inicio == 0)
            return;
        const auto espera =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::nanoseconds(AgoraNs() - inicio));
        // Example: with a 30 s limit and a wait that began 12 s ago, nothing is touched yet.
        if (espera < FLimite)
            return;
        for (int fd = 0; fd < maximo; ++fd) {
            // Every TCP socket whose remote port equals the watched port is shut, not only the one
            // the blocked call uses.
            if (PortaRemota(fd) != FPorta)
                continue;
            // A chamada do cliente Firebird bloqueada neste socket volta com erro de conexão.
            ::shutdown(fd, SHUT_RDWR);
            const auto segundos = std::chrono::duration_cast<std::chrono::seconds>(FLimite).count();
            // The text stays set until the next Vigiar call clears it; RestabelecerConexao and the
            // DoBanco overloads read it through InterrupcaoServidor.
            FInterrupcao =
                QStringLiteral("O servidor de banco de dados %1 não respondeu em %2 segundos (servidor parado ou rede "
                               "fora do ar). A operação foi interrompida e o servidor desfaz o que ela não chegou a "
                               "confirmar. Confira o servidor e a rede e tente de novo.")
                    .arg(FServidor)
                    .arg(segundos);
            spdlog::error("conexão com o servidor {} encerrada: {} ms sem resposta", FServidor.toStdString(),
                          espera.count());
        }
    }

    std::mutex FTrava;
    std::condition_variable FAcordar;
    std::thread FThread;
    bool FParar = false;
    QString FServidor;
    int FPorta = 0;
    std::chrono::milliseconds FLimite{kEsperaPadraoServidor};
    QString FInterrupcao;
};

} // namespace

TEsperaServidor::TEsperaServidor() {
    // Only the 0→1 transition records the start, so an inner wait does not restart the clock.
    if (gEsperasAbertas.fetch_add(1) == 0)
        gInicioEspera.store(AgoraNs());
}

TEsperaServidor::~TEsperaServidor() {
    // Only the 1→0 transition clears the start, which tells Examinar that nothing is waiting.
    if (gEsperasAbertas.fetch_sub(1) == 1)
        gInicioEspera.store(0);
}

// A thread that cannot be started throws std::system_error, which is turned into TErroBanco here.
void VigiarServidor(const QString& servidor, int porta, std::chrono::milliseconds limite) {
    try {
        TVigia::Instancia().Vigiar(servidor, porta, limite);
    } catch (const std::system_error& e) {
        throw TErroBanco(QStringLiteral("Não foi possível iniciar a vigia do servidor de banco: %1")
                             .arg(QString::fromLocal8Bit(e.what())));
    }
}

void PararVigia() {
    TVigia::Instancia().Parar();
}

QString InterrupcaoServidor() {
    return TVigia::Instancia().Interrupcao();
}

// The interruption text replaces the driver's text because it explains why the connection dropped.
QString TextoErroComInterrupcao(const QString& texto) {
    const QString interrupcao = InterrupcaoServidor();
    return interrupcao.isEmpty() ? texto : interrupcao;
}

TErroBanco TErroBanco::DoBanco(const QString& textoDoBanco) {
    return TErroBanco(TextoErroComInterrupcao(textoDoBanco));
}

// Same rule as TextoErroComInterrupcao: the QSqlError is kept only when there was no interruption.
TErroBanco TErroBanco::DoBanco(const QSqlError& erro) {
    const QString interrupcao = InterrupcaoServidor();
    return interrupcao.isEmpty() ? TErroBanco(erro) : TErroBanco(interrupcao);
}

} // namespace quenvar::data
