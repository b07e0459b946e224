// SPDX-License-Identifier: Apache-2.0
// O tratamento da resposta da distribuição como a chamada o faz (envelope, as duas leituras,
// decodificação, classificação e registros; sem gravar arquivos) contra pisos medidos na mesma
// execução: uma passada que só acha os docZip, decodifica o Base64 e infla cada um, com zlib e com
// libdeflate. Duas respostas: a real de 50 documentos do serviço nacional (lida de
// ../shared/reference no lugar) e uma sintética de 40 resumos e 10 NF-e completas.
//   bench_distribuicao --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
// As razões (medianas com repetições; sem elas, a única medida) saem no fim.
#include "Compactar.h"
#include "dfe/distribuicao/RetDistDFeInt.h"
#include "dfe/xml/Texto.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <libdeflate.h>
#include <map>
#include <random>
#include <sstream>
#include <zlib.h>

using namespace quenvar::dfe;

namespace {

// Adjacent string literals join at compile time into one path under the source tree.
const char* const CRespostaReal = QUENVAR_FONTE
    "/../shared/reference/distribuicao/an-nfe-2017_sped-nfe-docs/distNSU_cStat138_50docs_response.soap.xml";

// A file that cannot be opened leaves the stream failed, and an empty string is returned, which
// Tratamento turns into a skip.
std::string LerArquivo(const char* caminho) {
    std::ifstream f(caminho, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return f ? s.str() : std::string();
}

// Read on the first call and kept, so every benchmark and repetition shares one copy.
const std::string& RespostaReal() {
    static const std::string r = LerArquivo(CRespostaReal);
    return r;
}

// Appends "word number " pairs until the length reaches at least n, so it can overshoot by one
// pair. The fixed seed of the caller makes the text repeatable.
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

/// Chave de acesso de NF-e com o número `n` e o dígito verificador (módulo 11) certo.
std::string Chave(int n) {
    // 25 fixed digits, 9 for the number, "1" and 8 more give 43 digits, and the check digit makes
    // the usual 44.
    std::string k = "3524011122233300018155001" + IntToStrZero(n, 9) + "1" + "12345678";
    int soma = 0, peso = 2;
    // Weights run 2, 3, …, 9 from the rightmost digit and then start again at 2.
    for (size_t i = k.size(); i-- > 0;) {
        soma += (k[i] - '0') * peso;
        peso = peso == 9 ? 2 : peso + 1;
    }
    // If soma % 11 is 0 or 1, dv is 11 or 10, and the next line writes 0. For a remainder of 3, dv
    // is 8.
    const int dv = 11 - soma % 11;
    return k + std::to_string(dv >= 10 ? 0 : dv);
}

// 40 resumos e 10 documentos completos (~8 KB cada), cada um com a sua chave.
const std::string& RespostaSintetica() {
    // Built once with the fixed seed 42, so every run and repetition times the same bytes.
    static const std::string r = [] {
        std::mt19937 g(42);
        std::string docs;
        for (int i = 0; i < 50; ++i) {
            const std::string k = Chave(i + 1);
            std::string xml, schema;
            // Indices 4, 9, …, 49 take the else branch, which gives 10 full NF-e and 40 summaries.
            if (i % 5 != 4) {
                schema = "resNFe_v1.01.xsd";
                xml = "<resNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><chNFe>" + k +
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
                      k +
                      "\" versao=\"4.00\"><ide><dhEmi>2024-01-15T09:30:00-03:00</dhEmi><tpNF>0</tpNF></ide><emit>"
                      "<CNPJ>11444777000161</CNPJ><xNome>Emitente &amp; Cia</xNome><IE>111</IE></emit>" +
                      itens + "<total><ICMSTot><vNF>200.00</vNF></ICMSTot></total><infAdic><infCpl>" + Texto(g, 1500) +
                      "</infCpl></infAdic></infNFe></NFe><protNFe versao=\"4.00\"><infProt><digVal>d=</digVal>"
                      "<dhRecbto>2024-01-15T09:31:00-03:00</dhRecbto><nProt>135240000000002</nProt><cStat>100</cStat>"
                      "</infProt></protNFe></nfeProc>";
            }
            // Each document is gzip-compressed (the 31 passed to Compactar) and then
            // Base64-encoded, in the form the reader expects. The NSU is zero-padded to 15 digits.
            docs += "<docZip NSU=\"" + IntToStrZero(i + 1, 15) + "\" schema=\"" + schema + "\">" +
                    teste::Base64(teste::Compactar(xml, 31)) + "</docZip>";
        }
        return teste::RespostaDist(docs, "138", "Documento(s) localizado(s)", "000000000000050");
    }();
    return r;
}

const std::string& Resposta(bool real) {
    return real ? RespostaReal() : RespostaSintetica();
}

/// O que TDistribuicaoDFe::TratarResposta faz com a resposta, sem a gravação.
void Tratamento(benchmark::State& estado, bool real) {
    const std::string& soap = Resposta(real);
    if (soap.empty()) {
        estado.SkipWithError("resposta real não encontrada em ../shared/reference");
        return;
    }
    for (auto _ : estado) {
        // A fresh result object on each iteration keeps documents from piling up across
        // iterations.
        auto ret = std::make_unique<TRetDistDFeInt>("NFe");
        LerRespostaDistribuicao(ret, SeparaDadosArray({"nfeDistDFeInteresseResult", "nfeResultMsg"}, soap));
        // Anything other than 50 documents with no rejections means the parser took another path.
        // The benchmark stops so that time is not reported for it.
        if (ret->docZip.size() != 50 || !ret->Rejeitados.empty()) {
            estado.SkipWithError("a resposta não deu os 50 documentos");
            break;
        }
        benchmark::DoNotOptimize(ret->docZip.data());
    }
}

// ---- pisos: uma passada em C pelos docZip ------------------------------------------------

/// Base64 por tabela, sem conferir nada (o mínimo que um decodificador faz).
size_t Base64Cru(const char* t, size_t n, unsigned char* saida) {
    // Built once. Any character outside the alphabet maps to 0, since the table is zero-filled and
    // nothing is checked.
    static const auto tabela = [] {
        std::array<uint8_t, 256> v{};
        const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (uint8_t i = 0; i < 64; ++i)
            v[static_cast<unsigned char>(a[i])] = i;
        return v;
    }();
    // Padding is removed first, so the tail loop below sees only 2 or 3 data characters.
    while (n > 0 && t[n - 1] == '=')
        --n;
    unsigned char* o = saida;
    size_t i = 0;
    // Each group of 4 characters gives 24 bits, which are written as 3 bytes.
    for (; i + 4 <= n; i += 4) {
        const uint32_t x =
            tabela[static_cast<unsigned char>(t[i])] << 18 | tabela[static_cast<unsigned char>(t[i + 1])] << 12 |
            tabela[static_cast<unsigned char>(t[i + 2])] << 6 | tabela[static_cast<unsigned char>(t[i + 3])];
        *o++ = static_cast<unsigned char>(x >> 16);
        *o++ = static_cast<unsigned char>(x >> 8);
        *o++ = static_cast<unsigned char>(x);
    }
    // The tail bits are gathered 6 at a time, and a byte is written whenever 8 are available. 2
    // characters (12 bits) give 1 byte and 3 characters (18 bits) give 2 bytes. The leftover bits
    // are dropped.
    uint32_t x = 0;
    int bits = 0;
    for (; i < n; ++i) {
        x = x << 6 | tabela[static_cast<unsigned char>(t[i])];
        if ((bits += 6) >= 8)
            *o++ = static_cast<unsigned char>(x >> (bits -= 8));
    }
    return static_cast<size_t>(o - saida);
}

/// Acha cada docZip, decodifica e infla (gzip) num só buffer de saída; devolve os bytes inflados.
template <class Inflar>
size_t Piso(const std::string& soap, std::vector<unsigned char>& gz, std::vector<unsigned char>& saida,
            Inflar&& inflar) {
    size_t total = 0;
    const char* p = soap.data();
    const char* const fim = soap.data() + soap.size();
    // memmem is a GNU/BSD extension. Searching from p onward finds each opening tag in document
    // order.
    while ((p = static_cast<const char*>(memmem(p, static_cast<size_t>(fim - p), "<docZip", 7))) != nullptr) {
        // Skips the attributes: the Base64 text starts right after the '>' that closes the opening
        // tag.
        const char* ini = static_cast<const char*>(std::memchr(p, '>', static_cast<size_t>(fim - p))) + 1;
        const char* f = static_cast<const char*>(memmem(ini, static_cast<size_t>(fim - ini), "</docZip>", 9));
        // gz has as many bytes as the whole SOAP text, and decoded Base64 is always shorter than
        // its text.
        const size_t n = Base64Cru(ini, static_cast<size_t>(f - ini), gz.data());
        // The last 4 bytes of a gzip member hold the uncompressed size (mod 2^32), little-endian.
        // That size becomes the exact output capacity given to the inflater.
        const size_t tamanho = gz[n - 4] | gz[n - 3] << 8 | gz[n - 2] << 16 | static_cast<size_t>(gz[n - 1]) << 24;
        total += inflar(gz.data(), n, saida.data(), tamanho);
        // The search goes on from the closing tag, so each docZip is handled once.
        p = f;
    }
    return total;
}

void PisoZlib(benchmark::State& estado, bool real) {
    const std::string& soap = Resposta(real);
    // The output buffer is 64 MiB and is reused for each document, so no allocation is timed.
    std::vector<unsigned char> gz(soap.size()), saida(64u << 20);
    z_stream z{};
    // Adding 16 to MAX_WBITS makes zlib expect a gzip header and trailer instead of a raw zlib
    // stream.
    inflateInit2(&z, 16 + MAX_WBITS);
    for (auto _ : estado)
        benchmark::DoNotOptimize(Piso(soap, gz, saida, [&](unsigned char* d, size_t n, unsigned char* o, size_t t) {
            // Reset reuses the state from inflateInit2 for each document, so zlib allocates
            // nothing inside the loop.
            inflateReset(&z);
            z.next_in = d;
            z.avail_in = static_cast<uInt>(n);
            z.next_out = o;
            z.avail_out = static_cast<uInt>(t);
            // Since avail_out is exactly the size from the trailer, a single Z_FINISH call must
            // reach Z_STREAM_END.
            if (inflate(&z, Z_FINISH) != Z_STREAM_END)
                estado.SkipWithError("gzip ruim");
            // inflateReset clears total_out, so this is the size of this document alone.
            return static_cast<size_t>(z.total_out);
        }));
    inflateEnd(&z);
}

void PisoLibdeflate(benchmark::State& estado, bool real) {
    const std::string& soap = Resposta(real);
    std::vector<unsigned char> gz(soap.size()), saida(64u << 20);
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    for (auto _ : estado)
        benchmark::DoNotOptimize(Piso(soap, gz, saida, [&](unsigned char* e, size_t n, unsigned char* o, size_t t) {
            // With a null actual-size pointer, libdeflate succeeds only if the data inflates to
            // exactly t bytes, which also checks the trailer's size.
            if (libdeflate_gzip_decompress(d, e, n, o, t, nullptr) != LIBDEFLATE_SUCCESS)
                estado.SkipWithError("gzip ruim");
            return t;
        }));
    libdeflate_free_decompressor(d);
}

// Each capture is named after its function plus "/real" or "/sintetica", the same keys that main
// looks up in the reporter.
BENCHMARK_CAPTURE(Tratamento, real, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PisoZlib, real, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PisoLibdeflate, real, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Tratamento, sintetica, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PisoZlib, sintetica, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PisoLibdeflate, sintetica, false)->Unit(benchmark::kMicrosecond);

/// Guarda o tempo de CPU de cada medida (a mediana, com repetições) para as razões do fim.
class Relatorio : public benchmark::ConsoleReporter {
public:
    // Stores the CPU time, not the real time. The median aggregate is kept when there are
    // repetitions, and a plain iteration run is kept under unicas while no median exists for that
    // name.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            std::string nome = r.run_name.function_name;
            if (!r.run_name.args.empty())
                nome += "/" + r.run_name.args;
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                medianas[nome] = r.GetAdjustedCPUTime();
            else if (r.run_type == Run::RT_Iteration && !r.error_occurred && !medianas.contains(nome))
                unicas[nome] = r.GetAdjustedCPUTime();
        }
    }
    // Prefers the median, falls back to the single run and returns 0 when the benchmark did not
    // run. main treats 0 as "no ratio".
    double Tempo(const std::string& nome) const {
        if (auto m = medianas.find(nome); m != medianas.end())
            return m->second;
        auto u = unicas.find(nome);
        return u != unicas.end() ? u->second : 0;
    }
    // Public so that main can check medianas.empty() to tell whether the ratios came from medians
    // or from single runs.
    std::map<std::string, double> medianas, unicas;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Relatorio relatorio;
    benchmark::RunSpecifiedBenchmarks(&relatorio);
    for (const char* resposta : {"real", "sintetica"}) {
        const double t = relatorio.Tempo(std::string("Tratamento/") + resposta);
        const double z = relatorio.Tempo(std::string("PisoZlib/") + resposta);
        const double l = relatorio.Tempo(std::string("PisoLibdeflate/") + resposta);
        // All three times must exist. For example, treatment 900 µs against a zlib floor of 500 µs
        // prints 1.80, within the goal of at most 2.
        if (t > 0 && z > 0 && l > 0)
            std::printf("Resposta %s: tratamento / piso zlib = %.2f (meta: <= 2); tratamento / piso libdeflate = "
                        "%.2f (tempo de CPU%s)\n",
                        resposta, t / z, t / l, relatorio.medianas.empty() ? ", uma medida" : ", medianas");
        else
            std::printf("Resposta %s: razões indisponíveis (medida filtrada ou com erro).\n", resposta);
    }
    benchmark::Shutdown();
    return 0;
}
