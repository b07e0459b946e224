// SPDX-License-Identifier: Apache-2.0
// Medidas de texto para a montagem das páginas, independentes do dispositivo final.
#pragma once

#include "documents/reports/comum/Fonte.h"

#include <QString>
#include <QStringList>

namespace quenvar::documents::relatorios {

/// Menor corpo (pontos) a que um valor quebrado em linhas é reduzido para caber na altura da caixa.
inline constexpr double CPontosMinimosQuebra = 4.0;

/// Caracteres (de U+0020 até o fim do latim estendido) cujo avanço é guardado por fonte: um texto
/// só com eles é medido e pintado somando avanços, sem moldagem.
inline constexpr char16_t CFaixaTabelada = 0x250;
/// O caractere tem avanço próprio e fixo (nem controle nem hífen opcional) dentro da faixa.
bool CaractereTabelado(char16_t c);

/// Largura do texto (uma linha) em unidades de página.
double LarguraTexto(const QString& texto, const TFonte& fonte);
/// Avanço de um caractere tabelado (CaractereTabelado) em unidades de página: a parcela que
/// LarguraTexto soma, e o passo com que a pintura põe os glifos na linha.
double AvancoTabelado(char16_t c, const TFonte& fonte);
/// Altura de uma linha de texto (ascendente + descendente) em unidades de página.
double AlturaLinha(const TFonte& fonte);
/// Distância do alto da linha à linha de base, em unidades de página.
double Ascendente(const TFonte& fonte);
/// Quebra o texto pela largura: respeita "\n", quebra nos brancos e, numa palavra mais larga
/// que a linha, entre caracteres (nada é cortado nem perdido).
QStringList QuebrarLinhas(const QString& texto, const TFonte& fonte, double largura);
/// A fonte reduzida ponto a ponto até cada linha do texto caber na largura, sem passar de `minimo`.
TFonte AjustarFonte(const QString& texto, TFonte fonte, double largura, double minimo = 4.0);

/// Registra as fontes Liberation do sistema no banco de fontes do Qt quando o fontconfig não as
/// expõe (chamada uma vez; sem efeito se já estiverem lá).
void GarantirFontes();

} // namespace quenvar::documents::relatorios
