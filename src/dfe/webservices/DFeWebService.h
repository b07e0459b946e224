// SPDX-License-Identifier: Apache-2.0
// TDFeWebService: o quadro de uma troca com um serviço web da autoridade (envelope SOAP 1.2,
// gravação das mensagens, envio pela fachada, extração da resposta e embrulho das falhas).
#pragma once

#include "dfe/xml/Gerador.h"

#include <exception>
#include <string>

namespace quenvar::dfe {

class TFiscalDFe;
class TConfiguracoes;

/// Declarações de namespace do envelope (instância de XML Schema, XML Schema, SOAP 1.2).
inline constexpr const char* CSoapEnvelopeAtributos =
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"";

/// Uma chamada de serviço. Os objetos vivem com o componente e são reaproveitados: cada Executar
/// começa por Clear.
class TDFeWebService {
public:
    explicit TDFeWebService(TFiscalDFe& AOwner);
    virtual ~TDFeWebService();
    TDFeWebService(const TDFeWebService&) = delete;
    TDFeWebService& operator=(const TDFeWebService&) = delete;

    /// Faz uma troca completa. Devolve o resultado de TratarResposta; falhas a partir do envio
    /// saem como EFiscalDFeException com GerarMsgErro na primeira linha.
    virtual bool Executar();
    /// Esvazia a mensagem e a resposta da troca anterior.
    virtual void Clear();

    /// Nome da classe (entra nas mensagens "... não definido para: ").
    virtual std::string NomeClasse() const = 0;

    const std::string& DadosMsg() const { return FPDadosMsg; }
    const std::string& EnvelopeSoap() const { return FPEnvelopeSoap; }
    const std::string& RetornoWS() const { return FPRetornoWS; }
    const std::string& RetWS() const { return FPRetWS; }
    const std::string& Msg() const { return FPMsg; }
    const std::string& URL() const { return FPURL; }
    const std::string& Servico() const { return FPServico; }
    const std::string& SoapAction() const { return FPSoapAction; }
    const std::string& VersaoServico() const { return FPVersaoServico; }
    const std::string& HeaderElement() const { return FPHeaderElement; }
    const std::string& BodyElement() const { return FPBodyElement; }
    const std::string& ArqEnv() const { return FPArqEnv; }
    const std::string& ArqResp() const { return FPArqResp; }

    /// Copia para as opções do escritor as da configuração e o fuso para o do processo.
    void AjustarOpcoes(TGeradorOpcoes& AOpcoes);

protected:
    virtual void FazerLog(const std::string& Msg, bool Exibir);
    virtual void GerarException(const std::string& Msg, const std::exception* E = nullptr);
    virtual void InicializarServico();
    virtual void DefinirServicoEAction();
    virtual void DefinirURL();
    virtual void DefinirDadosMsg();
    virtual void DefinirDadosIntegrador() {}
    virtual void DefinirEnvelopeSoap();
    virtual void SalvarEnvio();
    virtual void EnviarDados();
    virtual bool TratarResposta();
    virtual void SalvarResposta();
    virtual void FinalizarServico() {}
    virtual void VerificarSemResposta();
    virtual std::string GetUrlWsd();
    /// Assina AXML pela fachada e guarda o resultado em FPDadosMsg.
    virtual void AssinarXML(const std::string& AXML, const std::string& docElement, const std::string& infElement,
                            const std::string& MsgErro = {}, const std::string& SignatureNode = {},
                            const std::string& SelectionNamespaces = {}, const std::string& IdSignature = {});
    virtual std::string GerarMsgLog() { return {}; }
    virtual std::string GerarMsgErro(const std::exception& E);
    virtual std::string GerarCabecalhoSoap();
    virtual std::string GerarVersaoDadosSoap();
    virtual std::string GerarUFSoap();
    /// Começo do nome dos arquivos da troca: o momento com milissegundos ("yyyymmddhhnnsszzz") e,
    /// quando houver, IdentificacaoArquivo. Calculado uma vez por troca (pedido e resposta juntos).
    virtual std::string GerarPrefixoArquivo();
    /// O que distingue esta mensagem de outra do mesmo instante (NSU, chave); vazio se nada.
    virtual std::string IdentificacaoArquivo() { return {}; }
    /// O prefixo desta troca (GerarPrefixoArquivo na primeira vez; Clear o esquece).
    const std::string& PrefixoDaTroca();
    /// Põe o estado da chamada (FPStatus) no componente.
    virtual void AplicarStatus() = 0;

    TConfiguracoes& Configuracoes();

    TFiscalDFe& FPDFeOwner;
    std::string FPSoapVersion = "soap12";
    std::string FPSoapEnvelopeAtributtes = CSoapEnvelopeAtributos;
    std::string FPHeaderElement;
    std::string FPBodyElement;
    std::string FPURL;
    std::string FPVersaoServico;
    std::string FPServico;
    std::string FPSoapAction;
    std::string FPMimeType;
    std::string FPAuthorizationHeader;
    std::string FPDadosMsg;
    std::string FPEnvelopeSoap;
    std::string FPRetornoWS;
    std::string FPRetWS;
    std::string FPMsg;
    std::string FPArqEnv;
    std::string FPArqResp;
    std::string FPPrefixoTroca;
};

} // namespace quenvar::dfe
