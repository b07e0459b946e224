// SPDX-License-Identifier: Apache-2.0
// Conexão ao banco do config.ini para os comandos do quenvar-cli que leem ou gravam tabelas.
#pragma once

#include "data/AplicacaoQt.h"
#include "data/DmConexao.h"
#include "data/ErroBanco.h"
#include "data/Log.h"
#include "data/PastaInicial.h"
#include "dfe/xml/PastaAplicacao.h"

#include <memory>

namespace quenvar::cli {

/// Abre o módulo de dados como o programa abre (conecta, atualiza o esquema). Lança TErroBanco.
inline std::unique_ptr<data::TdmConexao> ConectarBanco() {
    data::GarantirAplicacaoQt();
    const auto pasta = dfe::PastaAplicacao();
    data::IniciarLog(pasta, "quenvar-cli");
    data::PrepararPastaAplicacao(pasta);
    auto dm = std::make_unique<data::TdmConexao>(pasta);
    const QString erro = dm->DataModuleCreate();
    if (!erro.isEmpty())
        throw data::TErroBanco(erro);
    return dm;
}

} // namespace quenvar::cli
