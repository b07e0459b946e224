// SPDX-License-Identifier: Apache-2.0
// Apoio aos testes: o sefaz-simulador como processo (com TLS mútuo da PKI de teste) e requisições
// HTTPS com certificado de cliente à sua administração e aos seus serviços (libcurl).
#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace teste {

/// As empresas da PKI de teste e o caminho da distribuição NF-e.
inline constexpr const char* kEmpresa = "11222333000181";
inline constexpr const char* kEmpresa2 = "11444777000161";
inline constexpr const char* kDist = "/NFeDistribuicaoDFe/NFeDistribuicaoDFe.asmx";

std::filesystem::path Pki();
std::filesystem::path Binarios();
/// Pasta dos esquemas do CT-e ($QUENVAR_SCHEMAS_CTE), ou vazia se não existir.
std::filesystem::path EsquemasCTe();
/// Pasta dos esquemas da NF-e instalados na compilação, ou vazia.
std::filesystem::path EsquemasNFe();

struct Resposta {
    int erroCurl = 0; // CURLE_OK = 0
    long status = 0;
    std::string corpo;
};

class Simulador {
public:
    /// Inicia com TLS e AC da PKI de teste mais os argumentos dados; espera a linha PORTA=.
    explicit Simulador(std::vector<std::string> argumentos = {});
    ~Simulador();
    Simulador(const Simulador&) = delete;
    Simulador& operator=(const Simulador&) = delete;

    int Porta() const { return porta_; }
    int Pid() const { return pid_; }
    std::string Url(const std::string& caminho) const;

    /// POST de `corpo` com o certificado `cert` (nome na PKI: "empresa", "empresa2"...; "" = sem certificado).
    Resposta Post(const std::string& caminho, const std::string& corpo, const std::string& cert = "empresa",
                  const std::string& tipo = "application/soap+xml; charset=utf-8", long tempoLimite = 30,
                  bool seguirRedirecionamentos = false) const;
    Resposta Admin(const std::string& metodo, const std::string& caminhoComParametros) const;

    /// Termina com SIGTERM e devolve o código de saída (-1 se não terminou em 10 s).
    int Terminar();
    bool Vivo() const;

private:
    pid_t pid_ = -1;
    int porta_ = 0;
};

/// Escreve em pastaApp as tabelas FiscalNFeServicos.ini e FiscalCTeServicos.ini: cópias das tabelas
/// do programa com os endereços dos serviços simulados (distribuição e eventos do ambiente nacional,
/// eventos CT-e dos autorizadores) trocados pelos do simulador.
void EscreverTabelasServicos(const std::filesystem::path& pastaApp, const Simulador& sim);

} // namespace teste
