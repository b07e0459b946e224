// SPDX-License-Identifier: Apache-2.0
// CNPJ (dígitos verificadores, leitura do certificado) e chave de acesso (módulo 11).
#pragma once

#include <openssl/x509.h>
#include <string>
#include <string_view>

namespace sefazsim {

bool SoDigitos(std::string_view s);

/// Calcula os dois dígitos verificadores de uma raiz de 12 dígitos e devolve o CNPJ completo.
std::string CompletarCnpj(std::string_view doze);
bool CnpjValido(std::string_view cnpj);

/// Dígito verificador da chave de acesso (43 dígitos, pesos 2 a 9 da direita, resto < 2 dá 0).
int DigitoChave(std::string_view quarentaETres);
bool ChaveValida(std::string_view chave);

/// CNPJ do titular: other-name 2.16.76.1.3.3 do nome alternativo, senão o CN "NOME:CNPJ".
/// Devolve "" quando o certificado não traz CNPJ.
std::string CnpjDoCertificado(X509* cert);

} // namespace sefazsim
