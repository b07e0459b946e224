// SPDX-License-Identifier: Apache-2.0
// As traduções do próprio Qt para pt-BR: botões e caixas padrão ("Sim", "Não", "Cancelar",
// "Abrir") e o seletor de arquivos ("Pasta", "Nome", "Data de modificação") em português.
#pragma once

class QCoreApplication;

namespace quenvar::app {

/// Instala no aplicativo o qtbase_pt_BR.qm da pasta de traduções do Qt (pacote Debian
/// qt6-translations-l10n), completado com os textos que o arquivo do Qt 6.4 ainda não traz.
/// Chame antes de criar qualquer janela; chamar de novo não instala outra cópia. Falso (e um
/// aviso no registro) se o arquivo não estiver instalado: as caixas padrão ficam em inglês.
bool InstalarTraducoesQt(QCoreApplication& aplicacao);

} // namespace quenvar::app
