// SPDX-License-Identifier: Apache-2.0
// Opções da varredura escolhidas em Configurações: seção [VARREDURA] do config.ini. Ficam no
// computador (e não no banco) porque valem para quem varre: a estação ou o servidor do cron.
#pragma once

#include <filesystem>

namespace quenvar::data {

/// "Continuar até o último NSU" (padrão desligado). Lança TErroBanco se o config.ini não puder
/// ser lido.
bool LerContinuarAteUltimoNSU(const std::filesystem::path& configIni);

/// Grava a opção mantendo o resto do arquivo. Lança TErroBanco se o arquivo não puder ser gravado.
void GravarContinuarAteUltimoNSU(const std::filesystem::path& configIni, bool valor);

/// Quantas empresas a varredura de todas (quenvar-cli buscar-nfe --todas, servico) pede ao mesmo
/// tempo: [VARREDURA] PARALELO, de 1 a kMaximoTrabalhadores (padrão kTrabalhadoresPadrao). Lança
/// TErroBanco se o config.ini não puder ser lido ou o valor for inválido.
inline constexpr int kTrabalhadoresPadrao = 8;
inline constexpr int kMaximoTrabalhadores = 64;
int LerTrabalhadoresVarredura(const std::filesystem::path& configIni);

} // namespace quenvar::data
