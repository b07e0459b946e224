// SPDX-License-Identifier: Apache-2.0
#include "dfe/xml/PastaAplicacao.h"

#include <cstdlib>
#include <mutex>

namespace quenvar::dfe {

namespace {

// Function-local statics are built on first use, so these work even when called while another unit
// is still being initialized.
std::mutex& Trava() {
    static std::mutex m;
    return m;
}

std::filesystem::path& PastaExecutavel() {
    static std::filesystem::path p;
    return p;
}

std::filesystem::path VariavelComoCaminho(const char* nome) {
    const char* v = std::getenv(nome);
    // Unset and empty variables both give an empty path, so QUENVAR_HOME set to "" counts as not
    // set.
    return (v && *v) ? std::filesystem::path(v) : std::filesystem::path();
}

} // namespace

void DefinirPastaExecutavel(const std::filesystem::path& pasta) {
    // The mutex orders this write against the read of the same path in PastaAplicacao.
    std::lock_guard trava(Trava());
    PastaExecutavel() = pasta;
}

std::filesystem::path PastaAplicacao() {
    std::filesystem::path pasta = VariavelComoCaminho("QUENVAR_HOME");
    if (pasta.empty()) {
        std::lock_guard trava(Trava());
        const auto& exe = PastaExecutavel();
        if (!exe.empty() && std::filesystem::is_regular_file(exe / "config.ini"))
            pasta = exe;
    }
    if (pasta.empty()) {
        auto xdg = VariavelComoCaminho("XDG_DATA_HOME");
        if (xdg.empty()) {
            auto home = VariavelComoCaminho("HOME");
            // With neither XDG_DATA_HOME nor HOME set, the current directory stands in for the
            // home folder.
            xdg = (home.empty() ? std::filesystem::current_path() : home) / ".local" / "share";
        }
        pasta = xdg / "quenvar";
    }
    // Runs on every call; a directory that already exists is not an error.
    std::filesystem::create_directories(pasta);
    return pasta;
}

} // namespace quenvar::dfe
