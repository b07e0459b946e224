// SPDX-License-Identifier: Apache-2.0
// Apoio dos testes de eventos de ponta a ponta: tabela de serviços apontada para o simulador,
// pasta temporária, hora local e leitura de arquivos.
#pragma once

#include "dfe/xml/DataHora.h"

#include <filesystem>
#include <string>
#include <vector>

namespace apoio_eventos {

std::string Ler(const std::filesystem::path& p);
/// As chaves (linhas de 44 caracteres) de uma resposta do /_admin/gerar.
std::vector<std::string> Chaves(const std::string& t);
/// A tabela embutida `recurso` com a recepção de eventos (NF-e no Ambiente Nacional, CT-e na
/// autorizadora de cada UF, como o simulador as atende) e a distribuição apontadas para `base`.
std::string TabelaNoSimulador(const std::string& recurso, const std::string& base);
/// Agora, no relógio local, como data e hora de evento.
quenvar::dfe::TDataHora Agora();

/// Pasta temporária apagada no fim.
class PastaTemporaria {
public:
    explicit PastaTemporaria(const std::string& nome);
    ~PastaTemporaria();
    PastaTemporaria(const PastaTemporaria&) = delete;
    PastaTemporaria& operator=(const PastaTemporaria&) = delete;
    const std::filesystem::path& operator*() const { return FCaminho; }

private:
    std::filesystem::path FCaminho;
};

} // namespace apoio_eventos
