// SPDX-License-Identifier: Apache-2.0
// Índice de palavras dos nomes dos emitentes, por empresa: a busca por nome das listas acha os nomes
// pelas palavras (sem acento, em maiúsculas, por prefixo) e as linhas pelo índice
// (certificado, emitenteNFe), sem ler a tabela xml inteira como o LIKE '%...%'.
//
// As palavras ficam na tabela XML_PALAVRA (empresa, palavra, nome) e são mantidas por um gatilho da
// tabela xml (inclusão, troca do nome ou da empresa, exclusão): vale para a varredura, o quenvar-cli
// e qualquer outro programa que grave no mesmo banco. O mesmo procedimento do banco separa as
// palavras dos nomes gravados e as do texto buscado, então os dois lados seguem a mesma regra.
#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <optional>

namespace quenvar::data {

/// Cria (quando faltam) o procedimento, o gatilho e os índices das palavras e preenche as palavras
/// dos nomes já gravados, uma empresa por transação (um banco antigo as ganha na primeira conexão;
/// interrompido, continua na próxima). Falhas ficam no log: sem o índice a busca usa o LIKE.
void GarantirPalavrasDosNomes(const QSqlDatabase& banco);

/// Verdadeiro quando os nomes da empresa estão todos no índice de palavras.
bool PalavrasProntas(QSqlQuery& consulta, int empresa);

/// As palavras de um texto pela regra do índice (sem repetição, na ordem em que aparecem).
QStringList PalavrasDoTexto(QSqlQuery& consulta, const QString& texto);

/// Os nomes de emitente da empresa que têm, para cada palavra, uma palavra que começa por ela.
/// Vazio (nullopt) quando passam de `limite` nomes. Lança TErroBanco.
std::optional<QStringList> NomesComAsPalavras(QSqlQuery& consulta, int empresa, const QStringList& palavras,
                                              int limite);

} // namespace quenvar::data
