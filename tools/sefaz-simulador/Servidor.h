// SPDX-License-Identifier: Apache-2.0
// Servidor HTTPS com TLS mútuo: rotas dos serviços, falhas injetadas e caminho de administração.
#pragma once

#include "Controle.h"
#include "Gerador.h"
#include "Relogio.h"
#include "Repositorio.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sefazsim {

struct Configuracao {
    std::string host = "127.0.0.1";
    int porta = 0;
    std::string certificado, chave, acClientes;
    std::optional<std::filesystem::path> dados;
    std::vector<std::filesystem::path> esquemas;
    int64_t relogioOffset = 0;
    std::string tpAmb = "1";
    std::vector<PedidoGeracao> gerar;
    uint64_t semente = 20261215;
    int threads = 8;
    int latenciaMs = 0;           // espera antes de responder a cada pedido de serviço (como a autoridade de verdade)
    bool consumoLivre = false;    // sem as regras de consumo da distribuição (medições repetidas)
    int64_t atrasoLiberacao = 0;  // segundos entre a manifestação e a liberação do documento completo
    bool liberacaoSemNsu = false; // o documento liberado só sai pela consulta pela chave
    std::string assinarChave, assinarCertificado; // assinatura dos documentos gerados (opcional)
};

class Servidor {
public:
    /// Prepara tudo (base, geração, TLS) e liga a porta. Lança std::runtime_error com mensagem clara.
    explicit Servidor(const Configuracao& cfg);
    ~Servidor();
    Servidor(const Servidor&) = delete;
    Servidor& operator=(const Servidor&) = delete;

    int Porta() const;
    /// Atende até Parar(). Devolve false se o servidor não pôde atender.
    bool Executar();
    void Parar();

    Relogio& relogio();
    Repositorio& repositorio();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace sefazsim
