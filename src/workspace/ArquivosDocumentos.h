// SPDX-License-Identifier: Apache-2.0
// Arquivos dos documentos recebidos: a pasta de documentos da empresa, os nomes dos arquivos e a
// cópia da pasta "Docs" para ela, que nunca sobrescreve nem deixa arquivo pela metade.
#pragma once

#include <QByteArray>
#include <QString>
#include <filesystem>
#include <functional>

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

/// Como ColocarDocumento, com o conteúdo dado em vez de um arquivo de origem (vazio: SemOrigem).
TResultadoColocacao GravarDocumento(const QByteArray& conteudo, const std::filesystem::path& destino);

// Colocação em duas fases da varredura: o arquivo é escrito sob um nome provisório (oculto, com a
// empresa no nome) durante a transação e só ganha o nome final depois que ela é confirmada. Sobras
// de um passo interrompido são apagadas, ou adotadas quando a linha do documento foi confirmada.

/// Nome provisório de `destino` para a empresa: ".<nome>.gravando-<empresa>" na mesma pasta.
std::filesystem::path NomeProvisorio(const std::filesystem::path& destino, int empresa);
/// Dá ao arquivo provisório o nome final sem sobrescrever (link + unlink). Falso se o final já
/// existir ou o sistema recusar; o provisório é apagado em qualquer caso.
bool EfetivarDocumento(const std::filesystem::path& provisorio, const std::filesystem::path& destino);
/// Sobras provisórias da empresa na pasta: para cada uma, `adotar(nome final)` decide se ela ganha o
/// nome final (a linha foi confirmada) ou é apagada. Devolve quantas foram adotadas. Nunca lança.
int ResolverSobras(const std::filesystem::path& pasta, int empresa,
                   const std::function<bool(const QString& nomeFinal)>& adotar);

} // namespace quenvar::workspace
