// SPDX-License-Identifier: Apache-2.0
// Passa cada arquivo das pastas de corpus pelo alvo de fuzz, sem libFuzzer: uma regressão numa
// entrada guardada derruba o processo (trap, exceção não tratada) e o teste falha.
//   reproduzir_fuzz_leitor tests/fuzz/corpus-leitor
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho);

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::vector<fs::path> arquivos;
    for (int i = 1; i < argc; ++i) {
        if (fs::is_directory(argv[i])) {
            for (const auto& e : fs::directory_iterator(argv[i]))
                if (e.is_regular_file())
                    arquivos.push_back(e.path());
        } else {
            arquivos.emplace_back(argv[i]);
        }
    }
    std::sort(arquivos.begin(), arquivos.end());
    if (arquivos.empty()) {
        std::fprintf(stderr, "nenhuma entrada de corpus encontrada\n");
        return 1;
    }
    for (const auto& arquivo : arquivos) {
        std::ifstream f(arquivo, std::ios::binary);
        if (!f) {
            std::fprintf(stderr, "não foi possível ler %s\n", arquivo.c_str());
            return 1;
        }
        const std::vector<uint8_t> dados{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
        std::printf("%s (%zu bytes)\n", arquivo.filename().c_str(), dados.size());
        std::fflush(stdout);
        LLVMFuzzerTestOneInput(dados.data(), dados.size());
    }
    std::printf("%zu entradas sem falha\n", arquivos.size());
    return 0;
}
