// SPDX-License-Identifier: Apache-2.0
// Deslocamento UTC das datas e horas dos eventos (GetUTC): relógio do computador, regra da UF
// com o horário de verão antigo, ou valor fixo.
#pragma once

#include "dfe/configuracoes/ConfWebServices.h"
#include "dfe/xml/DataHora.h"

#include <functional>
#include <string>
#include <string_view>

namespace quenvar::dfe {

/// Relógio consultado em tzSistema: o deslocamento atual do relógio local, em minutos a leste de
/// UTC. Os testes trocam o relógio; uma função vazia volta ao do sistema.
using TRelogioFuso = std::function<int()>;
void DefinirRelogioFuso(TRelogioFuso relogio);
/// Deslocamento atual do relógio local (o relógio trocado, ou o do sistema pelo localtime_r).
int DeslocamentoRelogioLocal();

/// Minutos a leste de UTC como "+hh:mm" ou "-hh:mm".
std::string FormatarDeslocamentoUTC(int minutos);

/// Deslocamento UTC para a data e hora local de um evento, pelo modo do processo
/// (TimeZoneProcesso, copiado da configuração do componente antes de cada mensagem). Em tzSistema é
/// o do relógio no momento da chamada (não em dataHora); em tzUF, o da regra da UF ("90", "91"
/// ou vazio valem "DF"); em tzManual, o texto configurado.
std::string GetUTC(std::string_view UF, const TDataHora& dataHora);

/// Horário de verão (regras até 2019) para a UF na data e hora dada.
bool IsHorarioDeVerao(std::string_view UF, const TDataHora& dataHora);
/// Meia-noite do domingo de início do horário de verão do ano; a data zero depois de 2018.
TDataHora GetInicioDoHorarioDeVerao(int ano);
/// Meia-noite do domingo de fim do horário de verão do ano; a data zero depois de 2019.
TDataHora GetFimDoHorarioDeVerao(int ano);
/// Terça-feira de carnaval (47 dias antes da Páscoa).
TDataHora GetDataDoCarnaval(int ano);
/// Domingo de Páscoa pela regra de Gauss (constantes de 1900 a 2099).
TDataHora GetDataDaPascoa(int ano);

} // namespace quenvar::dfe
