// SPDX-License-Identifier: Apache-2.0
// Peças comuns dos testes da segurança: PKI de teste, pastas temporárias, arquivos e comandos.
#pragma once

#include "security/DFeSSL.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>

namespace quenvar::security::testes {

namespace fs = std::filesystem;

inline fs::path PastaBinarios() {
    const char* b = std::getenv("QUENVAR_BINARIOS");
    return b ? fs::path(b) : fs::path(QUENVAR_BINARIOS);
}
inline fs::path PastaPKI() {
    return PastaBinarios() / "pki";
}
inline fs::path PastaEsquemasNFe() {
    return PastaBinarios() / "esquemas" / "Schemas" / "NFe";
}
inline const char* SenhaPKI() {
    return "1234";
}

inline std::string Ler(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void Gravar(const fs::path& p, const std::string& conteudo) {
    std::ofstream out(p, std::ios::binary);
    out << conteudo;
}

/// Pasta temporária apagada no fim.
class PastaTemporaria {
public:
    explicit PastaTemporaria(const std::string& nome = "quenvar-seg") {
        std::string modelo = (fs::temp_directory_path() / (nome + "-XXXXXX")).string();
        FCaminho = ::mkdtemp(modelo.data());
    }
    ~PastaTemporaria() {
        std::error_code ec;
        fs::remove_all(FCaminho, ec);
    }
    const fs::path& Caminho() const { return FCaminho; }
    fs::path operator/(const std::string& s) const { return FCaminho / s; }

private:
    fs::path FCaminho;
};

/// Executa um comando do shell; devolve o código de saída e junta stdout+stderr em saida.
inline int Executar(const std::string& comando, std::string& saida) {
    saida.clear();
    FILE* p = ::popen((comando + " 2>&1").c_str(), "r");
    if (!p)
        return -1;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0)
        saida.append(buf.data(), n);
    const int st = ::pclose(p);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

/// Fachada com o provedor OpenSSL, o assinador libxml2 e o transporte libcurl, sem token.
inline void Configurar(TDFeSSL& ssl, const fs::path& pastaCertificados) {
    ssl.SSLCryptLib(cryWinCrypt);
    ssl.SSLHttpLib(httpWinHttp);
    ssl.SSLXmlSignLib(xsLibXml2);
    ssl.PastaCertificados = pastaCertificados;
    ssl.ModulosPKCS11.clear();
}

/// Uma chave de acesso válida (sintética) e um evento de Ciência da Operação para ela.
inline constexpr const char* ChaveTeste = "35240111222333000181550010000001231123456780";
inline std::string EventoCiencia(const std::string& xJust = {}) {
    const std::string chave = ChaveTeste;
    return std::string("<evento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\">") +
           "<infEvento Id=\"ID210210" + chave +
           "01\"><cOrgao>91</cOrgao><tpAmb>2</tpAmb>"
           "<CNPJ>11222333000181</CNPJ><chNFe>" +
           chave +
           "</chNFe><dhEvento>2024-01-15T10:20:30-03:00</dhEvento>"
           "<tpEvento>210210</tpEvento><nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento>"
           "<detEvento versao=\"1.00\"><descEvento>Ciencia da Operacao</descEvento>" +
           (xJust.empty() ? std::string() : "<xJust>" + xJust + "</xJust>") + "</detEvento></infEvento></evento>";
}
/// O lote de envio com um evento já assinado.
inline std::string LoteEventos(const std::string& eventoAssinado) {
    return "<envEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><idLote>1</idLote>" +
           eventoAssinado + "</envEvento>";
}

} // namespace quenvar::security::testes
