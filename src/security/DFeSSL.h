// SPDX-License-Identifier: Apache-2.0
// TDFeSSL: a fachada de segurança de cada componente DF-e (certificado, HTTPS e assinatura XML).
#pragma once

#include "security/DadosCertificado.h"
#include "security/Segredo.h"
#include "security/Tipos.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quenvar::security {

class TConfiaveis;
class TDFeSSLCryptClass;
class TDFeSSLHttpClass;
class TDFeSSLXmlSignClass;

/// Módulo PKCS#11 padrão: o proxy do p11-kit, que carrega todos os módulos registrados no sistema.
inline constexpr const char* ModuloPKCS11Padrao = "p11-kit-proxy.so";

/// A fachada de segurança. Cada componente DF-e tem a sua; as trocas HTTP de uma fachada nunca se
/// sobrepõem (uma trava por fachada). Falhas lançam EFiscalDFeException com mensagem em pt-BR.
///
/// Provedores (escolhidos pelas configurações, como nos componentes):
///  - SSLCryptLib: cryOpenSSL, cryCapicom e cryWinCrypt usam o mesmo provedor (A1 = PFX importados em
///    PastaCertificados, A3 = tokens PKCS#11 de ModulosPKCS11); cryNone, o provedor base.
///  - SSLHttpLib: httpWinHttp, httpWinINet e httpOpenSSL usam o transporte libcurl; httpNone, o base
///    (não troca nada, status 0).
///  - SSLXmlSignLib: xsLibXml2, xsMsXml e xsMsXmlCapicom usam o assinador libxml2; xsNone, o base.
class TDFeSSL {
public:
    TDFeSSL();
    ~TDFeSSL();
    TDFeSSL(const TDFeSSL&) = delete;
    TDFeSSL& operator=(const TDFeSSL&) = delete;

    // ---- provedores
    TSSLCryptLib SSLCryptLib() const { return FSSLCryptLib; }
    void SSLCryptLib(TSSLCryptLib valor);
    TSSLHttpLib SSLHttpLib() const { return FSSLHttpLib; }
    void SSLHttpLib(TSSLHttpLib valor);
    TSSLXmlSignLib SSLXmlSignLib() const { return FSSLXmlSignLib; }
    /// xsXmlSec lança "Suporte a "xsXmlSec" não está disponível nesta compilação".
    void SSLXmlSignLib(TSSLXmlSignLib valor);

    // ---- certificado
    const std::string& NumeroSerie() const { return FNumeroSerie; }
    /// Tira os brancos, passa para maiúsculas; não vazio limpa ArquivoPFX, DadosPFX e URLPFX.
    void NumeroSerie(std::string_view valor);
    /// A senha do PFX ou o PIN do token (guardada embaralhada).
    TSegredo Senha() const { return FSenha.Ler(); }
    void Senha(std::string_view valor);
    const std::string& ArquivoPFX() const { return FArquivoPFX; }
    void ArquivoPFX(std::string_view valor);
    const std::string& DadosPFX() const { return FDadosPFX; }
    void DadosPFX(std::string_view valor);
    const std::string& URLPFX() const { return FURLPFX; }
    void URLPFX(std::string_view valor);
    std::string StoreName = "My";
    TSSLStoreLocation StoreLocation = slCurrentUser;
    /// Módulos PKCS#11 consultados para certificados A3, na ordem. Padrão: o da variável
    /// QUENVAR_PKCS11_MODULOS (separados por ":"), senão ModuloPKCS11Padrao.
    std::vector<std::string> ModulosPKCS11;
    /// Repositório A1. Vazio = <PastaAplicacao>/certificados.
    std::filesystem::path PastaCertificados;
    /// Certificados de servidor confiáveis além dos do sistema. Vazio = <PastaAplicacao>/certs.
    std::filesystem::path PastaCertsConfiaveis;

    void CarregarCertificado();
    void CarregarCertificadoSeNecessario();
    void DescarregarCertificado();
    bool CertificadoLido() const;
    /// Lê todos os certificados do repositório (A1 e A3) para ListaCertificados.
    void LerCertificadosStore();
    TListaCertificados& ListaCertificados();
    const TDadosCertificado& DadosCertificado() const;

    std::string CertNumeroSerie();
    std::string CertSubjectName();
    std::string CertRazaoSocial();
    std::string CertCNPJ();
    std::string CertIssuerName();
    std::string CertCertificadora();
    std::chrono::system_clock::time_point CertDataVenc();
    TSSLTipoCertificado CertTipo();

    /// Confere o CNPJ de um documento com o do certificado (mesma raiz de 8 dígitos).
    void ValidarCNPJCertificado(const std::string& CNPJDocumento);
    /// Resumo dos bytes ou, com assina, a assinatura RSA deles com a chave do certificado.
    std::string CalcHash(std::string_view BinaryString, TSSLDgst Digest, TSSLHashOutput ModoSaida, bool Assina = false);

    /// Resultado de uma importação de PFX para o repositório A1.
    struct TImportacao {
        TDadosCertificado dados;
        bool vencido = false; ///< importado, mas a validade já acabou
    };
    /// Confere a senha e grava o PFX no repositório A1 (sem arquivo pela metade).
    TImportacao ImportarCertificadoA1(std::string_view dadosPFX, std::string_view senha);
    TImportacao ImportarCertificadoA1(const std::filesystem::path& arquivoPFX, std::string_view senha);

    // ---- transporte
    int TimeOut = 5000; ///< ms, aplicado a conectar, enviar e receber; <= 0 deixa os padrões
    /// ms, prazo da troca inteira (redirecionamentos incluídos), mesmo que dados cheguem aos
    /// poucos. <= 0: TimeOutTotalPorTimeOut vezes TimeOut (sem prazo se TimeOut <= 0).
    int TimeOutTotal = 0;
    static constexpr int TimeOutTotalPorTimeOut = 4;
    bool TimeOutPorThread = false;
    TSSLType SSLType = LT_all;
    std::string ProxyHost, ProxyPort, ProxyUser;
    TSegredo ProxyPass;
    bool UseCertificateHTTP = true;
    /// Registro de fatos do transporte que o usuário deve poder ver depois (redirecionamento para
    /// outro servidor). O componente o liga ao seu log.
    std::function<void(const std::string&)> OnLog;
    /// Prazo efetivo da troca inteira, em ms (0 = sem prazo).
    int TimeOutTotalEfetivo() const;

    /// Envia o envelope (POST; GET se vazio) e devolve o corpo da resposta (bytes como vieram).
    /// Status fora de 200–202 ou falha da troca lança a mensagem composta
    /// "Erro Interno: %d\r\nErro HTTP: %d\r\nURL: %s" CR LF descrição CR LF corpo.
    std::string Enviar(const std::string& ConteudoXML, const std::string& AURL, const std::string& ASoapAction,
                       std::string AMimeType = {}, const std::string& AAuthorizationHeader = {});
    std::string HTTPGet(const std::string& AURL);
    std::string HTTPPost(const std::string& ADataToSend, const std::string& AURL);
    int HTTPResultCode() const;
    int InternalErrorCode() const;
    /// Os cabeçalhos da última resposta (linhas "Nome: valor").
    std::vector<std::string> HeaderResp() const;

    // ---- assinatura e validação
    TSSLDgst SSLDgst = dgstSHA1;
    std::string NameSpaceURI;
    /// Chamado antes de assinar (entrada e argumentos); devolver texto diferente da entrada o torna
    /// o resultado, sem assinar.
    std::function<std::string(const std::string& xml, const std::string& docElement, const std::string& infElement)>
        AntesDeAssinar;

    /// Assina infElement e põe a Signature como último filho de docElement.
    std::string Assinar(const std::string& ConteudoXML, const std::string& docElement, const std::string& infElement,
                        const std::string& SignatureNode = {}, const std::string& SelectionNamespaces = {},
                        const std::string& IdSignature = {}, const std::string& IdAttr = {});
    /// Valida contra o esquema. Falso com o motivo em MsgErro; lança só para esquema não
    /// informado ou inexistente.
    bool Validar(const std::string& ConteudoXML, const std::string& ArqSchema, std::string& MsgErro);

    // ---- uso dos provedores
    TDFeSSLCryptClass& SSLCryptClass() { return *FCrypt; }
    std::filesystem::path PastaCertificadosEfetiva() const;
    std::filesystem::path PastaCertsConfiaveisEfetiva() const;
    /// Os certificados confiáveis extras desta fachada, lidos uma vez e guardados.
    TConfiaveis& Confiaveis() { return *FConfiaveis; }

private:
    std::string EnviarComThread(const std::string& ConteudoXML, const std::string& AURL, const std::string& ASoapAction,
                                const std::string& AMimeType);
    void MudouFonte();

    TSSLCryptLib FSSLCryptLib = cryNone;
    TSSLHttpLib FSSLHttpLib = httpNone;
    TSSLXmlSignLib FSSLXmlSignLib = xsNone;
    std::string FNumeroSerie, FArquivoPFX, FDadosPFX, FURLPFX;
    TSenhaEmbaralhada FSenha;
    std::unique_ptr<TDFeSSLCryptClass> FCrypt;
    std::shared_ptr<TDFeSSLHttpClass> FHttp;
    std::unique_ptr<TDFeSSLXmlSignClass> FXmlSign;
    std::unique_ptr<TConfiaveis> FConfiaveis;
    std::shared_ptr<std::mutex> FHttpSendCriticalSection;
    std::vector<std::thread> FAbandonadas; ///< threads de envio que passaram do tempo
};

/// Números de série dos certificados A3 cujo PIN já foi apresentado, cada um seguido de ",".
std::string CertificadosA3ComPin();

} // namespace quenvar::security
