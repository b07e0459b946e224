// SPDX-License-Identifier: Apache-2.0
// Provedores de certificado da fachada: o base (sem plataforma) e o de OpenSSL (A1 em PFX, A3 em PKCS#11).
#pragma once

#include "security/DadosCertificado.h"
#include "security/OpenSSLComum.h"
#include "security/Tipos.h"

#include <string>
#include <string_view>
#include <vector>

struct PKCS11_cert_st;
struct PKCS11_slot_st;

namespace quenvar::security {
struct TModuloPKCS11;
}

namespace quenvar::security {

class TDFeSSL;

/// Base dos provedores: as operações que precisam de plataforma falham com "não suportado em".
class TDFeSSLCryptClass {
public:
    explicit TDFeSSLCryptClass(TDFeSSL& ssl) : FSSL(ssl) {}
    virtual ~TDFeSSLCryptClass() = default;
    virtual std::string NomeClasse() const { return "TDFeSSLCryptClass"; }

    virtual void CarregarCertificadoDeArquivoPFX();
    virtual void CarregarCertificadoDeURLPFX();
    virtual void CarregarCertificadoDeDadosPFX();
    virtual void CarregarCertificadoDeNumeroSerie();
    virtual void LerInfoCertificadoCarregado() {}
    virtual void Clear();
    virtual std::string CalcHash(std::string_view dados, TSSLDgst digest, TSSLHashOutput saida, bool assina);
    virtual void DescarregarCertificado();
    virtual void LerCertificadosStore();

    /// Certificado, chave e cadeia para o TLS e o assinador (nulos se nada carregado).
    virtual X509* Certificado() const { return nullptr; }
    virtual EVP_PKEY* ChavePrivada() const { return nullptr; }
    virtual std::vector<X509*> Cadeia() const { return {}; }

    TDadosCertificado DadosCertificado;
    TListaCertificados ListaCertificados;
    bool CertificadoLido = false;

protected:
    [[noreturn]] void NaoSuportado(const std::string& operacao) const;
    TDFeSSL& FSSL;
};

/// Provedor de OpenSSL: A1 no repositório de PFX, A3 nos tokens PKCS#11.
class TDFeOpenSSL : public TDFeSSLCryptClass {
public:
    using TDFeSSLCryptClass::TDFeSSLCryptClass;
    ~TDFeOpenSSL() override;
    std::string NomeClasse() const override { return "TDFeOpenSSL"; }

    void CarregarCertificadoDeArquivoPFX() override;
    void CarregarCertificadoDeURLPFX() override;
    void CarregarCertificadoDeDadosPFX() override;
    void CarregarCertificadoDeNumeroSerie() override;
    void LerInfoCertificadoCarregado() override;
    std::string CalcHash(std::string_view dados, TSSLDgst digest, TSSLHashOutput saida, bool assina) override;
    void DescarregarCertificado() override;
    void LerCertificadosStore() override;

    X509* Certificado() const override { return FCertificado.get(); }
    EVP_PKEY* ChavePrivada() const override { return FChave.get(); }
    std::vector<X509*> Cadeia() const override;

private:
    void Liberar();
    ossl::X509Ptr FCertificado;
    ossl::EVP_PKEYPtr FChave;
    std::vector<ossl::X509Ptr> FCadeia;
    PKCS11_cert_st* FCertToken = nullptr;
    PKCS11_slot_st* FSlot = nullptr;
    TModuloPKCS11* FModulo = nullptr;
};

/// Nome de um algoritmo de resumo ("SHA1", "SHA256"...).
std::string NomeDigest(TSSLDgst d);

} // namespace quenvar::security
