// SPDX-License-Identifier: Apache-2.0
// Comandos das listas de documentos da área de trabalho: filtros, ordem pelo banco, marcas (uma
// linha, a lista inteira, limpeza; guardadas em XML_MARCA, da conexão) e a procura de linhas
// marcadas. Sem widgets.
#pragma once

#include "workspace/Prazos.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

namespace quenvar::data {
class TdmConexao;
class TConsultaLista;
} // namespace quenvar::data

namespace quenvar::workspace {

/// Filtros das faixas de cima das duas abas. Textos vazios, "Todos" e "Todas" não filtram.
struct TFiltroDocumentos {
    QString nome;                                ///< palavras do nome ou começo do CNPJ do emitente
    QString numero;                              ///< o número do documento
    QString status;                              ///< "Todos", "Autorizado", "Cancelado", "Denegado"
    QString modelo;                              ///< só NF-e: "Todos", "55", "65"
    QString situacao;                            ///< "Todas", "Manifestadas", "Pendentes"
    std::optional<QDate> dataInicial, dataFinal; ///< só com as duas a data filtra
    QString assinatura;                          ///< "Todas", "Válida", "Inválida", "Não verificada"
    TFiltroPrazo prazo = TFiltroPrazo::Todos;    ///< "Prazo"
    int diasPrazo = kDiasAvisoPadrao;            ///< o N de "Vence em até N dias"
    QDateTime agora;                             ///< o relógio do filtro de prazo (inválido: o do sistema)
};

/// Monta o comando da lista NF-e (modelos 55 e 65) ou CT-e (57) da empresa com os filtros e abre.
/// Lança TErroBanco.
void AtualizarListaNFe(data::TConsultaLista& lista, int empresa, const TFiltroDocumentos& f);
void AtualizarListaCTe(data::TConsultaLista& lista, int empresa, const TFiltroDocumentos& f);

/// Troca a ordem da lista pelo campo (um dos campos da tabela xml) e reabre. Lança TErroBanco e
/// std::invalid_argument para um campo que não é coluna da lista.
void OrdenarLista(data::TConsultaLista& lista, const QString& campo, bool descendente);
/// A ordem atual da lista: campo em maiúsculas e sentido; vazio sem ORDER BY.
std::optional<std::pair<QString, bool>> OrdemLista(const data::TConsultaLista& lista);

/// Tira todas as marcas desta conexão (todas as empresas), num só comando.
void AtualizaSelecao(data::TdmConexao& dm);
/// Marca ou desmarca todas as linhas da lista (a condição dela), num só comando, e relê a lista.
void MarcarTodos(data::TdmConexao& dm, data::TConsultaLista& lista, bool valor);
/// Inverte a marca da linha `linha` da lista (gravada na hora). Nada se a linha não existir.
void InverterMarca(data::TdmConexao& dm, data::TConsultaLista& lista, int linha);
/// Verdadeiro se alguma linha da lista estiver marcada (também as ainda não trazidas).
bool RegistroSelecionado(data::TdmConexao& dm, const data::TConsultaLista& lista);

/// A condição do comando da lista (o WHERE, sem a ordem), para comandos sobre as mesmas linhas com
/// os parâmetros da lista.
QString CondicaoDaLista(const data::TConsultaLista& lista);

} // namespace quenvar::workspace
