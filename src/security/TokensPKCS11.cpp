// SPDX-License-Identifier: Apache-2.0
// Acesso aos tokens PKCS#11 com a libp11.
#include "security/TokensPKCS11.h"

#include "security/Excecoes.h"

#include <cstdio>
#include <libp11.h>
#include <openssl/err.h>

namespace quenvar::security {

// One loaded PKCS#11 module, looked up by its path. `slots` and `nslots` describe the slot array
// from the last enumeration, which belongs to `ctx`. `Listar` is the only code that replaces that
// array.
struct TModuloPKCS11 {
    std::string caminho;
    PKCS11_CTX* ctx = nullptr;
    PKCS11_SLOT* slots = nullptr;
    unsigned int nslots = 0;
    int emUso = 0; ///< certificados carregados que apontam para os slots atuais
};

// A function-local static gives one shared instance per process, built on the first call. The
// constructor is private, so this is the only way to reach the module list.
TTokensPKCS11& TTokensPKCS11::Instancia() {
    static TTokensPKCS11 inst;
    return inst;
}

// Called only from `Listar`, which already holds `FTrava`. A path already loaded returns its
// existing entry, so each path gets exactly one context. A failed load records nothing, so the
// same path is tried again on the next `Listar`.
TModuloPKCS11* TTokensPKCS11::Carregar(const std::string& caminho) {
    for (auto& m : FModulos)
        if (m->caminho == caminho)
            return m.get();
    PKCS11_CTX* ctx = PKCS11_CTX_new();
    if (!ctx)
        return nullptr;
    if (PKCS11_CTX_load(ctx, caminho.c_str()) != 0) {
        PKCS11_CTX_free(ctx);
        // Discards the OpenSSL error-queue entries left by the failed load, so they do not show up
        // in a later, unrelated error check.
        ERR_clear_error();
        return nullptr;
    }
    // O contexto nunca é liberado: os certificados carregados apontam para os objetos dele, e
    // descarregar módulos PKCS#11 na saída do processo derruba alguns deles.
    FModulos.push_back(std::make_unique<Modulo>(Modulo{caminho, ctx, nullptr, 0}));
    return FModulos.back().get();
}

std::vector<TCertificadoToken> TTokensPKCS11::Listar(const std::vector<std::string>& modulos) {
    std::lock_guard lk(FTrava);
    std::vector<TCertificadoToken> r;
    for (const auto& caminho : modulos) {
        Modulo* m = Carregar(caminho);
        if (!m)
            continue;
        // Enumera de novo (tokens inseridos ou retirados) só quando ninguém usa os slots atuais.
        if (m->slots && m->emUso == 0) {
            PKCS11_release_all_slots(m->ctx, m->slots, m->nslots);
            m->slots = nullptr;
            m->nslots = 0;
        }
        // Runs when the slots were just released or were never enumerated. While `emUso` is above
        // zero, the old array is kept and its tokens are listed as they were. A failed enumeration
        // leaves the module with no slots and skips it.
        if (!m->slots && PKCS11_enumerate_slots(m->ctx, &m->slots, &m->nslots) != 0) {
            m->slots = nullptr;
            m->nslots = 0;
            ERR_clear_error();
            continue;
        }
        for (unsigned int i = 0; i < m->nslots; ++i) {
            PKCS11_SLOT* slot = &m->slots[i];
            // A slot with no token, or with an uninitialized token, has no certificates to offer.
            if (!slot->token || !slot->token->initialized)
                continue;
            PKCS11_CERT* certs = nullptr;
            unsigned int ncerts = 0;
            // The certificate array lives inside the slot's token. The `objeto` pointers handed
            // out below therefore stay usable only while these slots are not released, which is
            // what `Reter` prevents.
            if (PKCS11_enumerate_certs(slot->token, &certs, &ncerts) != 0) {
                ERR_clear_error();
                continue;
            }
            // Entries without an X509 are skipped. Each result holds its own copy of the
            // certificate, plus raw pointers to the libp11 certificate, its slot and its module.
            for (unsigned int j = 0; j < ncerts; ++j)
                if (certs[j].x509)
                    r.push_back({ossl::Copiar(certs[j].x509), &certs[j], slot, m});
        }
    }
    return r;
}

// Example: a code of 0x1234 gives "Falha ao Definir PIN do Certificado. Erro: 00001234". An empty
// result means success to the callers.
std::string MensagemErroPIN(unsigned long ckr) {
    switch (ckr) {
    case 0x000: // CKR_OK
    case 0x100: // CKR_USER_ALREADY_LOGGED_IN
        return {};
    case 0x0A0: // CKR_PIN_INCORRECT
        return "O cartão não pode ser acessado porque o PIN errado foi apresentado.";
    case 0x0A4: // CKR_PIN_LOCKED
        return "O cartão não pode ser acessado porque o número máximo de tentativas de entrada de PIN foi atingido";
    default: {
        char hexa[16];
        std::snprintf(hexa, sizeof hexa, "%08lX", ckr);
        return std::string("Falha ao Definir PIN do Certificado. Erro: ") + hexa;
    }
    }
}

// The slot pointer is dereferenced without a check, so it must not be null. If the token already
// reports a logged-in user session, the PIN is not sent again.
void TTokensPKCS11::DefinirPIN(PKCS11_slot_st* slot, const std::string& pin) {
    std::lock_guard lk(FTrava);
    if (!slot->token)
        throw EFiscalDFeException("Token do certificado não encontrado. Verifique se ele está conectado.");
    if (slot->token->userPinLocked)
        throw EFiscalDFeException(MensagemErroPIN(0x0A4));
    int logado = 0;
    if (PKCS11_is_logged_in(slot, 0, &logado) == 0 && logado)
        return;
    // Clears older errors so that, if the login fails, the loop below finds only errors raised by
    // this login.
    ERR_clear_error();
    if (PKCS11_login(slot, 0, pin.c_str()) == 0)
        return;
    // A libp11 põe o código CKR como motivo do erro.
    unsigned long ckr = 0;
    unsigned long e;
    // Drains the whole queue and keeps the reason from the first entry that belongs to the CKR
    // library. If there is none, 0x5 is used, which falls into the default message.
    while ((e = ERR_get_error()) != 0)
        if (ckr == 0 && ERR_GET_LIB(e) == ERR_get_CKR_code())
            ckr = ERR_GET_REASON(e);
    const std::string msg = MensagemErroPIN(ckr == 0 ? 0x5 /* CKR_GENERAL_ERROR */ : ckr);
    // Only a code that maps to an empty message reaches here without throwing. That happens when
    // the login itself reports the user as already logged in.
    if (!msg.empty())
        throw EFiscalDFeException(msg);
}

void TTokensPKCS11::LimparPIN(PKCS11_slot_st* slot) {
    std::lock_guard lk(FTrava);
    // A null slot, or a slot whose token is gone, has nothing to log out. Errors from the logout
    // are discarded either way.
    if (slot && slot->token)
        PKCS11_logout(slot);
    ERR_clear_error();
}

ossl::EVP_PKEYPtr TTokensPKCS11::ChavePrivada(PKCS11_cert_st* cert) {
    std::lock_guard lk(FTrava);
    // Either lookup can fail. Any failure gives a null pointer instead of an exception.
    PKCS11_KEY* chave = PKCS11_find_key(cert);
    EVP_PKEY* k = chave ? PKCS11_get_private_key(chave) : nullptr;
    ERR_clear_error();
    return ossl::EVP_PKEYPtr(k);
}

// Each `Reter` must be paired with a `Soltar`. While the count stays above zero, `Listar` keeps
// reusing this module's slot array instead of enumerating again.
void TTokensPKCS11::Reter(TModuloPKCS11* m) {
    std::lock_guard lk(FTrava);
    if (m)
        ++m->emUso;
}

// The count never goes below zero, so an extra `Soltar` has no effect.
void TTokensPKCS11::Soltar(TModuloPKCS11* m) {
    std::lock_guard lk(FTrava);
    if (m && m->emUso > 0)
        --m->emUso;
}

// Looks only at the token pointer held in the slot structure.
bool TTokensPKCS11::Presente(PKCS11_slot_st* slot) {
    std::lock_guard lk(FTrava);
    return slot && slot->token;
}

} // namespace quenvar::security
