// SPDX-License-Identifier: Apache-2.0
// quenvar-cli certificado/assinar/validar/enviar executado de verdade, numa pasta da aplicação temporária.
#include "Comum.h"
#include "ServidorTLS.h"

#include <gmock/gmock.h>

using namespace quenvar::security::testes;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

class Cli : public ::testing::Test {
protected:
    // Skips when the binary or the PKI is missing. senha.txt holds "1234\n" for the
    // --senha-arquivo runs.
    void SetUp() override {
        cli = PastaBinarios() / "bin" / "quenvar-cli";
        if (!fs::exists(cli) || !fs::exists(PastaPKI() / "empresa.pfx"))
            GTEST_SKIP() << "quenvar-cli ou PKI de teste ausentes";
        Gravar(home / "senha.txt", "1234\n");
    }
    // Executa com a entrada dada; stdout e stderr juntos em saida.
    int Rodar(const std::string& args, const std::string& entrada, std::string& saida, const std::string& amb = {}) {
        // The input goes through a file redirected to stdin. The parentheses keep the amb
        // assignments and QUENVAR_PKCS11_MODULOS=nenhum.so inside one subshell, so no real token
        // module is loaded.
        Gravar(home / "entrada", entrada);
        return Executar("(" + amb + " QUENVAR_PKCS11_MODULOS=nenhum.so " + cli.string() + " --home " +
                            home.Caminho().string() + " " + args + " < " + (home / "entrada").string() +
                            " 2>/dev/null)",
                        saida);
    }
    std::string P(const std::string& nome) { return (PastaPKI() / nome).string(); }
    fs::path cli;
    PastaTemporaria home;
};

} // namespace

TEST_F(Cli, CertificadoImportarEListar) {
    std::string s;
    // A wrong password gives exit code 1.
    EXPECT_EQ(Rodar("certificado importar " + P("empresa.pfx"), "errada\n", s), 1);
    // Run without Rodar so the refusal text, with both the program's sentence and the original
    // message, ends up in s.
    EXPECT_EQ(Executar("echo errada | " + cli.string() + " --home " + home.Caminho().string() +
                           " certificado importar " + P("empresa.pfx"),
                       s),
              1);
    // A frase do programa primeiro; o texto de origem depois dela, para o suporte.
    EXPECT_THAT(s, HasSubstr("A senha do certificado está errada.\n"
                             "PFXDataToCertContextWinApi: Senha informada está errada"));

    // A successful import prints the serial, razão social and CNPJ separated by tabs.
    EXPECT_EQ(Rodar("certificado importar " + P("empresa.pfx"), "1234\n", s), 0) << s;
    EXPECT_THAT(s, StartsWith("Certificado importado: 1002\tEMPRESA TESTE LTDA\t11222333000181\t"));
    // Run via echo so the expiry warning, with the date, is captured.
    EXPECT_EQ(Executar("echo 1234 | " + cli.string() + " --home " + home.Caminho().string() + " certificado importar " +
                           P("vencido.pfx"),
                       s),
              0);
    EXPECT_THAT(s, HasSubstr("Atenção: o certificado está vencido desde 01/01/2021"));
    // With --senha-arquivo the input can be empty.
    EXPECT_EQ(
        Rodar("certificado importar " + P("semcnpj.pfx") + " --senha-arquivo " + (home / "senha.txt").string(), "", s),
        0);

    // One line per imported certificate, in serial order. The columns are serial, razão, CNPJ,
    // expiry, certificadora and type; the semcnpj line has an empty CNPJ column.
    EXPECT_EQ(Rodar("certificado listar", "", s), 0);
    std::vector<std::string> linhas;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);)
        linhas.push_back(l);
    ASSERT_EQ(linhas.size(), 3u) << s;
    EXPECT_THAT(linhas[0], StartsWith("1002\tEMPRESA TESTE LTDA\t11222333000181\t"));
    EXPECT_THAT(linhas[0], testing::EndsWith("\tAC TESTE\tA1"));
    EXPECT_EQ(linhas[1], "1006\tEMPRESA VENCIDA LTDA\t11222333000181\t01/01/2021\tAC TESTE\tA1");
    EXPECT_THAT(linhas[2], StartsWith("1007\tCERTIFICADO SEM CNPJ\t\t"));

    // O token aparece como A3 quando o módulo dele está na lista.
    {
        ASSERT_TRUE(fs::exists(PastaPKI() / "softhsm2-modulo.txt"))
            << "token SoftHSM2 não gerado (tests/pki/gerar-pki)";
        std::string modulo = Ler(PastaPKI() / "softhsm2-modulo.txt");
        // Trailing newlines are removed so the module path can be placed on the command line.
        modulo.erase(modulo.find_last_not_of('\n') + 1);
        // With the SoftHSM2 module listed, the same 1002 certificate also appears with type A3.
        Executar("(SOFTHSM2_CONF=" + P("softhsm2.conf") + " QUENVAR_PKCS11_MODULOS=" + modulo + " " + cli.string() +
                     " --home " + home.Caminho().string() + " certificado listar 2>/dev/null)",
                 s);
        EXPECT_THAT(s, HasSubstr("1002\tEMPRESA TESTE LTDA\t11222333000181\t"));
        EXPECT_THAT(s, HasSubstr("\tAC TESTE\tA3\n"));

        // Sem a variável, vale a lista de Configurações gravada no config.ini.
        for (const bool comToken : {false, true}) {
            Gravar(home / "config.ini", "[PKCS11]\nMODULOS=/nao/existe.so" + (comToken ? ";" + modulo : "") + "\n");
            Executar("(env -u QUENVAR_PKCS11_MODULOS SOFTHSM2_CONF=" + P("softhsm2.conf") + " " + cli.string() +
                         " --home " + home.Caminho().string() + " certificado listar 2>/dev/null)",
                     s);
            EXPECT_EQ(s.find("\tA3\n") != std::string::npos, comToken) << s;
        }
        // Seção e chave sem diferença de maiúsculas, brancos, "\r\n" e um comentário em Latin-1 (como o
        // Windows grava); uma linha danificada é recusada com o nome do arquivo e a linha.
        Gravar(home / "config.ini",
               "; configura\xE7\xF5es\r\n[pkcs11]\r\n modulos = /nao/existe.so ; " + modulo + " \r\n");
        const std::string listar = "(env -u QUENVAR_PKCS11_MODULOS SOFTHSM2_CONF=" + P("softhsm2.conf") + " " +
                                   cli.string() + " --home " + home.Caminho().string() + " certificado listar 2>&1)";
        Executar(listar, s);
        EXPECT_THAT(s, HasSubstr("\tAC TESTE\tA3\n"));
        Gravar(home / "config.ini", "[PKCS11]\nMODULOS\n");
        EXPECT_NE(Executar(listar, s), 0);
        EXPECT_THAT(s, HasSubstr("O arquivo config.ini tem uma linha inválida (linha 2): esperado CHAVE=valor."));
    }
}

TEST_F(Cli, AssinarValidarEEnviar) {
    std::string s;
    ASSERT_EQ(Rodar("certificado importar " + P("empresa.pfx"), "1234\n", s), 0) << s;

    // Senha na primeira linha da entrada, XML no resto.
    ASSERT_EQ(Rodar("assinar --elemento evento --info infEvento --serie 1002", "1234\n" + EventoCiencia(), s), 0) << s;
    const std::string assinado = s;
    Gravar(home / "assinado.xml", assinado);
    std::string v;
    // xmlsec1 checks the signature against the root and intermediate chain, using the Id attribute
    // of infEvento as the reference target.
    EXPECT_EQ(Executar("xmlsec1 --verify --trusted-pem " + P("raiz.pem") + " --untrusted-pem " +
                           P("intermediaria.pem") + " --id-attr:Id infEvento " + (home / "assinado.xml").string(),
                       v),
              0)
        << v;
    // Senha em arquivo: a entrada inteira é o XML.
    EXPECT_EQ(Rodar("assinar --elemento evento --info infEvento --serie 1002 --senha-arquivo " +
                        (home / "senha.txt").string(),
                    EventoCiencia(), s),
              0);
    EXPECT_THAT(s, HasSubstr("<SignatureValue>"));
    // An unknown serial gives exit code 1.
    EXPECT_EQ(Rodar("assinar --elemento evento --info infEvento --serie 9999", "1234\n" + EventoCiencia(), s), 1);

    const std::string esquema = (PastaEsquemasNFe() / "envConfRecebto_v1.00.xsd").string();
    {
        ASSERT_TRUE(fs::exists(esquema)) << "esquemas da NF-e não instalados (alvo esquemas_teste)";
        // The signed event, wrapped in the lote, must pass the envConfRecebto schema.
        EXPECT_EQ(Rodar("validar --schema " + esquema, LoteEventos(assinado), s), 0) << s;
        // An empty envEvento fails with exit code 1, and the errors are printed in " - " form.
        EXPECT_EQ(Executar("echo '<envEvento/>' | " + cli.string() + " validar --schema " + esquema, s), 1);
        EXPECT_THAT(s, HasSubstr(" - "));
    }
    EXPECT_EQ(Rodar("validar --schema /nao/existe.xsd", "<a/>", s), 1);

    // Enviar com o certificado da empresa a um servidor que exige certificado de cliente.
    fs::create_directories(home / "certs");
    fs::copy_file(PastaPKI() / "raiz.pem", home / "certs" / "raiz.pem");
    // The server requires a client certificate issued under raiz.pem. It answers with the request
    // body (after the first blank line) wrapped in <ret>, or with 500 for any path containing
    // "/falha".
    ServidorTLS srv(PastaPKI() / "servidor.pem", PastaPKI() / "servidor.key", PastaPKI() / "raiz.pem",
                    [](const std::string& req, int) {
                        if (req.find("/falha") != std::string::npos)
                            return ServidorTLS::Resposta(500, "<Fault/>");
                        return ServidorTLS::Resposta(200, "<ret>" + req.substr(req.find("\r\n\r\n") + 4) + "</ret>");
                    });
    const std::string senha = " --serie 1002 --senha-arquivo " + (home / "senha.txt").string();
    EXPECT_EQ(Rodar("enviar --url " + srv.URL("/ws") + " --acao x" + senha, "<env/>", s), 0);
    EXPECT_EQ(s, "<ret><env/></ret>");
    // An HTTP 500 gives exit code 1 and a report with the internal code, the HTTP code and the
    // URL.
    EXPECT_EQ(Executar("echo -n '<env/>' | " + cli.string() + " --home " + home.Caminho().string() + " enviar --url " +
                           srv.URL("/falha") + " --acao x" + senha,
                       s),
              1);
    EXPECT_THAT(s, HasSubstr("Erro Interno: 0\r\nErro HTTP: 500\r\nURL: " + srv.URL("/falha")));
    // A senha nunca vai na linha de comando: sem --senha-arquivo o enviar recusa.
    EXPECT_EQ(Rodar("enviar --url " + srv.URL("/ws") + " --acao x --serie 1002", "<env/>", s), 2);
}
