// SPDX-License-Identifier: Apache-2.0
// Certificados de servidor confiáveis além dos do sistema (a pasta certs/), lidos uma vez por
// fachada e relidos só quando a pasta muda.
#pragma once

#include "security/OpenSSLComum.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quenvar::security {

/// Pasta com os certificados raiz do sistema, com nomes pelo hash do assunto (o OpenSSL procura
/// neles só o emissor que precisa). SSL_CERT_DIR troca a pasta, como no próprio OpenSSL.
std::string PastaHashSistema();

class TConfiaveis {
public:
    using Lista = std::vector<ossl::X509Ptr>;
    /// Os certificados da pasta (PEM com um ou mais certificados, ou DER). A lista só é relida
    /// quando nome, tamanho ou data de algum arquivo muda.
    std::shared_ptr<const Lista> Da(const std::filesystem::path& pasta);

private:
    std::mutex FTrava;
    std::filesystem::path FPasta;
    std::string FAssinatura;
    std::shared_ptr<const Lista> FLista;
};

} // namespace quenvar::security
