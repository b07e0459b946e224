// SPDX-License-Identifier: Apache-2.0
// Utilitários do OpenSSL e decodificação de PFX com o provedor legado isolado.
#include "security/OpenSSLComum.h"

#include "security/Excecoes.h"

#include <mutex>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>

namespace quenvar::security::ossl {

std::string UltimoErro() {
    std::string texto;
    unsigned long e;
    while ((e = ERR_get_error()) != 0) {
        char buf[256];
        ERR_error_string_n(e, buf, sizeof buf);
        if (!texto.empty())
            texto += "; ";
        texto += buf;
    }
    return texto;
}

std::string Base64(std::string_view bytes) {
    if (bytes.empty())
        return {};
    std::string saida(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(saida.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    saida.resize(static_cast<size_t>(n));
    return saida;
}

std::string Hexa(std::string_view bytes) {
    static const char dig[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        s += dig[c >> 4];
        s += dig[c & 15];
    }
    return s;
}

std::string DER(X509* cert) {
    unsigned char* buf = nullptr;
    const int n = i2d_X509(cert, &buf);
    if (n <= 0)
        throw EFiscalDFeException("Falha ao codificar o certificado: " + UltimoErro());
    std::string der(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
    OPENSSL_free(buf);
    return der;
}

X509Ptr Copiar(X509* cert) {
    if (cert)
        X509_up_ref(cert);
    return X509Ptr(cert);
}

X509Ptr LerPEM(std::string_view pem) {
    BIOPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    return X509Ptr(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

std::string EscreverPEM(X509* cert) {
    BIOPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1)
        throw EFiscalDFeException("Falha ao codificar o certificado em PEM: " + UltimoErro());
    char* dados = nullptr;
    const long n = BIO_get_mem_data(bio.get(), &dados);
    return std::string(dados, static_cast<size_t>(n));
}

namespace {

// Contexto do OpenSSL só para ler PKCS#12 (provedores "legacy" + "default").
OSSL_LIB_CTX* ContextoPKCS12() {
    static OSSL_LIB_CTX* ctx = [] {
        OSSL_LIB_CTX* c = OSSL_LIB_CTX_new();
        if (c) {
            OSSL_PROVIDER_load(c, "default");
            if (!OSSL_PROVIDER_load(c, "legacy"))
                ERR_clear_error(); // sem o legado ainda abrimos os PFX modernos
        }
        return c;
    }();
    return ctx;
}

// Troca o contexto padrão da thread atual enquanto decodifica (só nesta thread).
class ContextoDaThread {
public:
    explicit ContextoDaThread(OSSL_LIB_CTX* ctx) : FAnterior(OSSL_LIB_CTX_set0_default(ctx)) {}
    ~ContextoDaThread() { OSSL_LIB_CTX_set0_default(FAnterior); }
    ContextoDaThread(const ContextoDaThread&) = delete;
    ContextoDaThread& operator=(const ContextoDaThread&) = delete;

private:
    OSSL_LIB_CTX* FAnterior;
};

X509Ptr RecodificarX509(X509* c) {
    const std::string der = DER(c);
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    return X509Ptr(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
}

EVP_PKEYPtr RecodificarChave(EVP_PKEY* k) {
    unsigned char* buf = nullptr;
    const int n = i2d_PrivateKey(k, &buf);
    if (n <= 0)
        return nullptr;
    const unsigned char* p = buf;
    EVP_PKEYPtr r(d2i_AutoPrivateKey(nullptr, &p, n));
    OPENSSL_clear_free(buf, static_cast<size_t>(n));
    return r;
}

} // namespace

namespace {

/// Um PKCS#12 lido por PKCS12_parse no contexto atual da thread; sem ok, o erro está na fila.
struct PFXLido {
    EVP_PKEYPtr chave;
    X509Ptr certificado;
    PilhaX509Ptr cadeia;
    bool valido = false; ///< os bytes são um PKCS#12
    bool ok = false;
};

PFXLido LerPKCS12(std::string_view dados, const char* senha) {
    PFXLido r;
    const auto* p = reinterpret_cast<const unsigned char*>(dados.data());
    PKCS12Ptr p12(dados.empty() ? nullptr : d2i_PKCS12(nullptr, &p, static_cast<long>(dados.size())));
    if (!p12)
        return r;
    r.valido = true;
    EVP_PKEY* chave = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* ca = nullptr;
    // O PKCS12_parse confere o MAC (com a senha vazia, também a ausente, como o Windows) antes de
    // abrir os sacos: uma senha errada falha aqui com PKCS12_R_MAC_VERIFY_FAILURE.
    r.ok = PKCS12_parse(p12.get(), senha, &chave, &cert, &ca) == 1;
    r.chave.reset(chave);
    r.certificado.reset(cert);
    r.cadeia.reset(ca);
    return r;
}

bool SenhaErrada() {
    const unsigned long e = ERR_peek_last_error();
    return ERR_GET_LIB(e) == ERR_LIB_PKCS12 && ERR_GET_REASON(e) == PKCS12_R_MAC_VERIFY_FAILURE;
}

} // namespace

PFXDecodificado DecodificarPFX(std::string_view dados, std::string_view senha) {
    const std::string prefixo = "PFXDataToCertContextWinApi: ";
    const std::string senhaTexto(senha);
    // Primeiro no contexto padrão: um PFX atual (AES e PBKDF2) abre nele, e o certificado e a chave
    // já saem prontos para o uso. Só um PFX com algoritmos legados (RC2, como o Windows exporta) vai
    // para o contexto com o provedor "legacy", e de lá é recodificado para o padrão.
    PFXLido lido = LerPKCS12(dados, senhaTexto.c_str());
    bool legado = false;
    if (!lido.valido) {
        ERR_clear_error();
        throw EFiscalDFeException(prefixo + "DadosPFX informado não são válidos");
    }
    if (!lido.ok) {
        if (SenhaErrada()) {
            ERR_clear_error();
            throw EFiscalDFeException(prefixo + "Senha informada está errada");
        }
        ERR_clear_error();
        static std::mutex trava; // o contexto PKCS#12 é compartilhado
        std::lock_guard lk(trava);
        ContextoDaThread troca(ContextoPKCS12());
        lido = LerPKCS12(dados, senhaTexto.c_str());
        if (!lido.ok) {
            if (SenhaErrada()) {
                ERR_clear_error();
                throw EFiscalDFeException(prefixo + "Senha informada está errada");
            }
            const std::string erro = UltimoErro();
            throw EFiscalDFeException(prefixo + "Falha em \"PFXImportCertStore\" Erro: " + erro);
        }
        legado = true;
    }
    if (!lido.chave || !lido.certificado)
        throw EFiscalDFeException(prefixo + "Falha ao localizar o Certificado com a Chave Privada.");

    PFXDecodificado r;
    if (!legado) {
        r.certificado = std::move(lido.certificado);
        r.chave = std::move(lido.chave);
        if (lido.cadeia)
            while (sk_X509_num(lido.cadeia.get()) > 0)
                r.cadeia.emplace_back(sk_X509_shift(lido.cadeia.get()));
        return r;
    }
    r.certificado = RecodificarX509(lido.certificado.get());
    r.chave = RecodificarChave(lido.chave.get());
    if (!r.certificado || !r.chave)
        throw EFiscalDFeException(prefixo + "Falha ao localizar o Certificado com a Chave Privada.");
    if (lido.cadeia)
        for (int i = 0; i < sk_X509_num(lido.cadeia.get()); ++i)
            if (auto c = RecodificarX509(sk_X509_value(lido.cadeia.get(), i)))
                r.cadeia.push_back(std::move(c));
    return r;
}

} // namespace quenvar::security::ossl
