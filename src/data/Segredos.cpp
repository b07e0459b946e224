// SPDX-License-Identifier: Apache-2.0
#include "data/Segredos.h"

#include "data/CaixaSecreta.h"
#include "data/ChaveEscritorio.h"
#include "data/ErroBanco.h"

#include <QByteArray>
#include <array>
#include <cstring>
#include <sodium.h>

namespace quenvar::data {

namespace {

/// A chave do usuário; criada (O_EXCL, 0600) só quando `criar` e ela não existir.
TChaveSecreta ChaveUsuario(bool criar) {
    // IniciarSodium runs first because randombytes_buf below needs libsodium initialized.
    IniciarSodium();
    const auto caminho = CaminhoChaveUsuario();
    // A fresh random key is kept only if CriarArquivoChave creates the file; otherwise the key
    // already on disk is read, so values sealed earlier stay readable.
    if (criar) {
        TChaveSecreta nova;
        randombytes_buf(nova.bytes.data(), nova.bytes.size());
        if (CriarArquivoChave(caminho, nova.bytes))
            return nova;
    } else if (!std::filesystem::exists(caminho)) {
        throw TErroBanco(QStringLiteral("Não foi possível decifrar a senha do certificado: ela foi gravada com a chave "
                                        "de outro usuário ou computador. Digite a senha novamente e salve."));
    }
    return LerArquivoChave(caminho);
}

} // namespace

// Each call uses a new salt, so the same password gives a different string every time; check it
// with ConfereHashSenha, not by comparing strings.
QString HashSenha(const QString& senha) {
    IniciarSodium();
    // The password is hashed as UTF-8 bytes, the same encoding ConfereHashSenha uses, so both
    // sides see identical input.
    TBytesSecretos clara(senha.toUtf8());
    std::array<char, crypto_pwhash_STRBYTES> hash{};
    // Any nonzero result from crypto_pwhash_str is reported as lack of memory.
    if (crypto_pwhash_str(hash.data(), clara.dados.constData(), static_cast<unsigned long long>(clara.dados.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw TErroBanco(QStringLiteral("Memória insuficiente para calcular o hash da senha."));
    // The encoded hash is ASCII and NUL-terminated inside the STRBYTES buffer, so fromLatin1 stops
    // at the terminator.
    return QString::fromLatin1(hash.data());
}

bool EhHashSenha(const QString& guardado) {
    // Only the argon2id prefix counts, so plaintext passwords and any other format give false.
    return guardado.startsWith(QLatin1String(crypto_pwhash_argon2id_STRPREFIX));
}

bool ConfereHashSenha(const QString& guardado, const QString& senha) {
    // Non-hash values are rejected before libsodium runs, so a legacy plaintext row never matches
    // here; VerificarLogin handles that case separately.
    if (!EhHashSenha(guardado))
        return false;
    IniciarSodium();
    const QByteArray hash = guardado.toLatin1();
    TBytesSecretos clara(senha.toUtf8());
    return crypto_pwhash_str_verify(hash.constData(), clara.dados.constData(),
                                    static_cast<unsigned long long>(clara.dados.size())) == 0;
}

std::filesystem::path CaminhoChaveUsuario() {
    return PastaChavesUsuario() / "chave-senhas";
}

bool SenhaCertificadoProtegida(const QString& coluna) {
    // Either prefix counts as protected; SenhaComChaveDoUsuario below accepts only the v1 one.
    return coluna.startsWith(QLatin1String(kPrefixoCifrado)) || coluna.startsWith(QLatin1String(kPrefixoEscritorio));
}

bool SenhaComChaveDoUsuario(const QString& coluna) {
    return coluna.startsWith(QLatin1String(kPrefixoCifrado));
}

QString ProtegerComChaveDoUsuario(const QString& senha) {
    // An empty password stays empty, so an unset column is never turned into ciphertext.
    if (senha.isEmpty())
        return {};
    const auto chave = ChaveUsuario(true);
    TBytesSecretos clara(senha.toUtf8());
    return QLatin1String(kPrefixoCifrado) + QString::fromLatin1(FecharCaixa(chave.bytes, clara.dados).toBase64());
}

QString RevelarSenhaCertificado(const QString& coluna) {
    // The office-key format is checked first and passed on whole, prefix included.
    if (coluna.startsWith(QLatin1String(kPrefixoEscritorio)))
        return RevelarComChaveEscritorio(coluna);
    // A value with neither prefix is legacy plaintext and is returned unchanged.
    if (!SenhaComChaveDoUsuario(coluna))
        return coluna;
    const auto base64 = coluna.mid(static_cast<int>(std::strlen(kPrefixoCifrado))).toLatin1();
    // AbortOnBase64DecodingErrors makes malformed Base64 fail outright instead of decoding part of
    // it.
    const auto decodificado = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    // A sealed value must hold at least a nonce plus a MAC; with libsodium's 24-byte nonce and
    // 16-byte MAC, anything under 40 bytes is rejected as damaged before the key file is opened.
    if (!decodificado ||
        decodificado.decoded.size() < static_cast<int>(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        throw TErroBanco(QStringLiteral("A senha do certificado gravada no banco está danificada."));
    // criar is false so reading never creates a key: a new key could not open an existing value
    // anyway.
    const auto chave = ChaveUsuario(false);
    auto clara = AbrirCaixa(chave.bytes, decodificado.decoded);
    // A failed open (wrong key or altered bytes) gives the same retype message as a missing key
    // file.
    if (!clara)
        throw TErroBanco(QStringLiteral("Não foi possível decifrar a senha do certificado: ela foi gravada com a chave "
                                        "de outro usuário ou computador. Digite a senha novamente e salve."));
    TBytesSecretos segura(std::move(*clara));
    return QString::fromUtf8(segura.dados);
}

} // namespace quenvar::data
