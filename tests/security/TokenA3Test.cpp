// SPDX-License-Identifier: Apache-2.0
// Certificado A3 num token SoftHSM2: lista, PIN certo, errado, bloqueado; assinatura e TLS com a chave do token.
#include "Comum.h"
#include "ServidorTLS.h"
#include "security/Excecoes.h"
#include "security/TokensPKCS11.h"

#include <gmock/gmock.h>

using namespace quenvar::security;
using namespace quenvar::security::testes;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Cópia do token da PKI numa pasta própria (os testes não mexem no original).
class AmbienteToken : public ::testing::Environment {
public:
    void SetUp() override {
        const fs::path pki = PastaPKI();
        if (!fs::exists(pki / "softhsm2-modulo.txt"))
            return;
        modulo = Ler(pki / "softhsm2-modulo.txt");
        while (!modulo.empty() && modulo.back() == '\n')
            modulo.pop_back();
        pasta = std::make_unique<PastaTemporaria>("quenvar-token");
        fs::copy(pki / "tokens", pasta->Caminho() / "tokens", fs::copy_options::recursive);
        Gravar(pasta->Caminho() / "softhsm2.conf", "directories.tokendir = " + (pasta->Caminho() / "tokens").string() +
                                                       "\nobjectstore.backend = file\nlog.level = ERROR\n");
        ::setenv("SOFTHSM2_CONF", (pasta->Caminho() / "softhsm2.conf").c_str(), 1);
        for (const auto& e : fs::recursive_directory_iterator(pasta->Caminho() / "tokens"))
            if (e.path().filename() == "token.object")
                objetoToken = e.path();
    }
    void TearDown() override { pasta.reset(); }
    static inline std::string modulo;
    static inline fs::path objetoToken; ///< arquivo do SoftHSM2 com os dados do token (rótulo, flags)
    std::unique_ptr<PastaTemporaria> pasta;
};

const auto* const ambiente = ::testing::AddGlobalTestEnvironment(new AmbienteToken); // gtest é o dono

class TokenA3 : public ::testing::Test {
protected:
    void SetUp() override {
        if (AmbienteToken::modulo.empty())
            GTEST_SKIP() << "token SoftHSM2 da PKI de teste ausente (softhsm2-util/pkcs11-tool)";
        Configurar(ssl, pasta / "certificados");
        ssl.ModulosPKCS11 = {AmbienteToken::modulo};
    }
    std::string Falha(const std::function<void()>& f) {
        try {
            f();
        } catch (const EFiscalDFeException& e) {
            return e.what();
        }
        return "(nada lançado)";
    }
    PastaTemporaria pasta;
    TDFeSSL ssl;
};

} // namespace

TEST_F(TokenA3, ListaMostraOCertificadoDoToken) {
    ssl.ImportarCertificadoA1(PastaPKI() / "empresa2.pfx", SenhaPKI());
    ssl.LerCertificadosStore();
    auto& lista = ssl.ListaCertificados();
    ASSERT_EQ(lista.Count(), 2u);
    EXPECT_EQ(lista.Objects(0).Tipo, tpcA1); // A1 primeiro, depois os tokens
    EXPECT_EQ(lista.Objects(1).Tipo, tpcA3);
    EXPECT_EQ(lista.Objects(1).CNPJ, "11222333000181");
    EXPECT_EQ(lista.Objects(1).NumeroSerie, "1002");

    // Módulo que não carrega é pulado.
    ssl.ModulosPKCS11 = {"/nao/existe/modulo.so", AmbienteToken::modulo};
    ssl.LerCertificadosStore();
    EXPECT_EQ(ssl.ListaCertificados().Count(), 2u);
}

TEST_F(TokenA3, PinCertoAssinaEApresentaNoTLS) {
    ssl.NumeroSerie("1002");
    ssl.Senha(SenhaPKI());
    ssl.CarregarCertificado();
    EXPECT_EQ(ssl.CertTipo(), tpcA3);
    EXPECT_THAT(CertificadosA3ComPin(), HasSubstr("1002,"));

    // Assinatura de evento com a chave do token, conferida pelo xmlsec1.
    const std::string assinado = ssl.Assinar(EventoCiencia(), "evento", "infEvento");
    Gravar(pasta / "a3.xml", assinado);
    std::string saida;
    EXPECT_EQ(Executar("xmlsec1 --verify --trusted-pem " + (PastaPKI() / "raiz.pem").string() + " --untrusted-pem " +
                           (PastaPKI() / "intermediaria.pem").string() + " --id-attr:Id infEvento " +
                           (pasta / "a3.xml").string(),
                       saida),
              0)
        << saida;

    // TLS mútuo com a chave que não sai do token; o token só tem o certificado da empresa e a
    // intermediária vem da pasta de certificados confiáveis (onde fica a cadeia ICP-Brasil).
    fs::create_directories(pasta / "certs");
    fs::copy_file(PastaPKI() / "cadeia.pem", pasta / "certs" / "cadeia.pem");
    ssl.PastaCertsConfiaveis = pasta / "certs";
    ServidorTLS srv(PastaPKI() / "servidor.pem", PastaPKI() / "servidor.key", PastaPKI() / "raiz.pem",
                    [](const std::string&, int) { return ServidorTLS::Resposta(200, "ok"); });
    EXPECT_EQ(ssl.Enviar("<env/>", srv.URL("/"), "acao"), "ok");
    EXPECT_EQ(srv.Clientes().at(0), "EMPRESA TESTE LTDA:11222333000181");

    ssl.DescarregarCertificado();
    EXPECT_THAT(CertificadosA3ComPin(), Not(HasSubstr("1002,")));
}

TEST_F(TokenA3, PinErradoLimpaASenha) {
    ssl.NumeroSerie("1002");
    ssl.Senha("9999");
    EXPECT_EQ(Falha([&] { ssl.CarregarCertificado(); }),
              "O cartão não pode ser acessado porque o PIN errado foi apresentado.");
    EXPECT_TRUE(ssl.Senha().Vazio()) << "o mesmo PIN errado não pode ser reapresentado";
    EXPECT_FALSE(ssl.CertificadoLido());
    EXPECT_THAT(CertificadosA3ComPin(), Not(HasSubstr("1002,")));

    // Sem PIN a carga funciona, mas a chave não está disponível para assinar.
    ssl.CarregarCertificado();
    EXPECT_THAT(Falha([&] { ssl.Assinar(EventoCiencia(), "evento", "infEvento"); }),
                HasSubstr("Chave Privada do Certificado"));
}

TEST_F(TokenA3, PinBloqueadoNoToken) {
    // O SoftHSM2 respeita o flag CKF_USER_PIN_LOCKED gravado no token, mas nunca o liga sozinho
    // (não conta tentativas): o teste o liga no arquivo do token, como um cartão bloqueado ficaria.
    ASSERT_FALSE(AmbienteToken::objetoToken.empty());
    const std::string original = Ler(AmbienteToken::objetoToken);
    std::string bloqueado = original;
    const std::string marca("\x80\x00\x53\x4b\x00\x00\x00\x00\x00\x00\x00\x02", 12); // CKA_OS_TOKENFLAGS
    const auto p = bloqueado.find(marca);
    ASSERT_NE(p, std::string::npos);
    bloqueado[p + marca.size() + 5] = static_cast<char>(bloqueado[p + marca.size() + 5] | 0x04); // 0x00040000
    bloqueado[7] = static_cast<char>(bloqueado[7] + 1); // nova geração: o SoftHSM2 relê o arquivo
    Gravar(AmbienteToken::objetoToken, bloqueado);

    ssl.NumeroSerie("1002");
    ssl.Senha(SenhaPKI());
    const std::string msg = Falha([&] { ssl.CarregarCertificado(); });
    std::string restaurado = original;
    restaurado[7] = static_cast<char>(restaurado[7] + 2);
    Gravar(AmbienteToken::objetoToken, restaurado);

    EXPECT_EQ(msg,
              "O cartão não pode ser acessado porque o número máximo de tentativas de entrada de PIN foi atingido");
    EXPECT_TRUE(ssl.Senha().Vazio());
    EXPECT_FALSE(ssl.CertificadoLido());
}

TEST_F(TokenA3, TokenRetiradoNoMeioDaOperacao) {
    // Num processo próprio: depois de "retirado", o SoftHSM2 deste processo não vê mais o token.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ssl.NumeroSerie("1002");
            ssl.Senha(SenhaPKI());
            ssl.CarregarCertificado();
            // "Retira" o token: os arquivos dele somem do armazenamento do SoftHSM2.
            const fs::path dir = AmbienteToken::objetoToken.parent_path();
            const fs::path guardado = dir.string() + ".fora";
            fs::rename(dir, guardado);
            const std::string msg = Falha([&] { ssl.Assinar(EventoCiencia(), "evento", "infEvento"); });
            const bool lido = ssl.CertificadoLido();
            const std::string msg2 = Falha([&] { ssl.Assinar(EventoCiencia(), "evento", "infEvento"); });
            fs::rename(guardado, dir);
            // A falha é relatada, o certificado descarregado e a próxima tentativa procura de novo.
            const bool ok = msg.rfind("CryptSignHash , erro: $", 0) == 0 && !lido &&
                            msg2 == "Certificado Série: \"1002\", não encontrado!";
            std::fprintf(stderr, "%s|%d|%s\n", msg.c_str(), lido, msg2.c_str());
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ErrosDePIN, MensagensPorCodigo) {
    // Os códigos de retorno do login de qualquer token.
    EXPECT_EQ(MensagemErroPIN(0x0), "");
    EXPECT_EQ(MensagemErroPIN(0x100), ""); // já autenticado
    EXPECT_EQ(MensagemErroPIN(0xA0), "O cartão não pode ser acessado porque o PIN errado foi apresentado.");
    EXPECT_EQ(MensagemErroPIN(0xA4), "O cartão não pode ser acessado porque o número máximo de tentativas de "
                                     "entrada de PIN foi atingido");
    EXPECT_EQ(MensagemErroPIN(0xE0), "Falha ao Definir PIN do Certificado. Erro: 000000E0");
}
