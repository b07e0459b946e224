// SPDX-License-Identifier: Apache-2.0
// Peças comuns das chaves do programa (libsodium): cifragem autenticada com nonce novo a cada vez,
// bytes que se apagam da memória e arquivos de chave só do dono (modo 0600).
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <filesystem>
#include <optional>

namespace quenvar::data {

inline constexpr size_t kTamanhoChave = 32;
using TChave = std::array<unsigned char, kTamanhoChave>;

/// Inicia a libsodium (uma vez). Lança TErroBanco se não puder.
void IniciarSodium();

/// Bytes que se apagam ao sair do escopo (senhas em claro e chaves).
struct TBytesSecretos {
    QByteArray dados;
    explicit TBytesSecretos(QByteArray b) : dados(std::move(b)) {}
    ~TBytesSecretos();
    TBytesSecretos(const TBytesSecretos&) = delete;
    TBytesSecretos& operator=(const TBytesSecretos&) = delete;
};

/// Chave que se apaga ao sair do escopo.
struct TChaveSecreta {
    TChave bytes{};
    TChaveSecreta() = default;
    ~TChaveSecreta();
    TChaveSecreta(const TChaveSecreta& outra) : bytes(outra.bytes) {}
    TChaveSecreta& operator=(const TChaveSecreta& outra) {
        bytes = outra.bytes;
        return *this;
    }
};

/// nonce‖caixa (crypto_secretbox) dos bytes claros.
QByteArray FecharCaixa(const TChave& chave, const QByteArray& clara);
/// Os bytes claros de nonce‖caixa; vazio se a chave não abrir a caixa ou os bytes estiverem danificados.
std::optional<QByteArray> AbrirCaixa(const TChave& chave, const QByteArray& caixa);

/// Lê um arquivo de exatamente 32 bytes que só o dono lê. Lança TErroBanco com o caminho e o motivo.
TChaveSecreta LerArquivoChave(const std::filesystem::path& caminho);
/// Cria o arquivo (O_EXCL, 0600, pasta 0700) com a chave. Devolve falso se ele já existir; lança
/// TErroBanco em outra falha (sem deixar arquivo pela metade).
bool CriarArquivoChave(const std::filesystem::path& caminho, const TChave& chave);
/// Grava a chave no arquivo, substituindo o anterior de uma vez (temporário 0600 e rename).
void SubstituirArquivoChave(const std::filesystem::path& caminho, const TChave& chave);

/// $XDG_CONFIG_HOME/quenvar (padrão ~/.config/quenvar): onde ficam as chaves do usuário.
std::filesystem::path PastaChavesUsuario();

} // namespace quenvar::data
