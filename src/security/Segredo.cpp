// SPDX-License-Identifier: Apache-2.0
// Texto secreto que se apaga e senha embaralhada em memória.
#include "security/Segredo.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <openssl/crypto.h>

namespace quenvar::security {

// OPENSSL_cleanse overwrites the bytes in a way the compiler will not optimise away, and then the
// string is emptied.
void ApagarTexto(std::string& texto) {
    if (!texto.empty())
        OPENSSL_cleanse(texto.data(), texto.size());
    texto.clear();
}

// The moved-from string is wiped as well, in case it still holds its own copy of the characters.
TSegredo::TSegredo(TSegredo&& o) noexcept : FTexto(std::move(o.FTexto)) {
    ApagarTexto(o.FTexto);
}

// The old secret is zeroed before it is overwritten by the copy.
TSegredo& TSegredo::operator=(const TSegredo& o) {
    if (this != &o) {
        ApagarTexto(FTexto);
        FTexto = o.FTexto;
    }
    return *this;
}

TSegredo& TSegredo::operator=(TSegredo&& o) noexcept {
    if (this != &o) {
        ApagarTexto(FTexto);
        FTexto = std::move(o.FTexto);
        ApagarTexto(o.FTexto);
    }
    return *this;
}

TSegredo::~TSegredo() {
    ApagarTexto(FTexto);
}

void TSegredo::Limpar() {
    ApagarTexto(FTexto);
}

TSenhaEmbaralhada::~TSenhaEmbaralhada() {
    Limpar();
}

// Each byte is XORed with the key byte at the same position modulo the key length. A byte equal to
// its key byte is left as it is, so no NUL byte is produced. For example, with key "1", 'a' (0x61)
// becomes 'P' (0x50), and combining again restores 'a'.
void TSenhaEmbaralhada::Combinar(std::string& dados, const std::string& chave) {
    if (chave.empty())
        return;
    for (size_t i = 0; i < dados.size(); ++i) {
        const char k = chave[i % chave.size()];
        if (dados[i] != k)
            dados[i] = static_cast<char>(dados[i] ^ k);
    }
}

void TSenhaEmbaralhada::Definir(std::string_view senha) {
    Limpar();
    const auto agora = std::chrono::system_clock::now();
    // The key comes from the local clock, for example 14:05:09.042 gives "140509042". An empty key
    // leaves the data unchanged.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(agora.time_since_epoch()).count() % 1000;
    const std::time_t t = std::chrono::system_clock::to_time_t(agora);
    std::tm tm{};
    localtime_r(&t, &tm);
    char chave[16];
    std::snprintf(chave, sizeof chave, "%02d%02d%02d%03d", tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    FChave = chave;
    FDados.assign(senha);
    Combinar(FDados, FChave);
}

// The cleartext is decoded into a copy that is wiped once the TSegredo holds it.
TSegredo TSenhaEmbaralhada::Ler() const {
    std::string claro = FDados;
    Combinar(claro, FChave);
    TSegredo s(claro);
    ApagarTexto(claro);
    return s;
}

void TSenhaEmbaralhada::Limpar() {
    ApagarTexto(FDados);
    FChave.clear();
}

} // namespace quenvar::security
