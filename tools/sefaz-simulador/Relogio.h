// SPDX-License-Identifier: Apache-2.0
// Relógio simulado: o do sistema mais um deslocamento que os testes movem.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace sefazsim {

using Instante = std::chrono::system_clock::time_point;

class Relogio {
public:
    explicit Relogio(int64_t deslocamentoSegundos = 0) : deslocamento_(deslocamentoSegundos) {}
    Instante Agora() const { return std::chrono::system_clock::now() + std::chrono::seconds(deslocamento_.load()); }
    void Avancar(int64_t segundos) { deslocamento_ += segundos; }
    void DefinirDeslocamento(int64_t segundos) { deslocamento_ = segundos; }
    int64_t Deslocamento() const { return deslocamento_.load(); }

private:
    std::atomic<int64_t> deslocamento_;
};

/// Data e hora no fuso de Brasília (UTC-03:00), como os serviços escrevem: "2026-01-31T10:20:30-03:00".
std::string DataHoraBrasilia(Instante t);

/// Lê "AAAA-MM-DDThh:mm:ss" com deslocamento opcional ("-03:00", "Z"); lança std::runtime_error.
Instante LerDataHora(const std::string& texto);

} // namespace sefazsim
