// SPDX-License-Identifier: Apache-2.0
// Troca HTTPS com libcurl: cabeçalhos, redirecionamentos, tempos, proxy, certificado do cliente.
#include "security/Transporte.h"

#include "security/Confiaveis.h"
#include "security/DFeSSL.h"
#include "security/Excecoes.h"
#include "security/OpenSSLComum.h"
#include "security/ProvedorCertificado.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <curl/curl.h>
#include <filesystem>
#include <fstream>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <sstream>

namespace fs = std::filesystem;

namespace quenvar::security {

namespace {

// Trims spaces, tabs, CR and LF from both ends. An empty or all-blank string gives an empty
// string.
std::string Aparar(const std::string& s) {
    const auto ini = s.find_first_not_of(" \t\r\n");
    if (ini == std::string::npos)
        return {};
    const auto fim = s.find_last_not_of(" \t\r\n");
    return s.substr(ini, fim - ini + 1);
}

// Each character goes through `unsigned char` so that bytes above 127 reach `toupper` as valid
// values. Only ASCII letters change.
std::string Maiusculas(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

// Inicialização global da libcurl, uma vez.
void IniciarCurl() {
    // Initializing a function-local static runs the lambda once, even when several threads call
    // this at the same time.
    static const bool iniciado = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)iniciado;
}

// A deleter that calls the C cleanup function given as the template argument. This lets
// `unique_ptr` own the curl handle and the header list.
template <auto F> struct LiberarC {
    template <typename T> void operator()(T* p) const { F(p); }
};
using CurlPtr = std::unique_ptr<CURL, LiberarC<curl_easy_cleanup>>;
using ListaPtr = std::unique_ptr<curl_slist, LiberarC<curl_slist_free_all>>;

// These values go into `InternalErrorCode`. `DescricaoErroInterno` has a text for 12002 but none
// for 12017, 12004 or 12156. For those, the description comes from `TextoPlataforma`.
constexpr int ErroTimeout = 12002;
constexpr int ErroCancelado = 12017;
constexpr int ErroInterno = 12004;
constexpr int ErroRedirecionamento = 12156;

// Estado de uma passada da troca, visto pelas funções de retorno da libcurl.
struct Passada {
    TDFeHttpCurl* provedor = nullptr;
    std::string* corpo = nullptr;
    std::string cabecalhos;
    const std::atomic<bool>* abortado = nullptr;
    std::chrono::steady_clock::time_point ultimoProgresso;
    // The maximum time point means no total deadline. `Execute` sets a real one only when the
    // total timeout is positive.
    std::chrono::steady_clock::time_point prazo = std::chrono::steady_clock::time_point::max();
    // Starting at -1 makes the first progress callback always count as progress, because the byte
    // total is never negative.
    curl_off_t ultimoTotal = -1;
    int tempoLimiteMs = 0;
    bool estourouTempo = false;
    std::string host; ///< o servidor desta passada, conferido no aperto de mãos
    // Set when the key is rejected or does not match the certificate. `MapearErro` then picks
    // 12186 instead of 12185.
    bool falhaChave = false;
    // Recorded when a certificate has no key. `falhaChave` stays false in that case, so the error
    // maps to 12185.
    bool semChave = false;
    bool excedeuTamanho = false;
    // Referências próprias: a fachada pode descarregar o certificado enquanto uma troca abandonada
    // (envio em thread) ainda conecta.
    ossl::X509Ptr certificado;
    ossl::EVP_PKEYPtr chave;
    std::vector<ossl::X509Ptr> cadeia;
    // Held as a `shared_ptr`, so the trusted list outlives a swap in the facade during this
    // transfer.
    std::shared_ptr<const TConfiaveis::Lista> confiaveis;
};

// Nenhuma resposta dos serviços chega perto disto; um corpo maior (servidor ou intermediário com
// defeito) é cortado ao chegar, antes de ocupar a memória ou ser gravado em "Docs".
constexpr std::size_t TamanhoMaximoResposta = std::size_t{64} * 1024 * 1024;

// Returning fewer bytes than were offered makes libcurl end the transfer with a write error. For
// example, with the body 10 bytes under the limit, an incoming 32-byte chunk is refused and
// nothing is appended, so the body never passes the limit.
size_t EscreverCorpo(char* dados, size_t tam, size_t n, void* ud) {
    auto* p = static_cast<Passada*>(ud);
    if (p->corpo->size() + tam * n > TamanhoMaximoResposta) {
        p->excedeuTamanho = true;
        return 0; // a libcurl encerra a troca
    }
    p->corpo->append(dados, tam * n);
    return tam * n;
}

// libcurl passes one header line per call, with its CRLF, and this keeps the lines as they arrive.
size_t EscreverCabecalho(char* dados, size_t tam, size_t n, void* ud) {
    auto* p = static_cast<Passada*>(ud);
    std::string linha(dados, tam * n);
    if (linha.rfind("HTTP/", 0) == 0)
        p->cabecalhos.clear(); // uma resposta intermediária (100 Continue) não conta
    p->cabecalhos += linha;
    return tam * n;
}

// Tempo de envio e de recepção: sem progresso por TimeOut ms a troca é interrompida.
int Progresso(void* ud, curl_off_t dlTotal, curl_off_t dlAgora, curl_off_t ulTotal, curl_off_t ulAgora) {
    (void)dlTotal;
    (void)ulTotal;
    // Any non-zero return aborts the transfer with `CURLE_ABORTED_BY_CALLBACK`. `estourouTempo` is
    // what lets `MapearErro` tell a timeout from a cancellation.
    auto* p = static_cast<Passada*>(ud);
    if (p->abortado->load())
        return 1;
    const auto agora = std::chrono::steady_clock::now();
    // O prazo total vale mesmo para um servidor que manda um byte de cada vez.
    if (agora > p->prazo) {
        p->estourouTempo = true;
        return 1;
    }
    // Upload and download counters are summed, so progress in either direction resets the idle
    // timer.
    const curl_off_t total = dlAgora + ulAgora;
    if (total != p->ultimoTotal) {
        p->ultimoTotal = total;
        p->ultimoProgresso = agora;
        return 0;
    }
    // A limit of zero turns off the idle check. Example: with a limit of 30000 ms and a total
    // unchanged for 31 s, the transfer stops as a timeout.
    if (p->tempoLimiteMs > 0 && agora - p->ultimoProgresso > std::chrono::milliseconds(p->tempoLimiteMs)) {
        p->estourouTempo = true;
        return 1;
    }
    return 0;
}

// libcurl calls this while it builds the SSL context for a connection, before the handshake. Every
// pass opens a fresh connection, so it runs on every pass.
CURLcode PrepararSSL(CURL*, void* sslctx, void* ud) {
    auto* p = static_cast<Passada*>(ud);
    auto* ctx = static_cast<SSL_CTX*>(sslctx);
    X509_STORE* loja = SSL_CTX_get_cert_store(ctx);
    if (p->confiaveis)
        for (const auto& c : *p->confiaveis)
            X509_STORE_add_cert(loja, c.get()); // repetido não é erro que importe
    ERR_clear_error();
    // O nome do servidor é conferido junto com a cadeia, durante o aperto de mãos: um servidor com
    // outro nome (um redirecionamento para outro host, por exemplo) falha antes de o certificado do
    // cliente ser apresentado a ele.
    X509_VERIFY_PARAM* param = SSL_CTX_get0_param(ctx);
    // A host that parses as an IP address is checked as an IP. Otherwise the IP setter fails, its
    // error is dropped, and a name check is set instead. The brackets of IPv6 literals are removed
    // before this, in `Execute`.
    if (X509_VERIFY_PARAM_set1_ip_asc(param, p->host.c_str()) != 1) {
        ERR_clear_error();
        X509_VERIFY_PARAM_set1_host(param, p->host.c_str(), p->host.size());
    }
    if (p->certificado) {
        if (!p->chave) {
            p->semChave = true;
            return CURLE_SSL_CERTPROBLEM;
        }
        if (SSL_CTX_use_certificate(ctx, p->certificado.get()) != 1) {
            ERR_clear_error();
            return CURLE_SSL_CERTPROBLEM;
        }
        // The key check confirms the private key matches the certificate just installed. A
        // mismatch is reported as a key failure.
        if (SSL_CTX_use_PrivateKey(ctx, p->chave.get()) != 1 || SSL_CTX_check_private_key(ctx) != 1) {
            ERR_clear_error();
            p->falhaChave = true;
            return CURLE_SSL_CERTPROBLEM;
        }
        // `add1` takes its own reference to each chain certificate, so the copies held in `cadeia`
        // keep their own ownership.
        for (const auto& c : p->cadeia)
            SSL_CTX_add1_chain_cert(ctx, c.get());
        // Token (ou PFX sem a cadeia): as intermediárias vêm dos certificados confiáveis.
        if (p->cadeia.empty())
            SSL_CTX_build_cert_chain(ctx, SSL_BUILD_CHAIN_FLAG_NO_ROOT | SSL_BUILD_CHAIN_FLAG_IGNORE_ERROR);
        // The chain build above ignores its errors by flag, and this clears what it left in the
        // queue.
        ERR_clear_error();
    }
    return CURLE_OK;
}

// These are the verification results that mean the issuer is missing or not trusted, and they map
// to 12045. Other peer failures, such as a name mismatch or an expired certificate, map to 12175.
bool ErroDeConfianca(long v) {
    return v == X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT || v == X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN ||
           v == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY || v == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT ||
           v == X509_V_ERR_CERT_UNTRUSTED || v == X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE;
}

struct ErroMapeado {
    int codigo;
    const char* passo;
};

// A callback abort with `estourouTempo` set, or libcurl's own timeout, is reported as 12002. Any
// other callback abort is a cancellation with no message template. A body refused for size arrives
// as `CURLE_WRITE_ERROR` and falls to the default.
ErroMapeado MapearErro(CURLcode rc, const Passada& p, long verificacao) {
    if (rc == CURLE_ABORTED_BY_CALLBACK || rc == CURLE_OPERATION_TIMEDOUT) {
        if (p.estourouTempo || rc == CURLE_OPERATION_TIMEDOUT)
            return {ErroTimeout, "Falha ao Receber Resposta. %s"};
        return {ErroCancelado, nullptr};
    }
    switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return {12007, "Falha Enviando a Requisição. %s"};
    case CURLE_COULDNT_CONNECT:
        return {12029, "Falha Enviando a Requisição. %s"};
    case CURLE_PEER_FAILED_VERIFICATION:
        return {ErroDeConfianca(verificacao) ? 12045 : 12175, "Falha Enviando a Requisição. %s"};
    case CURLE_SSL_CERTPROBLEM:
        return {p.falhaChave ? 12186 : 12185, "Falha ajustando certificado na Conexão. %s"};
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_INITFAILED:
        return {12157, "Falha Enviando a Requisição. %s"};
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
        return {12030, "Falha Enviando a Requisição. %s"};
    case CURLE_RECV_ERROR:
        return {12031, "Falha ao Receber Resposta. %s"};
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return {12005, "Falha abrindo Requisição HTTP. %s"};
    default:
        return {ErroInterno, "Falha Enviando a Requisição. %s"};
    }
}

// Only the first "%s" is replaced. A template without one is returned unchanged.
std::string Preencher(const char* modelo, const std::string& valor) {
    std::string s = modelo;
    const auto p = s.find("%s");
    if (p != std::string::npos)
        s.replace(p, 2, valor);
    return s;
}

} // namespace

// ---------------------------------------------------------------- THttpHeader

void THttpHeader::AddHeader(const std::string& Name, const std::string& Value) {
    // If a line starting with `Name` already exists, it is replaced in place, so the header keeps
    // its original position. Otherwise the line is appended. The match is a case-sensitive prefix
    // comparison.
    const std::string linha = Name + ": " + Value;
    for (auto& l : FLinhas)
        if (l.rfind(Name, 0) == 0) {
            l = linha;
            return;
        }
    FLinhas.push_back(linha);
}

// Returns the trimmed text after the first colon of the first line that starts with `Name`. If no
// line matches, the result is an empty string.
std::string THttpHeader::GetHeaderValue(const std::string& Name) const {
    for (const auto& l : FLinhas)
        if (l.rfind(Name, 0) == 0) {
            const auto p = l.find(':');
            return p == std::string::npos ? std::string() : Aparar(l.substr(p + 1));
        }
    return {};
}

std::string THttpHeader::Text() const {
    std::string t;
    for (const auto& l : FLinhas)
        t += l + "\r\n";
    return t;
}

// The position is clamped to the current size, so a position past the end appends the line.
void THttpHeader::Insert(size_t posicao, const std::string& linha) {
    FLinhas.insert(FLinhas.begin() + static_cast<long>(std::min(posicao, FLinhas.size())), linha);
}

// ---------------------------------------------------------------- URL e erros

TPartesURL DividirURL(const std::string& url) {
    TPartesURL r;
    std::string resto = url;
    const auto esq = resto.find("://");
    if (esq != std::string::npos) {
        r.Prot = resto.substr(0, esq);
        resto = resto.substr(esq + 3);
    } else {
        r.Prot = "http";
    }
    const std::string protM = Maiusculas(r.Prot);
    const std::string portaPadrao = protM == "HTTPS" ? "443" : protM == "FTP" ? "21" : "80";
    const auto barra = resto.find('/');
    std::string autoridade = resto.substr(0, barra);
    r.URI = barra == std::string::npos ? "/" : resto.substr(barra);
    const auto arroba = autoridade.rfind('@');
    if (arroba != std::string::npos)
        autoridade = autoridade.substr(arroba + 1);
    if (!autoridade.empty() && autoridade.front() == '[') {
        const auto fecha = autoridade.find(']');
        r.Host = autoridade.substr(0, fecha + 1);
        if (fecha != std::string::npos && fecha + 1 < autoridade.size() && autoridade[fecha + 1] == ':')
            r.Port = autoridade.substr(fecha + 2);
    } else {
        const auto dp = autoridade.find(':');
        r.Host = autoridade.substr(0, dp);
        if (dp != std::string::npos)
            r.Port = autoridade.substr(dp + 1);
    }
    if (r.Host.empty())
        r.Host = "localhost";
    // An empty port or "0" gets the scheme's default. An explicit ":443" on https also counts as
    // the default port, so the Host header leaves it out.
    if (r.Port.empty() || r.Port == "0")
        r.Port = portaPadrao;
    r.PortaPadrao = r.Port == portaPadrao;
    return r;
}

// Compares only the first eight characters, ignoring case. A URL shorter than that fails.
void ExigirHTTPS(const std::string& url) {
    if (Maiusculas(url.substr(0, 8)) != "HTTPS://")
        throw EFiscalDFeException("O endereço " + url + " não usa HTTPS");
}

// A code not in the table keeps the generic text. The numeric code is always appended, as in
// "Falha na comunicação (curl N)".
std::string TextoFalhaCurl(int codigoCurl) {
    static const std::pair<CURLcode, const char*> tabela[] = {
        {CURLE_UNSUPPORTED_PROTOCOL, "Protocolo não suportado"},
        {CURLE_URL_MALFORMAT, "Endereço malformado"},
        {CURLE_WEIRD_SERVER_REPLY, "O servidor respondeu fora do protocolo HTTP"},
        {CURLE_PARTIAL_FILE, "A resposta chegou incompleta"},
        {CURLE_WRITE_ERROR, "Falha ao guardar a resposta recebida"},
        {CURLE_READ_ERROR, "Falha ao ler a requisição a enviar"},
        {CURLE_OUT_OF_MEMORY, "Memória insuficiente"},
        {CURLE_HTTP2, "Falha no protocolo HTTP/2"},
        {CURLE_HTTP2_STREAM, "Falha no protocolo HTTP/2"},
        {CURLE_BAD_CONTENT_ENCODING, "Codificação do conteúdo da resposta não reconhecida"},
        {CURLE_FILESIZE_EXCEEDED, "A resposta passou do tamanho máximo"},
        {CURLE_TOO_MANY_REDIRECTS, "Redirecionamentos demais"},
        {CURLE_PROXY, "Falha no proxy"},
        {CURLE_SSL_SHUTDOWN_FAILED, "Falha ao encerrar o canal seguro"},
        {CURLE_RECURSIVE_API_CALL, "Falha interna da biblioteca de rede"},
    };
    std::string texto = "Falha na comunicação";
    for (const auto& [c, t] : tabela)
        if (c == codigoCurl)
            texto = t;
    return texto + " (curl " + std::to_string(codigoCurl) + ")";
}

// Example: code 12029 gives "Erro: 12029 - Conexão com o Servidor falhou" whatever the platform
// text says. Code 12004 with the text "X" gives "Erro: 12004 - X". Code 0 with blank text gives an
// empty string.
std::string DescricaoErroInterno(int codigo, const std::string& textoPlataforma) {
    static const std::pair<int, const char*> tabela[] = {
        {12002, "TimeOut de Requisição"},
        {12007, "O nome do servidor não pode ser resolvido"},
        {12029, "Conexão com o Servidor falhou"},
        {12030,
         "A conexão com o servidor foi redefinida ou encerrada, ou um protocolo SSL incompatível foi encontrado"},
        {12031, "A conexão com o servidor foi redefinida"},
        {12045, "Certificado raiz não é confiável pelo provedor de confiança"},
        {12057, "Revogação do Certificado não pode ser verificada porque o servidor de revogação está offline"},
        {12157, "Erro relacionado ao Canal Seguro"},
        {12175, "Um ou mais erros foram encontrados no certificado Secure Sockets Layer (SSL) enviado pelo servidor"},
        {12185, "O contexto para o certificado de cliente SSL não tem uma chave privada associada a ele. O "
                "certificado de cliente pode ter sido importado para o computador sem a chave privada"},
        {12186, "Falha ao obter a Chave Privada do Certificado para comunicação segura"},
    };
    std::string texto;
    for (const auto& [c, t] : tabela)
        if (c == codigo)
            texto = t;
    if (texto.empty())
        texto = Aparar(textoPlataforma);
    if (codigo != 0)
        texto = std::to_string(codigo) + " - " + texto;
    return texto.empty() ? std::string() : "Erro: " + texto;
}

// ---------------------------------------------------------------- base

std::unique_ptr<TDFeSSLHttpClass> TDFeSSLHttpClass::Create(TDFeSSL& ssl) const {
    // A factory for a new object of this same class bound to the same `TDFeSSL`. `TDFeHttpCurl`
    // overrides it to create its own type.
    return std::make_unique<TDFeSSLHttpClass>(ssl);
}

void TDFeSSLHttpClass::Clear() {
    DataReq.clear();
    DataResp.clear();
    HeaderReq.Clear();
    HeaderResp.Clear();
    URL.clear();
    Method.clear();
    MimeType.clear();
    SoapAction.clear();
    HTTPResultCode = 0;
    InternalErrorCode = 0;
    TextoPlataforma.clear();
}

// The base version only resets the results and sends nothing. `HTTPResultCode` stays 0, so
// `Enviar` on the base class always ends in `EFiscalTransporte`.
void TDFeSSLHttpClass::Execute() {
    DataResp.clear();
    HTTPResultCode = 0;
    InternalErrorCode = 0;
}

std::string TDFeSSLHttpClass::GetLastErrorDesc() const {
    return DescricaoErroInterno(InternalErrorCode, TextoPlataforma);
}

// Stores the method and URL, then calls the virtual `Execute`. In `TDFeHttpCurl`, that is where
// the transfer happens.
void TDFeSSLHttpClass::HTTPMethod(const std::string& AMethod, const std::string& AURL) {
    Method = AMethod;
    URL = AURL;
    Execute();
}

// An empty XML body means GET, and any other body means POST. A status outside 200–202 is turned
// into an internal exception so it shares the `catch` below with transport failures. Every failure
// becomes `EFiscalTransporte` carrying the codes, the URL, the description and any response body.
std::string TDFeSSLHttpClass::Enviar(const std::string& ConteudoXML, const std::string& AURL,
                                     const std::string& ASoapAction, const std::string& AMimeType,
                                     const std::string& AAuthorizationHeader) {
    DataReq.clear();
    std::string metodo = "GET";
    if (!ConteudoXML.empty()) {
        metodo = "POST";
        DataReq = ConteudoXML; // os bytes do envelope, sem recodificar
    }
    HeaderReq.Clear();
    if (!AAuthorizationHeader.empty())
        HeaderReq.AddHeader("Authorization", AAuthorizationHeader);
    SoapAction = ASoapAction;
    MimeType = AMimeType;
    DataResp.clear();
    HTTPResultCode = 0;
    InternalErrorCode = 0;
    try {
        HTTPMethod(metodo, AURL);
        if (HTTPResultCode < 200 || HTTPResultCode > 202)
            throw EFiscalDFeException("status");
    } catch (const std::exception&) {
        // `snprintf` truncates the summary at 2047 characters, so a very long URL is cut off.
        char cabeca[2048];
        std::snprintf(cabeca, sizeof cabeca, "Erro Interno: %d\r\nErro HTTP: %d\r\nURL: %s", InternalErrorCode,
                      HTTPResultCode, AURL.c_str());
        throw EFiscalTransporte(std::string(cabeca) + "\r\n" + GetLastErrorDesc() + "\r\n" + DataResp);
    }
    return DataResp;
}

// ---------------------------------------------------------------- libcurl

std::unique_ptr<TDFeSSLHttpClass> TDFeHttpCurl::Create(TDFeSSL& ssl) const {
    return std::make_unique<TDFeHttpCurl>(ssl);
}

void TDFeHttpCurl::Execute() {
    IniciarCurl();
    DataResp.clear();
    HTTPResultCode = 0;
    InternalErrorCode = 0;
    TextoPlataforma.clear();
    HeaderResp.Clear();
    // An abort requested before this call is cleared here, so it affects only the transfer started
    // by this call.
    FAbortado = false;

    // Configuração da conexão, copiada da fachada.
    Passada p;
    p.provedor = this;
    p.corpo = &DataResp;
    p.abortado = &FAbortado;
    // `TimeOut` is used in milliseconds, both as the idle limit in `Progresso` and as the connect
    // timeout.
    p.tempoLimiteMs = FSSL.TimeOut;
    const int tempoTotal = FSSL.TimeOutTotalEfetivo();
    if (tempoTotal > 0)
        p.prazo = std::chrono::steady_clock::now() + std::chrono::milliseconds(tempoTotal);
    p.confiaveis = FSSL.Confiaveis().Da(FSSL.PastaCertsConfiaveisEfetiva());
    std::string pastaSistema = PastaHashSistema();
    if (std::error_code ec; !fs::is_directory(pastaSistema, ec))
        pastaSistema.clear(); // sem a pasta do sistema, só os confiáveis de certs/
    if (FSSL.UseCertificateHTTP) {
        FSSL.CarregarCertificadoSeNecessario();
        auto& cripto = FSSL.SSLCryptClass();
        p.certificado = ossl::Copiar(cripto.Certificado());
        // `up_ref` gives `p` its own reference, which `EVP_PKEYPtr` later releases. If there is no
        // key or the `up_ref` fails, `chave` stays null and `PrepararSSL` reports `semChave`.
        if (EVP_PKEY* k = cripto.ChavePrivada(); k && EVP_PKEY_up_ref(k) == 1)
            p.chave.reset(k);
        for (X509* c : cripto.Cadeia())
            p.cadeia.push_back(ossl::Copiar(c));
    }
    // Working copies: redirects change the URL, method, body, MIME type and extra headers without
    // touching the object's fields.
    std::string url = URL;
    std::string metodo = Maiusculas(Method);
    std::string mime = MimeType;
    const std::string charsets = "utf-8";
    std::string corpoReq = DataReq;
    THttpHeader extras = HeaderReq;

    CurlPtr curl(curl_easy_init());
    if (!curl) {
        InternalErrorCode = ErroInterno;
        throw EFiscalWinReqResp(Preencher("Falha abrindo Sessão HTTP. %s", GetLastErrorDesc()));
    }
    // Outro servidor = outro host ou outra porta.
    const auto servidor = [](const TPartesURL& u) { return Maiusculas(u.Host) + ":" + u.Port; };
    // The first server as upper-case "HOST:port". Later passes compare against it only to decide
    // what to log.
    const std::string servidorInicial = servidor(DividirURL(url));
    // One pass per request. The loop ends with `break` on a final response, after 10 redirects, or
    // on an empty Location. Every failure leaves by throwing.
    for (int redirecionamentos = 0;; ++redirecionamentos) {
        if (FAbortado)
            throw EFiscalWinReqResp("Conexão foi abortada");
        const TPartesURL partes = DividirURL(url);
        if (Maiusculas(partes.Prot) != "HTTPS") {
            // Nunca se desce para HTTP, nem no primeiro endereço nem num redirecionamento.
            TextoPlataforma = "O endereço " + url + " não usa HTTPS";
            if (redirecionamentos == 0) {
                InternalErrorCode = 12005;
                throw EFiscalWinReqResp(TextoPlataforma);
            }
            InternalErrorCode = ErroRedirecionamento;
            TextoPlataforma += "; o redirecionamento não foi seguido";
            throw EFiscalWinReqResp(Preencher("Falha ao Receber Resposta. %s", GetLastErrorDesc()));
        }
        p.host = partes.Host;
        // Removes the brackets of an IPv6 literal so that `PrepararSSL` can check it as an IP
        // address.
        if (p.host.size() > 1 && p.host.front() == '[')
            p.host = p.host.substr(1, p.host.size() - 2);
        // Cabeçalhos, na ordem: Host, os do provedor, Content-Type, Accept-Charset, SOAPAction.
        THttpHeader h;
        // The port is added to Host only when it differs from the scheme's default.
        h.AddHeader("Host", partes.PortaPadrao ? partes.Host : partes.Host + ":" + partes.Port);
        for (const auto& l : extras.Linhas())
            h.Add(l);
        if (!mime.empty())
            h.AddHeader("Content-Type", mime + (charsets.empty() ? "" : "; charset=" + charsets));
        if (!charsets.empty())
            h.AddHeader("Accept-Charset", charsets);
        if (!SoapAction.empty()) {
            std::string acao;
            // Embedded quotes are doubled inside the quoted value. For example, a"b becomes
            // "a""b".
            for (char c : SoapAction)
                acao += c == '"' ? std::string("\"\"") : std::string(1, c);
            h.AddHeader("SOAPAction", "\"" + acao + "\"");
        }
        ListaPtr lista;
        // On success, `curl_slist_append` returns the head of the same list. `release` followed by
        // `reset` keeps a single owner instead of freeing the list that was just extended. On
        // failure, `lista` still owns the old list.
        auto acrescentar = [&lista](const std::string& linha) {
            curl_slist* nova = curl_slist_append(lista.get(), linha.c_str());
            if (!nova)
                throw EFiscalWinReqResp("Falha ajustando o Cabeçalho da Requisição. ");
            (void)lista.release();
            lista.reset(nova);
        };
        for (const auto& l : h.Linhas())
            acrescentar(l);
        // A header name with nothing after the colon makes libcurl drop its default header of that
        // name.
        acrescentar("Accept:"); // sem o "Accept: */*" que a libcurl poria
        // An empty `Expect` stops libcurl from adding `Expect: 100-continue` to request bodies.
        acrescentar("Expect:");

        CURL* c = curl.get();
        // `curl_easy_reset` clears every option from the previous pass but keeps the handle, so
        // all options are set again below.
        curl_easy_reset(c);
        DataResp.clear();
        p.cabecalhos.clear();
        p.estourouTempo = false;
        p.ultimoTotal = -1;
        p.ultimoProgresso = std::chrono::steady_clock::now();
        // Redirecionamentos são seguidos por nós (regras de método e de Location próprias).
        const std::string urlCurl = partes.Prot + "://" + partes.Host + ":" + partes.Port + partes.URI;
        // The URL given to libcurl always carries an explicit port. IPv6 hosts keep their brackets
        // here.
        curl_easy_setopt(c, CURLOPT_URL, urlCurl.c_str());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        // Timeouts are handled without signals, which is required when transfers run on several
        // threads.
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        // Cada passada abre a sua conexão (nada reaproveitado entre trocas nem entre passadas).
        curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_SESSIONID_CACHE, 0L);
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, lista.get());
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, EscreverCorpo);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &p);
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, EscreverCabecalho);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, &p);
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, Progresso);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &p);
        curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 32768L);
        // The connect timeout is capped by what is left of the total. Example: with `TimeOut` at
        // 30000 and 12000 ms left, both limits become 12000. A deadline already past becomes 1 ms
        // rather than 0, because 0 would mean no limit to libcurl.
        long conectar = FSSL.TimeOut > 0 ? FSSL.TimeOut : 0;
        if (tempoTotal > 0) {
            const auto resta =
                std::chrono::duration_cast<std::chrono::milliseconds>(p.prazo - std::chrono::steady_clock::now())
                    .count();
            const long restaMs = std::max<long>(1, static_cast<long>(resta));
            curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, restaMs);
            conectar = conectar > 0 ? std::min(conectar, restaMs) : restaMs;
        }
        if (conectar > 0)
            curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, conectar);
        if (metodo == "POST") {
            curl_easy_setopt(c, CURLOPT_POST, 1L);
            // libcurl reads the body from `corpoReq` without copying it, and `corpoReq` lives
            // until `Execute` returns.
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, corpoReq.data());
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(corpoReq.size()));
        } else if (metodo == "GET") {
            curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
        } else {
            // Any other method is sent as a custom request, with a body only when one remains.
            curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, metodo.c_str());
            if (!corpoReq.empty()) {
                curl_easy_setopt(c, CURLOPT_POSTFIELDS, corpoReq.data());
                curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(corpoReq.size()));
            }
        }
        // Servidor sempre verificado: cadeia, nome e validade. As raízes do sistema vêm da pasta com
        // nomes por hash, consultada só pelo emissor que falta (ler o pacote inteiro de raízes a
        // cada processo custava mais que a troca); as de certs/ já estão lidas na fachada.
        curl_easy_setopt(c, CURLOPT_CAINFO, nullptr);
        // With `CAINFO` empty, the root certificates come from this hash-named folder, when it
        // exists, and from the store filled in `PrepararSSL`.
        curl_easy_setopt(c, CURLOPT_CAPATH, pastaSistema.empty() ? nullptr : pastaSistema.c_str());
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        // Level 2 requires the certificate to match the host name.
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, PrepararSSL);
        curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, &p);
        // The minimum and maximum versions travel in one option value. Any other `SSLType` leaves
        // libcurl's defaults.
        auto versao = [c](long minima, long maxima) { curl_easy_setopt(c, CURLOPT_SSLVERSION, minima | maxima); };
        switch (FSSL.SSLType) {
        case LT_TLSv1:
            versao(CURL_SSLVERSION_TLSv1_0, CURL_SSLVERSION_MAX_TLSv1_0);
            break;
        case LT_TLSv1_1:
            versao(CURL_SSLVERSION_TLSv1_1, CURL_SSLVERSION_MAX_TLSv1_1);
            break;
        case LT_TLSv1_2:
            versao(CURL_SSLVERSION_TLSv1_2, CURL_SSLVERSION_MAX_TLSv1_2);
            break;
        case LT_TLSv1_3:
            versao(CURL_SSLVERSION_TLSv1_3, CURL_SSLVERSION_MAX_TLSv1_3);
            break;
        default:
            break; // versões padrão da biblioteca
        }
        // Proxy explícito; sem ele a libcurl usa https_proxy/http_proxy/no_proxy do ambiente.
        std::string proxy;
        if (!FSSL.ProxyHost.empty()) {
            // The port is appended only when one is set.
            proxy = FSSL.ProxyHost + (FSSL.ProxyPort.empty() ? "" : ":" + FSSL.ProxyPort);
            curl_easy_setopt(c, CURLOPT_PROXY, proxy.c_str());
            const std::string usuario = Aparar(FSSL.ProxyUser);
            if (!usuario.empty()) {
                curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, usuario.c_str());
                // A password is set only when there is a non-blank user and the password is not
                // blank after trimming.
                if (!Aparar(FSSL.ProxyPass.Texto()).empty())
                    curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, FSSL.ProxyPass.c_str());
            }
        }

        const CURLcode rc = curl_easy_perform(c);
        long status = 0;
        // The status is read even after a failure and may be 0.
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        HTTPResultCode = static_cast<int>(status);
        HeaderResp.Clear();
        {
            // Rebuilds the response headers without trailing CR. Blank separator lines are
            // dropped.
            std::istringstream linhas(p.cabecalhos);
            for (std::string l; std::getline(linhas, l);) {
                if (!l.empty() && l.back() == '\r')
                    l.pop_back();
                if (!l.empty())
                    HeaderResp.Add(l);
            }
        }
        if (rc != CURLE_OK) {
            long verificacao = X509_V_OK;
            // The verification result decides between 12045 and 12175 for a rejected server
            // certificate.
            curl_easy_getinfo(c, CURLINFO_SSL_VERIFYRESULT, &verificacao);
            const ErroMapeado e = MapearErro(rc, p, verificacao);
            InternalErrorCode = e.codigo;
            // For generic codes, the libcurl description goes into `TextoPlataforma`, so the error
            // text is not empty.
            if (e.codigo == ErroInterno || e.codigo == 12005)
                TextoPlataforma = TextoFalhaCurl(rc);
            if (redirecionamentos > 0 && servidor(partes) != servidorInicial && FSSL.OnLog &&
                rc == CURLE_PEER_FAILED_VERIFICATION)
                FSSL.OnLog("Redirecionamento para outro servidor recusado: " + url +
                           " não passou na verificação do certificado do servidor");
            // A body refused for size is discarded and its memory released. The message about the
            // size limit replaces any earlier platform text.
            if (p.excedeuTamanho) {
                DataResp.clear();
                DataResp.shrink_to_fit();
                TextoPlataforma = "A resposta passou do limite de 64 MB e foi descartada (curl " +
                                  std::to_string(static_cast<int>(rc)) + ")";
            }
            // A null template means the transfer was cancelled.
            if (!e.passo)
                throw EFiscalWinReqResp("Conexão foi abortada");
            throw EFiscalWinReqResp(Preencher(e.passo, GetLastErrorDesc()));
        }
        InternalErrorCode = 0;
        // Reached only after a successful response, so the other server passed the same
        // verification as the first one.
        if (redirecionamentos > 0 && servidor(partes) != servidorInicial && FSSL.OnLog)
            FSSL.OnLog("Redirecionado para outro servidor: " + url +
                       " (certificado do servidor verificado como o do primeiro)");

        // Only 301, 302, 303 and 307 are followed. Any other status, or the redirect after 10 have
        // been followed, is returned as the final response.
        const bool redireciona = status == 301 || status == 302 || status == 303 || status == 307;
        if (!redireciona || redirecionamentos >= 10)
            break;
        std::string local = HeaderResp.GetHeaderValue("Location");
        // Anything after ';' is discarded before the location is resolved.
        local = Aparar(local.substr(0, local.find(';')));
        if (local.empty())
            break;
        if (local.rfind("//", 0) == 0)
            url = partes.Prot + ":" + local;
        else if (local.find("://") != std::string::npos || local.rfind("www.", 0) == 0)
            url = local;
        else if (local.front() == '/')
            url = partes.Prot + "://" + (partes.PortaPadrao ? partes.Host : partes.Host + ":" + partes.Port) + local;
        else
            url = url.substr(0, url.rfind('/') + 1) + local;
        corpoReq.clear();
        extras.Clear();
        mime = "text/html";
        // A 303 turns any method other than GET into GET. A 301 or 302 turns only POST into GET.
        if ((metodo != "GET" && status == 303) || (metodo == "POST" && (status == 301 || status == 302)))
            metodo = "GET";
    }
}

} // namespace quenvar::security
