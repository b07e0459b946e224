// SPDX-License-Identifier: Apache-2.0
// Raiz da configuração dos componentes DF-e.
#include "dfe/configuracoes/Configuracoes.h"

#include "dfe/FiscalDFe.h"
#include "dfe/xml/Erros.h"

namespace quenvar::dfe {

namespace {
// FOwner is declared first, so this check runs before the members below dereference *AOwner; a
// null owner throws before any sub-object is built.
TFiscalDFe& ExigirOwner(TFiscalDFe* AOwner) {
    if (!AOwner)
        throw EFiscalDFeException("Owner de TConfiguracoes deve ser do tipo TFiscalDFe");
    return *AOwner;
}
} // namespace

// WebServices and Certificados are always built here; Geral and Arquivos come from the derived
// class and are owned from now on.
TConfiguracoes::TConfiguracoes(TFiscalDFe* AOwner, std::unique_ptr<TGeralConf> AGeral,
                               std::unique_ptr<TArquivosConf> AArquivos)
    : FOwner(&ExigirOwner(AOwner)), FGeral(std::move(AGeral)),
      FWebServices(std::make_unique<TWebServicesConf>(*AOwner)),
      FCertificados(std::make_unique<TCertificadosConf>(*AOwner)), FArquivos(std::move(AArquivos)) {}

TConfiguracoes::~TConfiguracoes() = default;

// The ternaries avoid dereferencing a null owner, so the base constructor can raise its own
// exception. Passing the NFe-specific types is what makes the static_casts in TConfiguracoesNFe's
// accessors valid.
TConfiguracoesNFe::TConfiguracoesNFe(TFiscalDFe* AOwner)
    : TConfiguracoes(AOwner, AOwner ? std::make_unique<TGeralConfNFe>(*AOwner) : nullptr,
                     AOwner ? std::make_unique<TArquivosConfNFe>(*AOwner) : nullptr) {
    // This replaces the default resource name "FiscalServicos" with the one for NF-e services.
    WebServices().ResourceName = "FiscalNFeServicos";
}

TConfiguracoesCTe::TConfiguracoesCTe(TFiscalDFe* AOwner)
    : TConfiguracoes(AOwner, AOwner ? std::make_unique<TGeralConfCTe>(*AOwner) : nullptr,
                     AOwner ? std::make_unique<TArquivosConfCTe>(*AOwner) : nullptr) {
    // This is the CT-e counterpart of the NF-e constructor, with the resource name set to
    // "FiscalCTeServicos".
    WebServices().ResourceName = "FiscalCTeServicos";
}

} // namespace quenvar::dfe
