// SPDX-License-Identifier: Apache-2.0
// Pico de memória do tratamento da resposta da distribuição (envelope, as duas leituras e os
// registros; sem gravar), medido pelo pico de RSS do processo (VmHWM zerado antes de cada medida
// por /proc/self/clear_refs) menos o RSS de partida, que já tem a resposta recebida:
//  - a pior resposta legítima, 50 documentos de 2 MB: o pico dividido pelo total descompactado
//    (100 MB) deve ficar abaixo de 4;
//  - uma bomba de 100 documentos logo abaixo do teto de cada um (32 MB), que o limite da resposta
//    (256 MB descompactados) corta;
//  - uma resposta de 200 MB, recusada antes de ser lida.
//   bench_distribuicao_memoria
#include "Compactar.h"
#include "dfe/distribuicao/RetDistDFeInt.h"
#include "dfe/xml/Texto.h"

#include <benchmark/benchmark.h>
#include <fstream>
#include <random>
#include <string>

using namespace quenvar::dfe;

namespace {

/// Um campo de /proc/self/status em KB ("VmRSS", "VmHWM").
long CampoStatusKB(const std::string& campo) {
    std::ifstream f("/proc/self/status");
    for (std::string linha; std::getline(f, linha);)
        if (linha.starts_with(campo + ":"))
            return std::stol(linha.substr(campo.size() + 1));
    return -1;
}

/// Zera o pico de RSS (VmHWM) do processo; falso se o núcleo não deixar.
bool ZerarPico() {
    std::ofstream f("/proc/self/clear_refs");
    f << "5";
    f.flush();
    return static_cast<bool>(f);
}

std::string ChaveNumero(int n) {
    return "352401112223330001815500100" + IntToStrZero(n, 7) + "11234567" + "8" + "0";
}

/// O envelope com os docZip montados um a um (só um documento descompactado por vez na memória).
template <class Documento> std::string Montar(int quantos, Documento&& documento, size_t& descompactado) {
    std::string docs;
    descompactado = 0;
    for (int i = 1; i <= quantos; ++i) {
        const std::string xml = documento(i);
        descompactado += xml.size();
        docs += "<docZip NSU=\"" + IntToStrZero(i, 15) + "\" schema=\"procNFe_v4.00.xsd\">" +
                teste::Base64(teste::Compactar(xml, 31)) + "</docZip>";
    }
    return teste::RespostaDist(docs, "138", "Documento(s) localizado(s)", IntToStrZero(quantos, 15));
}

/// NF-e completa de ~2 MB: itens com texto variado (comprime como uma nota real, umas 4 vezes).
std::string NFeGrande(int n, std::mt19937& g) {
    static const char* palavras[] = {"caixa", "parafuso", "aco", "inox", "pacote", "unidade", "lote", "peca"};
    std::string itens;
    for (int item = 1; itens.size() < 2u * 1024 * 1024 - 2048; ++item) {
        itens += "<det nItem=\"" + std::to_string(item) + "\"><prod><cProd>" + std::to_string(g() % 100000) +
                 "</cProd><xProd>";
        for (int p = 0; p < 12; ++p)
            itens += std::string(palavras[g() % 8]) + " " + std::to_string(g() % 10000) + " ";
        itens += "</xProd><vProd>" + std::to_string(g() % 100000) + ".00</vProd></prod></det>";
    }
    return "<nfeProc versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><NFe><infNFe Id=\"NFe" +
           ChaveNumero(n) +
           "\" versao=\"4.00\"><ide><dhEmi>2024-01-15T09:30:00-03:00</dhEmi><tpNF>0</tpNF></ide><emit><CNPJ>"
           "11444777000161</CNPJ><xNome>Emitente</xNome><IE>111</IE></emit>" +
           itens +
           "<total><ICMSTot><vNF>200.00</vNF></ICMSTot></total></infNFe></NFe><protNFe versao=\"4.00\"><infProt>"
           "<nProt>135240000000002</nProt><cStat>100</cStat></infProt></protNFe></nfeProc>";
}

/// Mede o pico do tratamento de `soap` e o põe nos contadores.
void Medir(benchmark::State& estado, const std::string& soap, size_t descompactado) {
    for (auto _ : estado) {
        if (!ZerarPico()) {
            estado.SkipWithError("o núcleo não deixa zerar o pico de RSS (/proc/self/clear_refs)");
            return;
        }
        const long partida = CampoStatusKB("VmRSS");
        size_t aceitos = 0, recusados = 0;
        {
            auto ret = std::make_unique<TRetDistDFeInt>("NFe");
            try {
                ConferirTamanhoResposta(soap.size());
                LerRespostaDistribuicao(ret, SeparaDadosArray({"nfeDistDFeInteresseResult", "nfeResultMsg"}, soap));
            } catch (const EFiscalDFeException&) {
                recusados = SIZE_MAX; // a resposta inteira
            }
            aceitos = ret->docZip.size();
            if (recusados != SIZE_MAX)
                recusados = ret->Rejeitados.size();
        }
        const double picoMB = static_cast<double>(CampoStatusKB("VmHWM") - partida) / 1024.0;
        estado.counters["pico_MB"] = picoMB;
        estado.counters["resposta_MB"] = static_cast<double>(soap.size()) / (1024.0 * 1024.0);
        estado.counters["descompactado_MB"] = static_cast<double>(descompactado) / (1024.0 * 1024.0);
        estado.counters["pico_por_descompactado"] =
            descompactado > 0 ? picoMB * 1024.0 * 1024.0 / static_cast<double>(descompactado) : 0;
        estado.counters["aceitos"] = static_cast<double>(aceitos);
        estado.counters["recusados"] = recusados == SIZE_MAX ? -1.0 : static_cast<double>(recusados);
    }
}

void PiorRespostaLegitima(benchmark::State& estado) {
    static size_t descompactado = 0;
    static const std::string soap = [] {
        std::mt19937 g(1);
        return Montar(
            50, [&](int i) { return NFeGrande(i, g); }, descompactado);
    }();
    Medir(estado, soap, descompactado);
}
BENCHMARK(PiorRespostaLegitima)->Iterations(1)->Unit(benchmark::kMillisecond);

void BombaDe100Documentos(benchmark::State& estado) {
    static size_t descompactado = 0;
    static const std::string soap = Montar(
        100,
        [](int i) {
            // Cada um logo abaixo do teto de 32 MB, e diferente dos outros (a chave).
            const std::string ini = "<nfeProc><NFe><infNFe Id=\"NFe" + ChaveNumero(i) + "\"><infAdic><infCpl>";
            const std::string fim = "</infCpl></infAdic></infNFe></NFe></nfeProc>";
            return ini + std::string(32u * 1024 * 1024 - 4096 - ini.size() - fim.size(), 'a') + fim;
        },
        descompactado);
    Medir(estado, soap, descompactado);
}
BENCHMARK(BombaDe100Documentos)->Iterations(1)->Unit(benchmark::kMillisecond);

void RespostaDe200MB(benchmark::State& estado) {
    static const std::string soap = teste::RespostaDist(std::string(200u * 1024 * 1024, 'A'));
    Medir(estado, soap, 0);
}
BENCHMARK(RespostaDe200MB)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
