// SPDX-License-Identifier: Apache-2.0
// Leiautes de serviço da NF-e e do CT-e: nome do serviço na tabela e nome do esquema da mensagem.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quenvar::dfe {

enum TLayOut {
    LayNfeRecepcao,
    LayNfeRetRecepcao,
    LayNfeCancelamento,
    LayNfeInutilizacao,
    LayNfeConsulta,
    LayNfeStatusServico,
    LayNfeCadastro,
    LayNFeCCe,
    LayNFeEvento,
    LayNFeEventoAN,
    LayNFeConsNFeDest,
    LayNFeDownloadNFe,
    LayNfeAutorizacao,
    LayNfeRetAutorizacao,
    LayAdministrarCSCNFCe,
    LayDistDFeInt,
    LayNFCeEPEC,
};

enum TLayOutCTe {
    LayCTeRecepcao,
    LayCTeRetRecepcao,
    LayCTeCancelamento,
    LayCTeInutilizacao,
    LayCTeConsulta,
    LayCTeStatusServico,
    LayCTeCadastro,
    LayCTeEvento,
    LayCTeEventoAN,
    LayCTeDistDFeInt,
    LayCTeRecepcaoOS,
    LayCTeRecepcaoSinc,
    LayCTeRecepcaoGTVe,
};

/// Nome do serviço na tabela ("NFeDistribuicaoDFe", "RecepcaoEvento", ...).
std::string LayOutToServico(TLayOut layout);
std::string LayOutToServico(TLayOutCTe layout);

/// Leiaute de um nome de serviço (sem diferença de maiúsculas; vale o último que casa).
std::optional<TLayOut> ServicoToLayOut(std::string_view servico);
std::optional<TLayOutCTe> ServicoToLayOutCTe(std::string_view servico);

/// Nome do esquema da mensagem do leiaute ("distDFeInt", "envEvento", ...).
std::string LayOutToSchema(TLayOut layout);
std::string LayOutToSchema(TLayOutCTe layout);

/// Nome do esquema de um nome de serviço; vazio quando nenhum leiaute casa.
std::string NomeServicoToNomeSchemaNFe(std::string_view servico);
std::string NomeServicoToNomeSchemaCTe(std::string_view servico);

} // namespace quenvar::dfe
