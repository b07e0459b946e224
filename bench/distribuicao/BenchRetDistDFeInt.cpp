// SPDX-License-Identifier: Apache-2.0
// Leitura de uma resposta retDistDFeInt com 50 documentos como a chamada a faz (primeira leitura
// do texto como veio, segunda do texto decodificado por ParseText, cada uma decodificando e lendo
// todos os docZip), contra a linha de base medida na mesma execução: só Base64 + inflar os mesmos
// 50 documentos uma vez.
//   bench_distribuicao --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
// A razão (mediana da leitura / mediana da linha de base) sai no fim.
#include "Compactar.h"
#include "dfe/distribuicao/DocZip.h"
#include "dfe/distribuicao/RetDistDFeInt.h"
#include "dfe/xml/Texto.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <random>

using namespace quenvar::dfe;

namespace {

constexpr const char* K = "35240111222333000181550010000001231123456780";

std::string Texto(std::mt19937& g, size_t n) {
    static const char* palavras[] = {"caixa", "parafuso", "aco", "inox", "pacote", "unidade", "lote", "peca"};
    std::string s;
    while (s.size() < n) {
        s += palavras[g() % 8];
        s += ' ';
        s += std::to_string(g() % 10000);
        s += ' ';
    }
    return s;
}

// 40 resumos e 10 documentos completos (~8 KB cada), como numa página real do serviço.
struct Dados {
    std::string resposta;               ///< o texto retDistDFeInt
    std::vector<std::string> docZipB64; ///< os mesmos docZip, para a linha de base
};

const Dados& Resposta() {
    static const Dados d = [] {
        std::mt19937 g(42);
        Dados r;
        std::string docs;
        for (int i = 0; i < 50; ++i) {
            const std::string nsu = IntToStrZero(i + 1, 15);
            std::string xml, schema;
            if (i % 5 != 4) {
                schema = "resNFe_v1.01.xsd";
                xml = "<resNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><chNFe>" + std::string(K) +
                      "</chNFe><CNPJ>11444777000161</CNPJ><xNome>Comercio &amp; Industria " + std::to_string(i) +
                      " Ltda</xNome><IE>123456789</IE><dhEmi>2024-01-15T09:30:00-03:00</dhEmi><tpNF>1</tpNF>"
                      "<vNF>1234.56</vNF><digVal>abcdefghijklmnopqrstuvwxyz0=</digVal><dhRecbto>2024-01-15T09:31:00"
                      "-03:00</dhRecbto><nProt>135240000000001</nProt><cSitNFe>1</cSitNFe></resNFe>";
            } else {
                schema = "procNFe_v4.00.xsd";
                std::string itens;
                for (int n = 1; n <= 20; ++n)
                    itens += "<det nItem=\"" + std::to_string(n) + "\"><prod><xProd>" + Texto(g, 120) +
                             "</xProd><vProd>10.00</vProd></prod></det>";
                xml = "<nfeProc versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><NFe><infNFe Id=\"NFe" +
                      std::string(K) +
                      "\" versao=\"4.00\"><ide><dhEmi>2024-01-15T09:30:00-03:00</dhEmi><tpNF>0</tpNF></ide><emit>"
                      "<CNPJ>11444777000161</CNPJ><xNome>Emitente &amp; Cia</xNome><IE>111</IE></emit>" +
                      itens + "<total><ICMSTot><vNF>200.00</vNF></ICMSTot></total><infAdic><infCpl>" + Texto(g, 1500) +
                      "</infCpl></infAdic></infNFe></NFe><protNFe versao=\"4.00\"><infProt><digVal>d=</digVal>"
                      "<dhRecbto>2024-01-15T09:31:00-03:00</dhRecbto><nProt>135240000000002</nProt><cStat>100</cStat>"
                      "</infProt></protNFe></nfeProc>";
            }
            const std::string b64 = teste::Base64(teste::Compactar(xml, 31));
            r.docZipB64.push_back(b64);
            docs += "<docZip NSU=\"" + nsu + "\" schema=\"" + schema + "\">" + b64 + "</docZip>";
        }
        r.resposta = "<retDistDFeInt versao=\"1.01\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>1</tpAmb>"
                     "<verAplic>1.7.6</verAplic><cStat>138</cStat><xMotivo>Documento(s) localizado(s)</xMotivo>"
                     "<dhResp>2024-03-05T10:20:30-03:00</dhResp><ultNSU>000000000000050</ultNSU><maxNSU>"
                     "000000000000050</maxNSU><loteDistDFeInt>" +
                     docs + "</loteDistDFeInt></retDistDFeInt>";
        return r;
    }();
    return d;
}

void LeituraDuasPassadas(benchmark::State& estado) {
    const std::string& texto = Resposta().resposta;
    for (auto _ : estado) {
        TRetDistDFeInt primeira("NFe");
        primeira.Leitor.Arquivo(texto);
        primeira.LerXml();
        TRetDistDFeInt segunda("NFe");
        segunda.Leitor.Arquivo(ParseText(texto));
        segunda.LerXml();
        if (segunda.docZip.size() != 50)
            estado.SkipWithError("a resposta não trouxe os 50 documentos");
        benchmark::DoNotOptimize(segunda.docZip.data());
    }
}
BENCHMARK(LeituraDuasPassadas)->Unit(benchmark::kMicrosecond);

void LinhaDeBaseBase64EInflar(benchmark::State& estado) {
    const auto& docs = Resposta().docZipB64;
    for (auto _ : estado)
        for (const auto& b64 : docs)
            benchmark::DoNotOptimize(DescompactarDocZip(b64));
}
BENCHMARK(LinhaDeBaseBase64EInflar)->Unit(benchmark::kMicrosecond);

/// Uma passada só (para ver quanto de cada passada é leitura além da decodificação).
void UmaPassada(benchmark::State& estado) {
    const std::string& texto = Resposta().resposta;
    for (auto _ : estado) {
        TRetDistDFeInt r("NFe");
        r.Leitor.Arquivo(texto);
        r.LerXml();
        benchmark::DoNotOptimize(r.docZip.data());
    }
}
BENCHMARK(UmaPassada)->Unit(benchmark::kMicrosecond);

/// Guarda as medianas para imprimir a razão no fim.
class Relatorio : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                medianas[r.run_name.function_name] = r.GetAdjustedRealTime();
                medianasCPU[r.run_name.function_name] = r.GetAdjustedCPUTime();
            }
    }
    std::map<std::string, double> medianas, medianasCPU;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Relatorio relatorio;
    benchmark::RunSpecifiedBenchmarks(&relatorio);
    const auto a = relatorio.medianas.find("LeituraDuasPassadas");
    const auto b = relatorio.medianas.find("LinhaDeBaseBase64EInflar");
    if (a != relatorio.medianas.end() && b != relatorio.medianas.end() && b->second > 0) {
        // O tempo de CPU é o número estável numa máquina ocupada; o de relógio vai junto.
        std::printf("Razão (mediana da leitura em duas passadas / mediana da linha de base): %.2f em tempo de "
                    "relógio, %.2f em tempo de CPU (meta: < 3)\n",
                    a->second / b->second,
                    relatorio.medianasCPU["LeituraDuasPassadas"] / relatorio.medianasCPU["LinhaDeBaseBase64EInflar"]);
    } else
        std::printf("Para a razão, rode com --benchmark_repetitions=N (N >= 2).\n");
    benchmark::Shutdown();
    return 0;
}
