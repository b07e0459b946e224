// SPDX-License-Identifier: Apache-2.0
// DANFE de 41 itens: leitura, montagem e PDF com a aplicação já aquecida, e o processo inteiro
// do quenvar-cli danfe. Cada medida tem a sua linha de base na mesma execução (PDF de uma
// página com uma caixa; quenvar-cli sem comando), para comparar razões entre máquinas.
#include "../apoio/Callgrind.h"
#include "documents/nfe/NotasFiscais.h"
#include "documents/reports/comum/Saidas.h"
#include "documents/reports/danfe/DanfeRetrato.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>

using namespace quenvar::documents;
using namespace quenvar::documents::relatorios;

namespace {

// The 41-item NF-e sample is read from the shared reference tree next to the source folder.
const std::string CAmostra = std::string(QUENVAR_FONTE) +
                             "/../shared/reference/nfe/nfeProc-4.00_SP_41itens_ICMS00-20-40-70_anonimizado__nfelib.xml";

// Loads the file on every call and returns the first note. A missing or unreadable sample throws
// before any measurement.
nfe::TNFe Ler() {
    nfe::TNotasFiscais lista;
    if (!lista.LoadFromFile(CAmostra))
        throw std::runtime_error("amostra ausente: " + CAmostra);
    return lista.Items(0).NFe;
}

void BM_LinhaDeBasePDFUmaCaixa(benchmark::State& s) {
    TDocumentoRelatorio d;
    d.Paginas.emplace_back();
    d.Paginas[0].Caixa(QRectF(10, 10, 300, 30), QStringLiteral("TÍTULO"), QStringLiteral("conteúdo"), TFonte{},
                       TFonte{});
    // The warm-up call comes before the callgrind zeroing, so the instruction count covers only
    // the loop and not the loading of the fonts.
    benchmark::DoNotOptimize(GerarPDF({d})); // fontes carregadas fora da medida
    QUENVAR_CALLGRIND_INICIO();
    for (auto _ : s)
        benchmark::DoNotOptimize(GerarPDF({d}));
    // Dumps the counts into a file labelled with the benchmark name. That file's totals divided by
    // the iteration count give instructions per PDF.
    QUENVAR_CALLGRIND_FIM("BM_LinhaDeBasePDFUmaCaixa");
}
BENCHMARK(BM_LinhaDeBasePDFUmaCaixa)->Unit(benchmark::kMillisecond);

// Each iteration reads the file again, so disk and XML parsing costs are included.
void BM_LerNFe41Itens(benchmark::State& s) {
    for (auto _ : s)
        benchmark::DoNotOptimize(Ler());
}
BENCHMARK(BM_LerNFe41Itens)->Unit(benchmark::kMillisecond);

void BM_MontarDANFE41Itens(benchmark::State& s) {
    // Read once outside the loop, so only the assembly of the DANFE is measured.
    const nfe::TNFe n = Ler();
    for (auto _ : s)
        benchmark::DoNotOptimize(MontarDANFE(n));
}
BENCHMARK(BM_MontarDANFE41Itens)->Unit(benchmark::kMillisecond);

// Each iteration reads, assembles and generates the PDF, which makes it the warm end-to-end path
// to compare with the process benchmark.
void BM_DANFE41ItensParaPDF(benchmark::State& s) {
    benchmark::DoNotOptimize(GerarPDF({MontarDANFE(Ler())})); // fontes carregadas fora da medida
    QUENVAR_CALLGRIND_INICIO();
    for (auto _ : s)
        benchmark::DoNotOptimize(GerarPDF({MontarDANFE(Ler())}));
    QUENVAR_CALLGRIND_FIM("BM_DANFE41ItensParaPDF");
}
BENCHMARK(BM_DANFE41ItensParaPDF)->Unit(benchmark::kMillisecond);

#ifdef QUENVAR_CLI
// Returns the raw wait status, which is 0 only for a normal exit with code 0, or -1 when the spawn
// fails. The first argument is only the program name the child sees; the binary comes from
// QUENVAR_CLI.
int Rodar(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // A saída do processo não se mistura com o relatório da medição.
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_addopen(&acoes, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&acoes, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int r = posix_spawn(&pid, QUENVAR_CLI, &acoes, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&acoes);
    if (r != 0)
        return -1;
    int st = 0;
    waitpid(pid, &st, 0);
    return st;
}

// The process baseline: start-up and exit of the same binary with --ajuda. Its status is ignored.
void BM_LinhaDeBaseProcessoCliSemComando(benchmark::State& s) {
    for (auto _ : s)
        Rodar({"quenvar-cli", "--ajuda"});
}
BENCHMARK(BM_LinhaDeBaseProcessoCliSemComando)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same temporary name is reused on every iteration and removed at the end. Any non-zero status
// marks the benchmark as failed.
void BM_ProcessoCliDanfe41Itens(benchmark::State& s) {
    const std::string saida = (std::filesystem::temp_directory_path() / "bench-danfe.pdf").string();
    for (auto _ : s)
        if (Rodar({"quenvar-cli", "danfe", CAmostra, "--pdf", saida}) != 0)
            s.SkipWithError("quenvar-cli danfe falhou");
    std::filesystem::remove(saida);
}
BENCHMARK(BM_ProcessoCliDanfe41Itens)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

} // namespace

// Qt is set to offscreen and the application object is built before the benchmarks run, as in the
// DACTE benchmark.
int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
