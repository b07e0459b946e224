// SPDX-License-Identifier: Apache-2.0
#include "workspace/ArquivosDocumentos.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quenvar::workspace {

namespace fs = std::filesystem;

namespace {

/// Descritor que se fecha sozinho.
class TDescritor {
public:
    explicit TDescritor(int fd) : FFd(fd) {}
    // -1 means there is nothing to close.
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
        // Setting -1 keeps the destructor from closing the number a second time, even when close
        // failed.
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
    // A blank setting falls back to pastaAplicacao/XML. Any other value is used as given, without
    // trimming.
    if (pasta.trimmed().isEmpty())
        return pastaAplicacao / "XML";
    return fs::path(pasta.toStdString());
}

QString NomeArquivoDocumento(const QString& chave, bool cte) {
    // For example, "ABC " with cte true gives "ABC-cte.xml".
    return chave.trimmed() + (cte ? QStringLiteral("-cte.xml") : QStringLiteral("-nfe.xml"));
}

namespace {

/// Cria `destino` (O_EXCL) e escreve nele o que `ler` entrega (bloco a bloco; 0 no fim, -1 com
/// errno em erro), com fsync; qualquer falha apaga o destino criado.
template <class TLer> TResultadoColocacao Escrever(const fs::path& destino, TLer ler) {
    struct stat pasta {};
    // The folder is checked first, so a missing folder gets its own message instead of open's
    // generic error.
    if (::stat(destino.parent_path().c_str(), &pasta) != 0 || !S_ISDIR(pasta.st_mode))
        return {TColocacao::ErroLocal,
                QStringLiteral("A pasta de documentos da empresa não existe: %1").arg(Caminho(destino.parent_path()))};
    // O_EXCL never replaces an existing file. EEXIST becomes JaExiste with no message, and the
    // existing file is left untouched.
    TDescritor saida(::open(destino.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (saida.fd() < 0) {
        const int erro = errno;
        if (erro == EEXIST)
            return {TColocacao::JaExiste, {}};
        return {TColocacao::ErroLocal,
                QStringLiteral("Não foi possível criar %1: %2").arg(Caminho(destino), TextoErro(erro))};
    }
    // falhar runs only after this call created the file, so the unlink removes just that new file.
    // The descriptor is closed before the unlink.
    const auto falhar = [&](int erro) {
        saida.Fechar();
        ::unlink(destino.c_str());
        return TResultadoColocacao{
            TColocacao::ErroLocal,
            QStringLiteral("Não foi possível gravar %1: %2").arg(Caminho(destino), TextoErro(erro))};
    };
    char bloco[65536];
    for (;;) {
        const ssize_t lidos = ler(bloco, sizeof bloco);
        if (lidos < 0) {
            if (errno == EINTR)
                continue;
            return falhar(errno);
        }
        if (lidos == 0)
            break;
        // write may accept fewer bytes than asked. If lidos is 65536 and write returns 40000, the
        // next write sends 25536 bytes from bloco+40000.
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
    // fsync runs before Colocado is reported, so the data is on disk. Errors from deferred writes
    // can still surface at close, which is checked next.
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

} // namespace

TResultadoColocacao ColocarDocumento(const fs::path& origem, const fs::path& destino) {
    TDescritor entrada(::open(origem.c_str(), O_RDONLY | O_CLOEXEC));
    // An origin that is missing or unreadable gives SemOrigem before the destination is created.
    if (entrada.fd() < 0)
        return {TColocacao::SemOrigem, {}};
    return Escrever(destino, [&](char* bloco, size_t tamanho) { return ::read(entrada.fd(), bloco, tamanho); });
}

TResultadoColocacao GravarDocumento(const QByteArray& conteudo, const fs::path& destino) {
    // Empty content creates no file.
    if (conteudo.isEmpty())
        return {TColocacao::SemOrigem, {}};
    qsizetype posicao = 0;
    return Escrever(destino, [&](char* bloco, size_t tamanho) {
        // Each call hands over the smaller of the block and what remains. For 100000 bytes the
        // calls return 65536, then 34464, then 0, and 0 ends the loop.
        const auto n = std::min<qsizetype>(static_cast<qsizetype>(tamanho), conteudo.size() - posicao);
        std::memcpy(bloco, conteudo.constData() + posicao, static_cast<size_t>(n));
        posicao += n;
        return static_cast<ssize_t>(n);
    });
}

fs::path NomeProvisorio(const fs::path& destino, int empresa) {
    // For /x/ABC-nfe.xml and empresa 7 this gives /x/.ABC-nfe.xml.gravando-7: a hidden name in the
    // same folder, which link needs.
    return destino.parent_path() / ("." + destino.filename().string() + ".gravando-" + std::to_string(empresa));
}

bool EfetivarDocumento(const fs::path& provisorio, const fs::path& destino) {
    // link fails when destino already exists, so a document is never replaced. The provisional
    // name is removed either way.
    const bool ok = ::link(provisorio.c_str(), destino.c_str()) == 0;
    ::unlink(provisorio.c_str());
    if (ok) {
        // The folder is synced so the new name entry persists. A failure here does not change the
        // result.
        const int fd = ::open(destino.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
    return ok;
}

int ResolverSobras(const fs::path& pasta, int empresa, const std::function<bool(const QString&)>& adotar) {
    const std::string sufixo = ".gravando-" + std::to_string(empresa);
    std::vector<fs::path> sobras;
    std::error_code ec;
    // Names are collected first and linked or removed afterwards, so the directory is not changed
    // while it is being read. An iteration error ends the scan quietly.
    for (fs::directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec)) {
        const std::string nome = it->path().filename().string();
        // The +1 requires at least one character between the leading dot and the suffix.
        if (nome.size() > sufixo.size() + 1 && nome.front() == '.' && nome.ends_with(sufixo))
            sobras.push_back(it->path());
    }
    int adotadas = 0;
    for (const auto& s : sobras) {
        const std::string nome = s.filename().string();
        // ".ABC-nfe.xml.gravando-7" with suffix ".gravando-7" yields "ABC-nfe.xml".
        const std::string final = nome.substr(1, nome.size() - 1 - sufixo.size());
        // EfetivarDocumento runs only if adotar accepts the name. A declined or failed leftover is
        // deleted, and only the successes are counted.
        if (adotar(QString::fromStdString(final)) && EfetivarDocumento(s, pasta / final))
            ++adotadas;
        else
            ::unlink(s.c_str());
    }
    return adotadas;
}

} // namespace quenvar::workspace
