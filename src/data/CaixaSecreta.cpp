// SPDX-License-Identifier: Apache-2.0
#include "data/CaixaSecreta.h"

#include "data/ErroBanco.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenvar::data {

// The static_assert keeps TChave exactly as long as crypto_secretbox needs, so its data() can go
// straight to the secretbox calls without copying.
static_assert(kTamanhoChave == crypto_secretbox_KEYBYTES);

namespace {

// Deleter for a std::unique_ptr that holds the address of a local descriptor variable: it closes
// the descriptor when the owner is reset or leaves scope, and skips null pointers and negative
// descriptors.
struct TFecharDescritor {
    void operator()(const int* fd) const {
        if (fd && *fd >= 0)
            ::close(*fd);
    }
};

// Every key-file error goes through here, so the message always names the path and then the
// reason.
QString ErroChave(const std::filesystem::path& caminho, const QString& motivo) {
    return QStringLiteral("Arquivo de chave inválido em %1: %2").arg(QString::fromStdString(caminho.string()), motivo);
}

// Failures are only recorded in ec and ignored, so a folder that cannot be made shows up later
// when open fails. The permission change to 0700 runs only when create_directories reports no
// error, and that includes a folder that already existed.
void PrepararPasta(const std::filesystem::path& caminho) {
    std::error_code ec;
    std::filesystem::create_directories(caminho.parent_path(), ec);
    if (!ec)
        std::filesystem::permissions(caminho.parent_path(), std::filesystem::perms::owner_all, ec);
}

/// Escreve tudo e leva ao disco; falso se não conseguir.
bool EscreverTudo(int fd, const TChave& chave) {
    // A short write counts as failure, and fsync must succeed too, so a true result means the
    // whole key has reached the disk before the caller returns or renames.
    return ::write(fd, chave.data(), chave.size()) == static_cast<ssize_t>(chave.size()) && ::fsync(fd) == 0;
}

} // namespace

// The static local runs sodium_init only once per process. Later calls just check the stored
// result, so a failed start keeps throwing on every call.
void IniciarSodium() {
    static const int resultado = sodium_init();
    if (resultado < 0)
        throw TErroBanco(QStringLiteral("Não foi possível iniciar a biblioteca de criptografia (libsodium)."));
}

// Zeroes the buffer before QByteArray releases it.
TBytesSecretos::~TBytesSecretos() {
    if (!dados.isEmpty())
        sodium_memzero(dados.data(), static_cast<size_t>(dados.size()));
}

TChaveSecreta::~TChaveSecreta() {
    sodium_memzero(bytes.data(), bytes.size());
}

// The output is the nonce followed by the MAC and the ciphertext, so it is always NONCEBYTES +
// MACBYTES longer than the input. With libsodium's 24 and 16, a 10-byte input gives 50 bytes.
QByteArray FecharCaixa(const TChave& chave, const QByteArray& clara) {
    IniciarSodium();
    QByteArray saida(static_cast<int>(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + clara.size(),
                     Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(saida.data());
    // A new random nonce on every call means one key can seal many values without repeating a
    // nonce.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(clara.constData()),
                          static_cast<unsigned long long>(clara.size()), nonce, chave.data());
    return saida;
}

std::optional<QByteArray> AbrirCaixa(const TChave& chave, const QByteArray& caixa) {
    IniciarSodium();
    // Anything shorter than the nonce plus the MAC cannot be a box. The clear length is the total
    // minus both, so 50 bytes give 10.
    constexpr int kMinimo = static_cast<int>(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES);
    if (caixa.size() < kMinimo)
        return std::nullopt;
    const auto* nonce = reinterpret_cast<const unsigned char*>(caixa.constData());
    QByteArray clara(caixa.size() - kMinimo, Qt::Uninitialized);
    // The MAC and ciphertext start after the nonce, so their length is the total minus NONCEBYTES.
    // A non-zero result means a wrong key or altered bytes.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(clara.data()), nonce + crypto_secretbox_NONCEBYTES,
                                   static_cast<unsigned long long>(caixa.size()) - crypto_secretbox_NONCEBYTES, nonce,
                                   chave.data()) != 0) {
        // Wipes whatever the failed open may have written before the buffer is dropped.
        sodium_memzero(clara.data(), static_cast<size_t>(clara.size()));
        return std::nullopt;
    }
    return clara;
}

TChaveSecreta LerArquivoChave(const std::filesystem::path& caminho) {
    TChaveSecreta chave;
    // O_CLOEXEC keeps the descriptor out of any child process the program starts.
    int leitura = ::open(caminho.c_str(), O_RDONLY | O_CLOEXEC);
    if (leitura < 0)
        throw TErroBanco(ErroChave(caminho, QString::fromLocal8Bit(std::strerror(errno))));
    // From here on, every throw closes the descriptor through the owner.
    std::unique_ptr<int, TFecharDescritor> dono(&leitura);
    struct stat info {};
    // The file size must equal the key length exactly. A longer or shorter file is rejected before
    // anything is read.
    if (::fstat(leitura, &info) != 0 || info.st_size != static_cast<off_t>(chave.bytes.size()))
        throw TErroBanco(ErroChave(caminho, QStringLiteral("o arquivo deve ter exatamente 32 bytes")));
    // Any group or other permission bit rejects the file, so 0600 and 0400 pass while 0640 fails.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        throw TErroBanco(
            ErroChave(caminho, QStringLiteral("o arquivo pode ser lido por outros usuários (use chmod 600)")));
    // The key is taken in a single read, and a short read counts as failure.
    if (::read(leitura, chave.bytes.data(), chave.bytes.size()) != static_cast<ssize_t>(chave.bytes.size()))
        throw TErroBanco(ErroChave(caminho, QStringLiteral("leitura incompleta")));
    return chave;
}

bool CriarArquivoChave(const std::filesystem::path& caminho, const TChave& chave) {
    PrepararPasta(caminho);
    // O_EXCL makes open fail when the path exists, so a key file is never overwritten here. The
    // 0600 mode applies to the newly created file.
    int fd = ::open(caminho.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        // An existing file is not an error here: returning false lets the caller decide what to
        // do.
        if (errno == EEXIST)
            return false;
        throw TErroBanco(ErroChave(caminho, QString::fromLocal8Bit(std::strerror(errno))));
    }
    std::unique_ptr<int, TFecharDescritor> dono(&fd);
    if (!EscreverTudo(fd, chave)) {
        // The descriptor is closed first and the partial file removed, so a failed write leaves no
        // truncated key behind.
        dono.reset();
        ::unlink(caminho.c_str());
        throw TErroBanco(ErroChave(caminho, QStringLiteral("não foi possível gravar")));
    }
    return true;
}

void SubstituirArquivoChave(const std::filesystem::path& caminho, const TChave& chave) {
    PrepararPasta(caminho);
    // The temporary file sits next to the target, so rename stays on the same filesystem. mkostemp
    // replaces the XXXXXX in this buffer, which is why a mutable std::string is used.
    std::string temporario = caminho.string() + ".XXXXXX";
    int fd = ::mkostemp(temporario.data(), O_CLOEXEC); // mkostemp cria com 0600
    if (fd < 0)
        throw TErroBanco(ErroChave(caminho, QString::fromLocal8Bit(std::strerror(errno))));
    std::unique_ptr<int, TFecharDescritor> dono(&fd);
    // rename runs only after the data is synced, so readers see either the old key or the new one,
    // never a partial file.
    if (!EscreverTudo(fd, chave) || ::rename(temporario.c_str(), caminho.c_str()) != 0) {
        dono.reset();
        ::unlink(temporario.c_str());
        throw TErroBanco(ErroChave(caminho, QStringLiteral("não foi possível gravar")));
    }
}

// Uses XDG_CONFIG_HOME when it is set and not empty, otherwise HOME/.config, and a relative
// ./.config when HOME is also missing. The result always ends in quenvar.
std::filesystem::path PastaChavesUsuario() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path base;
    if (xdg && *xdg) {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home && *home ? home : ".") / ".config";
    }
    return base / "quenvar";
}

} // namespace quenvar::data
