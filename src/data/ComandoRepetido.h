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
    TComandoRepetido(const QSqlDatabase& banco, QString sql);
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
    bool FPreparado = false;
};

} // namespace quenvar::data
