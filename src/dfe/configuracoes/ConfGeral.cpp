// SPDX-License-Identifier: Apache-2.0
// Configuração geral: conjuntos de bibliotecas de segurança e modelo de alertas.
#include "dfe/configuracoes/ConfGeral.h"

#include "dfe/FiscalDFe.h"

#include <array>

namespace quenvar::dfe {

using namespace security;

namespace {

// One row ties a library set to the crypto, HTTP and XML-signing libraries it stands for.
struct TConjunto {
    TSSLLib lib;
    TSSLCryptLib cry;
    TSSLHttpLib http;
    TSSLXmlSignLib xs;
};

// SSLLib reads this table forward to expand a set into three libraries, and RecalcularSSLLib reads
// it backward to recognise a trio; libCustom has no row.
constexpr std::array<TConjunto, 5> CConjuntos{{
    {libNone, cryNone, httpNone, xsNone},
    {libOpenSSL, cryOpenSSL, httpOpenSSL, xsLibXml2},
    {libCapicom, cryCapicom, httpWinINet, xsMsXmlCapicom},
    {libCapicomDelphiSoap, cryCapicom, httpIndy, xsMsXmlCapicom},
    {libWinCrypt, cryWinCrypt, httpWinHttp, xsLibXml2},
}};

} // namespace

// A value outside the four cases falls back to 4.00.
double VersaoDFToDouble(TVersaoDF v) {
    switch (v) {
    case TVersaoDF::ve200:
        return 2.00;
    case TVersaoDF::ve300:
        return 3.00;
    case TVersaoDF::ve310:
        return 3.10;
    case TVersaoDF::ve400:
        return 4.00;
    }
    return 4.00;
}

// A value outside the three cases falls back to 3.00, the same version TGeralConfCTe uses by
// default.
double VersaoCTeToDouble(TVersaoCTe v) {
    switch (v) {
    case TVersaoCTe::ve200:
        return 2.00;
    case TVersaoCTe::ve300:
        return 3.00;
    case TVersaoCTe::ve400:
        return 4.00;
    }
    return 3.00;
}

TGeralConf::TGeralConf(TFiscalDFe& AOwner) : FOwner(AOwner) {}

// The flag keeps RecalcularSSLLib quiet while the three setters run, so mixed intermediate states
// (new crypto, old HTTP) never overwrite FSSLLib. If a setter throws, the flag is cleared and
// FSSLLib keeps its old value, although earlier setters may already have applied. libCustom
// matches no row, so it changes no library.
void TGeralConf::SSLLib(TSSLLib valor) {
    FDefinindoSSLLib = true;
    try {
        for (const auto& c : CConjuntos)
            if (c.lib == valor) {
                SSLCryptLib(c.cry);
                SSLHttpLib(c.http);
                SSLXmlSignLib(c.xs);
            }
    } catch (...) {
        FDefinindoSSLLib = false;
        throw;
    }
    FDefinindoSSLLib = false;
    FSSLLib = valor;
}

// Example: cryOpenSSL, httpOpenSSL and xsLibXml2 give libOpenSSL; changing only the HTTP library
// to httpWinHttp makes the trio match no row, so the result is libCustom.
void TGeralConf::RecalcularSSLLib() {
    if (FDefinindoSSLLib)
        return;
    FSSLLib = libCustom;
    for (const auto& c : CConjuntos)
        if (c.cry == FSSLCryptLib && c.http == FSSLHttpLib && c.xs == FSSLXmlSignLib)
            FSSLLib = c.lib;
}

// The facade is called first, so if it throws, the stored value and the derived set stay
// unchanged.
void TGeralConf::SSLCryptLib(TSSLCryptLib valor) {
    FOwner.SSL().SSLCryptLib(valor);
    FSSLCryptLib = valor;
    RecalcularSSLLib();
}

void TGeralConf::SSLHttpLib(TSSLHttpLib valor) {
    FOwner.SSL().SSLHttpLib(valor);
    FSSLHttpLib = valor;
    RecalcularSSLLib();
}

void TGeralConf::SSLXmlSignLib(TSSLXmlSignLib valor) {
    FOwner.SSL().SSLXmlSignLib(valor);
    FSSLXmlSignLib = valor;
    RecalcularSSLLib();
}

// "Erro: %MSG%" is returned as stored, while "Erro" with no marker, or an empty text, yields
// CFormatoAlertaPadrao.
std::string TGeralConf::FormatoAlerta() const {
    if (!FFormatoAlerta.empty())
        for (const char* marca : {"%TAGNIVEL%", "%TAG%", "%ID%", "%MSG%", "%DESCRICAO%"})
            if (FFormatoAlerta.find(marca) != std::string::npos)
                return FFormatoAlerta;
    return std::string(CFormatoAlertaPadrao);
}

// Any value other than moNFCe gives code 55.
void TGeralConfNFe::ModeloDF(TpcnModeloDF valor) {
    FModeloDF = valor;
    FModeloDFCodigo = valor == moNFCe ? 65 : 55;
}

void TGeralConfCTe::ModeloDF(TModeloCTe valor) {
    FModeloDF = valor;
    // moCTeOS gives 67, moGTVe gives 64 and anything else gives 57.
    FModeloDFCodigo = valor == moCTeOS ? 67 : valor == moGTVe ? 64 : 57;
}

} // namespace quenvar::dfe
