// SPDX-License-Identifier: Apache-2.0
// Medições do gerador, do leitor e de ParseText. A leitura da resposta de distribuição é
// comparada com uma passada de std::string::find pelo mesmo texto, medida na mesma execução:
//   bench_dfe_xml --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "dfe/xml/Gerador.h"
#include "dfe/xml/Leitor.h"
#include "dfe/xml/Texto.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <random>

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

// Lê todos os campos da resposta e de cada docZip (sem descompactar).
void LerRetDistDFeInt(benchmark::State& estado) {
    const std::string& texto = Resposta();
    for (auto _ : estado) {
        TLeitor l;
        l.Arquivo(texto);
        l.rExtrai(1, "retDistDFeInt");
        benchmark::DoNotOptimize(l.rCampo(tcInt, "tpAmb"));
        benchmark::DoNotOptimize(l.rCampo(tcStr, "verAplic"));
        benchmark::DoNotOptimize(l.rCampo(tcInt, "cStat"));
        benchmark::DoNotOptimize(l.rCampo(tcStr, "xMotivo"));
        benchmark::DoNotOptimize(l.rCampo(tcDatHor, "dhResp"));
        benchmark::DoNotOptimize(l.rCampo(tcStr, "ultNSU"));
        benchmark::DoNotOptimize(l.rCampo(tcStr, "maxNSU"));
        int n = 0;
        for (int i = 1; !l.rExtrai(2, "docZip", "", i).empty(); ++i) {
            benchmark::DoNotOptimize(l.rAtributo("NSU"));
            benchmark::DoNotOptimize(l.rAtributo("schema"));
            auto conteudo = l.rCampo(tcStr, "docZip");
            benchmark::DoNotOptimize(conteudo);
            ++n;
        }
        if (n != 50)
            estado.SkipWithError("a resposta deveria ter 50 docZip");
    }
    estado.SetBytesProcessed(static_cast<int64_t>(estado.iterations()) * static_cast<int64_t>(texto.size()));
}
BENCHMARK(LerRetDistDFeInt);

// O mesmo, com o texto compartilhado em vez de copiado para o leitor (como faz quem já tem a
// resposta num buffer que não muda).
void LerRetDistDFeIntCompartilhado(benchmark::State& estado) {
    const auto texto = std::make_shared<const std::string>(Resposta());
    for (auto _ : estado) {
        TLeitor l;
        l.Arquivo(texto);
        l.rExtrai(1, "retDistDFeInt");
        benchmark::DoNotOptimize(l.rCampo(tcInt, "tpAmb"));
        benchmark::DoNotOptimize(l.rCampo(tcStr, "verAplic"));
        benchmark::DoNotOptimize(l.rCampo(tcInt, "cStat"));
        benchmark::DoNotOptimize(l.rCampo(tcStr, "xMotivo"));
        benchmark::DoNotOptimize(l.rCampo(tcDatHor, "dhResp"));
        benchmark::DoNotOptimize(l.rCampo(tcStr, "ultNSU"));
        benchmark::DoNotOptimize(l.rCampo(tcStr, "maxNSU"));
        for (int i = 1; !l.rExtrai(2, "docZip", "", i).empty(); ++i) {
            benchmark::DoNotOptimize(l.rAtributo("NSU"));
            benchmark::DoNotOptimize(l.rAtributo("schema"));
            auto conteudo = l.rCampo(tcStr, "docZip");
            benchmark::DoNotOptimize(conteudo);
        }
    }
    estado.SetBytesProcessed(static_cast<int64_t>(estado.iterations()) * static_cast<int64_t>(texto->size()));
}
BENCHMARK(LerRetDistDFeIntCompartilhado);

// Linha de base: uma passada de std::string::find pelo mesmo texto (agulha que não existe).
void FindUmaPassada(benchmark::State& estado) {
    const std::string& texto = Resposta();
    for (auto _ : estado)
        benchmark::DoNotOptimize(texto.find("</retDistDFeIntX>"));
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
