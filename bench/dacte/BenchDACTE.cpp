// SPDX-License-Identifier: Apache-2.0
// DACTE para PDF, quente (CT-e carregado, fontes prontas): montagem + PDF em memória. Linha de
// base na mesma execução: o PDF de uma página com um só texto, pela mesma camada comum.
// Processo: `quenvar-cli dacte ARQ.xml --pdf SAIDA.pdf` do posix_spawn ao fim; linha de base:
// posix_spawn de /bin/true. O contador "razao" é a média contra a linha de base.
//   build/dev/bin/bench-dacte
#include "dfe/cte/FiscalCTe.h"
#include "documents/cte/Conhecimentos.h"
#include "documents/reports/comum/Saidas.h"
#include "documents/reports/dacte/FiscalCTeDACTeRL.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Declared for posix_spawn, which gets the parent's whole environment (including QT_QPA_PLATFORM)
// through it.
extern char** environ;

using namespace quenvar::documents;
using namespace quenvar::documents::relatorios;

namespace {

// The CT-e sample is taken from the test data in the source tree, so the DACTE and the process
// benchmarks render the same file.
const std::string CArquivo = std::string(QUENVAR_FONTE) + "/tests/documents/cte/dados/cte-3.00-31-nfe.xml";

// Written by the baseline benchmarks and read by the later ones. A baseline that was filtered out
// leaves 0, and the "razao" counter is then omitted.
double gBasePDF = 0, gBaseProcesso = 0;

// Times each call with steady_clock itself and returns the mean in seconds, also stored as "ms".
// For example, 20 calls totalling 0.5 s give 0.025 s and ms = 25. With no iterations the mean is
// 0.
template <class F> double Media(benchmark::State& estado, F&& f) {
    double total = 0;
    int64_t n = 0;
    for (auto _ : estado) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++n;
    }
    const double media = n ? total / static_cast<double>(n) : 0;
    estado.counters["ms"] = media * 1000;
    return media;
}

void LinhaBasePDF(benchmark::State& estado) {
    TDocumentoRelatorio d;
    d.Titulo = QStringLiteral("base");
    d.Paginas.emplace_back();
    d.Paginas.back().Texto(QRectF(40, 40, 300, 20), QStringLiteral("linha de base"), TFonte{});
    // Wrapped in a vector because GerarPDF is given the same container type on both the baseline
    // and the DACTE path.
    const std::vector<TDocumentoRelatorio> docs{d};
    gBasePDF = Media(estado, [&] { benchmark::DoNotOptimize(GerarPDF(docs)); });
}

void DACTEParaPDF(benchmark::State& estado) {
    quenvar::dfe::TFiscalCTe componente;
    cte::TConhecimentos lista(&componente);
    // A failed load throws, so a missing sample stops the run instead of timing an empty list.
    if (!lista.LoadFromFile(CArquivo))
        throw std::runtime_error("sem CT-e em " + CArquivo);
    TFiscalCTeDACTeRL dacte;
    // Uma vez antes da medida (fontes, tabelas do Qt): a medida é a do DACTE quente.
    benchmark::DoNotOptimize(GerarPDF(dacte.Montar(lista, nullptr)));
    // Both assembly (Montar) and PDF output are inside the timed call, so the ratio compares the
    // whole warm DACTE against one page of text.
    const double media = Media(estado, [&] { benchmark::DoNotOptimize(GerarPDF(dacte.Montar(lista, nullptr))); });
    if (gBasePDF > 0)
        estado.counters["razao"] = media / gBasePDF;
}

// Spawns the program, waits for it and returns the wall time in seconds, process start-up
// included. It throws when the spawn fails, when the child is killed by a signal or when it exits
// with a non-zero code.
double Rodar(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    // posix_spawn takes the argument array as non-const char pointers, hence the cast on the
    // strings owned by argv.
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    // posix_spawn does not search PATH, so args[0] must be a full path, such as /bin/true or the
    // QUENVAR_CLI macro.
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        throw std::runtime_error("posix_spawn " + argv[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(argv[0] + " falhou");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void LinhaBaseProcesso(benchmark::State& estado) {
    double total = 0;
    int64_t n = 0;
    for (auto _ : estado) {
        total += Rodar({"/bin/true"});
        ++n;
    }
    gBaseProcesso = total / static_cast<double>(n);
    estado.counters["ms"] = gBaseProcesso * 1000;
}

void ProcessoCli(benchmark::State& estado) {
    // The process id in the name keeps simultaneous runs from writing the same PDF.
    const std::string saida = "/tmp/bench-dacte-" + std::to_string(::getpid()) + ".pdf";
    double total = 0;
    int64_t n = 0;
    for (auto _ : estado) {
        total += Rodar({QUENVAR_CLI, "dacte", CArquivo, "--pdf", saida});
        ++n;
    }
    std::remove(saida.c_str());
    const double media = total / static_cast<double>(n);
    estado.counters["ms"] = media * 1000;
    if (gBaseProcesso > 0)
        estado.counters["razao"] = media / gBaseProcesso;
}

// Registration order is also run order here. The baselines come first so that gBasePDF and
// gBaseProcesso are set before the measurements divide by them.
BENCHMARK(LinhaBasePDF)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DACTEParaPDF)->Unit(benchmark::kMillisecond)->UseRealTime();
// The spawn-based benchmarks use fixed iteration counts, because each iteration starts a whole
// process.
BENCHMARK(LinhaBaseProcesso)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);
BENCHMARK(ProcessoCli)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The Qt application object lives for the whole run, so the PDF code has its fonts and
    // painting support available.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
