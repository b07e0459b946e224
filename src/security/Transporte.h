// SPDX-License-Identifier: Apache-2.0
// Provedores HTTP da fachada: o base (não troca nada) e o de libcurl com certificado de cliente.
#pragma once

#include "security/Tipos.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace quenvar::security {

class TDFeSSL;

/// Lista ordenada de linhas "Nome: valor".
class THttpHeader {
public:
    /// Substitui a linha que começa com Name (prefixo exato) ou acrescenta no fim.
    void AddHeader(const std::string& Name, const std::string& Value);
    /// Texto depois dos dois-pontos da primeira linha que começa com Name, aparado; vazio se não houver.
    std::string GetHeaderValue(const std::string& Name) const;
    /// As linhas, cada uma terminada por CR LF.
    std::string Text() const;
    void Insert(size_t posicao, const std::string& linha);
    void Add(const std::string& linha) { FLinhas.push_back(linha); }
    void Clear() { FLinhas.clear(); }
    const std::vector<std::string>& Linhas() const { return FLinhas; }

private:
    std::vector<std::string> FLinhas;
};

/// Base dos provedores HTTP: guarda a requisição e a resposta; a troca do base não faz nada.
class TDFeSSLHttpClass {
public:
    explicit TDFeSSLHttpClass(TDFeSSL& ssl) : FSSL(ssl) {}
    virtual ~TDFeSSLHttpClass() = default;
    /// Construtor virtual: nova instância da mesma classe (usada pelo envio em thread).
    virtual std::unique_ptr<TDFeSSLHttpClass> Create(TDFeSSL& ssl) const;

    /// Monta a requisição (POST com o envelope, GET se vazio), troca e devolve o corpo. Status fora
    /// de 200–202 ou falha da troca lança EFiscalDFeException com a mensagem composta.
    std::string Enviar(const std::string& ConteudoXML, const std::string& AURL, const std::string& ASoapAction,
                       const std::string& AMimeType, const std::string& AAuthorizationHeader);
    void HTTPMethod(const std::string& AMethod, const std::string& AURL);
    virtual void Execute();
    virtual void ConfigConnection() {}
    virtual std::string GetLastErrorDesc() const;
    virtual void Abortar() {}
    void Clear();

    std::string DataReq, DataResp;
    THttpHeader HeaderReq, HeaderResp;
    std::string URL, Method, MimeType, SoapAction;
    int HTTPResultCode = 0;
    int InternalErrorCode = 0;
    /// Texto da biblioteca para um código que não está na tabela (vazio se não houver).
    std::string TextoPlataforma;

protected:
    TDFeSSL& FSSL;
};

/// Provedor HTTP com libcurl (OpenSSL): certificado e chave do cliente entregues ao OpenSSL,
/// servidor verificado contra o repositório do sistema + PastaCertsConfiaveis.
class TDFeHttpCurl : public TDFeSSLHttpClass {
public:
    using TDFeSSLHttpClass::TDFeSSLHttpClass;
    std::unique_ptr<TDFeSSLHttpClass> Create(TDFeSSL& ssl) const override;
    void Execute() override;
    void Abortar() override { FAbortado = true; }

private:
    std::atomic<bool> FAbortado{false};
};

/// Lança "O endereço … não usa HTTPS" (antes de qualquer tráfego) se a URL não começar por https://.
void ExigirHTTPS(const std::string& url);

/// Texto em pt-BR de uma falha da libcurl sem código próprio na tabela, com o número dela.
std::string TextoFalhaCurl(int codigoCurl);

/// Descrição de um código de erro interno: "Erro: <código> - <texto>"; vazio para 0 sem texto.
std::string DescricaoErroInterno(int codigo, const std::string& textoPlataforma = {});

/// Partes de uma URL.
struct TPartesURL {
    std::string Prot, Host, Port, URI;
    bool PortaPadrao = true; ///< porta ausente ou igual à padrão do esquema
};
TPartesURL DividirURL(const std::string& url);

} // namespace quenvar::security
