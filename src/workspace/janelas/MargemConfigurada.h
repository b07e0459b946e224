// SPDX-License-Identifier: Apache-2.0
// A margem dos relatórios gravada no config.ini, posta em vigor para o DANFE e o DACTE (PDF,
// prévia, impressão e exportação) pelo programa e pelo quenvar-cli.
#pragma once

#include "data/MargemRelatorios.h"
#include "data/PastaInicial.h"
#include "documents/reports/comum/ConfiguracoesRelatorio.h"

#include <filesystem>

namespace quenvar::workspace {

/// Lê [RELATORIOS] MARGEM_MM e a define para os relatórios; sem a chave, fica o padrão. Lança
/// data::TErroBanco (arquivo ilegível, valor que não é número) e std::invalid_argument (margem
/// que o leiaute não aceita), as duas com a mensagem em pt-BR; a margem em vigor não muda.
inline void AplicarMargemRelatorios(const std::filesystem::path& pastaAplicacao) {
    if (const auto mm = data::LerMargemRelatorios(data::CaminhoConfigIni(pastaAplicacao)))
        documents::relatorios::DefinirMargemRelatorios(*mm);
}

} // namespace quenvar::workspace
