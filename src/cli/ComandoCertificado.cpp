// SPDX-License-Identifier: Apache-2.0
// quenvar-cli certificado importar|listar: o repositório de certificados A1 e os tokens A3.
#include "cli/Comando.h"
#include "cli/FachadaCli.h"

#include <filesystem>
#include <ostream>

namespace quenvar::cli {

namespace {

// Any type other than A1 and A3 prints "?".
const char* TipoTexto(security::TSSLTipoCertificado t) {
    switch (t) {
    case security::tpcA1:
        return "A1";
    case security::tpcA3:
        return "A3";
    default:
        return "?";
    }
}

int Importar(Contexto& c) {
    // The .pfx path must be the first argument and must not start with "--".
    if (c.args.empty() || c.args[0].rfind("--", 0) == 0)
        throw ErroUso("Informe o arquivo .pfx.");
    const std::filesystem::path arquivo = c.args[0];
    security::TSegredo senha = LerSenha(c);
    security::TDFeSSL ssl;
    ConfigurarFachada(ssl);
    const auto r = ssl.ImportarCertificadoA1(arquivo, senha.Texto());
    c.saida << "Certificado importado: " << r.dados.NumeroSerie << '\t' << r.dados.RazaoSocial() << '\t' << r.dados.CNPJ
            << '\t' << r.dados.DataVencTexto() << '\n';
    // An expired certificate is still imported. Only a warning is written to the error stream.
    if (r.vencido)
        c.erro << "Atenção: o certificado está vencido desde " << r.dados.DataVencTexto()
               << "; ele não será aceito no envio à autoridade.\n";
    // A certificate without a CNPJ is imported as well, again with only a warning.
    if (r.dados.CNPJ.empty())
        c.erro << "Atenção: o certificado não tem CNPJ; ele não aparece na escolha de certificado da empresa.\n";
    return 0;
}

int Listar(Contexto& c) {
    security::TDFeSSL ssl;
    ConfigurarFachada(ssl);
    // The store is read into the object before ListaCertificados is iterated.
    ssl.LerCertificadosStore();
    auto& lista = ssl.ListaCertificados();
    for (size_t i = 0; i < lista.Count(); ++i) {
        const auto& d = lista.Objects(i);
        // Prints six tab-separated columns per certificate, ending with the type as A1, A3 or "?".
        c.saida << d.NumeroSerie << '\t' << d.RazaoSocial() << '\t' << d.CNPJ << '\t' << d.DataVencTexto() << '\t'
                << d.Certificadora() << '\t' << TipoTexto(d.Tipo) << '\n';
    }
    return 0;
}

RegistrarComando importar{"certificado importar", Importar};
RegistrarComando listar{"certificado listar", Listar};

} // namespace

} // namespace quenvar::cli
