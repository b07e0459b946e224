// SPDX-License-Identifier: Apache-2.0
// Validação pelos esquemas XSD da autoridade, procurados por nome nas pastas dadas.
#pragma once

#include <filesystem>
#include <libxml/tree.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sefazsim {

class Esquemas {
public:
    /// Pastas onde procurar (em ordem); cada uma também é procurada nas subpastas NFe, CTe,
    /// Schemas/NFe, Schemas/CTe, v4.00, v3.00 e dist-v1.00.
    explicit Esquemas(std::vector<std::filesystem::path> pastas);

    /// Caminho do arquivo, se encontrado.
    std::optional<std::filesystem::path> Achar(const std::string& arquivo) const;

    /// Valida o documento; devolve "" quando é válido, senão a primeira mensagem de erro.
    /// Lança std::runtime_error quando o esquema não existe ou não pode ser lido.
    std::string Validar(xmlDoc* doc, const std::string& arquivo, const std::string& preferirSubpasta = "");

    bool Configurado() const { return !pastas_.empty(); }

private:
    std::vector<std::filesystem::path> pastas_;
    std::mutex trava_;
    struct Compilado;
    std::map<std::string, std::shared_ptr<Compilado>> cache_;
};

} // namespace sefazsim
