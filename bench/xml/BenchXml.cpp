// SPDX-License-Identifier: Apache-2.0
// Medições do gerador, do leitor e de ParseText. A leitura da resposta de distribuição é
// comparada com uma passada de std::string::find pelo mesmo texto, medida na mesma execução
// (FindUmaPassada, e o contador passadas_find de cada leitura, com passadas intercaladas):
//   bench_dfe_xml --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "dfe/xml/Gerador.h"
#include "dfe/xml/Leitor.h"
#include "dfe/xml/Texto.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <random>
#include <vector>

using namespace quenvar::dfe;

namespace {

// Base64 sintético do tamanho de um docZip real (resumo ~900 caracteres, documento completo ~6000).
std::string Base64(std::mt19937& g, size_t n) {
    static constexpr char kAlfabeto[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string s(n, 'A');
    for (auto& c : s)
        c = kAlfabeto[g() % 64];
    return s;
}

// Resposta retDistDFeInt com 50 docZip (40 resumos e 10 documentos completos).
const std::string& Resposta() {
    static const std::string texto = [] {
        std::mt19937 g(42);
        std::string r = "<retDistDFeInt versao=\"1.01\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
                        "<tpAmb>1</tpAmb><verAplic>1.7.6</verAplic><cStat>138</cStat>"
                        "<xMotivo>Documento localizado</xMotivo><dhResp>2024-03-05T10:20:30-03:00</dhResp>"
                        "<ultNSU>000000000001050</ultNSU><maxNSU>000000000001200</maxNSU><loteDistDFeInt>";
        for (int i = 1; i <= 50; ++i) {
            const bool completo = i % 5 == 0;
            r += "<docZip NSU=\"" + IntToStrZero(1000 + i, 15) + "\" schema=\"" +
                 (completo ? "procNFe_v4.00.xsd" : "resNFe_v1.01.xsd") + "\">" + Base64(g, completo ? 6000 : 900) +
                 "</docZip>";
        }
        return r + "</loteDistDFeInt></retDistDFeInt>";
    }();
    return texto;
}

void GerarDistDFeInt(benchmark::State& estado) {
    for (auto _ : estado) {
        TGerador g;
        g.Opcoes.QuebraLinha = "|";
        g.wGrupo("distDFeInt xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"");
        g.wCampo(tcStr, "A03", "tpAmb", 1, 1, 1, "1");
        g.wCampo(tcInt, "A04", "cUFAutor", 2, 2, 1, 35);
        g.wCampoCNPJCPF("A05", "A06", "11222333000181");
        g.wGrupo("distNSU");
        g.wCampo(tcStr, "A09", "ultNSU", 15, 15, 1, IntToStrZero(1050, 15));
        g.wGrupo("/distNSU");
        g.wGrupo("/distDFeInt");
        benchmark::DoNotOptimize(g.ArquivoFormatoXML);
    }
}
BENCHMARK(GerarDistDFeInt);

// O que o cliente lê de uma resposta de distribuição: a versão, tpAmb, verAplic, cStat, xMotivo,
// dhResp, ultNSU e maxNSU, e de cada docZip os atributos NSU e schema e o conteúdo (sem
// descompactar).
struct TLido {
    std::string versao;
    int64_t tpAmb = 0, cStat = 0;
    std::string verAplic, xMotivo, ultNSU, maxNSU;
    TDataHora dhResp;
    struct TDoc {
        std::string NSU, schema, conteudo;
    };
    std::vector<TDoc> docs;
};

// Lê todos os campos da resposta e de cada docZip. `guardar` falso só entrega os valores ao
// DoNotOptimize (a medição), verdadeiro os guarda para a conferência.
void LerTudo(TLeitor& l, TLido* guardar) {
    l.rExtrai(1, "retDistDFeInt");
    auto versao = l.rAtributo("versao");
    auto tpAmb = l.rCampo(tcInt, "tpAmb");
    auto verAplic = l.rCampo(tcStr, "verAplic");
    auto cStat = l.rCampo(tcInt, "cStat");
    auto xMotivo = l.rCampo(tcStr, "xMotivo");
    auto dhResp = l.rCampo(tcDatHor, "dhResp");
    auto ultNSU = l.rCampo(tcStr, "ultNSU");
    auto maxNSU = l.rCampo(tcStr, "maxNSU");
    benchmark::DoNotOptimize(versao);
    benchmark::DoNotOptimize(tpAmb);
    benchmark::DoNotOptimize(verAplic);
    benchmark::DoNotOptimize(cStat);
    benchmark::DoNotOptimize(xMotivo);
    benchmark::DoNotOptimize(dhResp);
    benchmark::DoNotOptimize(ultNSU);
    benchmark::DoNotOptimize(maxNSU);
    if (guardar)
        *guardar = {versao,           tpAmb.Inteiro(),   cStat.Inteiro(),
                    verAplic.Texto(), xMotivo.Texto(),   ultNSU.Texto(),
                    maxNSU.Texto(),   dhResp.DataHora(), {}};
    // Os docZip numa passada, como faz a distribuição; o Base64 não leva entidades e é lido sem cópia.
    for (const TElemento& e : l.rElementos("docZip")) {
        auto nsu = e.Atributo("NSU");
        auto schema = e.Atributo("schema");
        benchmark::DoNotOptimize(nsu);
        benchmark::DoNotOptimize(schema);
        benchmark::DoNotOptimize(e.Conteudo);
        if (guardar)
            guardar->docs.push_back({nsu, schema, std::string(e.Conteudo)});
    }
}

// Confere, fora da medição, que a leitura acha cada valor da resposta montada.
bool LeituraConfere(const std::string& texto) {
    TLeitor l;
    l.Arquivo(texto);
    TLido r;
    LerTudo(l, &r);
    if (r.versao != "1.01" || r.tpAmb != 1 || r.verAplic != "1.7.6" || r.cStat != 138 ||
        r.xMotivo != "Documento localizado" || r.ultNSU != "000000000001050" || r.maxNSU != "000000000001200" ||
        !(r.dhResp == TDataHora{2024, 3, 5, 10, 20, 30, 0}) || r.docs.size() != 50)
        return false;
    for (int i = 1; i <= 50; ++i) {
        const auto& d = r.docs[static_cast<size_t>(i - 1)];
        const bool completo = i % 5 == 0;
        if (d.NSU != IntToStrZero(1000 + i, 15) || d.schema != (completo ? "procNFe_v4.00.xsd" : "resNFe_v1.01.xsd") ||
            d.conteudo.size() != (completo ? 6000u : 900u))
            return false;
    }
    return true;
}

// Uma passada de std::string::find pelo texto todo (agulha que não existe): a unidade da razão.
void PassadaFind(const std::string& texto) {
    benchmark::DoNotOptimize(texto.find("</retDistDFeIntX>"));
}

// Mede `ler` (o tempo do benchmark, marcado à mão) e, intercaladas com cada leitura, duas
// passadas de find: a razão passadas_find compara as duas nas mesmas condições da máquina, mesmo
// quando a carga dela muda durante a execução.
template <class FLer> void MedirContraFind(benchmark::State& estado, const std::string& texto, FLer ler) {
    using Relogio = std::chrono::steady_clock;
    constexpr int kFindPorLeitura = 2;
    double nsLer = 0, nsFind = 0;
    for (auto _ : estado) {
        const auto t0 = Relogio::now();
        ler();
        const auto t1 = Relogio::now();
        for (int k = 0; k < kFindPorLeitura; ++k)
            PassadaFind(texto);
        const auto t2 = Relogio::now();
        const std::chrono::duration<double, std::nano> leitura = t1 - t0, find = t2 - t1;
        estado.SetIterationTime(leitura.count() / 1e9);
        nsLer += leitura.count();
        nsFind += find.count() / kFindPorLeitura;
    }
    estado.counters["passadas_find"] = nsLer / nsFind;
    estado.SetBytesProcessed(static_cast<int64_t>(estado.iterations()) * static_cast<int64_t>(texto.size()));
}

// Lê todos os campos com o texto copiado para o leitor a cada vez (como quem não o move).
void LerRetDistDFeInt(benchmark::State& estado) {
    const std::string& texto = Resposta();
    if (!LeituraConfere(texto)) {
        estado.SkipWithError("a leitura não achou os valores da resposta");
        return;
    }
    MedirContraFind(estado, texto, [&texto] {
        TLeitor l;
        l.Arquivo(texto);
        LerTudo(l, nullptr);
    });
}
BENCHMARK(LerRetDistDFeInt)->UseManualTime();

// O mesmo, com o texto compartilhado em vez de copiado (como faz quem move a resposta para o
// leitor ou já a tem num buffer que não muda): só a leitura.
void LerRetDistDFeIntCompartilhado(benchmark::State& estado) {
    const auto texto = std::make_shared<const std::string>(Resposta());
    if (!LeituraConfere(*texto)) {
        estado.SkipWithError("a leitura não achou os valores da resposta");
        return;
    }
    MedirContraFind(estado, *texto, [&texto] {
        TLeitor l;
        l.Arquivo(texto);
        LerTudo(l, nullptr);
    });
}
BENCHMARK(LerRetDistDFeIntCompartilhado)->UseManualTime();

// Linha de base: uma passada de std::string::find pelo mesmo texto (agulha que não existe).
void FindUmaPassada(benchmark::State& estado) {
    const std::string& texto = Resposta();
    for (auto _ : estado)
        PassadaFind(texto);
    estado.SetBytesProcessed(static_cast<int64_t>(estado.iterations()) * static_cast<int64_t>(texto.size()));
}
BENCHMARK(FindUmaPassada);

const std::string& TextoDe1MB() {
    static const std::string texto = [] {
        std::string t;
        const std::string trecho = "Nota de venda & devolução <item> \"caixa\" n'agua; ";
        while (t.size() < (1u << 20))
            t += trecho;
        return t;
    }();
    return texto;
}

void ParseTextCodificar1MB(benchmark::State& estado) {
    const std::string& texto = TextoDe1MB();
    for (auto _ : estado)
        benchmark::DoNotOptimize(ParseText(texto, false));
    estado.SetBytesProcessed(static_cast<int64_t>(estado.iterations()) * static_cast<int64_t>(texto.size()));
}
BENCHMARK(ParseTextCodificar1MB);

void ParseTextDecodificar1MB(benchmark::State& estado) {
    const std::string codificado = ParseText(TextoDe1MB(), false);
    for (auto _ : estado)
        benchmark::DoNotOptimize(ParseText(codificado, true));
    estado.SetBytesProcessed(static_cast<int64_t>(estado.iterations()) * static_cast<int64_t>(codificado.size()));
}
BENCHMARK(ParseTextDecodificar1MB);

} // namespace

BENCHMARK_MAIN();
