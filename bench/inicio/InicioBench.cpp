// SPDX-License-Identifier: Apache-2.0
// Mede `quenvar --medir-inicio` (início sem login, banco embarcado já criado, tela fora da tela):
// do posix_spawn até a linha "janela-mostrada" chegar pela saída padrão. Linha de base na mesma
// execução: posix_spawn de /bin/true até o fim. Contadores: RSS máximo do processo (MiB) e a razão
// contra a linha de base.
//   build/dev/bin/bench-inicio
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Execucao {
    double segundos = 0;
    std::string saida;
};

/// Roda o programa e devolve o tempo até a primeira linha da saída (ou até o fim, sem saída).
Execucao Rodar(const std::vector<std::string>& argv) {
    int canal[2];
    if (::pipe(canal) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_adddup2(&acoes, canal[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&acoes, canal[0]);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const auto inicio = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], &acoes, nullptr, args.data(), environ) != 0)
        throw std::runtime_error("posix_spawn " + argv[0]);
    posix_spawn_file_actions_destroy(&acoes);
    ::close(canal[1]);
    Execucao r;
    char c = 0;
    while (::read(canal[0], &c, 1) == 1 && c != '\n')
        r.saida += c;
    r.segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    while (::read(canal[0], &c, 1) == 1) {
    }
    ::close(canal[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return r;
}

std::filesystem::path PastaTemporaria() {
    static const std::filesystem::path pasta = [] {
        std::string modelo = (std::filesystem::temp_directory_path() / "bench-inicio-XXXXXX").string();
        if (!::mkdtemp(modelo.data()))
            throw std::runtime_error("mkdtemp");
        ::setenv("QUENVAR_HOME", modelo.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (modelo + "/xdg").c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // Primeiro início fora da medição: cria config.ini e o banco.
        Rodar({QUENVAR_EXECUTAVEL, "--medir-inicio"});
        return std::filesystem::path(modelo);
    }();
    return pasta;
}

double gLinhaBase = 0;

void LinhaBaseProcesso(benchmark::State& estado) {
    double total = 0;
    for (auto _ : estado) {
        const auto r = Rodar({"/bin/true"});
        estado.SetIterationTime(r.segundos);
        total += r.segundos;
    }
    gLinhaBase = total / static_cast<double>(estado.iterations());
}

void InicioAteJanela(benchmark::State& estado) {
    PastaTemporaria();
    double total = 0;
    long rssKiB = 0;
    for (auto _ : estado) {
        const auto r = Rodar({QUENVAR_EXECUTAVEL, "--medir-inicio"});
        long ms = 0;
        if (std::sscanf(r.saida.c_str(), "janela-mostrada %ld %ld", &ms, &rssKiB) != 2) {
            estado.SkipWithError(("saída inesperada: " + r.saida).c_str());
            return;
        }
        estado.SetIterationTime(r.segundos);
        total += r.segundos;
    }
    const double media = total / static_cast<double>(estado.iterations());
    estado.counters["rss_MiB"] = static_cast<double>(rssKiB) / 1024.0;
    estado.counters["ms"] = media * 1000.0;
    if (gLinhaBase > 0)
        estado.counters["razao_linha_base"] = media / gLinhaBase;
}

BENCHMARK(LinhaBaseProcesso)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(InicioAteJanela)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
