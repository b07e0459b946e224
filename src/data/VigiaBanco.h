// SPDX-License-Identifier: Apache-2.0
// Espera limitada pelo servidor de banco de dados. Um servidor parado (processo suspenso, rede
// caída) não responde nem derruba a conexão: o cliente Firebird esperaria para sempre. Uma thread
// vigia as conexões TCP deste processo com o servidor e, quando uma delas tem um pedido sem
// resposta há mais que o limite (conexão, comando ou confirmação), encerra essa conexão: a chamada
// bloqueada volta com erro, o servidor desfaz o que não foi confirmado e o erro seguinte leva a
// mensagem em pt-BR com o nome do servidor.
#pragma once

#include <QString>
#include <chrono>

namespace quenvar::data {

/// Espera padrão pelo servidor (config.ini, CONFIG, ESPERA em segundos).
inline constexpr std::chrono::seconds kEsperaPadraoServidor{60};

/// Passa a vigiar as conexões com `servidor`:`porta` com o limite dado (substitui a vigia anterior
/// e esquece uma interrupção anterior). Lança TErroBanco se a thread não puder ser criada.
void VigiarServidor(const QString& servidor, int porta, std::chrono::milliseconds limite);
/// Deixa de vigiar (banco embarcado, fim do programa).
void PararVigia();

/// A mensagem da interrupção, se a vigia encerrou uma conexão desde VigiarServidor; vazio se não.
QString InterrupcaoServidor();
/// O texto do erro como o usuário deve vê-lo: a mensagem da interrupção no lugar do texto do
/// cliente Firebird quando a vigia encerrou a conexão.
QString TextoErroComInterrupcao(const QString& texto);

} // namespace quenvar::data
