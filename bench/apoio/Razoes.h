// SPDX-License-Identifier: Apache-2.0
// Razões entre medições de uma mesma execução, impressas no fim sempre (com ou sem repetições).
// Uma razão cuja linha de base não rodou (filtro) é dita como tal, nunca omitida.
//   int main(int argc, char** argv) { return bench::RodarComRazoes(argc, argv, {{"Assinar", "RSA"}}); }
#pragma once

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench {

struct TRazao {
    std::string medida;    ///< nome do benchmark medido (sem o sufixo de threads/repetições)
    std::string linhaBase; ///< nome do benchmark da linha de base
    std::string contador;  ///< vazio: tempo real por iteração; senão o contador (maior é melhor)
};

/// Repórter de console que guarda, por benchmark, o tempo real por iteração e os contadores de
/// cada repetição, para a mediana no fim.
class TRelatorioComRazoes : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& execucoes) override {
        ConsoleReporter::ReportRuns(execucoes);
        for (const Run& r : execucoes) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration)
                continue;
            auto& m = FMedidas[r.run_name.function_name];
            m["tempo"].push_back(r.GetAdjustedRealTime());
            for (const auto& [nome, contador] : r.counters)
                m[nome].push_back(contador.value);
        }
    }

    /// Mediana de uma grandeza de um benchmark; negativa quando não houve medição.
    double Mediana(const std::string& benchmark, const std::string& grandeza) const {
        const auto b = FMedidas.find(benchmark);
        if (b == FMedidas.end())
            return -1;
        const auto g = b->second.find(grandeza);
        if (g == b->second.end() || g->second.empty())
            return -1;
        std::vector<double> v = g->second;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }

private:
    std::map<std::string, std::map<std::string, std::vector<double>>> FMedidas;
};

/// Roda os benchmarks pedidos na linha de comando e imprime as razões (medianas das repetições).
/// Tempo: medida / linha de base (quanto vezes mais lento). Contador: medida / linha de base.
inline int RodarComRazoes(int argc, char** argv, const std::vector<TRazao>& razoes) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TRelatorioComRazoes relatorio;
    benchmark::RunSpecifiedBenchmarks(&relatorio);
    for (const TRazao& r : razoes) {
        const std::string grandeza = r.contador.empty() ? "tempo" : r.contador;
        const double medida = relatorio.Mediana(r.medida, grandeza);
        const double base = relatorio.Mediana(r.linhaBase, grandeza);
        if (medida < 0 || base <= 0)
            std::printf("razão %s / %s (%s): não medida nesta execução (filtro ou erro)\n", r.medida.c_str(),
                        r.linhaBase.c_str(), grandeza.c_str());
        else
            std::printf("razão %s / %s (%s): %.3f\n", r.medida.c_str(), r.linhaBase.c_str(), grandeza.c_str(),
                        medida / base);
    }
    std::fflush(stdout);
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
