// SPDX-License-Identifier: Apache-2.0
// SIGTERM, SIGINT e SIGHUP encerram o programa pelo laço de eventos. O motor Firebird embarcado
// instala os seus próprios tratadores desses sinais ao abrir o banco, e sem isto o programa não
// fecharia ao fim da sessão ou a um `kill`.
#pragma once

class QObject;

namespace quenvar::app {

/// Instala os tratadores (chamar depois de abrir o banco). No sinal, chama QCoreApplication::exit(0),
/// que encerra também os laços modais abertos.
void EncerrarComSinais(QObject* contexto);

/// O sinal de término recebido (0 se nenhum). Depois de um sinal o motor Firebird embarcado não se
/// desliga sozinho ao fim do processo: o main sai com _Exit (tudo já foi confirmado, cada comando
/// roda em modo de confirmação automática).
int SinalRecebido();

} // namespace quenvar::app
