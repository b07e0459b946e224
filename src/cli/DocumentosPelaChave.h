// SPDX-License-Identifier: Apache-2.0
// danfe/dacte --chave CHAVE: o XML do documento gravado, vindo do banco (qualquer computador do
// escritório) ou, se o banco ainda não o tiver, da pasta da empresa neste computador.
#pragma once

#include "cli/BancoCli.h"
#include "cli/Comando.h"
#include "cli/Entradas.h"
#include "data/DocumentosXml.h"
#include "workspace/DocumentosNoBanco.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <string>
#include <vector>

namespace quenvar::cli {

/// Os valores de todas as ocorrências de "--chave K".
inline std::vector<std::string> ChavesDasOpcoes(const std::vector<std::string>& args) {
    std::vector<std::string> chaves;
    for (size_t i = 0; i < args.size(); ++i)
        if (args[i] == "--chave") {
            if (i + 1 >= args.size())
                throw ErroUso("Falta o valor de --chave.");
            ConferirChave(args[i + 1], "--chave");
            chaves.push_back(args[++i]);
        }
    return chaves;
}

/// Um arquivo por chave (temporário quando o XML vem do banco); os arquivos valem enquanto o
/// vetor existir. Lança TErroBanco se um documento não for achado.
inline std::vector<workspace::TArquivoDocumento> ArquivosDasChaves(const std::vector<std::string>& chaves, bool cte,
                                                                   QStringList& caminhos) {
    std::vector<workspace::TArquivoDocumento> arquivos;
    if (chaves.empty())
        return arquivos;
    auto dm = ConectarBanco();
    for (const auto& texto : chaves) {
        const QString chave = QString::fromStdString(texto);
        std::vector<int> empresas;
        {
            QSqlQuery q(dm->Conexao());
            data::SelecionarLinhasDaChave(q, chave);
            while (q.next())
                empresas.push_back(q.value(1).toInt());
        }
        if (empresas.empty())
            throw data::TErroBanco(QStringLiteral("O documento %1 não está gravado no banco.").arg(chave));
        std::optional<workspace::TArquivoDocumento> achado;
        for (const int empresa : empresas)
            if ((achado = workspace::ArquivoDoDocumento(*dm, empresa, chave, cte)))
                break;
        if (!achado)
            throw data::TErroBanco(
                QStringLiteral("O XML do documento %1 ainda não foi baixado (não está no banco nem na pasta da "
                               "empresa neste computador).")
                    .arg(chave));
        caminhos << QString::fromStdString(achado->caminho.string());
        arquivos.push_back(std::move(*achado));
    }
    return arquivos;
}

} // namespace quenvar::cli
