// SPDX-License-Identifier: Apache-2.0
// Conexão dos comandos que usam o banco do config.ini: log do quenvar-cli, pasta preparada e o
// módulo de dados criado como no programa (esquema atualizado e índices garantidos).
#pragma once

#include "data/AplicacaoQt.h"
#include "data/DmConexao.h"
#include "data/ErroBanco.h"
#include "data/Log.h"
#include "data/PastaInicial.h"
#include "dfe/xml/PastaAplicacao.h"

#include <memory>

namespace quenvar::cli {

/// Lança TErroBanco com a mensagem do módulo de dados.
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
