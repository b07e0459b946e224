// SPDX-License-Identifier: Apache-2.0
// Resposta guardada de um passo da varredura: o que a autoridade entregou, escrito em disco (e
// forçado para ele) antes da transação que o grava no banco, e apagado depois que ela é confirmada.
// O próximo passo da mesma empresa grava primeiro o que um passo interrompido deixou (banco fora do
// ar, disco cheio, processo morto): a autoridade nunca entrega o mesmo NSU duas vezes.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace quenvar::workspace {

/// Um documento da resposta a gravar.
struct TDocumentoResposta {
    std::uint64_t nsu = 0;
    QString chave, modelo, numero, emitenteCNPJ, emitenteNome, situacao;
    QDate emissao; ///< inválida: a resposta não trouxe uma data
    double valor = 0;
    /// dhRecbto da resposta (autorização na autoridade); inválida quando não veio.
    QDateTime autorizacao;
    /// O documento completo (procNFe, procCTe), quando a resposta o trouxe; vazio num resumo.
    QByteArray completo;
};

/// Um NSU da resposta que não vira linha: evento (nada a gravar) ou documento que não pôde ser lido
/// (fica retido com o motivo).
struct TNSUSemLinha {
    std::uint64_t nsu = 0;
    QString motivo; ///< vazio: evento, nada a fazer
};

struct TRespostaGuardada {
    int empresa = 0;
    QString cnpj;
    bool cte = false;
    /// "distNSU" (pedido pelo último NSU) ou "consNSU" (um NSU retido pedido de novo).
    QString consulta;
    std::uint64_t pedido = 0; ///< o ultNSU ou o NSU do pedido
    int cStat = 0;
    QString xMotivo;
    std::optional<std::uint64_t> ultNSU, maxNSU;
    QDateTime quando; ///< hora (do programa) em que a resposta chegou
    std::vector<TDocumentoResposta> documentos;
    std::vector<TNSUSemLinha> outros;
    /// Na leitura: o arquivo terminou antes da marca final (escrita interrompida).
    bool cortada = false;
    /// Na leitura: o arquivo de onde veio.
    std::filesystem::path arquivo;
};

/// A pasta das respostas guardadas de uma aplicação ("recuperacao").
std::filesystem::path PastaRespostasGuardadas(const std::filesystem::path& pastaAplicacao);

/// Escreve a resposta num arquivo novo da pasta, força para o disco (arquivo e pasta) e devolve o
/// caminho. Lança std::runtime_error com texto pt-BR se não conseguir (aí nada foi deixado).
std::filesystem::path GuardarResposta(const std::filesystem::path& pasta, const TRespostaGuardada& r);

/// As respostas guardadas da empresa e do tipo de documento, na ordem em que chegaram.
std::vector<std::filesystem::path> RespostasGuardadas(const std::filesystem::path& pasta, int empresa, bool cte);

/// Lê uma resposta guardada. Um arquivo cortado no meio devolve o que havia até o corte, com
/// `cortada` verdadeiro. Lança std::runtime_error (pt-BR) se nem o cabeçalho puder ser lido.
TRespostaGuardada LerRespostaGuardada(const std::filesystem::path& arquivo);

/// Tira a resposta da fila depois de gravada. Lança std::runtime_error se não conseguir.
void DescartarRespostaGuardada(const std::filesystem::path& arquivo);

/// Põe de lado (subpasta "deixadas") uma resposta que não pode mais ser gravada, para o suporte;
/// devolve o novo caminho.
std::filesystem::path PorDeLadoRespostaGuardada(const std::filesystem::path& arquivo);

} // namespace quenvar::workspace
