// SPDX-License-Identifier: Apache-2.0
// Configuração dos serviços web dos componentes DF-e: UF, ambiente, proxy, tempos, tabela de
// serviços e o fuso horário das datas das mensagens.
#pragma once

#include "dfe/TiposDFe.h"
#include "security/Tipos.h"

#include <string>
#include <string_view>

namespace quenvar::dfe {

class TFiscalDFe;

/// De onde vem o deslocamento UTC das datas: do relógio do computador, da regra da UF ou fixo.
enum TTimeZoneModoDeteccao { tzSistema, tzUF, tzManual };

/// Fuso horário das datas com deslocamento.
class TTimeZoneConf {
public:
    TTimeZoneModoDeteccao ModoDeteccao() const { return FModoDeteccao; }
    /// Fora de tzManual limpa TimeZoneStr; em tzManual sem texto, assume o deslocamento do computador.
    void ModoDeteccao(TTimeZoneModoDeteccao valor);
    const std::string& TimeZoneStr() const { return FTimeZoneStr; }
    /// Só em tzManual ("-03:00"; vazio = o do computador). Lança EFiscalDFeException para texto
    /// fora da forma sinal, hora, ":" e minuto.
    void TimeZoneStr(std::string_view valor);

private:
    TTimeZoneModoDeteccao FModoDeteccao = tzSistema;
    std::string FTimeZoneStr;
};

/// Deslocamento UTC do relógio do computador agora, como "-03:00".
std::string TimeZoneDoComputador();
/// A configuração de fuso do processo (copiada de cada componente antes de gerar uma mensagem).
void DefinirTimeZoneProcesso(const TTimeZoneConf& conf);
TTimeZoneConf TimeZoneProcesso();

/// Sub-objeto "WebServicesConf".
class TWebServicesConf {
public:
    explicit TWebServicesConf(TFiscalDFe& AOwner);
    TWebServicesConf(const TWebServicesConf&) = delete;
    TWebServicesConf& operator=(const TWebServicesConf&) = delete;

    const std::string& UF() const { return FUF; }
    /// Aceita só uma sigla da tabela de estados, exatamente (maiúsculas); outra é ignorada.
    void UF(std::string_view valor);
    int UFCodigo() const { return FUFCodigo; }
    TTipoAmbiente Ambiente = taHomologacao;
    /// "1" produção, "2" homologação.
    std::string AmbienteCodigo() const { return Ambiente == taProducao ? "1" : "2"; }
    bool Visualizar = false;

    const std::string& ProxyHost() const { return FProxyHost; }
    void ProxyHost(std::string_view valor);
    const std::string& ProxyPort() const { return FProxyPort; }
    void ProxyPort(std::string_view valor);
    const std::string& ProxyUser() const { return FProxyUser; }
    void ProxyUser(std::string_view valor);
    /// A senha do proxy fica só na fachada de segurança (que a apaga da memória ao trocar).
    void ProxyPass(std::string_view valor);

    int AguardarConsultaRet = 0;
    int Tentativas() const { return FTentativas; }
    /// 0 ou menos guarda 5.
    void Tentativas(int valor) { FTentativas = valor <= 0 ? 5 : valor; }
    unsigned IntervaloTentativas() const { return FIntervaloTentativas; }
    /// Abaixo de 1000 guarda 1000.
    void IntervaloTentativas(unsigned valor) { FIntervaloTentativas = valor < 1000 ? 1000 : valor; }
    bool AjustaAguardaConsultaRet = false;
    bool Salvar = false; ///< grava os envelopes SOAP enviados e recebidos

    int TimeOut() const { return FTimeOut; }
    void TimeOut(int valor);
    bool TimeOutPorThread() const { return FTimeOutPorThread; }
    void TimeOutPorThread(bool valor);
    /// ms, prazo da chamada inteira mesmo com dados chegando aos poucos; <= 0: algumas vezes TimeOut.
    int TimeOutTotal() const { return FTimeOutTotal; }
    void TimeOutTotal(int valor);
    security::TSSLType SSLType() const { return FSSLType; }
    void SSLType(security::TSSLType valor);

    std::string QuebradeLinha = "|";
    std::string ResourceName = "FiscalServicos";
    std::string Params; ///< texto da tabela de serviços (vazio = arquivo ou tabela embutida)
    TTimeZoneConf TimeZoneConf;

private:
    TFiscalDFe& FOwner;
    std::string FUF = "SP";
    int FUFCodigo = 35;
    std::string FProxyHost, FProxyPort, FProxyUser;
    int FTentativas = 5;
    unsigned FIntervaloTentativas = 1000;
    int FTimeOut = 5000;
    bool FTimeOutPorThread = false;
    int FTimeOutTotal = 0;
    security::TSSLType FSSLType = security::LT_all;
};

} // namespace quenvar::dfe
