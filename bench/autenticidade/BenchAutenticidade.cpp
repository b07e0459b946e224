// SPDX-License-Identifier: Apache-2.0
// Medições: conferir a autenticidade de um procNFe real (leitura, C14N, resumo, RSA, certificado do
// emitente, protocolo; o certificado decodificado e a cadeia dele ficam guardados depois da primeira
// vez) e, como linha de base, uma verificação RSA-2048 pura mais um SHA-256 do mesmo documento. Os
// dois lados recebem o documento já em memória. Também o mesmo documento fora da forma simples (um
// comentário no fim), que vai à libxml2. No fim, as razões.
//   build/dev/bin/bench_autenticidade --benchmark_repetitions=20 --benchmark_enable_random_interleaving=true
#include "../apoio/Razoes.h"
#include "security/VerificacaoAutenticidade.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;
using namespace quenvar::security;

namespace {

// Reads the folder from the QUENVAR_BINARIOS environment variable when it is set, and otherwise
// uses the path fixed at build time, so a run can point at another build without recompiling.
fs::path Binarios() {
    const char* b = std::getenv("QUENVAR_BINARIOS");
    return b ? fs::path(b) : fs::path(QUENVAR_BINARIOS);
}

// Resolved from the source tree macro, so the benchmark reads the reference procNFe where it lies
// in the repository instead of copying it.
const fs::path kDocumento = fs::path(QUENVAR_FONTE) / ".." / "shared" / "reference" / "distribuicao" /
                            "an-nfe-2017_sped-nfe-docs" / "decoded" / "consChNFe_NSU000000000031322-nfeProc-3.10.xml";

// The function-local static reads the file on the first call only, and every benchmark then shares
// the same bytes already in memory. If the file cannot be opened, nothing is streamed and the
// string stays empty, which the verification benchmarks test before measuring.
const std::string& Documento() {
    static const std::string xml = [] {
        std::ifstream in(kDocumento, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }();
    return xml;
}

// Baseline: key generation and signing happen once, outside the loop. Each iteration pays only for
// a verification over 620 bytes plus a SHA-256 of the whole document.
void RSA2048MaisSHA256(benchmark::State& st) {
    const std::string& xml = Documento();
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> gerar(EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr),
                                                                      EVP_PKEY_CTX_free);
    EVP_PKEY* bruta = nullptr;
    // The checks short-circuit, so the first failing step in creating the key stops the benchmark
    // with an exception instead of measuring with no key.
    if (!gerar || EVP_PKEY_keygen_init(gerar.get()) != 1 || EVP_PKEY_CTX_set_rsa_keygen_bits(gerar.get(), 2048) != 1 ||
        EVP_PKEY_keygen(gerar.get(), &bruta) != 1)
        throw std::runtime_error("falha ao gerar a chave RSA");
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> chave(bruta, EVP_PKEY_free);
    // O mesmo tamanho de entrada que o SignedInfo canônico de uma NF-e.
    const std::string signedInfo(620, 'x');
    // A 2048-bit RSA signature is 256 bytes, so 512 leaves room. n starts as the buffer capacity,
    // and EVP_DigestSign replaces it with the real length that the verification then uses.
    unsigned char sig[512];
    size_t n = sizeof sig;
    {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        // SHA-1 is used here and again in EVP_DigestVerifyInit. Both sides must use the same
        // digest for the verification to succeed.
        EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha1(), nullptr, chave.get());
        EVP_DigestSign(ctx.get(), sig, &n, reinterpret_cast<const unsigned char*>(signedInfo.data()),
                       signedInfo.size());
    }
    for (auto _ : st) {
        // A new context is built on each iteration, so the cost of creating it is part of the
        // baseline.
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        const bool ok = EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha1(), nullptr, chave.get()) == 1 &&
                        EVP_DigestVerify(ctx.get(), sig, n, reinterpret_cast<const unsigned char*>(signedInfo.data()),
                                         signedInfo.size()) == 1;
        unsigned char resumo[EVP_MAX_MD_SIZE];
        unsigned int tam = 0;
        // Hashes the whole document, not the 620 bytes, matching the digest step that the real
        // verification performs over the document.
        EVP_Digest(xml.data(), xml.size(), resumo, &tam, EVP_sha256(), nullptr);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(resumo);
    }
}
BENCHMARK(RSA2048MaisSHA256)->Unit(benchmark::kMicrosecond);

void VerificarProcNFe(benchmark::State& st) {
    const fs::path certs = Binarios() / "esquemas" / "certs";
    if (!fs::is_directory(certs) || Documento().empty()) {
        st.SkipWithError("cadeia ICP-Brasil (alvo esquemas_teste) ou documento de referência ausente");
        return;
    }
    // Static, so one verifier outlives repetitions and the certificate and chain it caches stay
    // warm. The checked call just below does the first verification outside the timed loop.
    static TVerificadorAutenticidade verificador(certs);
    // Throws rather than skipping, so a reference document that does not verify stops the run
    // instead of timing a failure path.
    if (verificador.Verificar(Documento()).Situacao != TSituacaoAssinatura::saValida)
        throw std::runtime_error("o documento de referência deveria conferir");
    for (auto _ : st) {
        auto r = verificador.Verificar(Documento());
        benchmark::DoNotOptimize(r);
    }
    // Recorded after the loop as a plain value (not a rate), so the report shows the size of the
    // input that was measured.
    st.counters["bytes"] = static_cast<double>(Documento().size());
}
BENCHMARK(VerificarProcNFe)->Unit(benchmark::kMicrosecond);

void VerificarProcNFePelaLibXml2(benchmark::State& st) {
    const fs::path certs = Binarios() / "esquemas" / "certs";
    if (!fs::is_directory(certs) || Documento().empty()) {
        st.SkipWithError("cadeia ICP-Brasil (alvo esquemas_teste) ou documento de referência ausente");
        return;
    }
    // This is a distinct function-local static from the one in VerificarProcNFe, so the two
    // benchmarks do not share caches.
    static TVerificadorAutenticidade verificador(certs);
    // The comment appended after the root takes the text out of the simple form and sends it down
    // the libxml2 path. The string is built once, outside the loop.
    const std::string xml = Documento() + "\n<!-- fora da forma simples -->\n";
    if (verificador.Verificar(xml).Situacao != TSituacaoAssinatura::saValida)
        throw std::runtime_error("o documento de referência deveria conferir");
    for (auto _ : st) {
        auto r = verificador.Verificar(xml);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(VerificarProcNFePelaLibXml2)->Unit(benchmark::kMicrosecond);

} // namespace

// Both ratios use an empty counter, so they divide the median real time per iteration by that of
// the RSA-plus-SHA-256 baseline. For example, 300 µs against 60 µs prints 5.000.
int main(int argc, char** argv) {
    return bench::RodarComRazoes(
        argc, argv,
        {{"VerificarProcNFe", "RSA2048MaisSHA256", ""}, {"VerificarProcNFePelaLibXml2", "RSA2048MaisSHA256", ""}});
}
