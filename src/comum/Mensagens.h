// SPDX-License-Identifier: Apache-2.0
// Textos comuns das caixas das janelas.
#pragma once

#include "security/ExplicacaoErro.h"

#include <QString>

namespace quenvar::app {

/// "Ocorreu um erro ao ..." + quebra + "Erro:" + quebra + texto do erro. Um erro conhecido de
/// transporte ou de certificado ganha antes a frase do programa (ComFraseDoErro).
QString MensagemErro(const QString& inicio, const QString& erro);

/// A frase do programa para um erro conhecido de transporte ou de certificado ("O servidor da SEFAZ
/// não respondeu a tempo."), o separador e o texto original, que fica para o suporte. Texto sem erro
/// conhecido (ou que já comece pela frase) volta como está.
/// Só no cabeçalho: a área de trabalho sem janelas também usa (ela não liga a biblioteca comum).
inline QString ComFraseDoErro(const QString& texto, const QString& separador = QStringLiteral("\n")) {
    return QString::fromStdString(security::ComFraseDoErro(texto.toStdString(), separador.toStdString()));
}

/// Título das caixas de erro, informação e aviso do programa.
QString TituloPrograma();

} // namespace quenvar::app
