// SPDX-License-Identifier: Apache-2.0
// Posse RAII dos objetos do OpenSSL e utilitários de codificação (uso interno da camada).
#pragma once

#include <memory>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <string>
#include <string_view>
#include <vector>

namespace quenvar::security::ossl {

template <auto F> struct Liberar {
    template <typename T> void operator()(T* p) const { F(p); }
};

using X509Ptr = std::unique_ptr<X509, Liberar<X509_free>>;
using EVP_PKEYPtr = std::unique_ptr<EVP_PKEY, Liberar<EVP_PKEY_free>>;
using BIOPtr = std::unique_ptr<BIO, Liberar<BIO_free_all>>;
using PKCS12Ptr = std::unique_ptr<PKCS12, Liberar<PKCS12_free>>;
using EVP_MD_CTXPtr = std::unique_ptr<EVP_MD_CTX, Liberar<EVP_MD_CTX_free>>;
using EVP_PKEY_CTXPtr = std::unique_ptr<EVP_PKEY_CTX, Liberar<EVP_PKEY_CTX_free>>;

inline void LiberarPilhaX509(STACK_OF(X509) * p) {
    sk_X509_pop_free(p, X509_free);
}
using PilhaX509Ptr = std::unique_ptr<STACK_OF(X509), Liberar<LiberarPilhaX509>>;

/// Texto da última falha do OpenSSL (e esvazia a fila de erros).
std::string UltimoErro();
std::string Base64(std::string_view bytes);
std::string Hexa(std::string_view bytes);
/// DER de um certificado.
std::string DER(X509* cert);
/// Cópia de um certificado (contador de referência).
X509Ptr Copiar(X509* cert);
/// Certificado a partir de PEM; nulo se não der.
X509Ptr LerPEM(std::string_view pem);
std::string EscreverPEM(X509* cert);

/// Resultado da decodificação de um PFX.
struct PFXDecodificado {
    X509Ptr certificado;
    EVP_PKEYPtr chave;
    std::vector<X509Ptr> cadeia;
};

/// Decodifica um PKCS#12. O provedor "legacy" do OpenSSL (RC2-40, 3DES, dos PFX exportados pelo
/// Windows) é carregado num contexto próprio usado só aqui; chave e certificados são
/// recodificados no contexto padrão, onde o TLS nunca vê algoritmos legados.
/// Lança EFiscalDFeException com as mensagens de dados inválidos, senha errada ou sem chave.
PFXDecodificado DecodificarPFX(std::string_view dados, std::string_view senha);

} // namespace quenvar::security::ossl
