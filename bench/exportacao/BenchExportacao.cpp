// SPDX-License-Identifier: Apache-2.0
// Medições da exportação para o contador, com uma NF-e real (lida no lugar) copiada para 1.000
// arquivos numa pasta temporária:
//  - DANFEVezesMilPorNucleos: o DANFE de uma NF-e, com o tempo relatado como × 1.000 ÷ núcleos
//    (o ideal da exportação com PDFs em paralelo);
//  - Exportar1000ComDANFE: o ZIP inteiro (XML, DANFE de cada um, índice). Razão no fim: ≤ 1,3.
//    O contador cpu_s (tempo de CPU do processo, todas as threads, em segundos por 1.000 documentos)
//    dá a mesma razão sem depender da carga da máquina: quanto a exportação gasta além da pintura.
//  - Memoria100 / Memoria1000: o pico de RSS (VmHWM zerado antes) acima do de partida ao exportar
//    100 e 1.000 documentos com os DANFEs; a razão mostra se a memória cresce com a quantidade.
//   QT_QPA_PLATFORM=offscreen build/dev/bin/bench_exportacao
#include "../apoio/Razoes.h"
#include "workspace/Exportacao.h"
#include "workspace/janelas/GeradorPDF.h"

#include <QGuiApplication>
#include <QThread>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using namespace quenvar::workspace;

namespace {

const fs::path kNFe =
    fs::path(QUENVAR_FONTE) / ".." / "shared" / "reference" / "nfe" / "nfeProc-4.00_SP_21itens_ICMS00-20__nfelib.xml";

fs::path Pasta() {
    static const fs::path p = [] {
        std::string modelo = (fs::temp_directory_path() / "quenvar-bench-exportacao-XXXXXX").string();
        return fs::path(::mkdtemp(modelo.data()));
    }();
    return p;
}

std::vector<TDocumentoExportacao> Documentos(int n) {
    std::vector<TDocumentoExportacao> r;
    for (int i = 0; i < n; ++i) {
        TDocumentoExportacao d;
        d.id = i + 1;
        d.chave = QStringLiteral("3518083412874500015255001%1").arg(i, 19, 10, QLatin1Char('0'));
        d.modelo = QStringLiteral("55");
        d.numero = QString::number(i + 1);
        d.emitente = QStringLiteral("EMITENTE DE TESTE");
        d.emitenteCNPJ = QStringLiteral("34128745000152");
        d.destinatario = QStringLiteral("EMPRESA TESTE LTDA");
        d.destinatarioCNPJ = QStringLiteral("11222333000181");
        d.emissao = QDate(2018, 8, 1 + i % 28);
        d.valor = 100.5 + i;
        d.situacao = QStringLiteral("Autorizado");
        d.manifestacao = QStringLiteral("Manifestada");
        d.assinatura = QStringLiteral("Válida");
        d.arquivo = Pasta() / (d.chave.toStdString() + "-nfe.xml");
        if (!fs::exists(d.arquivo))
            fs::copy_file(kNFe, d.arquivo);
        r.push_back(std::move(d));
    }
    return r;
}

// Tempo de CPU de todas as threads do processo, em segundos.
double CpuProcesso() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

long CampoStatusKB(const std::string& campo) {
    std::ifstream f("/proc/self/status");
    for (std::string linha; std::getline(f, linha);)
        if (linha.starts_with(campo + ":"))
            return std::stol(linha.substr(campo.size() + 1));
    return -1;
}

void DANFEVezesMilPorNucleos(benchmark::State& st) {
    const auto docs = Documentos(1);
    const auto gerador = GeradorPDFRelatorios();
    const QString arquivo = QString::fromStdString(docs[0].arquivo.string());
    gerador(arquivo, false); // fontes carregadas fora da medida, como na exportação depois do primeiro
    const int nucleos = std::max(1, QThread::idealThreadCount());
    double cpu = 0;
    for (auto _ : st) {
        const double cpuIni = CpuProcesso();
        const auto ini = std::chrono::steady_clock::now();
        auto pdf = gerador(arquivo, false);
        benchmark::DoNotOptimize(pdf);
        const std::chrono::duration<double> t = std::chrono::steady_clock::now() - ini;
        st.SetIterationTime(t.count() * 1000.0 / nucleos);
        cpu += CpuProcesso() - cpuIni;
    }
    st.counters["nucleos"] = nucleos;
    st.counters["cpu_s"] = cpu / static_cast<double>(st.iterations()) * 1000.0;
}
BENCHMARK(DANFEVezesMilPorNucleos)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void Exportar1000ComDANFE(benchmark::State& st) {
    const auto docs = Documentos(1000);
    TOpcoesExportacao opcoes;
    opcoes.gerador = GeradorPDFRelatorios();
    for (auto _ : st) {
        const double cpuIni = CpuProcesso();
        const auto r = ExportarZip(docs, Pasta() / "mil.zip", opcoes);
        if (r.pdfs != 1000)
            st.SkipWithError("nem todos os DANFEs foram gerados");
        st.counters["cpu_s"] = CpuProcesso() - cpuIni;
    }
}
BENCHMARK(Exportar1000ComDANFE)->Iterations(1)->Unit(benchmark::kMillisecond);

void Memoria(benchmark::State& st, int n) {
    const auto docs = Documentos(n);
    TOpcoesExportacao opcoes;
    opcoes.gerador = GeradorPDFRelatorios();
    ExportarZip(Documentos(4), Pasta() / "aquece.zip", opcoes); // fontes e threads já de pé
    for (auto _ : st) {
        std::ofstream("/proc/self/clear_refs") << "5";
        const long partida = CampoStatusKB("VmRSS");
        ExportarZip(docs, Pasta() / "memoria.zip", opcoes);
        st.counters["pico_kb"] = static_cast<double>(CampoStatusKB("VmHWM") - partida);
    }
}
void Memoria100(benchmark::State& st) {
    Memoria(st, 100);
}
void Memoria1000(benchmark::State& st) {
    Memoria(st, 1000);
}
BENCHMARK(Memoria100)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Memoria1000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    const int r = bench::RodarComRazoes(argc, argv,
                                        {{"Exportar1000ComDANFE", "DANFEVezesMilPorNucleos", ""},
                                         {"Exportar1000ComDANFE", "DANFEVezesMilPorNucleos", "cpu_s"},
                                         {"Memoria1000", "Memoria100", "pico_kb"}});
    std::error_code ec;
    fs::remove_all(Pasta(), ec);
    return r;
}
