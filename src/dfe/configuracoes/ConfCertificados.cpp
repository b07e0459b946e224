// SPDX-License-Identifier: Apache-2.0
// Configuração do certificado: cada troca é repassada à fachada de segurança.
#include "dfe/configuracoes/ConfCertificados.h"

#include "dfe/FiscalDFe.h"

#include <algorithm>
#include <cctype>

namespace quenvar::dfe {

TCertificadosConf::TCertificadosConf(TFiscalDFe& AOwner) : FOwner(AOwner) {}

// Whitespace is removed and letters are upper-cased before the comparison, so " ab 12 " and "AB12"
// both store "AB12" and the security facade is called only when the cleaned serial differs from
// the stored one.
void TCertificadosConf::NumeroSerie(std::string_view valor) {
    std::string limpo;
    for (char c : valor)
        if (!std::isspace(static_cast<unsigned char>(c)))
            limpo += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (limpo == FNumeroSerie)
        return;
    FNumeroSerie = limpo;
    FOwner.SSL().NumeroSerie(FNumeroSerie);
}

// The incoming text is compared with the stored secret's text; only on a difference is the secret
// replaced and the same raw value forwarded to the facade.
void TCertificadosConf::Senha(std::string_view valor) {
    if (FSenha.Ler().Texto() == valor)
        return;
    FSenha.Definir(valor);
    FOwner.SSL().Senha(valor);
}

// The file path, the PFX data and the PFX URL all follow one pattern: an equal value returns
// early, otherwise the stored copy is updated first and then forwarded.
void TCertificadosConf::ArquivoPFX(std::string_view valor) {
    if (valor == FArquivoPFX)
        return;
    FArquivoPFX = valor;
    FOwner.SSL().ArquivoPFX(FArquivoPFX);
}

void TCertificadosConf::DadosPFX(std::string_view valor) {
    if (valor == FDadosPFX)
        return;
    FDadosPFX = valor;
    FOwner.SSL().DadosPFX(FDadosPFX);
}

void TCertificadosConf::URLPFX(std::string_view valor) {
    if (valor == FURLPFX)
        return;
    FURLPFX = valor;
    FOwner.SSL().URLPFX(FURLPFX);
}

} // namespace quenvar::dfe
