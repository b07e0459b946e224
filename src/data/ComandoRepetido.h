// SPDX-License-Identifier: Apache-2.0
// TComandoRepetido: um comando preparado uma vez e executado para cada linha de uma resposta. Preparar
// (compilar o comando no banco) custa bem mais que executá-lo: com 50 documentos por resposta e
// milhares de empresas por passada, preparar a cada linha era a maior parte da CPU da varredura.
#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <map>

namespace quenvar::data {

class TComandoRepetido {
public:
    /// `naTransacao`: o comando roda dentro de uma TTransacao aberta na conexão. Só aí ele fica
    /// preparado de uma execução para a outra: fora dela, o driver roda o comando preparado numa
    /// transação própria que uma consulta mantém aberta, e as execuções seguintes leriam o banco como
    /// estava na primeira. Sem transação, então, cada execução prepara de novo (e confirma a anterior).
    /// Com ela, o comando não serve depois que a transação termina: crie-o dentro do escopo dela.
    TComandoRepetido(const QSqlDatabase& banco, QString sql, bool naTransacao);
    TComandoRepetido(const TComandoRepetido&) = delete;
    TComandoRepetido& operator=(const TComandoRepetido&) = delete;

    /// Executa com estes parâmetros (todos os do comando, a cada vez) e devolve a consulta para ler as
    /// linhas. Prepara na primeira vez e de novo depois de um erro. Lança TErroBanco.
    QSqlQuery& Executar(const std::map<QString, QVariant>& parametros);
    /// Termina a leitura da execução anterior; o comando continua preparado.
    void Terminar();

private:
    QSqlQuery FConsulta;
    QString FSQL;
    bool FNaTransacao;
    bool FPreparado = false;
};

} // namespace quenvar::data
