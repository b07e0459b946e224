// SPDX-License-Identifier: Apache-2.0
// Serviço de distribuição DF-e (NF-e 1.01 e CT-e 1.00): distNSU, consNSU, consChNFe e as regras de consumo.
#pragma once

#include "Esquemas.h"
#include "Relogio.h"
#include "Repositorio.h"
#include "Xml.h"

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace sefazsim {

/// Resultado de um atendimento: a mensagem a pôr no envelope e dados para o registro.
struct Atendimento {
    Doc mensagem;
    std::string cStat;
    std::string consulta; // distNSU, consNSU, consChNFe...
    std::string cnpj;     // interessado informado
};

struct OpcoesDocZip {
    bool corromperCrc = false;
    bool schemaDesconhecido = false;
    /// Resposta hostil: em vez dos documentos, 100 docZip de poucos KB que inflam cada um para logo
    /// abaixo de 32 MB, com o nome do emitente (xNome) ocupando quase tudo.
    bool bomba = false;
};

class Distribuicao {
public:
    Distribuicao(Repositorio& repo, Esquemas& esquemas, std::string tpAmb = "1");

    /// `dist`: o elemento distDFeInt do pedido; `cnpjCertificado`: o CNPJ do certificado do cliente.
    Atendimento Atender(Servico s, xmlNode* dist, const std::string& cnpjCertificado, Instante agora,
                        OpcoesDocZip opcoes = {});
    /// Sem as regras de consumo (656): cada pedido é atendido como o primeiro (medições repetidas).
    void ConsumoLivre(bool livre) { consumoLivre_ = livre; }

private:
    struct Consumo {
        std::optional<uint64_t> ultimoRetornado;
        Instante esperaAte{};
        std::string motivoEspera;
        std::deque<Instante> consultas;
        Instante bloqueioConsultasAte{};
    };

    Repositorio& repo_;
    Esquemas& esquemas_;
    std::string tpAmb_;
    bool consumoLivre_ = false;
    std::mutex trava_;
    std::map<std::pair<Servico, std::string>, Consumo> consumo_;
};

} // namespace sefazsim
