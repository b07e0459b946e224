// SPDX-License-Identifier: Apache-2.0
#include "workspace/ArquivosDocumentos.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenvar::workspace {

namespace fs = std::filesystem;

namespace {

/// Descritor que se fecha sozinho.
class TDescritor {
public:
    explicit TDescritor(int fd) : FFd(fd) {}
    ~TDescritor() {
        if (FFd >= 0)
            ::close(FFd);
    }
    TDescritor(const TDescritor&) = delete;
    TDescritor& operator=(const TDescritor&) = delete;
    int fd() const { return FFd; }
    /// Fecha agora e devolve o resultado do close (erros de escrita adiada aparecem aqui).
    int Fechar() {
        const int r = ::close(FFd);
        FFd = -1;
        return r;
    }

private:
    int FFd;
};

QString TextoErro(int erro) {
    return QString::fromLocal8Bit(std::strerror(erro));
}

QString Caminho(const fs::path& p) {
    return QString::fromStdString(p.string());
}

} // namespace

fs::path PastaDocumentos(const QString& pasta, const fs::path& pastaAplicacao) {
    if (pasta.trimmed().isEmpty())
        return pastaAplicacao / "XML";
    return fs::path(pasta.toStdString());
}

QString NomeArquivoDocumento(const QString& chave, bool cte) {
    return chave.trimmed() + (cte ? QStringLiteral("-cte.xml") : QStringLiteral("-nfe.xml"));
}

TResultadoColocacao ColocarDocumento(const fs::path& origem, const fs::path& destino) {
    TDescritor entrada(::open(origem.c_str(), O_RDONLY | O_CLOEXEC));
    if (entrada.fd() < 0)
        return {TColocacao::SemOrigem, {}};
    struct stat pasta {};
    if (::stat(destino.parent_path().c_str(), &pasta) != 0 || !S_ISDIR(pasta.st_mode))
        return {TColocacao::ErroLocal,
                QStringLiteral("A pasta de documentos da empresa não existe: %1").arg(Caminho(destino.parent_path()))};
    TDescritor saida(::open(destino.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (saida.fd() < 0) {
        const int erro = errno;
        if (erro == EEXIST)
            return {TColocacao::JaExiste, {}};
        return {TColocacao::ErroLocal,
                QStringLiteral("Não foi possível criar %1: %2").arg(Caminho(destino), TextoErro(erro))};
    }
    const auto falhar = [&](int erro) {
        saida.Fechar();
        ::unlink(destino.c_str());
        return TResultadoColocacao{
            TColocacao::ErroLocal,
            QStringLiteral("Não foi possível gravar %1: %2").arg(Caminho(destino), TextoErro(erro))};
    };
    char bloco[65536];
    for (;;) {
        const ssize_t lidos = ::read(entrada.fd(), bloco, sizeof bloco);
        if (lidos < 0) {
            if (errno == EINTR)
                continue;
            return falhar(errno);
        }
        if (lidos == 0)
            break;
        for (ssize_t feito = 0; feito < lidos;) {
            const ssize_t n = ::write(saida.fd(), bloco + feito, static_cast<size_t>(lidos - feito));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return falhar(errno);
            }
            feito += n;
        }
    }
    if (::fsync(saida.fd()) != 0)
        return falhar(errno);
    if (saida.Fechar() != 0) {
        const int erro = errno;
        ::unlink(destino.c_str());
        return {TColocacao::ErroLocal,
                QStringLiteral("Não foi possível gravar %1: %2").arg(Caminho(destino), TextoErro(erro))};
    }
    return {TColocacao::Colocado, {}};
}

} // namespace quenvar::workspace
