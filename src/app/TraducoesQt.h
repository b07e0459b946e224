// SPDX-License-Identifier: Apache-2.0
// As traduções do próprio Qt para pt-BR: botões e caixas padrão ("Sim", "Não", "Cancelar",
// "Abrir") em português.
#pragma once

class QCoreApplication;

namespace quenvar::app {

/// Instala no aplicativo o qtbase_pt_BR.qm da pasta de traduções do Qt (pacote Debian
/// qt6-translations-l10n). Chame antes de criar qualquer janela. Falso (e um aviso no registro)
/// se o arquivo não estiver instalado: as caixas padrão ficam em inglês, o resto funciona.
bool InstalarTraducoesQt(QCoreApplication& aplicacao);

} // namespace quenvar::app
