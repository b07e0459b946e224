// SPDX-License-Identifier: Apache-2.0
#include "security/Confiaveis.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace quenvar::security {

namespace {

// Returns the regular files directly inside the folder, sorted. A folder that does not exist, is
// not a directory or cannot be listed yields an empty list, and the error code is swallowed.
std::vector<fs::path> Arquivos(const fs::path& pasta) {
    std::vector<fs::path> r;
    std::error_code ec;
    if (!fs::is_directory(pasta, ec))
        return r;
    for (const auto& e : fs::directory_iterator(pasta, ec))
        if (e.is_regular_file(ec))
            r.push_back(e.path());
    // Directory iteration order is unspecified, so sorting keeps the signature built from this
    // list the same for an unchanged folder.
    std::sort(r.begin(), r.end());
    return r;
}

// Nome, tamanho e data de cada arquivo: basta para saber se a pasta mudou sem ler os certificados.
std::string Assinatura(const std::vector<fs::path>& arquivos) {
    std::string s;
    for (const auto& a : arquivos) {
        struct stat st {};
        // A file removed between listing and stat is left out of the signature.
        if (::stat(a.c_str(), &st) != 0)
            continue;
        // NUL separators keep the name, size and time fields from running into each other, so two
        // different files cannot produce the same text.
        s += a.filename().string() + '\0' + std::to_string(st.st_size) + '\0' + std::to_string(st.st_mtim.tv_sec) +
             '.' + std::to_string(st.st_mtim.tv_nsec) + '\n';
    }
    return s;
}

// Each file is read first as PEM, taking every certificate in it in sequence. Only when no PEM
// certificate is found is the whole content tried once as DER. A file that parses as neither adds
// nothing.
TConfiaveis::Lista Ler(const std::vector<fs::path>& arquivos) {
    TConfiaveis::Lista r;
    for (const auto& a : arquivos) {
        std::ifstream in(a, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        const std::string conteudo = ss.str();
        ossl::BIOPtr bio(BIO_new_mem_buf(conteudo.data(), static_cast<int>(conteudo.size())));
        bool algum = false;
        while (X509* c = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
            r.emplace_back(c);
            algum = true;
        }
        if (!algum) {
            const auto* p = reinterpret_cast<const unsigned char*>(conteudo.data());
            if (X509* c = d2i_X509(nullptr, &p, static_cast<long>(conteudo.size())))
                r.emplace_back(c);
        }
        // Clears the errors queued by the PEM read that ends the loop or by a failed DER parse, so
        // later OpenSSL error reports do not pick them up.
        ERR_clear_error();
    }
    return r;
}

} // namespace

// The environment variable is the one OpenSSL names for its certificate folder. An empty value is
// ignored and the compiled-in default is used.
std::string PastaHashSistema() {
    if (const char* v = std::getenv(X509_get_default_cert_dir_env()); v && *v)
        return v;
    return X509_get_default_cert_dir();
}

// Listing and stat run outside the lock, and only the comparison and the reload are guarded. The
// list is rebuilt when none exists yet, when the folder differs from the last call or when any
// file's name, size or time changed. Callers keep the shared list they received even after a later
// reload replaces it.
std::shared_ptr<const TConfiaveis::Lista> TConfiaveis::Da(const fs::path& pasta) {
    const auto arquivos = Arquivos(pasta);
    std::string assinatura = Assinatura(arquivos);
    std::lock_guard lk(FTrava);
    if (!FLista || pasta != FPasta || assinatura != FAssinatura) {
        FLista = std::make_shared<const Lista>(Ler(arquivos));
        FPasta = pasta;
        FAssinatura = std::move(assinatura);
    }
    return FLista;
}

} // namespace quenvar::security
