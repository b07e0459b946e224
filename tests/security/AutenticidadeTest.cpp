// SPDX-License-Identifier: Apache-2.0
// Conferência da autenticidade de documentos recebidos: amostras reais (lidas no lugar, em
// ../shared/reference) com a cadeia ICP-Brasil instalada, documentos assinados aqui com a PKI de
// teste e as adulterações de cada um.
#include "Comum.h"
#include "security/OpenSSLComum.h"
#include "security/VerificacaoAutenticidade.h"

#include <gmock/gmock.h>

using namespace quenvar::security;
using namespace quenvar::security::testes;
using ::testing::HasSubstr;

namespace {

using S = TSituacaoAssinatura;

// Paths are resolved against the source tree's shared reference folder; with an empty argument,
// the result is that folder itself.
fs::path Referencia(const std::string& relativo) {
    return fs::path(QUENVAR_FONTE) / ".." / "shared" / "reference" / relativo;
}

// The second entry is the base for every tampering case below.
const char* const kGenuinos[] = {
    "nfe/nfeProc-2.00_SP_FCI_1item__br_danfe.xml",
    "distribuicao/an-nfe-2017_sped-nfe-docs/decoded/consChNFe_NSU000000000031322-nfeProc-3.10.xml",
};

// Replaces only the first occurrence. A pattern that is not found is reported as a test failure,
// so a case cannot quietly check the untouched document.
std::string Trocar(std::string s, const std::string& de, const std::string& para) {
    const auto p = s.find(de);
    EXPECT_NE(p, std::string::npos) << "sem \"" << de << "\" para trocar";
    if (p != std::string::npos)
        s.replace(p, de.size(), para);
    return s;
}

std::string Entre(const std::string& s, const std::string& ini, const std::string& fim) {
    const auto a = s.find(ini);
    // The end marker is looked for only after the start marker. If either is missing, the result
    // is empty rather than a partial cut.
    const auto b = s.find(fim, a == std::string::npos ? 0 : a + ini.size());
    if (a == std::string::npos || b == std::string::npos)
        return {};
    return s.substr(a + ini.size(), b - a - ini.size());
}

// "AAAA-MM-DDThh:mm:ss-03:00" de agora: os certificados de teste valem a partir da geração.
std::string AgoraBrasilia() {
    // Subtracting 3 hours before gmtime_r gives the wall clock at a fixed -03:00. For example,
    // 13:00:00 UTC becomes "…T10:00:00-03:00". The test certificates are fresh, so an emission
    // time of "now" falls inside their validity.
    const std::time_t t = std::time(nullptr) - 3 * 3600;
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S-03:00", &tm);
    return buf;
}

// O mesmo documento com um comentário depois da raiz: XML válido fora da forma simples, conferido
// pela leitura da libxml2.
std::string ForaDaFormaSimples(const std::string& xml) {
    return xml + "\n<!-- lido pela libxml2 -->\n";
}

// As duas leituras do documento dão o mesmo resultado, com o mesmo motivo.
TResultadoAutenticidade NasDuasLeituras(const TVerificadorAutenticidade& v, const std::string& xml) {
    const auto r = v.Verificar(xml);
    const auto pelaLibXml2 = v.Verificar(ForaDaFormaSimples(xml));
    EXPECT_EQ(pelaLibXml2.Situacao, r.Situacao);
    EXPECT_EQ(pelaLibXml2.Motivo, r.Motivo);
    EXPECT_EQ(pelaLibXml2.Chave, r.Chave);
    EXPECT_EQ(pelaLibXml2.CNPJTitular, r.CNPJTitular);
    return r;
}

// The same 44-digit key goes into the infNFe Id and into the protocol's chNFe, so the two agree
// unless a test changes one of them.
constexpr const char* kChave = "35240111222333000181550010000001231123456780";

std::string NFe(const std::string& emitente = "<CNPJ>11222333000181</CNPJ>",
                const std::string& dhEmi = AgoraBrasilia()) {
    return std::string("<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao=\"4.00\" Id=\"NFe") + kChave +
           "\"><ide><cUF>35</cUF><natOp>Venda de mercadoria</natOp><mod>55</mod><serie>1</serie><nNF>123</nNF>"
           "<dhEmi>" +
           dhEmi + "</dhEmi></ide><emit>" + emitente +
           "<xNome>EMPRESA TESTE LTDA</xNome></emit><dest><CNPJ>11444777000161</CNPJ><xNome>OUTRA EMPRESA SA</xNome>"
           "</dest><total><ICMSTot><vNF>100.00</vNF></ICMSTot></total></infNFe></NFe>";
}

class Autenticidade : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(PastaPKI() / "empresa.pfx"))
            GTEST_SKIP() << "PKI de teste ausente em " << PastaPKI();
        fs::create_directories(pasta / "certs");
        // The verifier is given only this folder, holding the test root and intermediate under
        // .crt names. Tests that remove or restore files here change which chain can be built.
        fs::copy_file(PastaPKI() / "raiz.pem", pasta / "certs" / "raiz.crt");
        fs::copy_file(PastaPKI() / "intermediaria.pem", pasta / "certs" / "intermediaria.crt");
        Configurar(ssl, pasta / "certificados");
    }

    // O documento assinado com o PFX dado e envolvido no nfeProc com o protocolo que a autoridade
    // devolveria (a chave e o digVal da assinatura).
    std::string Processado(const std::string& nfe, const fs::path& pfx) {
        // The PFX is reloaded on each call, so one fixture can sign with several certificates in
        // the same test.
        ssl.ArquivoPFX(pfx.string());
        ssl.Senha(SenhaPKI());
        const std::string assinado = ssl.Assinar(nfe, "NFe", "infNFe");
        // The protocol's digVal is copied from the signature's DigestValue, so the protocol
        // matches the signed document. The authorization time and protocol number are fixed.
        const std::string digVal = Entre(assinado, "<DigestValue>", "</DigestValue>");
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
               "versao=\"4.00\">" +
               assinado +
               "<protNFe versao=\"4.00\"><infProt><tpAmb>1</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><chNFe>" +
               kChave +
               "</chNFe><dhRecbto>2024-01-15T10:20:31-03:00</dhRecbto><nProt>135240000000001</nProt>"
               "<digVal>" +
               digVal +
               "</digVal><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo></infProt>"
               "</protNFe></nfeProc>";
    }

    TResultadoAutenticidade Verificar(const std::string& xml) {
        // A new verifier on each call means nothing is cached between calls. The cache is tested
        // on purpose with a single shared verifier elsewhere.
        TVerificadorAutenticidade v(pasta / "certs");
        return v.Verificar(xml);
    }

    PastaTemporaria pasta{"quenvar-autent"};
    TDFeSSL ssl;
};

} // namespace

TEST(AutenticidadeReal, DocumentosGenuinosConferem) {
    const fs::path certs = PastaBinarios() / "esquemas" / "certs";
    if (!fs::is_directory(certs))
        GTEST_SKIP() << "cadeia ICP-Brasil ausente em " << certs;
    TVerificadorAutenticidade v(certs);
    for (const char* arquivo : kGenuinos) {
        SCOPED_TRACE(arquivo);
        // A genuine document yields a 44-character key and a 14-digit holder CNPJ, with an empty
        // reason.
        const auto r = v.VerificarArquivo(Referencia(arquivo));
        EXPECT_EQ(r.Situacao, S::saValida) << r.Motivo;
        EXPECT_EQ(r.Motivo, "");
        EXPECT_EQ(r.Chave.size(), 44u);
        EXPECT_EQ(r.CNPJTitular.size(), 14u);
    }
}

TEST(AutenticidadeReal, AdulteracoesDeDocumentoGenuinoFalhamComOMotivo) {
    const fs::path certs = PastaBinarios() / "esquemas" / "certs";
    if (!fs::is_directory(certs))
        GTEST_SKIP() << "cadeia ICP-Brasil ausente em " << certs;
    TVerificadorAutenticidade v(certs);
    const std::string original = Ler(Referencia(kGenuinos[1]));
    const std::string digest = Entre(original, "<DigestValue>", "</DigestValue>");
    const std::string certificado = Entre(original, "<X509Certificate>", "</X509Certificate>");
    // Um caractere trocado na assinatura da autoridade dentro do certificado: decodifica, tem a
    // mesma chave (a assinatura do documento confere), mas não é o certificado que a AC emitiu.
    std::string certificadoAlterado = certificado;
    // Flips one Base64 character 20 positions from the end. Toggling between 'A' and 'B'
    // guarantees that the text really changes.
    char& c = certificadoAlterado[certificadoAlterado.size() - 20];
    c = c == 'A' ? 'B' : 'A';
    // O certificado genuíno fica no cache antes das adulterações.
    ASSERT_EQ(v.Verificar(original).Situacao, S::saValida);
    const struct {
        const char* nome;
        std::string xml;
        S esperado;
        const char* motivo;
    } casos[] = {
        {"valor do item em infNFe", Trocar(original, "<vNF>", "<vNF>1"), S::saInvalida, "alterado depois de assinado"},
        {"digVal do protocolo", Trocar(original, "<digVal>" + digest, "<digVal>AAAA" + digest.substr(4)), S::saInvalida,
         "digVal do protocolo"},
        {"valor da assinatura", Trocar(original, "<SignatureValue>", "<SignatureValue>AAAA"), S::saInvalida,
         "não confere com o certificado"},
        {"assinatura ausente",
         Trocar(original, "<Signature" + Entre(original, "<Signature", "</Signature>") + "</Signature>", ""),
         S::saInvalida, "sem assinatura digital"},
        {"chave do protocolo", Trocar(original, "<chNFe>35180174283375000142", "<chNFe>35180174283375000143"),
         S::saInvalida, "chave do protocolo"},
        {"assinatura da autoridade no certificado", Trocar(original, certificado, certificadoAlterado), S::saInvalida,
         "Cadeia do certificado inválida"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const auto r = NasDuasLeituras(v, c.xml);
        EXPECT_EQ(r.Situacao, c.esperado) << r.Motivo;
        EXPECT_THAT(r.Motivo, HasSubstr(c.motivo));
    }
    EXPECT_EQ(NasDuasLeituras(v, original).Situacao, S::saValida);
    // Sem a intermediária da autoridade certificadora, a cadeia não fecha: não verificada, com o motivo.
    PastaTemporaria soRaizes("quenvar-raizes");
    // A certificate is copied unless its subject contains "CN=AC VALID RFB" without "RFB v5". A
    // file that does not parse leaves the name empty and is copied too.
    for (const auto& e : fs::directory_iterator(certs)) {
        const auto c = ossl::LerPEM(Ler(e.path()));
        char nome[512] = "";
        if (c)
            X509_NAME_oneline(X509_get_subject_name(c.get()), nome, sizeof nome);
        if (std::string(nome).find("CN=AC VALID RFB") == std::string::npos ||
            std::string(nome).find("RFB v5") != std::string::npos)
            fs::copy_file(e.path(), soRaizes.Caminho() / e.path().filename());
    }
    TVerificadorAutenticidade semIntermediaria(soRaizes.Caminho());
    const auto r = semIntermediaria.Verificar(original);
    // A chain that cannot be closed gives "not verified", which is a separate result from
    // "invalid".
    EXPECT_EQ(r.Situacao, S::saNaoVerificada) << r.Motivo;
    EXPECT_THAT(r.Motivo, HasSubstr("AC VALID RFB"));
}

// Cada documento de referência (procNFe, cteProc, eventos, resumos, respostas SOAP...) dá o mesmo
// resultado e o mesmo motivo na leitura simples e na da libxml2.
TEST(AutenticidadeReal, ReferenciasDaoOMesmoResultadoNasDuasLeituras) {
    const fs::path certs = PastaBinarios() / "esquemas" / "certs";
    if (!fs::is_directory(certs))
        GTEST_SKIP() << "cadeia ICP-Brasil ausente em " << certs;
    TVerificadorAutenticidade v(certs);
    int validos = 0, documentos = 0;
    // Walks every XML file under the reference folder, of every kind. NasDuasLeituras fails the
    // test whenever the two readings differ in result, reason, key or holder.
    for (const auto& e : fs::recursive_directory_iterator(Referencia(""))) {
        if (e.path().extension() != ".xml")
            continue;
        SCOPED_TRACE(e.path().string());
        ++documentos;
        if (NasDuasLeituras(v, Ler(e.path())).Situacao == S::saValida)
            ++validos;
    }
    // At least 50 documents must have been read, so that an empty or moved folder cannot pass. At
    // least 2 must be valid; those are the genuine samples.
    EXPECT_GT(documentos, 50);
    EXPECT_GE(validos, 2);
}

TEST(AutenticidadeReal, ResumoNaoEVerificavel) {
    // The certificate folder does not exist. A summary is "not verifiable" without any chain,
    // while a file that is not on disk gives "not verified" with a reason instead of throwing.
    TVerificadorAutenticidade v("/nao/existe");
    const auto r =
        v.VerificarArquivo(Referencia("distribuicao/an-nfe-2017_sped-nfe-docs/decoded/NSU000000000006762-resNFe.xml"));
    EXPECT_EQ(r.Situacao, S::saNaoVerificavel);
    EXPECT_EQ(TextoSituacao(r.Situacao), "não verificável");
    const auto ausente = v.VerificarArquivo("/nao/existe/35240111222333000181550010000001231123456780-nfe.xml");
    EXPECT_EQ(ausente.Situacao, S::saNaoVerificada);
    EXPECT_THAT(ausente.Motivo, HasSubstr("não encontrado"));
}

TEST_F(Autenticidade, AssinadoPelaPKIDeTesteConfere) {
    const auto r = Verificar(Processado(NFe(), PastaPKI() / "empresa.pfx"));
    EXPECT_EQ(r.Situacao, S::saValida) << r.Motivo;
    EXPECT_EQ(r.Chave, kChave);
    EXPECT_EQ(r.CNPJTitular, "11222333000181");
    // Emitente pessoa física com e-CPF.
    const auto cpf = Verificar(Processado(NFe("<CPF>12345678909</CPF>"), PastaPKI() / "ecpf.pfx"));
    EXPECT_EQ(cpf.Situacao, S::saValida) << cpf.Motivo;
}

TEST_F(Autenticidade, CertificadosErradosFalhamComOMotivo) {
    // Autoassinado com o CNPJ do emitente: parece certo, mas ninguém da ICP-Brasil o emitiu.
    std::string saida;
    const std::string p = pasta.Caminho().string();
    // The OpenSSL command line builds a self-signed certificate whose subject mimics the
    // ICP-Brasil form with the issuer's CNPJ after the colon, then exports it as a PFX.
    // OPENSSL_CONF=/dev/null keeps any local OpenSSL configuration out of it.
    ASSERT_EQ(Executar("OPENSSL_CONF=/dev/null openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj "
                       "'/C=BR/O=ICP-Brasil/CN=EMPRESA TESTE LTDA:11222333000181' -keyout " +
                           p + "/proprio.key -out " + p +
                           "/proprio.pem && OPENSSL_CONF=/dev/null openssl pkcs12 "
                           "-export -inkey " +
                           p + "/proprio.key -in " + p + "/proprio.pem -passout pass:1234 -out " + p + "/proprio.pfx",
                       saida),
              0)
        << saida;
    // Each PFX of the test PKI fails for one reason only: another CNPJ, expired at the emission
    // time, or neither CNPJ nor CPF in the certificate.
    const struct {
        const char* pfx;
        const char* motivo;
    } casos[] = {
        {"empresa2.pfx", "O certificado é de CNPJ 11.444.777/0001-61, não do emitente (CNPJ 11.222.333/0001-81)"},
        {"vencido.pfx", "O certificado não era válido na emissão"},
        {"semcnpj.pfx", "não traz o CNPJ nem o CPF"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.pfx);
        const auto r = Verificar(Processado(NFe(), PastaPKI() / c.pfx));
        EXPECT_EQ(r.Situacao, S::saInvalida) << r.Motivo;
        EXPECT_THAT(r.Motivo, HasSubstr(c.motivo));
    }
    const auto proprio = Verificar(Processado(NFe(), pasta / "proprio.pfx"));
    EXPECT_EQ(proprio.Situacao, S::saInvalida) << proprio.Motivo;
    EXPECT_THAT(proprio.Motivo, HasSubstr("autoassinado"));
}

// O verificador guarda os certificados já decodificados e a cadeia deles: nada do que fica guardado
// pode deixar passar outro certificado, um certificado trocado ou um documento alterado, em
// qualquer ordem e nas duas leituras do XML.
TEST_F(Autenticidade, CertificadosGuardadosNaoDeixamPassarOutroCertificadoNemAlteracao) {
    const std::string empresa = Processado(NFe(), PastaPKI() / "empresa.pfx");
    const std::string outra = Processado(NFe(), PastaPKI() / "empresa2.pfx");
    const std::string certEmpresa = Entre(empresa, "<X509Certificate>", "</X509Certificate>");
    const std::string certOutra = Entre(outra, "<X509Certificate>", "</X509Certificate>");
    ASSERT_FALSE(certEmpresa.empty());
    ASSERT_NE(certEmpresa, certOutra);
    // The same Base64 text broken into 64-character lines. The case expects the same result as the
    // genuine document, so the line breaks inside X509Certificate must not affect the decoded
    // certificate.
    std::string quebrado; // o mesmo certificado em linhas de 64, outro texto
    for (size_t i = 0; i < certEmpresa.size(); i += 64)
        quebrado += certEmpresa.substr(i, 64) + "\n";
    const struct {
        const char* nome;
        std::string xml;
        S esperado;
        const char* motivo;
    } casos[] = {
        {"genuíno", empresa, S::saValida, ""},
        {"de outro CNPJ", outra, S::saInvalida, "O certificado é de CNPJ 11.444.777/0001-61"},
        {"certificado de outro no lugar", Trocar(empresa, certEmpresa, certOutra), S::saInvalida,
         "não confere com o certificado"},
        {"assinado por outro com o certificado do emitente", Trocar(outra, certOutra, certEmpresa), S::saInvalida,
         "não confere com o certificado"},
        {"valor alterado", Trocar(empresa, "<vNF>100.00", "<vNF>900.00"), S::saInvalida, "alterado depois de assinado"},
        {"vencido", Processado(NFe(), PastaPKI() / "vencido.pfx"), S::saInvalida, "não era válido na emissão"},
        {"certificado em linhas", Trocar(empresa, certEmpresa, quebrado), S::saValida, ""},
    };
    // A single verifier is used across two passes, so the second pass runs every case with the
    // certificates cached by all the earlier cases.
    TVerificadorAutenticidade v(pasta / "certs");
    for (int passada = 0; passada < 2; ++passada) {
        for (const auto& c : casos) {
            SCOPED_TRACE(std::string(c.nome) + (passada ? " (de novo)" : ""));
            const auto r = NasDuasLeituras(v, c.xml);
            EXPECT_EQ(r.Situacao, c.esperado) << r.Motivo;
            EXPECT_THAT(r.Motivo, HasSubstr(c.motivo));
            // Only valid results are checked for the holder. For invalid ones, the reason text is
            // what the case checks.
            if (c.esperado == S::saValida)
                EXPECT_EQ(r.CNPJTitular, "11222333000181");
        }
    }
}

TEST_F(Autenticidade, CadeiaIncompletaFicaNaoVerificada) {
    const std::string xml = Processado(NFe(), PastaPKI() / "empresa.pfx");
    // Without the intermediate, the reason names the missing authority. Restoring it but removing
    // the root still leaves the chain open.
    fs::remove(pasta / "certs" / "intermediaria.crt");
    const auto r = Verificar(xml);
    EXPECT_EQ(r.Situacao, S::saNaoVerificada) << r.Motivo;
    EXPECT_THAT(r.Motivo, HasSubstr("falta o certificado da autoridade \"AC TESTE RFB v5\""));
    // Sem a raiz, a intermediária não basta.
    fs::copy_file(PastaPKI() / "intermediaria.pem", pasta / "certs" / "intermediaria.crt");
    fs::remove(pasta / "certs" / "raiz.crt");
    EXPECT_EQ(Verificar(xml).Situacao, S::saNaoVerificada);
}

TEST_F(Autenticidade, DocumentoSemProtocoloOuSemAssinatura) {
    ssl.ArquivoPFX((PastaPKI() / "empresa.pfx").string());
    ssl.Senha(SenhaPKI());
    // Signed but not wrapped in nfeProc, the document has no protocol and is reported as invalid.
    const auto semProtocolo = Verificar(ssl.Assinar(NFe(), "NFe", "infNFe"));
    EXPECT_EQ(semProtocolo.Situacao, S::saInvalida);
    EXPECT_THAT(semProtocolo.Motivo, HasSubstr("protocolo de autorização"));
    const auto semAssinatura = Verificar(NFe());
    EXPECT_EQ(semAssinatura.Situacao, S::saInvalida);
    EXPECT_THAT(semAssinatura.Motivo, HasSubstr("sem assinatura"));
    // A document cut short gives "invalid" rather than an exception.
    EXPECT_EQ(Verificar("<nfeProc><NFe>").Situacao, S::saInvalida);
}

TEST(InstanteEmissao, Formatos) {
    const struct {
        const char* texto;
        // Offsets are applied as written. A missing offset means -03:00, so "10:39:10" is
        // 13:39:10Z, the same instant as the first two cases. A date alone means noon at -03:00:
        // 2013-10-18 15:00:00Z is 1382108400. An offset without a colon, a month of 13, a date in
        // another format and empty text are all rejected.
        std::time_t utc; // -1: recusado
    } casos[] = {
        {"2018-01-19T11:39:10-02:00", 1516369150},
        {"2018-01-19T13:39:10Z", 1516369150},
        {"2018-01-19T10:39:10", 1516369150}, // sem fuso: hora de Brasília
        {"2013-10-18", 1382108400},          // só a data: meio-dia de Brasília
        {"2013-13-18", -1},
        {"18/10/2013", -1},
        {"2018-01-19T11:39:10-0200", -1},
        {"", -1},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.texto);
        const auto r = InstanteEmissao(c.texto);
        if (c.utc < 0)
            EXPECT_FALSE(r.has_value());
        else
            EXPECT_EQ(r ? std::chrono::system_clock::to_time_t(*r) : 0, c.utc);
    }
}
