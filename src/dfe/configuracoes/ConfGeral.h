// SPDX-License-Identifier: Apache-2.0
// Configuração geral dos componentes DF-e: bibliotecas de segurança, forma de emissão e opções do
// escritor de XML, com as especializações da NF-e e do CT-e.
#pragma once

#include "dfe/TiposDFe.h"
#include "dfe/xml/Gerador.h"
#include "security/Tipos.h"

#include <string>
#include <string_view>

namespace quenvar::dfe {

class TFiscalDFe;

/// Conjunto de bibliotecas de segurança; libCustom quando o trio não é nenhum dos conjuntos.
enum TSSLLib { libNone, libOpenSSL, libCapicom, libCapicomDelphiSoap, libWinCrypt, libCustom };

/// Modelo da NF-e (55) ou da NFC-e (65).
enum TpcnModeloDF { moNFe, moNFCe };
/// Modelo do CT-e (57), CT-e OS (67) ou GTV-e (64).
enum TModeloCTe { moCTe, moCTeOS, moGTVe };

/// Versão do leiaute da NF-e.
enum class TVersaoDF { ve200, ve300, ve310, ve400 };
/// Versão do leiaute do CT-e (4.00 é a única aceita pela autoridade desde 2024).
enum class TVersaoCTe { ve200, ve300, ve400 };
/// Versão do QR-Code da NFC-e.
enum TpcnVersaoQrCode { veqr000, veqr100, veqr200 };

/// Versão como número (2.00, 3.00, 3.10, 4.00).
double VersaoDFToDouble(TVersaoDF v);
double VersaoCTeToDouble(TVersaoCTe v);

/// Sub-objeto "GeralConf".
class TGeralConf {
public:
    explicit TGeralConf(TFiscalDFe& AOwner);
    virtual ~TGeralConf() = default;
    TGeralConf(const TGeralConf&) = delete;
    TGeralConf& operator=(const TGeralConf&) = delete;

    TSSLLib SSLLib() const { return FSSLLib; }
    /// Define as três bibliotecas pelo conjunto (cripto, HTTP, assinatura, nessa ordem).
    void SSLLib(TSSLLib valor);
    security::TSSLCryptLib SSLCryptLib() const { return FSSLCryptLib; }
    void SSLCryptLib(security::TSSLCryptLib valor);
    security::TSSLHttpLib SSLHttpLib() const { return FSSLHttpLib; }
    void SSLHttpLib(security::TSSLHttpLib valor);
    security::TSSLXmlSignLib SSLXmlSignLib() const { return FSSLXmlSignLib; }
    void SSLXmlSignLib(security::TSSLXmlSignLib valor);

    /// O modelo guardado quando tem texto e ao menos um marcador; senão o modelo padrão.
    std::string FormatoAlerta() const;
    void FormatoAlerta(std::string_view valor) { FFormatoAlerta = valor; }

    TTipoEmissao FormaEmissao = teNormal;
    bool Salvar = true; ///< grava a mensagem enviada e a resposta de cada chamada
    bool ExibirErroSchema = true;
    bool RetirarAcentos = true;
    bool RetirarEspacos = true;
    bool IdentarXML = false;
    bool ValidarDigest = true;

protected:
    TFiscalDFe& FOwner;

private:
    void RecalcularSSLLib();

    TSSLLib FSSLLib = libNone;
    security::TSSLCryptLib FSSLCryptLib = security::cryNone;
    security::TSSLHttpLib FSSLHttpLib = security::httpNone;
    security::TSSLXmlSignLib FSSLXmlSignLib = security::xsNone;
    std::string FFormatoAlerta{CFormatoAlertaPadrao};
    bool FDefinindoSSLLib = false;
};

class TGeralConfNFe : public TGeralConf {
public:
    using TGeralConf::TGeralConf;
    TpcnModeloDF ModeloDF() const { return FModeloDF; }
    void ModeloDF(TpcnModeloDF valor);
    int ModeloDFCodigo() const { return FModeloDFCodigo; }
    TVersaoDF VersaoDF = TVersaoDF::ve400;
    bool AtualizarXMLCancelado = false;
    std::string IdCSC;
    std::string CSC;
    TpcnVersaoQrCode VersaoQRCode = veqr200;
    bool CamposFatObrigatorios = true;

private:
    TpcnModeloDF FModeloDF = moNFe;
    int FModeloDFCodigo = 55;
};

class TGeralConfCTe : public TGeralConf {
public:
    using TGeralConf::TGeralConf;
    TModeloCTe ModeloDF() const { return FModeloDF; }
    void ModeloDF(TModeloCTe valor);
    int ModeloDFCodigo() const { return FModeloDFCodigo; }
    TVersaoCTe VersaoDF = TVersaoCTe::ve300;

private:
    TModeloCTe FModeloDF = moCTe;
    int FModeloDFCodigo = 57;
};

} // namespace quenvar::dfe
