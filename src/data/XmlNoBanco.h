// SPDX-License-Identifier: Apache-2.0
// Comandos da tabela XML_DOCUMENTO: o XML completo de cada documento, comprimido, guardado no banco
// para os outros computadores do escritório. Lançam TErroBanco.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

class QSqlDatabase;

namespace quenvar::data {

/// Guarda (ou troca) o XML da chave na empresa.
void GravarXmlGuardado(const QSqlDatabase& banco, int empresa, const QString& chave, int tamanho, const QString& resumo,
                       const QByteArray& comprimido);

struct TXmlGuardado {
    int tamanho = 0;
    QString resumo; ///< sem espaços
    QByteArray comprimido;
};
/// O XML guardado da chave na empresa, como está na linha; vazio se não há linha.
std::optional<TXmlGuardado> LerXmlGuardado(const QSqlDatabase& banco, int empresa, const QString& chave);

} // namespace quenvar::data
