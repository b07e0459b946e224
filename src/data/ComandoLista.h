// SPDX-License-Identifier: Apache-2.0
// O texto dos comandos das listas de documentos (tabela xml): o começo de cada lista, as condições
// dos filtros (com os valores sempre em parâmetros), a ordem pelo título e a leitura da condição e
// da ordem de um comando já montado. Quem escolhe os filtros é a área de trabalho.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <optional>
#include <utility>
#include <vector>

class QSqlQuery;

namespace quenvar::data {

using TParametrosLista = std::vector<std::pair<QString, QVariant>>;

/// O comando da lista NF-e/NFC-e da empresa até o WHERE (parâmetros pmodNFe, pmodNFCe, pEmpresa).
QString ComandoListaNFe();
/// O comando da lista CT-e da empresa até o WHERE (parâmetros pmodCTe, pEmpresa).
QString ComandoListaCTe();

/// Status (cStat) que contém o texto.
void FiltrarStatus(QString& sql, TParametrosLista& p, const QString& status);
void FiltrarModelo(QString& sql, TParametrosLista& p, const QString& modelo);
/// Emissão entre as duas datas.
void FiltrarEmissao(QString& sql, TParametrosLista& p, const QDate& de, const QDate& ate);
/// Situação "P" ou "M".
void FiltrarSituacao(QString& sql, TParametrosLista& p, const QString& letra);
/// Assinatura conferida com a letra ("V", "I").
void FiltrarAssinatura(QString& sql, TParametrosLista& p, const QString& letra);
/// Assinatura não conferida (nula, não concluída ou só o resumo).
void FiltrarAssinaturaNaoVerificada(QString& sql, TParametrosLista& p);

/// Os itens do filtro "Prazo" das grades, na ordem da caixa ("Todos" não filtra).
enum class TFiltroPrazo { Todos, Vencido, VenceEm, EmDia, Concluido };
/// Dias de cada prazo, contados da autorização.
struct TDiasPrazos {
    int ciencia = 0;
    int conclusivo = 0;
    int desacordo = 0;
};
/// Acrescenta ao comando da lista (NF-e ou CT-e) a condição do filtro de prazo em `agora` e os seus
/// parâmetros (só datas calculadas aqui; nada de fora entra no texto).
void FiltrarPrazo(TFiltroPrazo filtro, int dias, bool cte, const QDateTime& agora, const TDiasPrazos& prazos,
                  QString& sql, TParametrosLista& parametros);
/// Quantas NF-e e NFC-e da empresa (todas com 0) vencem em até `dias` dias em `agora`. Executa, lê
/// e fecha.
int ContarVencendo(QSqlQuery& q, int empresa, int dias, const QDateTime& agora, const TDiasPrazos& prazos);

/// " order by" de um campo da lista (nomes e palavras sem diferença de maiúsculas nem de acentos).
/// O campo já foi conferido com as colunas da lista.
QString ClausulaOrdem(const QString& campo, bool descendente);
/// A ordem de quando a lista NF-e abre (mais novas primeiro).
QString OrdemPadraoNFe();
/// A ordem de um comando: campo em maiúsculas e sentido; vazio sem ORDER BY.
std::optional<std::pair<QString, bool>> OrdemDoComando(const QString& sql);
/// O comando sem o ORDER BY do fim.
QString SemOrdem(const QString& sql);
/// O que vem depois de "from xml" (o WHERE) num comando sem a ordem. Lança std::logic_error num
/// comando sem "from xml".
QString DepoisDoFrom(const QString& sql);

} // namespace quenvar::data
