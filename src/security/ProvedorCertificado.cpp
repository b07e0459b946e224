// SPDX-License-Identifier: Apache-2.0
// Carga, leitura, listagem, PIN e assinatura RSA dos certificados A1 e A3.
#include "security/ProvedorCertificado.h"

#include "security/DFeSSL.h"
#include "security/Excecoes.h"
#include "security/LeituraCertificado.h"
#include "security/RepositorioA1.h"
#include "security/TokensPKCS11.h"

#include <filesystem>
#include <mutex>
#include <openssl/err.h>

namespace fs = std::filesystem;

namespace quenvar::security {

namespace {

// The mutex is function-local static, so it is built on first use and then shared by every
// instance in the process. Each helper below takes it before reading or changing the list of
// serials whose PIN was already sent to a token.
std::mutex& TravaA3ComPin() {
    static std::mutex m;
    return m;
}
// The list is one string in which each serial is followed by a comma, for example "1A2B,3C4D,". A
// lookup searches for the serial plus its comma.
std::string& ListaA3ComPin() {
    static std::string s;
    return s;
}
// True when this serial's PIN was already sent to its token in this process, so
// LerInfoCertificadoCarregado does not send it again.
bool A3ComPin(const std::string& serie) {
    std::lock_guard lk(TravaA3ComPin());
    return ListaA3ComPin().find(serie + ",") != std::string::npos;
}
// The serial is added only when it is absent, so loading the same A3 certificate twice leaves a
// single entry.
void AcrescentarA3ComPin(const std::string& serie) {
    std::lock_guard lk(TravaA3ComPin());
    if (ListaA3ComPin().find(serie + ",") == std::string::npos)
        ListaA3ComPin() += serie + ",";
}
// The erase length is serial.size() + 1 so the trailing comma goes with the serial. For example,
// removing "3C4D" from "1A2B,3C4D," leaves "1A2B,".
void RemoverA3ComPin(const std::string& serie) {
    std::lock_guard lk(TravaA3ComPin());
    auto& s = ListaA3ComPin();
    const auto p = s.find(serie + ",");
    if (p != std::string::npos)
        s.erase(p, serie.size() + 1);
}

} // namespace

// Returns a copy taken under the lock, so the caller gets a snapshot that later changes cannot
// alter.
std::string CertificadosA3ComPin() {
    std::lock_guard lk(TravaA3ComPin());
    return ListaA3ComPin();
}

// dgstSHA and dgstSHA1 get different names here, and CalcHash maps "SHA" to "SHA1" before asking
// OpenSSL for it. "?" is returned only for a value outside the enumerators.
std::string NomeDigest(TSSLDgst d) {
    switch (d) {
    case dgstMD2:
        return "MD2";
    case dgstMD4:
        return "MD4";
    case dgstMD5:
        return "MD5";
    case dgstRMD160:
        return "RMD160";
    case dgstSHA:
        return "SHA";
    case dgstSHA1:
        return "SHA1";
    case dgstSHA256:
        return "SHA256";
    case dgstSHA512:
        return "SHA512";
    }
    return "?";
}

// ---------------------------------------------------------------- base

void TDFeSSLCryptClass::NaoSuportado(const std::string& operacao) const {
    // NomeClasse() is virtual, so the message names the derived provider, for example
    // "\"CalcHash\" não suportado em: TDFeSSLCryptClass".
    throw EFiscalDFeException("\"" + operacao + "\" não suportado em: " + NomeClasse());
}

void TDFeSSLCryptClass::CarregarCertificadoDeArquivoPFX() {
    NaoSuportado("CarregarCertificadoDeArquivoPFX");
}
void TDFeSSLCryptClass::CarregarCertificadoDeURLPFX() {
    NaoSuportado("CarregarCertificadoDeURLPFX");
}
void TDFeSSLCryptClass::CarregarCertificadoDeDadosPFX() {
    throw EFiscalDFeException("\"CarregarCertificadoDeDadosPFX\" não implementado em: " + NomeClasse());
}
void TDFeSSLCryptClass::CarregarCertificadoDeNumeroSerie() {
    NaoSuportado("CarregarCertificadoDeNumeroSerie");
}
void TDFeSSLCryptClass::LerCertificadosStore() {
    NaoSuportado("LerCertificadosStore");
}
// No return statement is needed because NaoSuportado is declared [[noreturn]].
std::string TDFeSSLCryptClass::CalcHash(std::string_view, TSSLDgst, TSSLHashOutput, bool) {
    NaoSuportado("CalcHash");
}

void TDFeSSLCryptClass::Clear() {
    DadosCertificado.Clear();
    ListaCertificados.Clear();
}

// Resetting CertificadoLido makes the next signing call in CalcHash load the certificate again
// through FSSL.
void TDFeSSLCryptClass::DescarregarCertificado() {
    Clear();
    CertificadoLido = false;
}

// ---------------------------------------------------------------- OpenSSL

TDFeOpenSSL::~TDFeOpenSSL() {
    // Exceptions from unloading are swallowed so the destructor never throws. The unique_ptr
    // members still free whatever is left.
    try {
        DescarregarCertificado();
    } catch (...) { // destrutor não propaga; o que sobrar é liberado pelos donos
    }
}

// The pointers do not own anything. They stay valid only until the next Liberar or load replaces
// FCadeia.
std::vector<X509*> TDFeOpenSSL::Cadeia() const {
    std::vector<X509*> r;
    for (const auto& c : FCadeia)
        r.push_back(c.get());
    return r;
}

// Soltar gives back the module reference that Reter took in CarregarCertificadoDeNumeroSerie.
// FModulo is then set to null, so a second Liberar does not release it twice.
void TDFeOpenSSL::Liberar() {
    FChave.reset();
    FCertificado.reset();
    FCadeia.clear();
    FCertToken = nullptr;
    FSlot = nullptr;
    if (FModulo)
        TTokensPKCS11::Instancia().Soltar(FModulo);
    FModulo = nullptr;
}

void TDFeOpenSSL::CarregarCertificadoDeDadosPFX() {
    // The PFX is decoded before Liberar. If the password is wrong or the data is bad, the
    // exception leaves the certificate that was already loaded untouched.
    auto pfx = ossl::DecodificarPFX(FSSL.DadosPFX(), FSSL.Senha().Texto());
    Liberar();
    FCertificado = std::move(pfx.certificado);
    FChave = std::move(pfx.chave);
    FCadeia = std::move(pfx.cadeia);
}

void TDFeOpenSSL::CarregarCertificadoDeArquivoPFX() {
    const fs::path arquivo = FSSL.ArquivoPFX();
    std::error_code ec;
    // The error_code overload does not throw. A missing path, or one that is a directory, becomes
    // the "não encontrado" message.
    if (!fs::is_regular_file(arquivo, ec))
        throw EFiscalDFeException("Arquivo: " + arquivo.string() + " não encontrado");
    // The bytes are stored in FSSL because CarregarCertificadoDeDadosPFX reads them back from
    // there.
    FSSL.DadosPFX(LerArquivo(arquivo));
    CarregarCertificadoDeDadosPFX();
}

void TDFeOpenSSL::CarregarCertificadoDeURLPFX() {
    const std::string url = FSSL.URLPFX();
    const std::string arquivo = FSSL.ArquivoPFX();
    std::error_code ec;
    std::string cnpjLocal;
    // A local copy is decoded first so its CNPJ can be compared with the downloaded one. A
    // decoding error here, such as a wrong password, propagates.
    if (!arquivo.empty() && fs::is_regular_file(arquivo, ec)) {
        auto pfx = ossl::DecodificarPFX(LerArquivo(arquivo), FSSL.Senha().Texto());
        TDadosCertificado d;
        LerDadosX509(pfx.certificado.get(), d);
        cnpjLocal = d.CNPJ;
        const auto agora = std::chrono::system_clock::now();
        const auto escrito = fs::last_write_time(arquivo, ec);
        const auto hoje = std::chrono::floor<std::chrono::days>(agora);
        const bool escritoHoje =
            !ec && std::chrono::floor<std::chrono::days>(std::chrono::file_clock::to_sys(escrito)) == hoje;
        // The local copy is kept when it expires more than 15 days from now, or when the file was
        // written today. For example, a certificate that expires in 10 days and whose file was
        // written yesterday is downloaded again. Once the download writes the file, the same-day
        // test keeps it from being fetched again that day.
        if (d.DataVenc - agora > std::chrono::days(15) || escritoHoje) {
            Liberar();
            FCertificado = std::move(pfx.certificado);
            FChave = std::move(pfx.chave);
            FCadeia = std::move(pfx.cadeia);
            return;
        }
    }
    // Baixa sem certificado de cliente.
    const bool usaCert = FSSL.UseCertificateHTTP;
    // The download is made without a client certificate. The previous setting is restored on both
    // the failure path and the success path.
    FSSL.UseCertificateHTTP = false;
    std::string corpo;
    try {
        corpo = FSSL.HTTPGet(url);
    } catch (...) {
        FSSL.UseCertificateHTTP = usaCert;
        throw;
    }
    FSSL.UseCertificateHTTP = usaCert;
    const int status = FSSL.HTTPResultCode();
    // Only status codes 200 to 202 are accepted. Anything else, such as 404, raises "Http erro
    // 404".
    if (status < 200 || status > 202) {
        char msg[512];
        std::snprintf(msg, sizeof msg, "Http erro %d, baixando Certificado de %s", status, url.c_str());
        throw EFiscalDFeException(msg);
    }
    ossl::PFXDecodificado pfx;
    try {
        // An empty body is thrown so that it falls into the same handler. Any decoding error is
        // then reported as "é inválido" for the URL.
        if (corpo.empty())
            throw EFiscalDFeException("");
        pfx = ossl::DecodificarPFX(corpo, FSSL.Senha().Texto());
    } catch (const EFiscalDFeException&) {
        throw EFiscalDFeException("Certificado obtido de " + url + " é inválido");
    }
    TDadosCertificado d;
    LerDadosX509(pfx.certificado.get(), d);
    // The CNPJ is compared only when a local file supplied one.
    if (!cnpjLocal.empty() && d.CNPJ != cnpjLocal)
        throw EFiscalDFeException("CNPJ do Certificado obtido de " + url + " é diferente do CNPJ atual");
    // The file is written before the in-memory certificate is replaced. If the write throws, the
    // old certificate stays loaded.
    if (!arquivo.empty())
        GravarArquivoAtomico(arquivo, corpo);
    Liberar();
    FCertificado = std::move(pfx.certificado);
    FChave = std::move(pfx.chave);
    FCadeia = std::move(pfx.cadeia);
}

void TDFeOpenSSL::CarregarCertificadoDeNumeroSerie() {
    // The A1 repository is searched first. The PKCS#11 tokens are enumerated only when no PFX
    // matches the serial.
    const std::string serie = FSSL.NumeroSerie();
    TRepositorioA1 repo(FSSL.PastaCertificadosEfetiva());
    if (const auto e = repo.Achar(serie)) {
        auto pfx = ossl::DecodificarPFX(LerArquivo(e->arquivoPFX), FSSL.Senha().Texto());
        Liberar();
        FCertificado = std::move(pfx.certificado);
        FChave = std::move(pfx.chave);
        FCadeia = std::move(pfx.cadeia);
        return;
    }
    auto& tokens = TTokensPKCS11::Instancia();
    std::lock_guard lk(tokens.Trava()); // os slots listados não podem ser reenumerados antes do Reter
    for (auto& c : tokens.Listar(FSSL.ModulosPKCS11)) {
        // The serial comparison uses the same text form that TDadosCertificado::NumeroSerie holds.
        if (NumeroSerieTexto(c.certificado.get()) != serie)
            continue;
        Liberar();
        FCertificado = std::move(c.certificado);
        // For A3 the private key is not loaded here. FChave stays null until
        // LerInfoCertificadoCarregado has set the PIN.
        FCertToken = c.objeto;
        FSlot = c.slot;
        FModulo = c.modulo;
        tokens.Reter(FModulo);
        return;
    }
    throw EFiscalDFeException("Certificado Série: \"" + serie + "\", não encontrado!");
}

void TDFeOpenSSL::LerInfoCertificadoCarregado() {
    if (!FCertificado)
        throw EFiscalDFeException("Certificado Digital não Carregado!");
    LerDadosX509(FCertificado.get(), DadosCertificado);
    // A certificate counts as A3 exactly when it came from a token object.
    DadosCertificado.Tipo = FCertToken ? tpcA3 : tpcA1;
    CertificadoLido = true;
    if (!FCertToken)
        return;
    const std::string serie = DadosCertificado.NumeroSerie;
    TSegredo pin = FSSL.Senha();
    auto& tokens = TTokensPKCS11::Instancia();
    // The PIN is sent only once per serial until the certificate is unloaded. An empty password
    // skips this step, and ChavePrivada is then asked for the key without a new PIN.
    if (!pin.Vazio() && !A3ComPin(serie)) {
        try {
            tokens.DefinirPIN(FSlot, pin.Texto());
        } catch (const EFiscalDFeException&) {
            // Não reapresenta o mesmo PIN errado (um token bloqueia depois de poucas tentativas).
            FSSL.Senha("");
            throw;
        }
        AcrescentarA3ComPin(serie);
    }
    FChave = tokens.ChavePrivada(FCertToken);
}

std::string TDFeOpenSSL::CalcHash(std::string_view dados, TSSLDgst digest, TSSLHashOutput saida, bool assina) {
    // Empty input is rejected before any OpenSSL call.
    if (dados.empty())
        throw EFiscalDFeException("Stream vazio");
    // RMD160 is refused outright, before any attempt to fetch it.
    if (digest == dgstRMD160)
        throw EFiscalDFeException("Digest " + NomeDigest(digest) + " não suportado em " + NomeClasse());
    const std::string nome = digest == dgstSHA ? "SHA1" : NomeDigest(digest);
    // The digest is fetched from the default library context with no property query. mdPosse frees
    // it on every path.
    EVP_MD* md = EVP_MD_fetch(nullptr, nome.c_str(), nullptr);
    if (!md) {
        ERR_clear_error();
        throw EFiscalDFeException("O Provedor de Criptografia não suporta o algoritmo: " + NomeDigest(digest));
    }
    std::unique_ptr<EVP_MD, ossl::Liberar<EVP_MD_free>> mdPosse(md);
    std::string resultado;
    // Without signing, the result is the raw digest, for example 32 bytes for SHA256.
    if (!assina) {
        unsigned char buf[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        if (EVP_Digest(dados.data(), dados.size(), buf, &n, md, nullptr) != 1)
            throw EFiscalDFeException("CryptHashData , erro: $" + ossl::UltimoErro());
        resultado.assign(reinterpret_cast<char*>(buf), n);
    } else {
        // The certificate is loaded lazily on the first signature, through the facade.
        if (!CertificadoLido)
            FSSL.CarregarCertificadoSeNecessario();
        if (!FChave) {
            // When the token is no longer present, the certificate is unloaded so that the next
            // call loads it again from scratch.
            if (FCertToken && !TTokensPKCS11::Instancia().Presente(FSlot))
                DescarregarCertificado();
            throw EFiscalDFeException("Falha ao obter a Chave Privada do Certificado. Verifique se o token está "
                                      "conectado e o PIN informado.");
        }
        // The lock starts out unlocked and is taken only for token keys. A1 signatures do not wait
        // on the token lock.
        std::unique_lock trava(TTokensPKCS11::Instancia().Trava(), std::defer_lock);
        if (FCertToken)
            trava.lock(); // a sessão do token não é usada por duas threads ao mesmo tempo
        ossl::EVP_MD_CTXPtr ctx(EVP_MD_CTX_new());
        size_t tamanho = 0;
        // The first EVP_DigestSignFinal with a null buffer only reports the maximum size. The
        // second call writes the signature and may shrink tamanho, which is why resultado is
        // resized again.
        if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, md, nullptr, FChave.get()) != 1 ||
            EVP_DigestSignUpdate(ctx.get(), dados.data(), dados.size()) != 1 ||
            EVP_DigestSignFinal(ctx.get(), nullptr, &tamanho) != 1) {
            throw EFiscalDFeException("CryptSignHash , erro: $" + ossl::UltimoErro());
        }
        resultado.resize(tamanho);
        if (EVP_DigestSignFinal(ctx.get(), reinterpret_cast<unsigned char*>(resultado.data()), &tamanho) != 1) {
            const std::string erro = ossl::UltimoErro();
            if (FCertToken) {
                // The token lock is released before DescarregarCertificado, which calls back into
                // TTokensPKCS11 to clear the PIN and release the module.
                trava.unlock();
                DescarregarCertificado(); // token removido: a próxima operação carrega de novo
            }
            throw EFiscalDFeException("CryptSignHash , erro: $" + erro);
        }
        resultado.resize(tamanho);
    }
    // The same formatting applies to both the plain digest and the signature.
    switch (saida) {
    case outHexa:
        return ossl::Hexa(resultado);
    case outBase64:
        return ossl::Base64(resultado);
    case outBinary:
        return resultado;
    }
    return resultado;
}

void TDFeOpenSSL::DescarregarCertificado() {
    // FSlot is still set at this point, so the PIN can be cleared from the slot before Liberar
    // resets it. This happens only when this process had sent that PIN.
    const std::string serie = DadosCertificado.NumeroSerie;
    if (!serie.empty() && A3ComPin(serie)) {
        TTokensPKCS11::Instancia().LimparPIN(FSlot);
        RemoverA3ComPin(serie);
    }
    Liberar();
    TDFeSSLCryptClass::DescarregarCertificado();
}

void TDFeOpenSSL::LerCertificadosStore() {
    // A1 entries come first, in file-name order, followed by every certificate found on the
    // tokens. This method does not hold the token lock.
    ListaCertificados.Clear();
    TRepositorioA1 repo(FSSL.PastaCertificadosEfetiva());
    for (auto& e : repo.Listar()) {
        auto& item = ListaCertificados.New();
        LerDadosX509(e.certificado.get(), item);
        item.Tipo = tpcA1;
    }
    for (auto& c : TTokensPKCS11::Instancia().Listar(FSSL.ModulosPKCS11)) {
        auto& item = ListaCertificados.New();
        LerDadosX509(c.certificado.get(), item);
        item.Tipo = tpcA3;
    }
}

} // namespace quenvar::security
