// SPDX-License-Identifier: Apache-2.0
#include "security/ModulosPKCS11.h"

#include "dfe/xml/LinhasIni.h"

#include <algorithm>

namespace quenvar::security {

std::vector<std::string> ModulosPKCS11DoConfig(const std::filesystem::path& configIni) {
    const auto linhas = dfe::LinhasIni(dfe::LerTextoIni(configIni), configIni.filename().string());
    const std::string lista = dfe::ValorIni(linhas, kSecaoPKCS11, kChaveModulosPKCS11);
    std::vector<std::string> r;
    // The condition uses <= so the piece after the last ';' is also read, and an npos from find is
    // clamped to the size. For example, "a.so; ;b.so" gives {"a.so", "b.so"}, and an empty list
    // gives an empty vector.
    for (size_t ini = 0; ini <= lista.size();) {
        const auto fim = std::min(lista.find(';', ini), lista.size());
        if (const auto m = dfe::AparaBrancosIni(std::string_view(lista).substr(ini, fim - ini)); !m.empty())
            r.emplace_back(m);
        ini = fim + 1;
    }
    return r;
}

} // namespace quenvar::security
