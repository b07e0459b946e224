// SPDX-License-Identifier: Apache-2.0
// Recepção de eventos: manifestação do destinatário (NF-e, Ambiente Nacional) e prestação de serviço
// em desacordo (CT-e 3.00 e 4.00, na autorizadora da UF da chave).
#pragma once

#include "Assinatura.h"
#include "Distribuicao.h"
#include "Esquemas.h"
#include "Relogio.h"
#include "Repositorio.h"

#include <mutex>
#include <string>
#include <vector>

namespace sefazsim {

/// UF (sigla) do código IBGE, "" se desconhecido.
std::string UFdoCodigo(const std::string& codigo);
/// Autorizadora de CT-e da UF: a própria (MG, MS, MT, PR, RS, SP), SVSP ou SVRS.
std::string AutorizadoraCTe(const std::string& uf);

class Eventos {
public:
    Eventos(Repositorio& repo, Esquemas& esquemas, VerificadorAssinatura& verificador, std::string tpAmb = "1");

    /// `envEvento`: o elemento do pedido. Responde retEnvEvento.
    Atendimento AtenderNFe(xmlNode* envEvento, const std::string& cnpjCertificado, Instante agora);

    /// `eventoCTe`: o elemento do pedido; `autorizadora`: a do caminho chamado ("AN" para o nacional);
    /// `versao`: "3.00" ou "4.00" conforme o caminho. Responde retEventoCTe.
    Atendimento AtenderCTe(xmlNode* eventoCTe, const std::string& autorizadora, const std::string& versao,
                           const std::string& cnpjCertificado, Instante agora);

    /// Segundos entre a manifestação e a liberação do documento completo (0: na hora); com
    /// `semNsu`, o liberado só sai pela consulta pela chave.
    void AtrasoLiberacao(int64_t segundos, bool semNsu) {
        atrasoLiberacao_ = segundos;
        liberacaoSemNsu_ = semNsu;
    }

    /// Os eventos recebidos até agora, um por linha: chave, tpEvento, nSeqEvento e cStat da
    /// resposta, separados por TAB (para os testes contarem envios e duplicidades).
    std::string Recebidos();

private:
    struct Recebido {
        std::string chave, tpEvento, cStat;
        int nSeq = 0;
    };

    std::string NovoProtocolo(const std::string& prefixo, Instante agora);

    Repositorio& repo_;
    Esquemas& esquemas_;
    VerificadorAssinatura& verificador_;
    std::string tpAmb_;
    std::mutex trava_;
    uint64_t sequencia_ = 0;
    int64_t atrasoLiberacao_ = 0;
    bool liberacaoSemNsu_ = false;
    std::vector<Recebido> recebidos_;
};

} // namespace sefazsim
