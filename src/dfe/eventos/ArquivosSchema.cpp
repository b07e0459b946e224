// SPDX-License-Identifier: Apache-2.0
// Nomes dos arquivos de esquema, com a procura sem diferença de maiúsculas.
#include "dfe/eventos/ArquivosSchema.h"

#include "dfe/FiscalDFe.h"
#include "dfe/xml/IniMemoria.h"
#include "dfe/xml/Texto.h"

#include <filesystem>

namespace quenvar::dfe {

namespace fs = std::filesystem;

std::string GerarNomeArqSchema(TFiscalDFe& componente, std::string_view radical, std::string_view versao) {
    // The version text is read as a number and written back with two decimals, so "4" and "4.00"
    // both give "_v4.00"; text that does not read as a number gives 0 and, like an empty radical,
    // an empty name.
    const double v = StringToFloatDef(versao, 0);
    if (v == 0 || radical.empty())
        return {};
    std::string pasta = componente.Configuracoes().Arquivos().PathSchemas();
    if (!pasta.empty() && pasta.back() != '/')
        pasta += '/';
    const std::string nome = std::string(radical) + "_v" + FloatToString(v, '.', "0.00") + ".xsd";
    std::error_code ec;
    // The folder is scanned for a name that differs only in letter case only when the exact path
    // is missing; an error reading the folder ends the scan.
    if (!fs::exists(pasta + nome, ec))
        for (fs::directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec))
            if (TIniMemoria::MesmoNome(it->path().filename().string(), nome))
                return it->path().string();
    // The built path is returned even when no such file exists.
    return pasta + nome;
}

} // namespace quenvar::dfe
