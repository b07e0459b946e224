// SPDX-License-Identifier: Apache-2.0
#include "app/SinaisTermino.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <spdlog/spdlog.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quenvar::app {

namespace {

int gCanal[2] = {-1, -1};
volatile std::sig_atomic_t gSinal = 0;
struct sigaction gAnteriores[SIGHUP + SIGTERM + SIGINT];

void AoReceberSinal(int sinal) {
    gSinal = sinal;
    const char byte = static_cast<char>(sinal);
    // Só write é seguro dentro de um tratador de sinal; o resto acontece no laço de eventos.
    [[maybe_unused]] const auto n = ::write(gCanal[0], &byte, 1);
    // O tratador do Firebird (se houver) também roda: ele prepara o desligamento do motor.
    const auto& anterior = gAnteriores[sinal];
    if (!(anterior.sa_flags & SA_SIGINFO) && anterior.sa_handler != SIG_DFL && anterior.sa_handler != SIG_IGN &&
        anterior.sa_handler != nullptr)
        anterior.sa_handler(sinal);
}

} // namespace

int SinalRecebido() {
    return gSinal;
}

void EncerrarComSinais(QObject* contexto) {
    if (gCanal[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gCanal) != 0) {
        spdlog::warn("não foi possível preparar o tratamento de sinais");
        return;
    }
    auto* aviso = new QSocketNotifier(gCanal[1], QSocketNotifier::Read, contexto);
    QObject::connect(aviso, &QSocketNotifier::activated, contexto, [] {
        char sinal = 0;
        if (::read(gCanal[1], &sinal, 1) == 1)
            spdlog::info("sinal {} recebido; encerrando", static_cast<int>(sinal));
        QCoreApplication::exit(0);
    });
    struct sigaction acao {};
    acao.sa_handler = AoReceberSinal;
    sigemptyset(&acao.sa_mask);
    acao.sa_flags = SA_RESTART;
    for (int sinal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sinal, &acao, &gAnteriores[sinal]);
}

} // namespace quenvar::app
