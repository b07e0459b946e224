// SPDX-License-Identifier: Apache-2.0
// Opção da empresa: Ciência da Emissão enviada sozinha para cada resumo novo que a varredura
// grava (coluna certificado.cienciaautomatica, desligada até a empresa pedir).
#pragma once

namespace quenvar::data {

class TdmConexao;

/// Lança TErroBanco (também se a empresa não existir).
bool LerCienciaAutomatica(TdmConexao& dm, int empresa);
/// Lança TErroBanco (também se a empresa não existir).
void GravarCienciaAutomatica(TdmConexao& dm, int empresa, bool ligada);
/// A empresa incluída por último (maior id); 0 sem nenhuma. Lança TErroBanco.
int UltimaEmpresaIncluida(TdmConexao& dm);

} // namespace quenvar::data
