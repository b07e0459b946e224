// SPDX-License-Identifier: Apache-2.0
// Configuração dos serviços web: UF, proxy e tempos repassados à fachada, e o fuso horário.
#include "dfe/configuracoes/ConfWebServices.h"

#include "dfe/FiscalDFe.h"
#include "dfe/eventos/FusoHorario.h"
#include "dfe/xml/Erros.h"
#include "dfe/xml/Estados.h"

#include <cctype>
#include <ctime>
#include <mutex>

namespace quenvar::dfe {

// Switching into tzManual keeps a text that is already stored and fills in the computer's offset
// only when the text is empty.
void TTimeZoneConf::ModoDeteccao(TTimeZoneModoDeteccao valor) {
    FModoDeteccao = valor;
    if (valor != tzManual)
        FTimeZoneStr.clear();
    else if (FTimeZoneStr.empty())
        FTimeZoneStr = TimeZoneDoComputador();
}

// Outside tzManual every value is ignored and the text is cleared.
void TTimeZoneConf::TimeZoneStr(std::string_view valor) {
    if (FModoDeteccao != tzManual) {
        FTimeZoneStr.clear();
        return;
    }
    // An empty text, or one made only of spaces and tabs, takes the computer's current offset
    // instead of being validated.
    const auto branco = valor.find_first_not_of(" \t") == std::string_view::npos;
    if (branco) {
        FTimeZoneStr = TimeZoneDoComputador();
        return;
    }
    // The size check comes first, so the fixed indexes 0, 3, 4 and 5 used below are always in
    // range.
    if (valor.size() != 6)
        throw EFiscalDFeException("Tamanho de TimeZone deve ser 6. Ex: -03:00");
    if (valor[0] != '+' && valor[0] != '-')
        throw EFiscalDFeException("Primeiro caractere deve ser \"+,-\". Ex: -03:00");
    if (valor[3] != ':')
        throw EFiscalDFeException("Quarto caractere deve ser \":\". Ex: -03:00");
    // A pair containing a non-digit yields -1, which the range checks then reject; for example
    // "+ab:00" fails as an hour.
    auto numero = [](std::string_view d) {
        return std::isdigit(static_cast<unsigned char>(d[0])) && std::isdigit(static_cast<unsigned char>(d[1]))
                   ? (d[0] - '0') * 10 + (d[1] - '0')
                   : -1;
    };
    const int hora = numero(valor.substr(1, 2));
    // Hours from 00 to 14 are accepted with either sign, so both "-03:00" and "+14:00" pass.
    if (hora < 0 || hora > 14)
        throw EFiscalDFeException("Hora deve estar entre -11 a +14. Ex: -03:00");
    const int minuto = numero(valor.substr(4, 2));
    if (minuto < 0 || minuto > 59)
        throw EFiscalDFeException("Minuto deve estar entre 0 a 59. Ex: -03:00");
    FTimeZoneStr = valor;
}

std::string TimeZoneDoComputador() {
    // O mesmo relógio de GetUTC (trocável nos testes).
    return FormatarDeslocamentoUTC(DeslocamentoRelogioLocal());
}

namespace {
// Both objects are function-local statics, built on first use, and every read and write of the
// process-wide setting takes this mutex.
std::mutex& TravaFuso() {
    static std::mutex m;
    return m;
}
TTimeZoneConf& FusoProcesso() {
    static TTimeZoneConf f;
    return f;
}
} // namespace

void DefinirTimeZoneProcesso(const TTimeZoneConf& conf) {
    std::lock_guard trava(TravaFuso());
    FusoProcesso() = conf;
}

// A copy is returned rather than a reference, so the caller never touches the shared object after
// the lock is released.
TTimeZoneConf TimeZoneProcesso() {
    std::lock_guard trava(TravaFuso());
    return FusoProcesso();
}

TWebServicesConf::TWebServicesConf(TFiscalDFe& AOwner) : FOwner(AOwner) {}

// A code of zero or less leaves both fields untouched, so FUF and FUFCodigo always stay a matching
// pair.
void TWebServicesConf::UF(std::string_view valor) {
    const int codigo = UFtoCUF(valor);
    if (codigo <= 0)
        return;
    FUF = valor;
    FUFCodigo = codigo;
}

// Each proxy setter keeps its own copy for the getter and mirrors the value into the security
// facade.
void TWebServicesConf::ProxyHost(std::string_view valor) {
    FProxyHost = valor;
    FOwner.SSL().ProxyHost = FProxyHost;
}

void TWebServicesConf::ProxyPort(std::string_view valor) {
    FProxyPort = valor;
    FOwner.SSL().ProxyPort = FProxyPort;
}

void TWebServicesConf::ProxyUser(std::string_view valor) {
    FProxyUser = valor;
    FOwner.SSL().ProxyUser = FProxyUser;
}

// No copy is kept here; the value exists only as a TSegredo in the facade, and there is no getter
// for it.
void TWebServicesConf::ProxyPass(std::string_view valor) {
    FOwner.SSL().ProxyPass = security::TSegredo(valor);
}

// The timeout settings and the SSL type are likewise mirrored into the facade at the moment they
// are set.
void TWebServicesConf::TimeOut(int valor) {
    FTimeOut = valor;
    FOwner.SSL().TimeOut = valor;
}

void TWebServicesConf::TimeOutPorThread(bool valor) {
    FTimeOutPorThread = valor;
    FOwner.SSL().TimeOutPorThread = valor;
}

void TWebServicesConf::TimeOutTotal(int valor) {
    FTimeOutTotal = valor;
    FOwner.SSL().TimeOutTotal = valor;
}

void TWebServicesConf::SSLType(security::TSSLType valor) {
    FSSLType = valor;
    FOwner.SSL().SSLType = valor;
}

} // namespace quenvar::dfe
