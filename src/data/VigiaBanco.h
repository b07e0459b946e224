// SPDX-License-Identifier: Apache-2.0
// Espera limitada pelo servidor de banco de dados. Um servidor parado (processo suspenso, rede
// caída) não responde nem derruba a conexão: o cliente Firebird esperaria para sempre (o núcleo do
// servidor ainda confirma os pacotes TCP, então nada no socket mostra a espera). Cada chamada ao
// banco (conexão, comando, confirmação) fica dentro de um TEsperaServidor; uma thread confere o
// tempo e, passado o limite, encerra as conexões TCP deste processo com o servidor: a chamada
// bloqueada volta com erro, o servidor desfaz o que não foi confirmado e o erro leva a mensagem em
// pt-BR com o nome do servidor.
#pragma once

#include <QString>
#include <chrono>

namespace quenvar::data {

/// Espera padrão pelo servidor (config.ini, CONFIG, ESPERA em segundos).
inline constexpr std::chrono::seconds kEsperaPadraoServidor{60};

/// Passa a vigiar as conexões com `servidor`:`porta` com o limite dado (substitui a vigia anterior
/// e esquece uma interrupção anterior). Lança TErroBanco se a thread não puder ser criada.
void VigiarServidor(const QString& servidor, int porta, std::chrono::milliseconds limite);
/// Marca uma chamada ao banco em curso (do início ao fim do escopo).
class TEsperaServidor {
public:
    TEsperaServidor();
    ~TEsperaServidor();
    TEsperaServidor(const TEsperaServidor&) = delete;
    TEsperaServidor& operator=(const TEsperaServidor&) = delete;
};

/// Deixa de vigiar (banco embarcado, fim do programa).
void PararVigia();

/// A mensagem da interrupção, se a vigia encerrou uma conexão desde VigiarServidor; vazio se não.
QString InterrupcaoServidor();
/// O texto do erro como o usuário deve vê-lo: a mensagem da interrupção no lugar do texto do
/// cliente Firebird quando a vigia encerrou a conexão.
QString TextoErroComInterrupcao(const QString& texto);

} // namespace quenvar::data
