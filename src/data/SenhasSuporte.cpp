// SPDX-License-Identifier: Apache-2.0
#include "data/SenhasSuporte.h"

#include "data/ArquivoIni.h"
#include "data/ErroBanco.h"
#include "data/Segredos.h"

namespace quenvar::data {

namespace {

// All support passwords live in the [SUPORTE] section.
QString Secao() {
    return QStringLiteral("SUPORTE");
}
// Slot number becomes the key name, e.g. Chave(2) gives SENHA2.
QString Chave(int numero) {
    return QStringLiteral("SENHA%1").arg(numero);
}

} // namespace

bool SenhaSuporteConfere(const std::filesystem::path& configIni, const QString& senha) {
    // An empty password is refused before the file is read, so an empty input never matches an
    // unset slot.
    if (senha.isEmpty())
        return false;
    const auto ini = TArquivoIni::Ler(configIni);
    // Every slot is tried in order, and the first match wins; a slot whose value is not an
    // Argon2id hash never matches.
    for (int n = 1; n <= kQuantidadeSenhasSuporte; ++n)
        if (ConfereHashSenha(ini.Valor(Secao(), Chave(n)), senha))
            return true;
    return false;
}

bool SenhaSuporteDefinida(const std::filesystem::path& configIni) {
    const auto ini = TArquivoIni::Ler(configIni);
    // Any non-empty value counts as defined, even one that is not a hash.
    for (int n = 1; n <= kQuantidadeSenhasSuporte; ++n)
        if (!ini.Valor(Secao(), Chave(n)).isEmpty())
            return true;
    return false;
}

void DefinirSenhaSuporte(const std::filesystem::path& configIni, int numero, const QString& senha) {
    // The range check matches kQuantidadeSenhasSuporte, which is 2.
    if (numero < 1 || numero > kQuantidadeSenhasSuporte)
        throw TErroBanco(QStringLiteral("O número da senha de suporte deve ser 1 ou 2."));
    if (senha.isEmpty())
        throw TErroBanco(QStringLiteral("A senha de suporte não pode ser vazia."));
    // The whole file is read and written back, so other sections survive; setting an existing slot
    // replaces its old hash.
    auto ini = TArquivoIni::Ler(configIni);
    ini.Definir(Secao(), Chave(numero), HashSenha(senha));
    ini.Gravar(configIni);
}

} // namespace quenvar::data
