// SPDX-License-Identifier: Apache-2.0
// Arquivos dos documentos recebidos: a pasta de documentos da empresa, os nomes dos arquivos e a
// cópia da pasta "Docs" para ela, que nunca sobrescreve nem deixa arquivo pela metade.
#pragma once

#include <QString>
#include <filesystem>

namespace quenvar::workspace {

/// Pasta de documentos da empresa: a `pasta` guardada; vazia, a pasta "XML" da aplicação.
std::filesystem::path PastaDocumentos(const QString& pasta, const std::filesystem::path& pastaAplicacao);

/// Chave aparada + "-nfe.xml" (NF-e e NFC-e) ou "-cte.xml" (CT-e).
QString NomeArquivoDocumento(const QString& chave, bool cte);

enum class TColocacao {
    Colocado,  ///< copiado
    SemOrigem, ///< o arquivo ainda não está em "Docs" (só chegou o resumo)
    JaExiste,  ///< o arquivo já está na pasta da empresa (nada muda)
    ErroLocal, ///< pasta ausente, sem permissão, disco cheio...: `erro` diz qual
};

struct TResultadoColocacao {
    TColocacao resultado = TColocacao::SemOrigem;
    QString erro;
};

/// Copia `origem` para `destino` criando o destino com O_EXCL (sem corrida), fsync e fechamento;
/// qualquer falha no meio apaga o destino criado. Nunca lança.
TResultadoColocacao ColocarDocumento(const std::filesystem::path& origem, const std::filesystem::path& destino);

} // namespace quenvar::workspace
