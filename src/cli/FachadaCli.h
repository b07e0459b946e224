// SPDX-License-Identifier: Apache-2.0
// Configuração da fachada de segurança e leitura de senha comuns aos comandos do quenvar-cli.
#pragma once

#include "cli/Comando.h"
#include "data/PastaInicial.h"
#include "dfe/xml/PastaAplicacao.h"
#include "security/DFeSSL.h"
#include "security/ModulosPKCS11.h"
#include "security/RepositorioA1.h"

#include <istream>
#include <string>

namespace quenvar::cli {

/// Fachada com os provedores do sistema (certificados A1/A3, libcurl, libxml2) e os módulos
/// PKCS#11 escolhidos em Configurações (config.ini da pasta da aplicação).
inline void ConfigurarFachada(security::TDFeSSL& ssl) {
    ssl.ModulosPKCS11 =
        security::ModulosPKCS11Efetivos(security::ModulosPKCS11DoConfig(data::CaminhoConfigIni(dfe::PastaAplicacao())));
    ssl.SSLCryptLib(security::cryOpenSSL);
    ssl.SSLHttpLib(security::httpWinHttp);
    ssl.SSLXmlSignLib(security::xsLibXml2);
}

/// A senha (ou PIN): a primeira linha de --senha-arquivo, senão a primeira linha da entrada padrão.
inline security::TSegredo LerSenha(Contexto& c) {
    const std::string arquivo = Opcao(c.args, "--senha-arquivo");
    std::string linha;
    if (!arquivo.empty()) {
        std::string conteudo = security::LerArquivo(arquivo);
        linha = conteudo.substr(0, conteudo.find('\n'));
        security::ApagarTexto(conteudo);
        if (!linha.empty() && linha.back() == '\r')
            linha.pop_back();
    } else {
        linha = LerLinha(c.entrada);
    }
    security::TSegredo s(linha);
    security::ApagarTexto(linha);
    return s;
}

/// O resto da entrada padrão.
inline std::string LerEntrada(std::istream& in) {
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace quenvar::cli
