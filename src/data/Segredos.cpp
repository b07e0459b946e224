// SPDX-License-Identifier: Apache-2.0
#include "data/Segredos.h"

#include "data/ErroBanco.h"

#include <QByteArray>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenvar::data {

namespace {

void IniciarSodium() {
    static const int resultado = sodium_init();
    if (resultado < 0)
        throw TErroBanco(QStringLiteral("Não foi possível iniciar a biblioteca de criptografia (libsodium)."));
}

/// Bytes que se apagam ao sair do escopo (senhas em claro e a chave).
struct TBytesSecretos {
    QByteArray dados;
    explicit TBytesSecretos(QByteArray b) : dados(std::move(b)) {}
    ~TBytesSecretos() {
        if (!dados.isEmpty())
            sodium_memzero(dados.data(), static_cast<size_t>(dados.size()));
    }
    TBytesSecretos(const TBytesSecretos&) = delete;
    TBytesSecretos& operator=(const TBytesSecretos&) = delete;
};

struct TFecharDescritor {
    void operator()(const int* fd) const {
        if (fd && *fd >= 0)
            ::close(*fd);
    }
};

QString ErroChave(const std::filesystem::path& caminho, const char* motivo) {
    return QStringLiteral("Chave de proteção de senhas inválida em %1: %2")
        .arg(QString::fromStdString(caminho.string()), QString::fromUtf8(motivo));
}

/// Lê a chave do usuário, criando-a (O_EXCL, 0600) se não existir.
std::array<unsigned char, crypto_secretbox_KEYBYTES> ChaveUsuario() {
    IniciarSodium();
    const auto caminho = CaminhoChaveUsuario();
    std::error_code ec;
    std::filesystem::create_directories(caminho.parent_path(), ec);
    if (!ec)
        std::filesystem::permissions(caminho.parent_path(), std::filesystem::perms::owner_all, ec);

    std::array<unsigned char, crypto_secretbox_KEYBYTES> chave{};
    int fd = ::open(caminho.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd >= 0) {
        std::unique_ptr<int, TFecharDescritor> dono(&fd);
        randombytes_buf(chave.data(), chave.size());
        if (::write(fd, chave.data(), chave.size()) != static_cast<ssize_t>(chave.size()) || ::fsync(fd) != 0) {
            sodium_memzero(chave.data(), chave.size());
            dono.reset();
            ::unlink(caminho.c_str());
            throw TErroBanco(ErroChave(caminho, "não foi possível gravar"));
        }
        return chave;
    }
    if (errno != EEXIST)
        throw TErroBanco(ErroChave(caminho, std::strerror(errno)));

    int leitura = ::open(caminho.c_str(), O_RDONLY | O_CLOEXEC);
    if (leitura < 0)
        throw TErroBanco(ErroChave(caminho, std::strerror(errno)));
    std::unique_ptr<int, TFecharDescritor> dono(&leitura);
    struct stat info {};
    if (::fstat(leitura, &info) != 0 || info.st_size != static_cast<off_t>(chave.size()))
        throw TErroBanco(ErroChave(caminho, "o arquivo deve ter exatamente 32 bytes"));
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        throw TErroBanco(ErroChave(caminho, "o arquivo pode ser lido por outros usuários (use chmod 600)"));
    if (::read(leitura, chave.data(), chave.size()) != static_cast<ssize_t>(chave.size()))
        throw TErroBanco(ErroChave(caminho, "leitura incompleta"));
    return chave;
}

} // namespace

QString HashSenha(const QString& senha) {
    IniciarSodium();
    TBytesSecretos clara(senha.toUtf8());
    std::array<char, crypto_pwhash_STRBYTES> hash{};
    if (crypto_pwhash_str(hash.data(), clara.dados.constData(), static_cast<unsigned long long>(clara.dados.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw TErroBanco(QStringLiteral("Memória insuficiente para calcular o hash da senha."));
    return QString::fromLatin1(hash.data());
}

bool EhHashSenha(const QString& guardado) {
    return guardado.startsWith(QLatin1String(crypto_pwhash_argon2id_STRPREFIX));
}

bool ConfereHashSenha(const QString& guardado, const QString& senha) {
    if (!EhHashSenha(guardado))
        return false;
    IniciarSodium();
    const QByteArray hash = guardado.toLatin1();
    TBytesSecretos clara(senha.toUtf8());
    return crypto_pwhash_str_verify(hash.constData(), clara.dados.constData(),
                                    static_cast<unsigned long long>(clara.dados.size())) == 0;
}

std::filesystem::path CaminhoChaveUsuario() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path base;
    if (xdg && *xdg) {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home && *home ? home : ".") / ".config";
    }
    return base / "quenvar" / "chave-senhas";
}

bool SenhaCertificadoProtegida(const QString& coluna) {
    return coluna.startsWith(QLatin1String(kPrefixoCifrado));
}

QString ProtegerSenhaCertificado(const QString& senha) {
    if (senha.isEmpty())
        return {};
    auto chave = ChaveUsuario();
    TBytesSecretos clara(senha.toUtf8());
    QByteArray saida(static_cast<int>(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + clara.dados.size(),
                     Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(saida.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(clara.dados.constData()),
                          static_cast<unsigned long long>(clara.dados.size()), nonce, chave.data());
    sodium_memzero(chave.data(), chave.size());
    return QLatin1String(kPrefixoCifrado) + QString::fromLatin1(saida.toBase64());
}

QString RevelarSenhaCertificado(const QString& coluna) {
    if (!SenhaCertificadoProtegida(coluna))
        return coluna;
    const auto base64 = coluna.mid(static_cast<int>(std::strlen(kPrefixoCifrado))).toLatin1();
    const auto decodificado = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray bytes = decodificado.decoded;
    if (!decodificado || bytes.size() < static_cast<int>(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        throw TErroBanco(QStringLiteral("A senha do certificado gravada no banco está danificada."));
    auto chave = ChaveUsuario();
    const auto* nonce = reinterpret_cast<const unsigned char*>(bytes.constData());
    const int tamanho = bytes.size() - static_cast<int>(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES);
    TBytesSecretos clara(QByteArray(tamanho, Qt::Uninitialized));
    const int r = crypto_secretbox_open_easy(
        reinterpret_cast<unsigned char*>(clara.dados.data()), nonce + crypto_secretbox_NONCEBYTES,
        static_cast<unsigned long long>(bytes.size()) - crypto_secretbox_NONCEBYTES, nonce, chave.data());
    sodium_memzero(chave.data(), chave.size());
    if (r != 0)
        throw TErroBanco(QStringLiteral("Não foi possível decifrar a senha do certificado: ela foi gravada com a chave "
                                        "de outro usuário ou computador. Digite a senha novamente e salve."));
    return QString::fromUtf8(clara.dados);
}

} // namespace quenvar::data
