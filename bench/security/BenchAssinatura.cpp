// SPDX-License-Identifier: Apache-2.0
// Medições: assinar um evento (parse, C14N, resumo, RSA-2048, serialização), validá-lo pelo esquema
// em cache e, como linha de base, uma assinatura RSA-2048 (SHA-1) pura com a mesma chave. No fim,
// a razão assinar evento / RSA puro.
//   build/dev/bin/bench-security --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include "../apoio/Razoes.h"
#include "security/DFeSSL.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <stdexcept>

namespace fs = std::filesystem;
using namespace quenvar::security;

namespace {

// The QUENVAR_BINARIOS environment variable, when set, takes precedence over the compiled-in path;
// the PFX, the PEM key and the schemas are all resolved under the returned folder.
fs::path Binarios() {
    const char* b = std::getenv("QUENVAR_BINARIOS");
    return b ? fs::path(b) : fs::path(QUENVAR_BINARIOS);
}

// The same key appears twice in Evento: inside the infEvento Id attribute, between the 210210
// prefix and the 01 suffix, and again in chNFe.
const std::string Chave = "35240111222333000181550010000001231123456780";
const std::string Evento =
    "<evento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><infEvento Id=\"ID210210" + Chave +
    "01\"><cOrgao>91</cOrgao><tpAmb>1</tpAmb><CNPJ>11222333000181</CNPJ><chNFe>" + Chave +
    "</chNFe><dhEvento>2024-01-15T10:20:30-03:00</dhEvento><tpEvento>210210</tpEvento>"
    "<nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\">"
    "<descEvento>Ciencia da Operacao</descEvento></detEvento></infEvento></evento>";

// The static lambda runs only on the first call, so certificate loading stays outside the timed
// loops; each later call returns the same configured instance.
TDFeSSL& Fachada() {
    static TDFeSSL ssl;
    static bool pronta = [] {
        // The crypto library, the XML-signing library, the cleared module list, the PFX path and
        // the password are all set before CarregarCertificado.
        ssl.SSLCryptLib(cryOpenSSL);
        ssl.SSLXmlSignLib(xsLibXml2);
        ssl.ModulosPKCS11.clear();
        ssl.ArquivoPFX((Binarios() / "pki" / "empresa.pfx").string());
        ssl.Senha("1234");
        ssl.CarregarCertificado();
        return true;
    }();
    (void)pronta;
    return ssl;
}

// This is the baseline: the same key, read from PEM, signs with SHA-1 through EVP. A missing key
// file skips this benchmark instead of throwing.
void RSA2048Puro(benchmark::State& st) {
    FILE* f = std::fopen((Binarios() / "pki" / "empresa.key").c_str(), "r");
    if (!f) {
        st.SkipWithError("PKI de teste ausente (alvo pki_teste)");
        return;
    }
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> chave(PEM_read_PrivateKey(f, nullptr, nullptr, nullptr),
                                                              EVP_PKEY_free);
    std::fclose(f);
    // O mesmo tamanho de entrada que o SignedInfo canônico de um evento.
    const std::string dados(560, 'x');
    // The buffer is 512 bytes; a 2048-bit key yields a 256-byte signature.
    unsigned char sig[512];
    for (auto _ : st) {
        // A new context is created on every iteration, so its setup counts in the measured time.
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        // EVP_DigestSign overwrites n with the signature length, so n is reset to the buffer size
        // before each call.
        size_t n = sizeof sig;
        if (EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha1(), nullptr, chave.get()) != 1 ||
            EVP_DigestSign(ctx.get(), sig, &n, reinterpret_cast<const unsigned char*>(dados.data()), dados.size()) != 1)
            throw std::runtime_error("falha na assinatura RSA");
        benchmark::DoNotOptimize(sig);
    }
}
BENCHMARK(RSA2048Puro)->Unit(benchmark::kMicrosecond);

void AssinarEvento(benchmark::State& st) {
    TDFeSSL& ssl = Fachada();
    for (auto _ : st) {
        // The string is returned by value, and DoNotOptimize keeps the compiler from discarding
        // it.
        std::string assinado = ssl.Assinar(Evento, "evento", "infEvento");
        benchmark::DoNotOptimize(assinado);
    }
}
BENCHMARK(AssinarEvento)->Unit(benchmark::kMicrosecond);

void ValidarEventoEsquemaEmCache(benchmark::State& st) {
    TDFeSSL& ssl = Fachada();
    const std::string esquema = (Binarios() / "esquemas" / "Schemas" / "NFe" / "envConfRecebto_v1.00.xsd").string();
    if (!fs::exists(esquema)) {
        st.SkipWithError("esquemas ausentes (alvo esquemas_teste)");
        return;
    }
    // The event is signed once, before the loop, so the loop times validation alone.
    const std::string lote =
        "<envEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><idLote>1</idLote>" +
        ssl.Assinar(Evento, "evento", "infEvento") + "</envEvento>";
    std::string msg;
    if (!ssl.Validar(lote, esquema, msg)) // aquece o cache e confere a entrada
        throw std::runtime_error("evento inválido: " + msg);
    for (auto _ : st) {
        const bool ok = ssl.Validar(lote, esquema, msg);
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(ValidarEventoEsquemaEmCache)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // The ratio printed at the end is AssinarEvento time over RSA2048Puro time.
    return bench::RodarComRazoes(argc, argv, {{"AssinarEvento", "RSA2048Puro", ""}});
}
