// SPDX-License-Identifier: Apache-2.0
// O quadro das chamadas: ordem dos passos, envelope SOAP, gravação das mensagens, validade do
// certificado antes de qualquer tráfego, envio e embrulho das falhas.
#include "dfe/webservices/DFeWebService.h"

#include "dfe/FiscalDFe.h"
#include "dfe/xml/MensagemErro.h"
#include "dfe/xml/Texto.h"
#include "security/Excecoes.h"
#include "security/Transporte.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace quenvar::dfe {

namespace {

// Runs one web service call in fixed steps. InicializarServico checks the URL, service and SOAP
// action. DefinirDadosMsg and DefinirEnvelopeSoap build the message, and SalvarEnvio stores it.
// EnviarDados checks the certificate date and sends, then TratarResposta reads the answer before
// SalvarResposta stores it. Subclasses supply the hooks, whose base versions only report that they
// are missing. Failures go to the owner's GerarException, and FinalizarServico runs on every exit
// from Executar.
std::string Minusculas(std::string_view t) {
    std::string r(t);
    std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return r;
}

bool TemAssinatura(std::string_view xml) {
    return Minusculas(xml).find("<signature") != std::string::npos;
}

} // namespace

TDFeWebService::TDFeWebService(TFiscalDFe& AOwner) : FPDFeOwner(AOwner) {}
TDFeWebService::~TDFeWebService() = default;

TConfiguracoes& TDFeWebService::Configuracoes() {
    return FPDFeOwner.Configuracoes();
}

void TDFeWebService::Clear() {
    FPDadosMsg.clear();
    FPRetornoWS.clear();
    FPRetWS.clear();
    FPMsg.clear();
    FPPrefixoTroca.clear();
}

bool TDFeWebService::Executar() {
    FazerLog("Inicio " + NomeClasse(), false);
    bool resultado = false;
    try {
        InicializarServico();
        DefinirDadosMsg();
        DefinirEnvelopeSoap();
        // Os arquivos gravados nesta chamada ficam duráveis juntos, no fim dela (ver Gravar).
        TFiscalDFe::TLoteGravacao lote(FPDFeOwner);
        SalvarEnvio();
        try {
            EnviarDados();
            // If reading the answer fails, the answer is still logged and saved. A save failure
            // throws both messages together; otherwise the original is rethrown. Either one lands
            // in the handlers below.
            try {
                resultado = TratarResposta();
            } catch (const std::exception& lida) {
                FazerLog(GerarMsgLog(), true);
                try {
                    SalvarResposta();
                } catch (const std::exception& gravada) {
                    // As duas falhas contam: a da leitura e a da gravação da resposta.
                    throw EFiscalDFeException(MensagemErro(lida) + "\r\n" + MensagemErro(gravada));
                }
                throw;
            }
            FazerLog(GerarMsgLog(), true);
            SalvarResposta();
            // Reached only after the answer was read, logged and saved; a failed call never
            // confirms the batch.
            lote.Confirmar();
        } catch (const security::EFiscalTransporte& E) {
            // Só uma falha da troca com o servidor sugere o serviço fora do ar.
            GerarException(GerarMsgErro(E), &E);
            resultado = false;
        } catch (const std::exception& E) {
            // As outras falhas vão como as das chamadas sem aviso próprio, em pt-BR.
            const EFiscalDFeException traduzida(MensagemErro(E));
            GerarException({}, &traduzida);
            resultado = false;
        }
    } catch (...) {
        // Anything escaping the inner handlers, including what GerarException throws there, passes
        // here so FinalizarServico runs before it propagates.
        FinalizarServico();
        throw;
    }
    FinalizarServico();
    return resultado;
}

void TDFeWebService::FazerLog(const std::string& Msg, bool Exibir) {
    if (Msg.empty())
        return;
    const bool tratado = FPDFeOwner.FazerLog(Msg);
    // Sem janela nesta camada: a caixa de mensagem de "Visualizar" fica a cargo de quem liga o log.
    (void)tratado;
    (void)Exibir;
}

void TDFeWebService::GerarException(const std::string& Msg, const std::exception* E) {
    FPDFeOwner.GerarException(Msg, E);
}

void TDFeWebService::InicializarServico() {
    // Clear comes first, so a reused call object starts from empty buffers and a fresh file
    // prefix.
    Clear();
    DefinirURL();
    if (FPURL.empty())
        GerarException("URL não definida para: " + NomeClasse());
    // HTTPS is required of the URL only when an HTTP library is configured.
    if (FPDFeOwner.SSL().SSLHttpLib() != security::httpNone) {
        try {
            security::ExigirHTTPS(FPURL);
        } catch (const std::exception& e) {
            GerarException(e.what());
        }
    }
    DefinirServicoEAction();
    if (FPServico.empty())
        GerarException("Servico não definido para: " + NomeClasse());
    if (FPSoapAction.empty())
        GerarException("SoapAction não definido para: " + NomeClasse());
    // "*" passes the emptiness check above and then means that no SOAP action is sent.
    if (FPSoapAction == "*")
        FPSoapAction.clear();
    AplicarStatus();
}

void TDFeWebService::DefinirServicoEAction() {
    // Base hooks only report the missing override; the return values after GerarException matter
    // only if it returns.
    GerarException("DefinirServicoEAction não implementado para: " + NomeClasse());
}

void TDFeWebService::DefinirURL() {
    GerarException("DefinirURL não implementado para: " + NomeClasse());
}

void TDFeWebService::DefinirDadosMsg() {
    GerarException("DefinirDadosMsg não implementado para: " + NomeClasse());
}

bool TDFeWebService::TratarResposta() {
    GerarException("TratarResposta não implementado para: " + NomeClasse());
    return false;
}

std::string TDFeWebService::GerarVersaoDadosSoap() {
    GerarException("GerarVersaoDadosSoap não implementado para: " + NomeClasse());
    return {};
}

void TDFeWebService::DefinirEnvelopeSoap() {
    std::string t;
    t += "<" + FPSoapVersion + ":Envelope " + FPSoapEnvelopeAtributtes + ">";
    // The header, holding cUF and versaoDados from GerarCabecalhoSoap, is written only when a
    // header element is set. Header and body elements both take FPServico as their namespace.
    if (!FPHeaderElement.empty()) {
        t += "<soap12:Header>";
        t += "<" + FPHeaderElement + " xmlns=\"" + FPServico + "\">";
        t += GerarCabecalhoSoap();
        t += "</" + FPHeaderElement + ">";
        t += "</soap12:Header>";
    }
    t += "<soap12:Body>";
    t += "<" + FPBodyElement + " xmlns=\"" + FPServico + "\">";
    t += FPDadosMsg;
    t += "</" + FPBodyElement + ">";
    t += "</soap12:Body>";
    t += "</soap12:Envelope>";
    FPEnvelopeSoap = std::move(t);
}

void TDFeWebService::SalvarEnvio() {
    // Nothing is stored when FPArqEnv is empty.
    if (FPArqEnv.empty())
        return;
    const std::string prefixo = PrefixoDaTroca();
    auto& cfg = Configuracoes();
    // Mensagens nunca substituem outra já gravada (outra troca no mesmo instante, outro processo).
    if (cfg.Geral().Salvar)
        FPDFeOwner.Gravar(prefixo + "-" + FPArqEnv + ".xml", FPDadosMsg, {}, TemAssinatura(FPDadosMsg), true);
    if (cfg.WebServices().Salvar)
        FPDFeOwner.Gravar(prefixo + "-" + FPArqEnv + "-soap.xml", FPEnvelopeSoap, {}, TemAssinatura(FPEnvelopeSoap),
                          true);
}

void TDFeWebService::SalvarResposta() {
    if (FPArqResp.empty())
        return;
    const std::string prefixo = PrefixoDaTroca();
    auto& cfg = Configuracoes();
    // Unlike the sent files, the fourth argument is true here whatever the content.
    if (cfg.Geral().Salvar)
        FPDFeOwner.Gravar(prefixo + "-" + FPArqResp + ".xml", FPRetWS, {}, true, true);
    if (cfg.WebServices().Salvar)
        FPDFeOwner.Gravar(prefixo + "-" + FPArqResp + "-soap.xml", FPRetornoWS, {}, true, true);
}

void TDFeWebService::EnviarDados() {
    // Cleared before sending, so a failed send leaves no earlier answer behind.
    FPRetWS.clear();
    FPRetornoWS.clear();

    auto& cert = Configuracoes().Certificados();
    // The expiry date is checked only when some certificate source is set and VerificarValidade is
    // on. An expired certificate stops the call before any traffic, and the message shows the date
    // as day/month/year in local time.
    const bool temCertificado = !cert.NumeroSerie().empty() || !cert.DadosPFX().empty() || !cert.ArquivoPFX().empty();
    if (temCertificado && cert.VerificarValidade) {
        const auto vencimento = FPDFeOwner.SSL().CertDataVenc();
        if (std::chrono::system_clock::now() > vencimento) {
            const std::time_t t = std::chrono::system_clock::to_time_t(vencimento);
            std::tm l{};
            localtime_r(&t, &l);
            char data[48];
            std::snprintf(data, sizeof data, "%02d/%02d/%04d", l.tm_mday, l.tm_mon + 1, l.tm_year + 1900);
            throw EFiscalDFeException(std::string("Data de Validade do Certificado já expirou: ") + data);
        }
    }

    std::string envio = FPEnvelopeSoap;
    // Converted to UTF-8 when the MIME type is empty or contains "xml" in any case, as in
    // "application/soap+xml", and the envelope has no signature; signed envelopes go out
    // unchanged.
    if ((FPMimeType.empty() || Minusculas(FPMimeType).find("xml") != std::string::npos) && !TemAssinatura(envio))
        envio = ConverteXMLtoUTF8(envio);
    FPRetornoWS = FPDFeOwner.SSL().Enviar(envio, FPURL, FPSoapAction, FPMimeType, FPAuthorizationHeader);
}

void TDFeWebService::VerificarSemResposta() {
    // A non-empty FPRetWS means an answer was extracted; otherwise the raw reply, if any, is
    // appended to the error.
    if (!FPRetWS.empty())
        return;
    std::string msg = "Erro ao obter resposta do webservice.";
    if (!FPRetornoWS.empty())
        msg += "\r\n" + FPRetornoWS;
    throw EFiscalDFeException(msg);
}

std::string TDFeWebService::GetUrlWsd() {
    return FPDFeOwner.GetNameSpaceURI() + "/wsdl/";
}

void TDFeWebService::AssinarXML(const std::string& AXML, const std::string& docElement, const std::string& infElement,
                                const std::string& MsgErro, const std::string& SignatureNode,
                                const std::string& SelectionNamespaces, const std::string& IdSignature) {
    try {
        // The signed text replaces FPDadosMsg. On failure MsgErro, when given, goes on a line
        // before the library's message.
        FPDadosMsg =
            FPDFeOwner.SSL().Assinar(AXML, docElement, infElement, SignatureNode, SelectionNamespaces, IdSignature);
    } catch (const std::exception& e) {
        GerarException(MsgErro.empty() ? std::string(e.what()) : MsgErro + "\r\n" + e.what());
    }
}

std::string TDFeWebService::GerarMsgErro(const std::exception&) {
    return {};
}

std::string TDFeWebService::GerarCabecalhoSoap() {
    return GerarUFSoap() + GerarVersaoDadosSoap();
}

std::string TDFeWebService::GerarUFSoap() {
    return "<cUF>" + std::to_string(Configuracoes().WebServices().UFCodigo()) + "</cUF>";
}

std::string TDFeWebService::GerarPrefixoArquivo() {
    const auto agora = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(agora);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(agora.time_since_epoch()).count() % 1000;
    std::tm l{};
    localtime_r(&t, &l);
    char b[16];
    // Fourteen digits, year to second, fit b with its terminator. The milliseconds follow as three
    // digits, so 7 ms gives "007". "-" and IdentificacaoArquivo() are added when that is not
    // empty.
    std::strftime(b, sizeof b, "%Y%m%d%H%M%S", &l);
    char milis[4];
    std::snprintf(milis, sizeof milis, "%03d", static_cast<int>(ms));
    std::string prefixo = std::string(b) + milis;
    if (const auto id = IdentificacaoArquivo(); !id.empty())
        prefixo += "-" + id;
    return prefixo;
}

const std::string& TDFeWebService::PrefixoDaTroca() {
    // Built once per call, because Clear empties FPPrefixoTroca; the sent and received files of
    // one exchange share it.
    if (FPPrefixoTroca.empty())
        FPPrefixoTroca = GerarPrefixoArquivo();
    return FPPrefixoTroca;
}

void TDFeWebService::AjustarOpcoes(TGeradorOpcoes& AOpcoes) {
    auto& cfg = Configuracoes();
    AOpcoes.FormatoAlerta = cfg.Geral().FormatoAlerta();
    AOpcoes.RetirarAcentos = cfg.Geral().RetirarAcentos;
    AOpcoes.RetirarEspacos = cfg.Geral().RetirarEspacos;
    AOpcoes.IdentarXML = cfg.Geral().IdentarXML;
    AOpcoes.QuebraLinha = cfg.WebServices().QuebradeLinha;
    // This also sets the process time zone from the configuration, a change that outlasts the
    // call.
    DefinirTimeZoneProcesso(cfg.WebServices().TimeZoneConf);
}

} // namespace quenvar::dfe
