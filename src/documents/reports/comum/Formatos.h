// SPDX-License-Identifier: Apache-2.0
// Formatos brasileiros dos relatórios: números, documentos, CEP, telefone, datas e chaves.
#pragma once

#include "documents/comum/DataHoraFuso.h"
#include "documents/comum/Decimal.h"

#include <QString>
#include <cstdint>
#include <string_view>

namespace quenvar::documents::relatorios {

/// Número com milhar "." e decimal "," ("1.234,56"), arredondado (metade para longe do zero).
QString FormatFloatBr(TDecimal4 valor, int casas = 2);
QString FormatFloatBr(double valor, int casas = 2);
/// Como FormatFloatBr, mas vazio quando o valor é zero (campos opcionais).
QString FormatFloatBrOuVazio(TDecimal4 valor, int casas = 2);

/// 14 dígitos como 99.999.999/9999-99, 11 como 999.999.999-99; qualquer outra coisa sai como
/// está no arquivo (nunca um "0" nem um texto de preenchimento).
QString FormatarCNPJCPF(std::string_view valor);
/// CEP de 8 dígitos (os zeros à esquerda que o número perdeu voltam) como 99999-999; 0: vazio.
QString FormatarCEP(int64_t cep);
/// Só os dígitos, sem zeros à esquerda; 9 dígitos 99999-9999, 10 (99)9999-9999,
/// 11 (99)99999-9999; outro tamanho: os dígitos como estão; nenhum: vazio.
QString FormatarFone(std::string_view fone);
/// dd/mm/aaaa da data como escrita no documento (sem conversão de fuso); vazio na data zero.
QString FormatarData(const TDataHoraFuso& d);
/// dd/mm/aaaa hh:nn:ss; vazio na data zero.
QString FormatarDataHora(const TDataHoraFuso& d);
/// hh:nn:ss; vazio quando a hora é 00:00:00.
QString FormatarHora(const TDataHoraFuso& d);
/// Chave de acesso em grupos de quatro separados por brancos (só os dígitos; letras ficam).
QString FormatarChave(std::string_view chave);
/// Número do documento com nove dígitos ("000001234") e série com três ("001").
QString FormatarNumeroNF(int64_t numero);
QString FormatarSerie(int64_t serie);
/// Número com a máscara "000,000,000" (999.999.999), como o do CT-e.
QString FormatarNumeroMilhar9(int64_t numero);

} // namespace quenvar::documents::relatorios
