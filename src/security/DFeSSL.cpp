// SPDX-License-Identifier: Apache-2.0
// A fachada de segurança: configurações, escolha dos provedores, envio (com ou sem thread).
#include "security/DFeSSL.h"
#include "security/ModulosPKCS11.h"

#include "dfe/xml/PastaAplicacao.h"
#include "dfe/xml/Texto.h"
#include "security/AssinaturaXml.h"
#include "security/Confiaveis.h"
#include "security/Excecoes.h"
#include "security/ProvedorCertificado.h"
#include "security/RepositorioA1.h"
#include "security/Transporte.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <thread>

namespace fs = std::filesystem;

namespace quenvar::security {

namespace {

// Splits the variable on ':' and drops empty pieces. For example, "a.so::b.so:" gives {"a.so",
// "b.so"}. An unset or empty variable gives an empty list.
std::vector<std::string> ModulosDoAmbiente() {
    std::vector<std::string> r;
    if (const char* v = std::getenv("QUENVAR_PKCS11_MODULOS"); v && *v) {
        std::string s = v;
        size_t ini = 0;
        // The `<=` lets the piece after a trailing ':' be examined. The npos check below is what
        // ends the loop.
        while (ini <= s.size()) {
            const auto fim = s.find(':', ini);
            const std::string m = s.substr(ini, fim == std::string::npos ? std::string::npos : fim - ini);
            if (!m.empty())
                r.push_back(m);
            if (fim == std::string::npos)
                break;
            ini = fim + 1;
        }
    }
    return r;
}

// Estado compartilhado entre quem espera e a thread de envio (que pode ser abandonada).
struct EstadoEnvio {
    // Both the waiting caller and the send thread hold this through a shared_ptr, so it lives
    // until the later of the two finishes. All fields are read and written only under `m`, and
    // `terminou` is the condition the waiter checks.
    std::mutex m;
    std::condition_variable cv;
    bool terminou = false;
    std::string resposta;
    std::string erro;
};

} // namespace

// The environment wins over the configured list. Empty configured entries are skipped, and when
// nothing is left the p11-kit proxy is used. The constructor passes an empty list, so its value is
// either the environment's or the default.
std::vector<std::string> ModulosPKCS11Efetivos(const std::vector<std::string>& configurados) {
    std::vector<std::string> r = ModulosDoAmbiente();
    if (r.empty())
        for (const auto& m : configurados)
            if (!m.empty())
                r.push_back(m);
    if (r.empty())
        r.emplace_back(ModuloPKCS11Padrao);
    return r;
}

// Starts with the base providers, matching the cryNone, httpNone and xsNone field defaults. The
// send lock lives in a shared_ptr so a send thread can keep it after this call returns.
TDFeSSL::TDFeSSL()
    : ModulosPKCS11(ModulosPKCS11Efetivos({})), FCrypt(std::make_unique<TDFeSSLCryptClass>(*this)),
      FHttp(std::make_shared<TDFeSSLHttpClass>(*this)), FXmlSign(std::make_unique<TDFeSSLXmlSignClass>(*this)),
      FConfiaveis(std::make_unique<TConfiaveis>()), FHttpSendCriticalSection(std::make_shared<std::mutex>()) {}

// Abandoned send threads share the send lock and were created from this facade, so they are joined
// before the members are destroyed.
TDFeSSL::~TDFeSSL() {
    // Uma thread de envio abandonada ainda usa esta fachada: espera por ela (já foi abortada).
    for (auto& t : FAbandonadas)
        if (t.joinable())
            t.join();
    try {
        FCrypt->DescarregarCertificado();
    } catch (...) { // o destrutor não propaga
    }
}

// The current certificate is unloaded before the provider is replaced, so the new provider starts
// with nothing loaded. Every value other than cryNone selects TDFeOpenSSL.
void TDFeSSL::SSLCryptLib(TSSLCryptLib valor) {
    if (valor == FSSLCryptLib && FCrypt)
        return;
    FCrypt->DescarregarCertificado();
    FSSLCryptLib = valor;
    if (valor == cryNone)
        FCrypt = std::make_unique<TDFeSSLCryptClass>(*this);
    else
        FCrypt = std::make_unique<TDFeOpenSSL>(*this);
}

void TDFeSSL::SSLHttpLib(TSSLHttpLib valor) {
    if (valor == FSSLHttpLib)
        return;
    FSSLHttpLib = valor;
    // The swap happens under the send lock, so it waits for any exchange that is running through
    // FHttp.
    std::lock_guard lk(*FHttpSendCriticalSection);
    if (valor == httpNone)
        FHttp = std::make_shared<TDFeSSLHttpClass>(*this);
    else
        FHttp = std::make_shared<TDFeHttpCurl>(*this);
}

void TDFeSSL::SSLXmlSignLib(TSSLXmlSignLib valor) {
    if (valor == FSSLXmlSignLib)
        return;
    // Rejected before the field changes, so the previous signer stays in place.
    if (valor == xsXmlSec)
        throw EFiscalDFeException("Suporte a \"xsXmlSec\" não está disponível nesta compilação");
    FSSLXmlSignLib = valor;
    if (valor == xsNone)
        FXmlSign = std::make_unique<TDFeSSLXmlSignClass>(*this);
    else
        FXmlSign = std::make_unique<TDFeSSLXmlSignLibXml2>(*this);
}

// ---------------------------------------------------------------- certificado

void TDFeSSL::MudouFonte() {
    // Only unloads. The next operation that needs the certificate reloads it from the new source
    // through CarregarCertificadoSeNecessario.
    if (FCrypt->CertificadoLido)
        FCrypt->DescarregarCertificado();
}

// Normalises before comparing. For example, " ab 12 cd" becomes "AB12CD", so the same number
// written differently changes nothing. An empty value clears only the serial and does not unload
// the current certificate.
void TDFeSSL::NumeroSerie(std::string_view valor) {
    std::string s;
    for (unsigned char c : valor)
        if (!std::isspace(c))
            s += static_cast<char>(std::toupper(c));
    if (s == FNumeroSerie)
        return;
    FNumeroSerie = s;
    if (!s.empty()) {
        FArquivoPFX.clear();
        FDadosPFX.clear();
        FURLPFX.clear();
        MudouFonte();
    }
}

void TDFeSSL::Senha(std::string_view valor) {
    // Compares the plain text with the stored secret, so setting the same password again keeps the
    // loaded certificate.
    if (FSenha.Ler().Texto() == valor)
        return;
    FSenha.Definir(valor);
    MudouFonte();
}

void TDFeSSL::ArquivoPFX(std::string_view valor) {
    if (valor == FArquivoPFX)
        return;
    FArquivoPFX = valor;
    if (!valor.empty()) {
        FNumeroSerie.clear();
        FDadosPFX.clear();
        MudouFonte();
    }
}

void TDFeSSL::DadosPFX(std::string_view valor) {
    if (valor == FDadosPFX)
        return;
    FDadosPFX = valor;
    // A non-empty value becomes the only source: the file, URL and serial are cleared.
    if (!valor.empty()) {
        FArquivoPFX.clear();
        FURLPFX.clear();
        FNumeroSerie.clear();
        MudouFonte();
    }
}

void TDFeSSL::URLPFX(std::string_view valor) {
    if (valor == FURLPFX)
        return;
    FURLPFX = valor;
    if (!valor.empty()) {
        FNumeroSerie.clear();
        FDadosPFX.clear();
        MudouFonte();
    }
}

fs::path TDFeSSL::PastaCertificadosEfetiva() const {
    // An empty setting falls back to a subfolder of the application folder, resolved on every
    // call.
    return PastaCertificados.empty() ? dfe::PastaAplicacao() / "certificados" : PastaCertificados;
}

fs::path TDFeSSL::PastaCertsConfiaveisEfetiva() const {
    return PastaCertsConfiaveis.empty() ? dfe::PastaAplicacao() / "certs" : PastaCertsConfiaveis;
}

void TDFeSSL::CarregarCertificado() {
    FCrypt->DescarregarCertificado();
    FCrypt->Clear();
    // The sources are tried in the order URL, then in-memory PFX data, then file, then serial
    // number. The certificate is unloaded and the provider cleared first, so a failed load leaves
    // nothing loaded.
    if (!FURLPFX.empty())
        FCrypt->CarregarCertificadoDeURLPFX();
    else if (!FDadosPFX.empty())
        FCrypt->CarregarCertificadoDeDadosPFX();
    else if (!FArquivoPFX.empty())
        FCrypt->CarregarCertificadoDeArquivoPFX();
    else if (!FNumeroSerie.empty())
        FCrypt->CarregarCertificadoDeNumeroSerie();
    else
        throw EFiscalDFeException("DadosPFX, ArquivoPFX, URLPFX ou NumeroSerie não especificados !");
    // CertificadoLido becomes true only after the certificate data was read. If reading fails, the
    // certificate is unloaded and the exception is rethrown.
    try {
        FCrypt->LerInfoCertificadoCarregado();
        FCrypt->CertificadoLido = true;
    } catch (...) {
        FCrypt->DescarregarCertificado();
        throw;
    }
}

void TDFeSSL::CarregarCertificadoSeNecessario() {
    if (!FCrypt->CertificadoLido)
        CarregarCertificado();
}

void TDFeSSL::DescarregarCertificado() {
    FCrypt->DescarregarCertificado();
}
bool TDFeSSL::CertificadoLido() const {
    return FCrypt->CertificadoLido;
}
void TDFeSSL::LerCertificadosStore() {
    FCrypt->LerCertificadosStore();
}
TListaCertificados& TDFeSSL::ListaCertificados() {
    return FCrypt->ListaCertificados;
}
const TDadosCertificado& TDFeSSL::DadosCertificado() const {
    return FCrypt->DadosCertificado;
}

// Each getter loads the certificate when DadosCertificado has no serial number yet, so a getter
// can throw whatever CarregarCertificado throws.
#define QUENVAR_CAMPO_CERT(tipo, nome, expr)                                                                           \
    tipo TDFeSSL::nome() {                                                                                             \
        if (FCrypt->DadosCertificado.NumeroSerie.empty())                                                              \
            CarregarCertificado();                                                                                     \
        return FCrypt->DadosCertificado.expr;                                                                          \
    }
QUENVAR_CAMPO_CERT(std::string, CertNumeroSerie, NumeroSerie)
QUENVAR_CAMPO_CERT(std::string, CertSubjectName, SubjectName())
QUENVAR_CAMPO_CERT(std::string, CertRazaoSocial, RazaoSocial())
QUENVAR_CAMPO_CERT(std::string, CertCNPJ, CNPJ)
QUENVAR_CAMPO_CERT(std::string, CertIssuerName, IssuerName())
QUENVAR_CAMPO_CERT(std::string, CertCertificadora, Certificadora())
QUENVAR_CAMPO_CERT(std::chrono::system_clock::time_point, CertDataVenc, DataVenc)
QUENVAR_CAMPO_CERT(TSSLTipoCertificado, CertTipo, Tipo)
#undef QUENVAR_CAMPO_CERT

void TDFeSSL::ValidarCNPJCertificado(const std::string& CNPJDocumento) {
    // Returns silently unless both sides have 14 digits, for example when the document carries an
    // 11-digit CPF. Only the 8-digit root is compared, so 12345678000190 matches a certificate for
    // 12345678000271.
    const std::string doc = dfe::OnlyNumber(CNPJDocumento);
    if (doc.size() != 14)
        return;
    const std::string cert = dfe::OnlyNumber(CertCNPJ());
    if (cert.size() != 14)
        return;
    if (!dfe::ValidarCNPJ(doc))
        throw EFiscalDFeException("Erro CNPJ Documento: CNPJ inválido.");
    if (doc.substr(0, 8) != cert.substr(0, 8))
        throw EFiscalDFeException("O CNPJ do Documento é diferente do CNPJ do Certificado Digital");
}

std::string TDFeSSL::CalcHash(std::string_view BinaryString, TSSLDgst Digest, TSSLHashOutput ModoSaida, bool Assina) {
    return FCrypt->CalcHash(BinaryString, Digest, ModoSaida, Assina);
}

TDFeSSL::TImportacao TDFeSSL::ImportarCertificadoA1(std::string_view dadosPFX, std::string_view senha) {
    TRepositorioA1 repo(PastaCertificadosEfetiva());
    TImportacao r;
    r.dados = repo.Importar(dadosPFX, senha);
    // The import is kept even when expired; the flag only reports that the certificate's validity
    // has already ended at import time.
    r.vencido = r.dados.DataVenc < std::chrono::system_clock::now();
    return r;
}

TDFeSSL::TImportacao TDFeSSL::ImportarCertificadoA1(const fs::path& arquivoPFX, std::string_view senha) {
    std::error_code ec;
    // A missing file is reported before anything is read. The whole file is then loaded into
    // memory and passed to the overload that takes the bytes.
    if (!fs::is_regular_file(arquivoPFX, ec))
        throw EFiscalDFeException("Arquivo: " + arquivoPFX.string() + " não encontrado");
    const std::string dados = LerArquivo(arquivoPFX);
    return ImportarCertificadoA1(std::string_view(dados), senha);
}

// ---------------------------------------------------------------- transporte

int TDFeSSL::TimeOutTotalEfetivo() const {
    // With TimeOut 5000 and TimeOutTotal 0, the result is 20000 ms. With TimeOut 0, the result is
    // 0, meaning no limit.
    if (TimeOutTotal > 0)
        return TimeOutTotal;
    return TimeOut > 0 ? TimeOut * TimeOutTotalPorTimeOut : 0;
}

std::string TDFeSSL::Enviar(const std::string& ConteudoXML, const std::string& AURL, const std::string& ASoapAction,
                            std::string AMimeType, const std::string& AAuthorizationHeader) {
    // HTTPS is enforced only when a real transport is selected. The certificate is loaded before
    // sending, so a certificate error surfaces before any network activity.
    if (FSSLHttpLib != httpNone)
        ExigirHTTPS(AURL);
    if (UseCertificateHTTP)
        CarregarCertificadoSeNecessario();
    if (AMimeType.empty())
        AMimeType = "application/soap+xml; charset=utf-8";
    if (TimeOutPorThread)
        return EnviarComThread(ConteudoXML, AURL, ASoapAction, AMimeType);
    std::lock_guard lk(*FHttpSendCriticalSection);
    return FHttp->Enviar(ConteudoXML, AURL, ASoapAction, AMimeType, AAuthorizationHeader);
}

std::string TDFeSSL::EnviarComThread(const std::string& ConteudoXML, const std::string& AURL,
                                     const std::string& ASoapAction, const std::string& AMimeType) {
    if (ConteudoXML.empty() || AURL.empty())
        throw EFiscalDFeException("TDFeSendThread, parâmetros inválidos");
    // Only whole seconds of TimeOut count: 5500 ms gives a 5 s deadline.
    const auto fim = std::chrono::steady_clock::now() + std::chrono::seconds(TimeOut / 1000);
    auto estado = std::make_shared<EstadoEnvio>();
    // A fresh provider is created for the thread, so a thread abandoned after the deadline never
    // touches FHttp. The provider, the lock, the state and the arguments are captured by value so
    // they outlive this call.
    std::shared_ptr<TDFeSSLHttpClass> provedor = FHttp->Create(*this);
    auto trava = FHttpSendCriticalSection;
    std::thread t([estado, provedor, trava, ConteudoXML, AURL, ASoapAction, AMimeType] {
        std::string resposta, erro;
        try {
            // The thread takes the facade's send lock, so it waits behind any other exchange in
            // progress on this facade.
            std::lock_guard lk(*trava);
            resposta = provedor->Enviar(ConteudoXML, AURL, ASoapAction, AMimeType, {});
        } catch (const std::exception& e) {
            erro = e.what();
        }
        std::lock_guard lk(estado->m);
        estado->resposta = std::move(resposta);
        estado->erro = std::move(erro);
        estado->terminou = true;
        estado->cv.notify_all();
    });
    std::unique_lock lk(estado->m);
    // The predicate handles spurious wake-ups. The result is copied under the lock because the
    // thread may still be running.
    const bool terminou = estado->cv.wait_until(lk, fim, [&] { return estado->terminou; });
    const std::string resposta = estado->resposta;
    const std::string erro = estado->erro;
    lk.unlock();
    // When the thread finished, its status and headers are copied into FHttp so that
    // HTTPResultCode, InternalErrorCode and HeaderResp report this exchange. On timeout the
    // provider is aborted and the thread is kept for the destructor to join.
    if (terminou) {
        t.join();
        FHttp->HTTPResultCode = provedor->HTTPResultCode;
        FHttp->InternalErrorCode = provedor->InternalErrorCode;
        FHttp->HeaderResp = provedor->HeaderResp;
    } else {
        provedor->Abortar();
        FAbandonadas.push_back(std::move(t));
    }
    // A captured error takes precedence. An empty body is reported as a timeout even when the
    // thread did finish.
    if (!erro.empty())
        throw EFiscalTransporte("Erro na thread de envio: " + erro);
    if (resposta.empty())
        throw EFiscalTransporte("Timeout - Não foi possível obter a resposta do servidor");
    return resposta;
}

std::string TDFeSSL::HTTPGet(const std::string& AURL) {
    if (FSSLHttpLib != httpNone)
        ExigirHTTPS(AURL);
    std::lock_guard lk(*FHttpSendCriticalSection);
    // Clears the previous exchange's state and returns the body the provider stored in DataResp.
    FHttp->Clear();
    FHttp->HTTPMethod("GET", AURL);
    return FHttp->DataResp;
}

std::string TDFeSSL::HTTPPost(const std::string& ADataToSend, const std::string& AURL) {
    if (FSSLHttpLib != httpNone)
        ExigirHTTPS(AURL);
    std::lock_guard lk(*FHttpSendCriticalSection);
    FHttp->Clear();
    FHttp->DataReq = ADataToSend;
    FHttp->HTTPMethod("POST", AURL);
    return FHttp->DataResp;
}

int TDFeSSL::HTTPResultCode() const {
    return FHttp->HTTPResultCode;
}
int TDFeSSL::InternalErrorCode() const {
    return FHttp->InternalErrorCode;
}
std::vector<std::string> TDFeSSL::HeaderResp() const {
    return FHttp->HeaderResp.Linhas();
}

// ---------------------------------------------------------------- assinatura

std::string TDFeSSL::Assinar(const std::string& ConteudoXML, const std::string& docElement,
                             const std::string& infElement, const std::string& SignatureNode,
                             const std::string& SelectionNamespaces, const std::string& IdSignature,
                             const std::string& IdAttr) {
    std::string declaracao;
    // The declaration is captured only for UTF-8 input, before signing, so it can be put back if
    // the signer drops or rewrites it.
    if (dfe::XmlEhUTF8(ConteudoXML))
        declaracao = dfe::ObtemDeclaracaoXML(ConteudoXML);
    // A hook that returns different text short-circuits signing entirely, and no certificate is
    // loaded.
    if (AntesDeAssinar) {
        std::string r = AntesDeAssinar(ConteudoXML, docElement, infElement);
        if (r != ConteudoXML)
            return r;
    }
    CarregarCertificadoSeNecessario();
    std::string assinado =
        FXmlSign->Assinar(ConteudoXML, docElement, infElement, SignatureNode, SelectionNamespaces, IdSignature, IdAttr);
    // If the signed text does not start with a declaration, the original is prepended. If it
    // starts with a different one, that one is replaced. For example, a signed result beginning
    // with `<?xml version="1.0"?>` gets the original `<?xml version="1.0" encoding="UTF-8"?>` in
    // its place.
    if (!declaracao.empty()) {
        const std::string atual = dfe::ObtemDeclaracaoXML(assinado);
        if (atual.empty() || assinado.find(atual) != 0)
            assinado = declaracao + assinado;
        else if (atual != declaracao)
            assinado = declaracao + assinado.substr(atual.size());
    }
    return assinado;
}

bool TDFeSSL::Validar(const std::string& ConteudoXML, const std::string& ArqSchema, std::string& MsgErro) {
    // Only a schema path that is empty or does not exist throws here. Every other validation
    // failure comes back from the signer as false, with the reason in MsgErro.
    if (ArqSchema.empty())
        throw EFiscalDFeException("Arquivo de Schema não especificado");
    std::error_code ec;
    if (!fs::exists(ArqSchema, ec))
        throw EFiscalDFeException("Arquivo \r\n" + ArqSchema + "\r\nNão encontrado");
    return FXmlSign->Validar(ConteudoXML, ArqSchema, MsgErro);
}

} // namespace quenvar::security
