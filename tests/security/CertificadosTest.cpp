// SPDX-License-Identifier: Apache-2.0
// Certificados A1: regras dos nomes, leitura, importação para o repositório, carga e CalcHash.
#include "Comum.h"
#include "security/DadosCertificado.h"
#include "security/Excecoes.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <gmock/gmock.h>

using namespace quenvar::security;
using namespace quenvar::security::testes;
using ::testing::HasSubstr;

namespace {

// Runs f and returns the text of the EFiscalDFeException it throws, so each check compares the
// exact message. If f returns normally, the sentinel "(nada lançado)" is returned, so the
// comparison fails and shows why. Exceptions of any other type are not caught and reach gtest.
std::string Mensagem(const std::function<void()>& f) {
    try {
        f();
    } catch (const EFiscalDFeException& e) {
        return e.what();
    }
    return "(nada lançado)";
}

// Runs the openssl command line through Executar, which also captures stderr. A non-zero exit is
// recorded as a non-fatal failure along with the captured output, and the test goes on.
std::string OpenSSL(const std::string& args) {
    std::string saida;
    EXPECT_EQ(Executar("openssl " + args, saida), 0) << saida;
    // Strips every trailing '\n' and '\r' so a single-line answer compares directly with a value
    // that has no line ending. For example, an output ending in "\r\n" loses both characters.
    while (!saida.empty() && (saida.back() == '\n' || saida.back() == '\r'))
        saida.pop_back();
    return saida;
}

} // namespace

TEST(RegrasDosNomes, RazaoSocialCNPJECertificadora) {
    struct Caso {
        std::string subject, razao, cnpj;
    };
    const Caso casos[] = {
        {"CN=EMPRESA TESTE LTDA:11222333000181, OU=RFB e-CNPJ A1, C=BR", "EMPRESA TESTE LTDA", "11222333000181"},
        {"CN=FULANO DE TAL:12345678909, OU=RFB e-CPF A1, C=BR", "FULANO DE TAL", "12345678909"},
        // Dígitos errados: nem CNPJ nem CPF.
        {"CN=EMPRESA ERRADA:11222333000182, C=BR", "EMPRESA ERRADA", ""},
        // Sem ":" a razão vai até a vírgula e não há CNPJ no nome.
        {"CN=EMPRESA SAN LTDA, OU=RFB e-CNPJ A1, C=BR", "EMPRESA SAN LTDA", ""},
        {"CN=SO O NOME", "SO O NOME", ""},
        {"OU=Sem CN, C=BR", "", ""},
        // Pontuação dentro dos 14 caracteres depois de ":" reduz o número e o invalida.
        {"CN=PONTUADA:11.222.333/0001-81", "PONTUADA", ""},
    };
    // A new TDadosCertificado for each case, so the razão or CNPJ parsed from one subject cannot
    // leak into the next.
    for (const auto& c : casos) {
        TDadosCertificado d;
        d.SubjectName(c.subject);
        EXPECT_EQ(d.RazaoSocial(), c.razao) << c.subject;
        EXPECT_EQ(d.CNPJ, c.cnpj) << c.subject;
    }
    // The certificadora comes from the issuer's CN. In the first case the trailing " RFB v5" is
    // dropped, while the second keeps the whole CN. An issuer with no CN gives an empty name.
    EXPECT_EQ(CertificadoraDoIssuer("CN=AC TESTE RFB v5, OU=x, O=ICP-Brasil, C=BR"), "AC TESTE");
    EXPECT_EQ(CertificadoraDoIssuer("CN=AC SOLUTI Multipla v5, O=ICP-Brasil, C=BR"), "AC SOLUTI Multipla v5");
    EXPECT_EQ(CertificadoraDoIssuer("O=Sem CN"), "");

    // Regra C: CNPJ do other-name 2.16.76.1.3.3, senão CPF das posições 9–19 do 2.16.76.1.3.1.
    const std::string octeto = std::string("\x04\x0e", 2) + "11444777000161";
    // The 2.16.76.1.3.3 value is given DER-wrapped: the OCTET STRING tag 0x04, then length 0x0e =
    // 14, then the 14 CNPJ digits. The 2.16.76.1.3.2 entry beside it is ignored.
    EXPECT_EQ(CNPJDeNomesAlternativos({{"2.16.76.1.3.2", "X"}, {"2.16.76.1.3.3", octeto}}), "11444777000161");
    // Positions 9–19 counted from 1: "01011980" fills positions 1–8, positions 9–19 hold
    // "12345678909", and the final "000" is dropped.
    EXPECT_EQ(CNPJDeNomesAlternativos({{"2.16.76.1.3.1", "0101198012345678909000"}}), "12345678909");
    EXPECT_EQ(CNPJDeNomesAlternativos({{"2.16.76.1.3.4", "123"}}), "");

    TDadosCertificado d;
    d.SubjectName("CN=A:11222333000181");
    d.IssuerName("CN=AC X RFB");
    // Clear must reset the subject, the issuer and Tipo together; the expected Tipo afterwards is
    // tpcDesconhecido.
    d.Clear();
    EXPECT_TRUE(d.RazaoSocial().empty() && d.CNPJ.empty() && d.Certificadora().empty());
    EXPECT_EQ(d.Tipo, tpcDesconhecido);

    // New appends an entry and returns a reference to it, which is filled in place. Objects is
    // bounds-checked: index 1 on a one-item list throws std::out_of_range.
    TListaCertificados lista;
    lista.New().NumeroSerie = "01";
    EXPECT_EQ(lista.Objects(0).NumeroSerie, "01");
    EXPECT_THROW(lista.Objects(1), std::out_of_range);
}

class CertificadosA1 : public ::testing::Test {
protected:
    // Skips when the generated PKI is missing. Otherwise it points ssl at a "certificados" folder
    // inside a new temporary directory, so each test starts with an empty repository.
    void SetUp() override {
        if (!fs::exists(PastaPKI() / "empresa.pfx"))
            GTEST_SKIP() << "PKI de teste ausente em " << PastaPKI() << " (alvo pki_teste)";
        Configurar(ssl, repo.Caminho() / "certificados");
    }
    PastaTemporaria repo;
    TDFeSSL ssl;
};

TEST_F(CertificadosA1, DadosLidosDosCertificadosDaPKI) {
    struct Caso {
        std::string nome, razao, cnpj;
    };
    const Caso casos[] = {
        {"empresa", "EMPRESA TESTE LTDA", "11222333000181"},
        {"empresa-san", "EMPRESA SAN LTDA", "11444777000161"}, // só no nome alternativo
        {"ecpf", "FULANO DE TAL", "12345678909"},
        {"semcnpj", "CERTIFICADO SEM CNPJ", ""},
    };
    // The same ssl object is reloaded for every case, so after the loop it holds the last case,
    // "semcnpj", which the checks after the loop rely on.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        ssl.ArquivoPFX((PastaPKI() / (c.nome + ".pfx")).string());
        ssl.Senha(SenhaPKI());
        ssl.CarregarCertificado();
        const auto& d = ssl.DadosCertificado();
        const std::string pem = (PastaPKI() / (c.nome + ".pem")).string();
        EXPECT_EQ(d.RazaoSocial(), c.razao);
        EXPECT_EQ(d.CNPJ, c.cnpj);
        EXPECT_EQ(d.Certificadora(), "AC TESTE");
        EXPECT_EQ(d.Tipo, tpcA1);
        // openssl prints "serial=<hex>", so NumeroSerie must carry exactly the hex digits openssl
        // shows.
        EXPECT_EQ("serial=" + d.NumeroSerie, OpenSSL("x509 -noout -serial -in " + pem));
        std::string digital = OpenSSL("x509 -noout -fingerprint -sha1 -in " + pem);
        // Drops everything up to and including '=', then every ':', leaving the fingerprint as
        // bare hex digits for comparison with ThumbPrint.
        digital.erase(0, digital.find('=') + 1);
        std::erase(digital, ':');
        EXPECT_EQ(d.ThumbPrint, digital);
        // base64 -w0 gives one unwrapped line, so DERBase64 is expected to have no line breaks.
        EXPECT_EQ(d.DERBase64, OpenSSL("x509 -outform DER -in " + pem + " | base64 -w0"));
        // Both sides are reduced to epoch seconds: DataVenc through to_time_t, and the notAfter
        // text through `date -d ... +%s`.
        const auto fim = std::chrono::system_clock::to_time_t(d.DataVenc);
        EXPECT_EQ("notAfter=" + std::to_string(fim),
                  "notAfter=" +
                      OpenSSL("x509 -noout -enddate -in " + pem + " | cut -d= -f2 | xargs -I{} date -d {} +%s"));
    }
    // Holds only because "semcnpj" was the last certificate loaded in the loop above.
    EXPECT_EQ(ssl.DadosCertificado().SubjectName(), "CN=CERTIFICADO SEM CNPJ, O=Teste, C=BR");
    EXPECT_EQ(ssl.DadosCertificado().IssuerName(),
              "CN=AC TESTE RFB v5, OU=Secretaria da Receita Federal do Brasil - RFB, O=ICP-Brasil Teste, C=BR");
}

TEST_F(CertificadosA1, ImportacaoConfereSenhaEGravaSemSobras) {
    const auto pasta = repo.Caminho() / "certificados";
    const std::string pfx = Ler(PastaPKI() / "empresa.pfx");

    // A wrong password, bytes that are not a PFX, and a PFX cut in half must each be refused with
    // a fixed message. The second and third share the same message.
    EXPECT_EQ(Mensagem([&] { ssl.ImportarCertificadoA1(std::string_view(pfx), "errada"); }),
              "PFXDataToCertContextWinApi: Senha informada está errada");
    EXPECT_EQ(Mensagem([&] { ssl.ImportarCertificadoA1(std::string_view("isto não é um PFX"), "1234"); }),
              "PFXDataToCertContextWinApi: DadosPFX informado não são válidos");
    EXPECT_EQ(Mensagem([&] { ssl.ImportarCertificadoA1(std::string_view(pfx.substr(0, pfx.size() / 2)), "1234"); }),
              "PFXDataToCertContextWinApi: DadosPFX informado não são válidos");
    EXPECT_THAT(Mensagem([&] { ssl.ImportarCertificadoA1(repo.Caminho() / "nao-existe.pfx", "1234"); }),
                HasSubstr("não encontrado"));
    // None of the refused imports may leave a file behind. The folder may not even have been
    // created yet.
    EXPECT_TRUE(!fs::exists(pasta) || fs::is_empty(pasta)) << "recusa não pode deixar arquivo";

    const auto imp = ssl.ImportarCertificadoA1(PastaPKI() / "empresa.pfx", SenhaPKI());
    EXPECT_FALSE(imp.vencido);
    EXPECT_EQ(imp.dados.CNPJ, "11222333000181");
    // O PFX como importado e o certificado público; nada temporário sobrando.
    EXPECT_EQ(Ler(pasta / (imp.dados.NumeroSerie + ".pfx")), pfx);
    EXPECT_THAT(Ler(pasta / (imp.dados.NumeroSerie + ".pem")), HasSubstr("BEGIN CERTIFICATE"));
    // The stored PFX must carry no group permission bits.
    EXPECT_EQ(fs::status(pasta / (imp.dados.NumeroSerie + ".pfx")).permissions() & fs::perms::group_all,
              fs::perms::none);

    // PFX exportado como o Windows faz (RC2-40/3DES, MAC SHA-1) abre e substitui o de mesma série.
    const auto legado = ssl.ImportarCertificadoA1(PastaPKI() / "empresa-legado.pfx", SenhaPKI());
    EXPECT_EQ(legado.dados.NumeroSerie, imp.dados.NumeroSerie);
    EXPECT_EQ(Mensagem([&] { ssl.ImportarCertificadoA1(PastaPKI() / "empresa-legado.pfx", "errada"); }),
              "PFXDataToCertContextWinApi: Senha informada está errada");
    // Vencido entra, com aviso; sem CNPJ entra também (o seletor é que o esconde).
    EXPECT_TRUE(ssl.ImportarCertificadoA1(PastaPKI() / "vencido.pfx", SenhaPKI()).vencido);
    ssl.ImportarCertificadoA1(PastaPKI() / "semcnpj.pfx", SenhaPKI());
    ssl.ImportarCertificadoA1(PastaPKI() / "empresa2.pfx", SenhaPKI());

    // Four distinct serials (empresa and legado share one, plus vencido, semcnpj and empresa2),
    // each with a .pfx and a .pem, give 8 files. None of them may be a dot-file.
    size_t arquivos = 0;
    for (const auto& e : fs::directory_iterator(pasta)) {
        EXPECT_NE(e.path().filename().string().front(), '.') << e.path();
        ++arquivos;
    }
    EXPECT_EQ(arquivos, 8u);

    ssl.LerCertificadosStore();
    auto& lista = ssl.ListaCertificados();
    // The list has one entry per serial, in ascending order. Index 2 is the expired certificate
    // 1006, and index 3 is semcnpj (1007), with an empty CNPJ.
    ASSERT_EQ(lista.Count(), 4u);
    std::vector<std::string> series;
    for (size_t i = 0; i < lista.Count(); ++i)
        series.push_back(lista.Objects(i).NumeroSerie);
    EXPECT_EQ(series, (std::vector<std::string>{"1002", "1003", "1006", "1007"}));
    EXPECT_EQ(lista.Objects(3).CNPJ, "");
    EXPECT_EQ(lista.Objects(2).DataVencTexto(), "01/01/2021");
}

TEST_F(CertificadosA1, CargaPorNumeroDeSerie) {
    ssl.ImportarCertificadoA1(PastaPKI() / "empresa2.pfx", SenhaPKI());
    ssl.ImportarCertificadoA1(PastaPKI() / "empresa.pfx", SenhaPKI());

    // Digitado com brancos e em minúsculas.
    ssl.NumeroSerie(" 10 02 ");
    EXPECT_EQ(ssl.NumeroSerie(), "1002");
    ssl.Senha(SenhaPKI());
    // CertCNPJ loads the certificate on demand from the serial and the password; CertificadoLido
    // confirms the load happened.
    EXPECT_EQ(ssl.CertCNPJ(), "11222333000181");
    EXPECT_TRUE(ssl.CertificadoLido());
    EXPECT_EQ(ssl.CertTipo(), tpcA1);

    // A mesma senha não descarrega; outra descarrega (e com ela a carga falha).
    ssl.Senha(SenhaPKI());
    EXPECT_TRUE(ssl.CertificadoLido());
    ssl.Senha("errada");
    EXPECT_FALSE(ssl.CertificadoLido());
    EXPECT_EQ(Mensagem([&] { ssl.CarregarCertificado(); }), "PFXDataToCertContextWinApi: Senha informada está errada");
    EXPECT_FALSE(ssl.CertificadoLido());

    ssl.NumeroSerie("ab cd");
    ssl.Senha(SenhaPKI());
    EXPECT_EQ(Mensagem([&] { ssl.CarregarCertificado(); }), "Certificado Série: \"ABCD\", não encontrado!");

    // Fontes se excluem: ArquivoPFX limpa NumeroSerie; sem nenhuma, a mensagem das quatro.
    ssl.ArquivoPFX((PastaPKI() / "empresa.pfx").string());
    EXPECT_EQ(ssl.NumeroSerie(), "");
    ssl.ArquivoPFX("");
    EXPECT_EQ(Mensagem([&] { ssl.CarregarCertificado(); }),
              "DadosPFX, ArquivoPFX, URLPFX ou NumeroSerie não especificados !");
    ssl.ArquivoPFX((repo.Caminho() / "sumiu.pfx").string());
    EXPECT_EQ(Mensagem([&] { ssl.CarregarCertificado(); }),
              "Arquivo: " + (repo.Caminho() / "sumiu.pfx").string() + " não encontrado");

    // A TDFeSSL that never went through Configurar keeps its default crypt class, which refuses
    // loading by serial.
    TDFeSSL base;
    base.NumeroSerie("1002");
    EXPECT_EQ(Mensagem([&] { base.CarregarCertificado(); }),
              "\"CarregarCertificadoDeNumeroSerie\" não suportado em: TDFeSSLCryptClass");
}

TEST_F(CertificadosA1, CargaPorSerieNaoDependeDosOutrosArquivosDoRepositorio) {
    ssl.ImportarCertificadoA1(PastaPKI() / "empresa2.pfx", SenhaPKI());
    const auto importado = ssl.ImportarCertificadoA1(PastaPKI() / "empresa.pfx", SenhaPKI());
    const fs::path pasta = repo.Caminho() / "certificados";
    const std::string serie = importado.dados.NumeroSerie;
    // Each call builds a new TDFeSSL, so nothing stays cached from a previous load, and the result
    // reflects only what is on disk at that moment.
    const auto carregar = [&] {
        TDFeSSL outro;
        Configurar(outro, pasta);
        outro.NumeroSerie(serie);
        outro.Senha(SenhaPKI());
        return outro.CertCNPJ();
    };
    // Um arquivo estragado de outro certificado não impede carregar este pelo nome da série.
    std::ofstream(pasta / "0BAD.pem") << "lixo";
    std::ofstream(pasta / "0BAD.pfx") << "lixo";
    EXPECT_EQ(carregar(), "11222333000181");

    struct Caso {
        const char* nome;
        std::function<void()> preparar;
    };
    // The cases run in order and their effects add up. "nome trocado" runs after the rename, so
    // the serial-named files it creates are the only ones with that name; copy_file would fail if
    // the target already existed.
    const Caso casos[] = {
        // Renomeado: achado pela lista, que lê cada PEM.
        {"renomeado",
         [&] {
             fs::remove(pasta / "0BAD.pem");
             fs::remove(pasta / "0BAD.pfx");
             fs::rename(pasta / (serie + ".pem"), pasta / "renomeado.pem");
             fs::rename(pasta / (serie + ".pfx"), pasta / "renomeado.pfx");
         }},
        // Arquivo com o nome da série, mas de outro certificado: não é usado; a lista acha o certo.
        {"nome trocado",
         [&] {
             fs::copy_file(PastaPKI() / "empresa2.pem", pasta / (serie + ".pem"));
             fs::copy_file(PastaPKI() / "empresa2.pfx", pasta / (serie + ".pfx"));
         }},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        c.preparar();
        EXPECT_EQ(carregar(), "11222333000181");
    }
}

TEST_F(CertificadosA1, CalcHashEAssinaturaRSA) {
    EXPECT_EQ(ssl.CalcHash("abc", dgstSHA1, outHexa), "A9993E364706816ABA3E25717850C26C9CD0D89D");
    EXPECT_EQ(ssl.CalcHash("abc", dgstSHA256, outBase64), "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=");
    // SHA-1 gives 20 bytes, and outBinary returns them raw, without encoding.
    EXPECT_EQ(ssl.CalcHash("abc", dgstSHA1, outBinary).size(), 20u);
    // Empty input and the RMD160 digest are both refused with their own messages.
    EXPECT_EQ(Mensagem([&] { ssl.CalcHash("", dgstSHA1, outHexa); }), "Stream vazio");
    EXPECT_EQ(Mensagem([&] { ssl.CalcHash("abc", dgstRMD160, outHexa); }),
              "Digest RMD160 não suportado em TDFeOpenSSL");

    // With a PFX loaded, the true argument makes CalcHash return an RSA signature. 256 bytes
    // corresponds to a 2048-bit key.
    ssl.DadosPFX(Ler(PastaPKI() / "empresa.pfx"));
    ssl.Senha(SenhaPKI());
    const std::string assinatura = ssl.CalcHash("conteudo assinado", dgstSHA1, outBinary, true);
    EXPECT_EQ(assinatura.size(), 256u);
    Gravar(repo / "dados", "conteudo assinado");
    Gravar(repo / "assinatura", assinatura);
    std::string saida;
    // The public key is extracted from the PEM. openssl dgst then checks the signature with SHA-1
    // over the same bytes, and exit code 0 means the signature is valid.
    ASSERT_EQ(Executar("openssl x509 -pubkey -noout -in " + (PastaPKI() / "empresa.pem").string() + " > " +
                           (repo / "pub.pem").string(),
                       saida),
              0);
    EXPECT_EQ(Executar("openssl dgst -sha1 -verify " + (repo / "pub.pem").string() + " -signature " +
                           (repo / "assinatura").string() + " " + (repo / "dados").string(),
                       saida),
              0)
        << saida;
}

TEST_F(CertificadosA1, ValidarCNPJCertificado) {
    ssl.ArquivoPFX((PastaPKI() / "empresa.pfx").string());
    ssl.Senha(SenhaPKI());
    // Punctuation is accepted. Only the first 8 digits (11222333) must match the certificate's, so
    // another branch of the same company passes. A value without 14 digits is not checked.
    EXPECT_NO_THROW(ssl.ValidarCNPJCertificado("11.222.333/0002-62")); // mesma raiz, outra filial
    EXPECT_NO_THROW(ssl.ValidarCNPJCertificado("123"));                // não tem 14 dígitos: aceita
    EXPECT_EQ(Mensagem([&] { ssl.ValidarCNPJCertificado("11444777000161"); }),
              "O CNPJ do Documento é diferente do CNPJ do Certificado Digital");
    // A CNPJ with wrong check digits is rejected as invalid, with a different message from the one
    // for a different company.
    EXPECT_EQ(Mensagem([&] { ssl.ValidarCNPJCertificado("11222333000100"); }), "Erro CNPJ Documento: CNPJ inválido.");
}
