// SPDX-License-Identifier: Apache-2.0
// Autenticidade dos documentos recebidos na tabela xml: a conferência do arquivo da pasta da
// empresa (assinatura, cadeia ICP-Brasil, certificado do emitente, protocolo) e o resultado
// gravado na linha. Feita quando o documento completo é gravado e a pedido.
#pragma once

#include "security/VerificacaoAutenticidade.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <filesystem>
#include <functional>
#include <vector>

class QSqlQuery;

namespace quenvar::data {
class TdmConexao;
}

namespace quenvar::workspace {

/// O verificador da pasta certs/ da aplicação, um por pasta no processo (guarda as cadeias já
/// montadas de um documento para o outro).
const security::TVerificadorAutenticidade& VerificadorDaAplicacao(const std::filesystem::path& pastaAplicacao);

/// Confere o arquivo recém-colocado e grava o resultado na linha da empresa com a chave. Uma
/// falha do banco aqui não desfaz a gravação do documento: fica no log e a conferência pode ser
/// refeita a pedido. Nunca lança.
void RegistrarAutenticidade(data::TdmConexao& dm, QSqlQuery& consulta, int empresa, const QString& chave,
                            const std::filesystem::path& arquivo);

struct TLinhaAutenticidade {
    int id = 0;
    QString chave;
    QString arquivo;
    security::TResultadoAutenticidade resultado;
};

/// Confere as linhas `ids` da empresa (todas as da empresa quando vazio) e grava cada resultado.
/// Linhas só com o resumo ficam "não verificável"; documento completo sem arquivo na pasta, "não
/// verificada" com o motivo. `progresso(feitas, total)` devolve falso para parar. Lança TErroBanco.
std::vector<TLinhaAutenticidade> VerificarDocumentos(data::TdmConexao& dm, int empresa, const QList<int>& ids = {},
                                                     const std::function<bool(int, int)>& progresso = {});

/// O texto da coluna e do filtro para a letra gravada: "Válida", "Inválida", "Não verificada",
/// "Não verificável" (linha "P" ainda não conferida: só o resumo).
QString TextoAssinatura(const QVariant& letra, const QString& situacaoLinha);

} // namespace quenvar::workspace
