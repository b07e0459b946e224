// SPDX-License-Identifier: Apache-2.0
// Nomes dos arquivos de esquema das mensagens e dos detalhes de evento.
#pragma once

#include <string>
#include <string_view>

namespace quenvar::dfe {

class TFiscalDFe;

/// Arquivos.PathSchemas + radical + "_v" + versão ("1.00") + ".xsd"; vazio com versão 0. Num
/// sistema de arquivos que distingue maiúsculas, vale o arquivo da pasta cujo nome só difere
/// nelas (o leiaute chama o esquema do evento CT-e de "EventoCTe"; o arquivo é eventoCTe_v4.00.xsd).
std::string GerarNomeArqSchema(TFiscalDFe& componente, std::string_view radical, std::string_view versao);

} // namespace quenvar::dfe
