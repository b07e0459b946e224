// SPDX-License-Identifier: Apache-2.0
// Certificados A3: tokens e cartões PKCS#11 através da libp11 (uso interno do provedor).
#pragma once

#include "security/OpenSSLComum.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct PKCS11_cert_st;
struct PKCS11_slot_st;

namespace quenvar::security {

struct TModuloPKCS11;

/// Um certificado encontrado num token.
struct TCertificadoToken {
    ossl::X509Ptr certificado;
    PKCS11_cert_st* objeto = nullptr; ///< do contexto do módulo (vive o processo todo)
    PKCS11_slot_st* slot = nullptr;
    TModuloPKCS11* modulo = nullptr;
};

/// Os módulos PKCS#11 carregados pelo processo. Cada módulo é carregado uma vez e nunca
/// descarregado (os objetos dos tokens ficam válidos enquanto um certificado estiver em uso).
/// Todas as operações passam pela trava do processo.
class TTokensPKCS11 {
public:
    static TTokensPKCS11& Instancia();
    std::recursive_mutex& Trava() { return FTrava; }

    /// Certificados de todos os tokens presentes, na ordem módulo → slot → objeto.
    /// Um módulo que não carrega é pulado.
    std::vector<TCertificadoToken> Listar(const std::vector<std::string>& modulos);

    /// Apresenta o PIN ao token. Lança EFiscalDFeException com a mensagem de PIN errado,
    /// PIN bloqueado ou "Falha ao Definir PIN do Certificado. Erro: XXXXXXXX".
    void DefinirPIN(PKCS11_slot_st* slot, const std::string& pin);
    /// Encerra a sessão autenticada do token (ignora falhas).
    void LimparPIN(PKCS11_slot_st* slot);
    /// A chave privada do certificado (exige PIN já apresentado); nula se não encontrar.
    ossl::EVP_PKEYPtr ChavePrivada(PKCS11_cert_st* cert);
    /// Marca os slots do módulo como em uso por um certificado carregado (não são reenumerados).
    void Reter(TModuloPKCS11* m);
    void Soltar(TModuloPKCS11* m);
    /// Verifica se o token do slot ainda está presente.
    bool Presente(PKCS11_slot_st* slot);

private:
    TTokensPKCS11() = default;
    using Modulo = TModuloPKCS11;
    Modulo* Carregar(const std::string& caminho);
    std::recursive_mutex FTrava;
    std::vector<std::unique_ptr<Modulo>> FModulos;
};

/// A mensagem para um código de retorno PKCS#11 do login (0 = sem erro: texto vazio).
std::string MensagemErroPIN(unsigned long ckr);

} // namespace quenvar::security
