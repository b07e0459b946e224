// SPDX-License-Identifier: Apache-2.0
// Gerador de NF-e e CT-e sintéticos (chaves e dígitos válidos, itens e valores aleatórios).
#pragma once

#include "Assinatura.h"
#include "Relogio.h"
#include "Repositorio.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace sefazsim {

struct PedidoGeracao {
    std::string cnpj; // destinatário das NF-e e tomador dos CT-e
    int nfe = 0;
    int cte = 0;
    int cancelamentosPorCento = 5;
    int dias = 3; // autorizados nos últimos `dias` dias do relógio do simulador
};

class Gerador {
public:
    explicit Gerador(uint64_t semente = 20261215) : rng_(semente) {}

    /// Gera os documentos, registra-os na base e os põe na distribuição do CNPJ em ordem de
    /// autorização (resNFe para NF-e, procCTe para CT-e; resEvento dos cancelamentos). Devolve as chaves.
    std::vector<std::string> Gerar(const PedidoGeracao& pedido, Instante agora, Repositorio& repo);

    /// Documentos isolados, para testes.
    std::string NFe(const std::string& destinatario, Instante autorizacao, std::string* chave = nullptr);
    std::string CTe(const std::string& tomador, Instante autorizacao, std::string* chave = nullptr);

    std::string Protocolo(const std::string& cUF, Instante quando);

    /// Assinador dos documentos gerados. Sem um, o primeiro documento cria o emitente próprio (chave
    /// gerada): todo documento completo sai assinado, como os esquemas procNFe/procCTe exigem.
    void DefinirAssinador(AssinadorDocumentos* assinador) { assinador_ = assinador; }

private:
    struct Empresa {
        std::string cnpj, nome, ie, uf, cUF, cMun, xMun;
    };
    const Empresa& Emitente();
    Empresa Parte(const std::string& cnpj);
    std::string NovaChave(const std::string& cUF, Instante emissao, const std::string& cnpj, const char* modelo,
                          uint32_t numero);
    int Entre(int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng_); }
    AssinadorDocumentos& Assinador();

    std::mutex trava_;
    std::mt19937_64 rng_;
    std::vector<Empresa> emitentes_;
    uint32_t numero_ = 0;
    uint64_t protocolo_ = 0;
    AssinadorDocumentos* assinador_ = nullptr;
    std::once_flag criacaoProprio_;
    std::unique_ptr<AssinadorDocumentos> proprio_;
};

} // namespace sefazsim
