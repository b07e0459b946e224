// SPDX-License-Identifier: Apache-2.0
// Textos comuns das caixas das janelas.
#pragma once

#include <QString>

namespace quenvar::app {

/// "Ocorreu um erro ao ..." + quebra + "Erro:" + quebra + texto do erro. Um erro conhecido de
/// transporte ou de certificado ganha antes a frase do programa (ComFraseDoErro).
QString MensagemErro(const QString& inicio, const QString& erro);

/// A frase do programa para um erro conhecido de transporte ou de certificado ("O servidor da SEFAZ
/// não respondeu a tempo."), o separador e o texto original, que fica para o suporte. Texto sem erro
/// conhecido (ou que já comece pela frase) volta como está.
QString ComFraseDoErro(const QString& texto, const QString& separador = QStringLiteral("\n"));

/// Título das caixas de erro, informação e aviso do programa.
QString TituloPrograma();

} // namespace quenvar::app
