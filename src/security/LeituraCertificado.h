// SPDX-License-Identifier: Apache-2.0
// Leitura dos dados de um certificado X.509 do OpenSSL para TDadosCertificado.
#pragma once

#include "security/DadosCertificado.h"

#include <openssl/x509.h>
#include <string>

namespace quenvar::security {

/// Nome distinto como texto X.500 (do mais específico ao mais geral: "CN=..., OU=..., O=..., C=BR").
std::string NomeX500(const X509_NAME* nome);
/// Número de série em hexadecimal maiúsculo (os octetos do INTEGER, como o repositório do Windows).
std::string NumeroSerieTexto(X509* cert);
/// Preenche os dados (sem o Tipo, que depende de onde está a chave).
void LerDadosX509(X509* cert, TDadosCertificado& dados);

} // namespace quenvar::security
