// SPDX-License-Identifier: Apache-2.0
// Medições do sefaz-simulador em 127.0.0.1, com quantidade de requisições limitada:
//  - distNSU com respostas de 50 documentos, TLS mútuo, 2 conexões mantidas (uma por thread);
//    linha de base: consulta do relógio de administração nas mesmas conexões. O cliente faz o
//    mesmo mínimo nas duas (um campo achado por busca de texto e lido como número), para que a
//    diferença seja o trabalho do servidor;
//  - memória residente depois de uma varredura completa por distNSU com 100 000 documentos
//    guardados, contra o simulador vazio.
// No fim, a razão de vazão distNSU / linha de base e a de memória.
#include "../apoio/Razoes.h"
#include "Simulador.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <curl/curl.h>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace {

using teste::Simulador;

constexpr int kRequisicoesPorThread = 400;
const char* const kCnpjs[] = {"11222333000181", "11222333000262"};

struct Conexao {
    struct Libera {
        void operator()(CURL* c) const { curl_easy_cleanup(c); }
    };
    std::unique_ptr<CURL, Libera> c{curl_easy_init()};
    curl_slist* cabecalhos = nullptr;
    std::string corpo;
    std::string ca = (teste::Pki() / "raiz.pem").string();
    std::string cert = (teste::Pki() / "empresa.pem").string();
    std::string chave = (teste::Pki() / "empresa.key").string();

    static size_t Acumular(char* p, size_t t, size_t n, void* d) {
        static_cast<std::string*>(d)->append(p, t * n);
        return t * n;
    }
    Conexao() {
        curl_easy_setopt(c.get(), CURLOPT_CAINFO, ca.c_str());
        curl_easy_setopt(c.get(), CURLOPT_SSLCERT, cert.c_str());
        curl_easy_setopt(c.get(), CURLOPT_SSLKEY, chave.c_str());
        curl_easy_setopt(c.get(), CURLOPT_TIMEOUT, 30L);
        curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, Acumular);
        curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &corpo);
        cabecalhos = curl_slist_append(nullptr, "Content-Type: application/soap+xml; charset=utf-8");
    }
    ~Conexao() { curl_slist_free_all(cabecalhos); }
    bool Post(const std::string& url, const std::string& envelope) {
        corpo.clear();
        curl_easy_setopt(c.get(), CURLOPT_URL, url.c_str());
        curl_easy_setopt(c.get(), CURLOPT_HTTPHEADER, cabecalhos);
        curl_easy_setopt(c.get(), CURLOPT_POSTFIELDS, envelope.data());
        curl_easy_setopt(c.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(envelope.size()));
        return curl_easy_perform(c.get()) == CURLE_OK;
    }
    bool Get(const std::string& url) {
        corpo.clear();
        curl_easy_setopt(c.get(), CURLOPT_URL, url.c_str());
        curl_easy_setopt(c.get(), CURLOPT_HTTPGET, 1L);
        return curl_easy_perform(c.get()) == CURLE_OK;
    }
};

// O trabalho mínimo do cliente: o texto entre `inicio` e `fim`, lido como número (-1 se faltar).
std::string Nsu(long long n) {
    std::string s = std::to_string(n);
    return std::string(15 - s.size(), '0') + s;
}

long long CampoNumerico(const std::string& corpo, std::string_view inicio, std::string_view fim) {
    const size_t i = corpo.find(inicio);
    if (i == std::string::npos)
        return -1;
    const size_t de = i + inicio.size();
    const size_t f = corpo.find(fim, de);
    if (f == std::string::npos || f == de)
        return -1;
    return std::stoll(corpo.substr(de, f - de));
}

// Um simulador para as medições de vazão: cada CNPJ com documentos para todas as requisições.
Simulador& SimuladorCarregado() {
    static Simulador sim([] {
        const std::string n = std::to_string(50 * (kRequisicoesPorThread + 2));
        return std::vector<std::string>{"--gerar", n,         "--cnpj",          kCnpjs[0], "--gerar",   n,
                                        "--cnpj",  kCnpjs[1], "--cancelamentos", "0",       "--threads", "4"};
    }());
    return sim;
}

void BM_DistNSU50Documentos(benchmark::State& state) {
    Simulador& sim = SimuladorCarregado();
    const std::string cnpj = kCnpjs[state.thread_index()];
    const std::string url = sim.Url("/NFeDistribuicaoDFe/NFeDistribuicaoDFe.asmx");
    Conexao con;
    long long ult = 0;
    int64_t documentos = 0;
    const auto inicio = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!con.Post(url, teste::DistNSU(cnpj, Nsu(ult)))) {
            state.SkipWithError("falha na requisição");
            break;
        }
        // NSUs sequenciais: 50 documentos entregues se o ultNSU andou 50.
        const long long novo = CampoNumerico(con.corpo, "<ultNSU>", "</ultNSU>");
        if (novo != ult + 50) {
            state.SkipWithError(("resposta sem 50 documentos: " + con.corpo.substr(0, 400)).c_str());
            break;
        }
        documentos += novo - ult;
        ult = novo;
    }
    // Vazão medida à parte por thread no relógio de parede; a soma das threads é a vazão total.
    const std::chrono::duration<double> segundos = std::chrono::steady_clock::now() - inicio;
    state.counters["req/s_total"] = static_cast<double>(state.iterations()) / segundos.count();
    state.counters["docs"] = static_cast<double>(documentos);
}

void BM_LinhaDeBaseRelogio(benchmark::State& state) {
    Simulador& sim = SimuladorCarregado();
    const std::string url = sim.Url("/_admin/relogio");
    Conexao con;
    const auto inicio = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!con.Get(url) || CampoNumerico(con.corpo, "DESLOCAMENTO=", "\n") != 0) {
            state.SkipWithError(("falha na requisição: " + con.corpo).c_str());
            break;
        }
    }
    const std::chrono::duration<double> segundos = std::chrono::steady_clock::now() - inicio;
    state.counters["req/s_total"] = static_cast<double>(state.iterations()) / segundos.count();
}

double ResidenteMB(int pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    for (std::string linha; std::getline(f, linha);)
        if (linha.rfind("VmRSS:", 0) == 0)
            return std::stod(linha.substr(6)) / 1024.0;
    return -1;
}

void Memoria(benchmark::State& state, int documentos) {
    for (auto _ : state) {
        std::vector<std::string> args = {"--cancelamentos", "0"};
        if (documentos > 0)
            args.insert(args.end(), {"--gerar", std::to_string(documentos), "--cnpj", kCnpjs[0]});
        Simulador sim(args);
        // Uma varredura completa (até ultNSU = maxNSU) para que as páginas tocadas pelas respostas
        // também contem.
        Conexao con;
        const std::string url = sim.Url("/NFeDistribuicaoDFe/NFeDistribuicaoDFe.asmx");
        long long ult = 0;
        long long max = -1;
        int requisicoes = 0;
        while (ult != max) {
            ++requisicoes;
            if (!con.Post(url, teste::DistNSU(kCnpjs[0], Nsu(ult)))) {
                state.SkipWithError("falha na requisição");
                return;
            }
            const long long novo = CampoNumerico(con.corpo, "<ultNSU>", "</ultNSU>");
            max = CampoNumerico(con.corpo, "<maxNSU>", "</maxNSU>");
            if (novo < 0 || max < 0 || (novo == ult && novo != max)) {
                state.SkipWithError(("varredura parada: " + con.corpo.substr(0, 400)).c_str());
                return;
            }
            ult = novo;
        }
        if (ult != documentos) {
            state.SkipWithError("a varredura não chegou ao último documento");
            return;
        }
        state.counters["RSS_MB"] = ResidenteMB(sim.Pid());
        state.counters["documentos"] = documentos;
        state.counters["requisicoes"] = requisicoes;
    }
}

// Muitas requisições ruins e rejeitadas seguidas (com conexão nova a cada 10): a memória residente
// não deve crescer depois do aquecimento. Relata o crescimento entre a 1ª e a 2ª metade.
void BM_EstabilidadeMemoria(benchmark::State& state) {
    for (auto _ : state) {
        Simulador sim({"--gerar", "100", "--cnpj", kCnpjs[0], "--cancelamentos", "0"});
        const std::string url = sim.Url("/NFeDistribuicaoDFe/NFeDistribuicaoDFe.asmx");
        const std::string pedidos[] = {teste::DistNSU(kCnpjs[0], "000000000000000"),
                                       teste::DistNSU(kCnpjs[0], "000000000000999"),
                                       teste::ConsNSU(kCnpjs[0], "000000000000001"), "<nao-e-soap",
                                       teste::DistNSU("11444777000161", "000000000000000")};
        double meio = 0;
        const int total = static_cast<int>(state.range(0));
        std::unique_ptr<Conexao> con;
        for (int i = 0; i < total; ++i) {
            if (i % 10 == 0)
                con = std::make_unique<Conexao>();
            con->Post(url, pedidos[i % std::size(pedidos)]);
            if (i == total / 2)
                meio = ResidenteMB(sim.Pid());
        }
        state.counters["RSS_meio_MB"] = meio;
        state.counters["RSS_fim_MB"] = ResidenteMB(sim.Pid());
        state.counters["requisicoes"] = total;
    }
}

void BM_MemoriaVazio(benchmark::State& state) {
    Memoria(state, 0);
}
void BM_Memoria100000Documentos(benchmark::State& state) {
    Memoria(state, 100000);
}

} // namespace

BENCHMARK(BM_LinhaDeBaseRelogio)->Threads(2)->Iterations(kRequisicoesPorThread)->UseRealTime();
BENCHMARK(BM_DistNSU50Documentos)->Threads(2)->Iterations(kRequisicoesPorThread)->UseRealTime();
BENCHMARK(BM_EstabilidadeMemoria)->Arg(30000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoriaVazio)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memoria100000Documentos)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return bench::RodarComRazoes(argc, argv,
                                 {{"BM_DistNSU50Documentos", "BM_LinhaDeBaseRelogio", "req/s_total"},
                                  {"BM_Memoria100000Documentos", "BM_MemoriaVazio", "RSS_MB"}});
}
