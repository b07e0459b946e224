// SPDX-License-Identifier: Apache-2.0
#include "workspace/manifestacao/ColocarArquivo.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace quenvar::workspace {

namespace {

// Closes the descriptor when it leaves scope unless it is -1, so every early return releases what
// was opened.
struct Descritor {
    int fd = -1;
    ~Descritor() {
        if (fd >= 0)
            ::close(fd);
    }
};

// Stores the message only when the caller passed a target; always returns false so callers can
// return it directly.
bool Falhar(QString* erro, const QString& texto) {
    if (erro)
        *erro = texto;
    return false;
}

// Common errno values get short Portuguese texts; any other code falls back to the C library
// message.
QString Motivo(int codigo) {
    switch (codigo) {
    case EEXIST:
        return QStringLiteral("o arquivo já existe");
    case ENOENT:
        return QStringLiteral("arquivo ou pasta inexistente");
    case EACCES:
    case EPERM:
        return QStringLiteral("sem permissão");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("disco cheio");
    default:
        return QString::fromLocal8Bit(std::strerror(codigo));
    }
}

// Retries after partial writes and after EINTR. A zero-byte write counts as failure, so the loop
// cannot spin forever.
bool EscreverTudo(int fd, const char* dados, ssize_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, dados, static_cast<size_t>(n));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        dados += w;
        n -= w;
    }
    return true;
}

} // namespace

bool ColocarArquivo(const std::filesystem::path& origem, const std::filesystem::path& destino, QString* erro) {
    const QString nomeOrigem = QString::fromStdString(origem.string());
    const QString nomeDestino = QString::fromStdString(destino.string());
    Descritor de{::open(origem.c_str(), O_RDONLY | O_CLOEXEC)};
    if (de.fd < 0)
        return Falhar(erro, QStringLiteral("Não foi possível ler %1: %2").arg(nomeOrigem, Motivo(errno)));
    // With O_EXCL, an existing destination makes open fail with EEXIST. That path returns before
    // the unlink below, so the existing file is left untouched.
    Descritor para{::open(destino.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644)};
    if (para.fd < 0)
        return Falhar(erro, QStringLiteral("Não foi possível criar %1: %2").arg(nomeDestino, Motivo(errno)));
    char bloco[65536];
    int codigo = 0;
    for (;;) {
        const ssize_t n = ::read(de.fd, bloco, sizeof bloco);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || (n > 0 && !EscreverTudo(para.fd, bloco, n))) {
            // A failed write can leave errno at 0 (a zero-byte write), so EIO is used to keep
            // `codigo` nonzero.
            codigo = errno ? errno : EIO;
            break;
        }
        if (n == 0)
            break;
    }
    // Data is flushed to disk before success is reported; an fsync or close error still counts as
    // a failed copy.
    if (codigo == 0 && ::fsync(para.fd) != 0)
        codigo = errno;
    if (::close(para.fd) != 0 && codigo == 0)
        codigo = errno;
    // Marks the descriptor closed so the destructor does not close it a second time.
    para.fd = -1;
    if (codigo != 0) {
        ::unlink(destino.c_str()); // nada pela metade
        return Falhar(erro, QStringLiteral("Não foi possível gravar %1: %2").arg(nomeDestino, Motivo(codigo)));
    }
    return true;
}

} // namespace quenvar::workspace
