// SPDX-License-Identifier: Apache-2.0
// Árvore de configuração de um componente DF-e: Geral, WebServices, Certificados, Arquivos e
// RespTec, com as versões tipadas da NF-e e do CT-e.
#pragma once

#include "dfe/configuracoes/ConfArquivos.h"
#include "dfe/configuracoes/ConfCertificados.h"
#include "dfe/configuracoes/ConfGeral.h"
#include "dfe/configuracoes/ConfWebServices.h"

#include <memory>
#include <string>

namespace quenvar::dfe {

class TFiscalDFe;

/// Sub-objeto "RespTecConf" (responsável técnico; fora do caminho do sistema).
struct TRespTecConf {
    int IdCSRT = 0;
    std::string CSRT;
};

/// Raiz da configuração. O dono precisa ser um componente TFiscalDFe.
class TConfiguracoes {
public:
    /// Lança EFiscalDFeException "Owner de TConfiguracoes deve ser do tipo TFiscalDFe" sem dono.
    TConfiguracoes(TFiscalDFe* AOwner, std::unique_ptr<TGeralConf> AGeral, std::unique_ptr<TArquivosConf> AArquivos);
    virtual ~TConfiguracoes();
    TConfiguracoes(const TConfiguracoes&) = delete;
    TConfiguracoes& operator=(const TConfiguracoes&) = delete;

    TGeralConf& Geral() { return *FGeral; }
    const TGeralConf& Geral() const { return *FGeral; }
    TWebServicesConf& WebServices() { return *FWebServices; }
    const TWebServicesConf& WebServices() const { return *FWebServices; }
    TCertificadosConf& Certificados() { return *FCertificados; }
    const TCertificadosConf& Certificados() const { return *FCertificados; }
    TArquivosConf& Arquivos() { return *FArquivos; }
    const TArquivosConf& Arquivos() const { return *FArquivos; }
    TRespTecConf& RespTec() { return FRespTec; }
    TFiscalDFe& Owner() const { return *FOwner; }

    /// Nomes dos sub-objetos, na ordem de criação.
    static constexpr const char* NomesSubComponentes[] = {"GeralConf", "WebServicesConf", "CertificadosConf",
                                                          "ArquivosConf", "RespTecConf"};

private:
    TFiscalDFe* FOwner;
    std::unique_ptr<TGeralConf> FGeral;
    std::unique_ptr<TWebServicesConf> FWebServices;
    std::unique_ptr<TCertificadosConf> FCertificados;
    std::unique_ptr<TArquivosConf> FArquivos;
    TRespTecConf FRespTec;
};

class TConfiguracoesNFe : public TConfiguracoes {
public:
    explicit TConfiguracoesNFe(TFiscalDFe* AOwner);
    TGeralConfNFe& Geral() { return static_cast<TGeralConfNFe&>(TConfiguracoes::Geral()); }
    const TGeralConfNFe& Geral() const { return static_cast<const TGeralConfNFe&>(TConfiguracoes::Geral()); }
    TArquivosConfNFe& Arquivos() { return static_cast<TArquivosConfNFe&>(TConfiguracoes::Arquivos()); }
    const TArquivosConfNFe& Arquivos() const {
        return static_cast<const TArquivosConfNFe&>(TConfiguracoes::Arquivos());
    }
};

class TConfiguracoesCTe : public TConfiguracoes {
public:
    explicit TConfiguracoesCTe(TFiscalDFe* AOwner);
    TGeralConfCTe& Geral() { return static_cast<TGeralConfCTe&>(TConfiguracoes::Geral()); }
    const TGeralConfCTe& Geral() const { return static_cast<const TGeralConfCTe&>(TConfiguracoes::Geral()); }
    TArquivosConfCTe& Arquivos() { return static_cast<TArquivosConfCTe&>(TConfiguracoes::Arquivos()); }
    const TArquivosConfCTe& Arquivos() const {
        return static_cast<const TArquivosConfCTe&>(TConfiguracoes::Arquivos());
    }
};

} // namespace quenvar::dfe
