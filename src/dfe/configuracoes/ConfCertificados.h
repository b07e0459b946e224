// SPDX-License-Identifier: Apache-2.0
// Configuração do certificado dos componentes DF-e (repassada à fachada de segurança).
#pragma once

#include "security/Segredo.h"

#include <string>
#include <string_view>

namespace quenvar::dfe {

class TFiscalDFe;

/// Sub-objeto "CertificadosConf".
class TCertificadosConf {
public:
    explicit TCertificadosConf(TFiscalDFe& AOwner);
    TCertificadosConf(const TCertificadosConf&) = delete;
    TCertificadosConf& operator=(const TCertificadosConf&) = delete;

    const std::string& NumeroSerie() const { return FNumeroSerie; }
    /// Sem brancos, em maiúsculas.
    void NumeroSerie(std::string_view valor);
    /// A senha (ou PIN). Guardada embaralhada com uma chave do relógio a cada troca.
    security::TSegredo Senha() const { return FSenha.Ler(); }
    void Senha(std::string_view valor);
    const std::string& ArquivoPFX() const { return FArquivoPFX; }
    void ArquivoPFX(std::string_view valor);
    const std::string& DadosPFX() const { return FDadosPFX; }
    void DadosPFX(std::string_view valor);
    const std::string& URLPFX() const { return FURLPFX; }
    void URLPFX(std::string_view valor);
    /// Recusa chamar um serviço com o certificado vencido.
    bool VerificarValidade = true;

private:
    TFiscalDFe& FOwner;
    std::string FNumeroSerie, FArquivoPFX, FDadosPFX, FURLPFX;
    security::TSenhaEmbaralhada FSenha;
};

} // namespace quenvar::dfe
