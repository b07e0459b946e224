// SPDX-License-Identifier: Apache-2.0
// Importação e listagem dos certificados A1.
#include "security/RepositorioA1.h"

#include "security/Excecoes.h"
#include "security/LeituraCertificado.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quenvar::security {

namespace {

// The message combines the destination path with the strerror text for the given errno.
[[noreturn]] void FalhaGravacao(const fs::path& p, int erro) {
    throw EFiscalDFeException("Falha ao gravar " + p.string() + ": " + std::strerror(erro));
}

} // namespace

// The file is read in binary mode. An empty file yields an empty string, not an error.
std::string LerArquivo(const fs::path& caminho) {
    std::ifstream in(caminho, std::ios::binary);
    if (!in)
        throw EFiscalDFeException("Arquivo: " + caminho.string() + " não encontrado");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void GravarArquivoAtomico(const fs::path& destino, std::string_view conteudo) {
    // The temporary file lives in the destination's own folder so the rename stays on one
    // filesystem. mkstemp replaces XXXXXX and creates the file with mode 0600.
    std::string modelo = (destino.parent_path() / ".gravando-XXXXXX").string();
    const int fd = ::mkstemp(modelo.data());
    if (fd < 0)
        FalhaGravacao(destino, errno);
    const fs::path temporario = modelo;
    size_t feito = 0;
    while (feito < conteudo.size()) {
        // The loop resumes after partial writes and retries on EINTR. A return of 0 or any other
        // error closes the file, deletes the temporary and throws.
        const ssize_t n = ::write(fd, conteudo.data() + feito, conteudo.size() - feito);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int e = errno;
            ::close(fd);
            ::unlink(temporario.c_str());
            FalhaGravacao(destino, e);
        }
        feito += static_cast<size_t>(n);
    }
    // fsync runs before the rename, so the contents reach the disk before the new name points at
    // them.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const int e = errno;
        ::unlink(temporario.c_str());
        FalhaGravacao(destino, e);
    }
    // rename replaces an existing destination in one step, so a reader sees either the old file or
    // the new one.
    if (::rename(temporario.c_str(), destino.c_str()) != 0) {
        const int e = errno;
        ::unlink(temporario.c_str());
        FalhaGravacao(destino, e);
    }
    // O nome novo também precisa chegar ao disco.
    const int dir = ::open(destino.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
    // An error opening or syncing the folder is ignored, because the file is already in place by
    // then.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

std::vector<TRepositorioA1::Entrada> TRepositorioA1::Listar() const {
    std::vector<Entrada> r;
    std::error_code ec;
    if (!fs::is_directory(FPasta, ec))
        return r;
    std::vector<fs::path> pems;
    // Names starting with "." are skipped, which leaves out the ".gravando-" temporaries.
    for (const auto& e : fs::directory_iterator(FPasta, ec))
        if (e.path().extension() == ".pem" && e.path().filename().string().front() != '.')
            pems.push_back(e.path());
    // Sorting the paths gives the order that Listar promises, by file name.
    std::sort(pems.begin(), pems.end());
    for (const auto& pem : pems) {
        fs::path pfx = pem;
        pfx.replace_extension(".pfx");
        // A PEM without its PFX is skipped instead of being treated as an error.
        if (!fs::exists(pfx, ec))
            continue; // sem o PFX não há o que carregar
        auto cert = ossl::LerPEM(LerArquivo(pem));
        if (!cert)
            throw EFiscalDFeException("Certificado ilegível no repositório: " + pem.string());
        r.push_back({pfx, std::move(cert)});
    }
    return r;
}

std::optional<TRepositorioA1::Entrada> TRepositorioA1::Achar(const std::string& serie) const {
    // A série vem do banco: só vira nome de arquivo se for hexadecimal (nada de "/" ou "..").
    const bool nomeValido = !serie.empty() && std::all_of(serie.begin(), serie.end(),
                                                          [](unsigned char c) { return std::isxdigit(c) != 0; });
    // The fast path opens only "<serie>.pem" and "<serie>.pfx".
    if (nomeValido) {
        const fs::path pem = FPasta / (serie + ".pem");
        fs::path pfx = pem;
        pfx.replace_extension(".pfx");
        std::error_code ec;
        if (fs::is_regular_file(pem, ec) && fs::is_regular_file(pfx, ec)) {
            auto cert = ossl::LerPEM(LerArquivo(pem));
            // The serial inside the PEM must also match, so a renamed file is not taken at face
            // value.
            if (cert && NumeroSerieTexto(cert.get()) == serie)
                return Entrada{pfx, std::move(cert)};
        }
    }
    // The fallback reads every PEM. An unreadable one throws from inside Listar.
    for (auto& e : Listar())
        if (NumeroSerieTexto(e.certificado.get()) == serie)
            return std::move(e);
    return std::nullopt;
}

TDadosCertificado TRepositorioA1::Importar(std::string_view dadosPFX, std::string_view senha) {
    // Decoding first checks the password and the data before anything is written.
    auto pfx = ossl::DecodificarPFX(dadosPFX, senha);
    TDadosCertificado dados;
    LerDadosX509(pfx.certificado.get(), dados);
    dados.Tipo = tpcA1;

    std::error_code ec;
    fs::create_directories(FPasta, ec);
    if (ec)
        throw EFiscalDFeException("Falha ao criar a pasta " + FPasta.string() + ": " + ec.message());
    // The folder is limited to owner access. A failure here is ignored.
    fs::permissions(FPasta, fs::perms::owner_all, fs::perm_options::replace, ec);
    // PFX primeiro: a lista só mostra quem tem o PEM, e o PEM só existe depois do PFX completo.
    GravarArquivoAtomico(FPasta / (dados.NumeroSerie + ".pfx"), dadosPFX);
    GravarArquivoAtomico(FPasta / (dados.NumeroSerie + ".pem"), ossl::EscreverPEM(pfx.certificado.get()));
    return dados;
}

} // namespace quenvar::security
