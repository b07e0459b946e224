// SPDX-License-Identifier: Apache-2.0
// O quadro das chamadas e a distribuição contra um servidor HTTPS de loopback (TLS mútuo) que
// guarda cada requisição como chegou e responde o que o teste manda: envelope byte a byte,
// cabeçalho SOAP, arquivos de mensagem, gravação dos documentos e respostas ruins.
#include "../security/ServidorTLS.h"
#include "Compactar.h"
#include "dfe/Excecoes.h"
#include "dfe/nfe/FiscalNFe.h"
#include "dfe/nfe/WebServicesNFe.h"
#include "dfe/xml/Texto.h"

#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>

using namespace quenvar::dfe;
using namespace teste;
using quenvar::security::testes::ServidorTLS;
namespace fs = std::filesystem;

namespace {

// Runs the NF-e distribution call, and a minimal signed-message call, end to end against a
// loopback TLS server. The server answers each request with whatever the fixture's resposta string
// holds at that moment. The tests then inspect the raw requests the server kept, the files under
// the temporary home's Docs folder, the log lines and the status changes. Each test sets resposta
// before calling. The disk-full cases run the call in a forked child with a file-size limit and
// report through the exit code, while the parent keeps serving.
constexpr const char* K = "35240111222333000181550010000001231123456780";
constexpr const char* kEmpresa = "11222333000181";
// Prefix expected in front of a failed exchange in AvisoDeServicoForaDoArSoParaFalhaDaTroca; the
// certificate failure in that same test shows it is absent for other errors.
const std::string kErroDist = "WebService Distribuição de DFe:\r\n- Inativo ou Inoperante tente novamente.\r\n";
// Opening tag shared by the expected envelopes; envelopes are compared byte for byte, so attribute
// order and namespace spelling must match exactly.
const std::string kEnvelopeIni =
    "<soap12:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\">";

// When the QUENVAR_BINARIOS environment variable is set, it overrides the compiled-in path to the
// test PKI and schema tree.
fs::path Binarios() {
    const char* b = std::getenv("QUENVAR_BINARIOS");
    return b ? fs::path(b) : fs::path(QUENVAR_BINARIOS);
}

// Returns everything after the first blank line of a stored raw request, that is the HTTP body;
// relies on the header/body separator being present.
std::string Corpo(const std::string& req) {
    return req.substr(req.find("\r\n\r\n") + 4);
}

// Binary mode keeps CRLF and the UTF-8 declaration exactly as written, so whole-file comparisons
// hold; a file that cannot be opened yields an empty string.
std::string Ler(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

/// Uma chamada NF-e mínima para exercitar o quadro com cabeçalho SOAP e mensagem assinada.
class TChamadaTeste : public TNFeWebService {
public:
    using TNFeWebService::TNFeWebService;
    // This name appears in the "URL não definida para:" message checked at the end of
    // CabecalhoSoapDaNFeEMensagemAssinada.
    std::string NomeClasse() const override { return "TChamadaTeste"; }
    // Public so a test can point the call at a server path and swap the message body between
    // executions.
    std::string url, dados = "<teste/>";

protected:
    // Runs after the base Clear, so these values override whatever the base sets; the ped-teste
    // suffix is what the request file under Docs ends with.
    void Clear() override {
        TNFeWebService::Clear();
        FPHeaderElement = "nfeCabecMsg";
        FPBodyElement = "nfeDadosMsg";
        FPArqEnv = "ped-teste";
        FPArqResp = "teste";
        FPStatus = stNFeStatusServico;
    }
    // url is copied on every run, so clearing it makes the next Executar fail before any request
    // is sent.
    void DefinirURL() override {
        FPURL = url;
        FPVersaoServico = "4.00";
    }
    // The service URI becomes the namespace on the body element, as the expected envelope with
    // NFeStatusServico4 shows.
    void DefinirServicoEAction() override {
        FPServico = GetUrlWsd() + "NFeStatusServico4";
        FPSoapAction = FPServico + "/nfeStatusServicoNF";
    }
    void DefinirDadosMsg() override { FPDadosMsg = dados; }
    // Takes the ok element's content as the result; with an empty reply the test below expects the
    // "Erro ao obter resposta do webservice." message.
    bool TratarResposta() override {
        FPRetWS = SeparaDados(FPRetornoWS, "ok");
        VerificarSemResposta();
        return true;
    }
};

// Fixture for every test here: a fresh temporary home, a loopback server answering 200 with
// resposta, and a TFiscalNFe wired to that server and to the test certificate.
class Quadro : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path pki = Binarios() / "pki";
        esquemas = Binarios() / "esquemas" / "Schemas" / "NFe";
        // Skips instead of failing when the PKI or schemas are not installed at the binaries path.
        if (!fs::exists(pki / "servidor.pem") || !fs::is_directory(esquemas))
            GTEST_SKIP() << "PKI ou esquemas de teste ausentes em " << Binarios();
        // mkdtemp replaces the XXXXXX in place, which is why modelo is a mutable string;
        // QUENVAR_HOME then points the library at this folder, where Docs is created.
        std::string modelo = (fs::temp_directory_path() / "quenvar-quadro-XXXXXX").string();
        ASSERT_NE(mkdtemp(modelo.data()), nullptr);
        app = modelo;
        setenv("QUENVAR_HOME", modelo.c_str(), 1);
        fs::create_directories(app / "certs");
        fs::copy_file(pki / "raiz.pem", app / "certs" / "raiz.pem");
        // The handler captures this and reads resposta when each request arrives, so assigning
        // resposta before a call is enough to change the reply.
        srv = std::make_unique<ServidorTLS>(
            pki / "servidor.pem", pki / "servidor.key", pki / "cadeia.pem",
            [this](const std::string&, int) { return ServidorTLS::Resposta(200, resposta); });
        nfe = std::make_unique<TFiscalNFe>();
        nfe->SSL().ModulosPKCS11.clear();
        auto& cfg = nfe->Configuracoes();
        cfg.Geral().SSLLib(libWinCrypt);
        // Production environment: lookups use the _P section, and the message carries tpAmb 1.
        cfg.WebServices().Ambiente = taProducao;
        // Replaces the service table with one entry that points distribution at the loopback
        // server; the 1.01 key is the one the lookup resolves to.
        cfg.WebServices().Params = "[NFe_AN_P]\nNFeDistribuicaoDFe_1.01=" + srv->URL("/dist") + "\n";
        // Selects the certificate by the serial number the import returns; the password set next
        // must match, and a later test changes it to force a certificate error.
        cfg.Certificados().NumeroSerie(nfe->SSL().ImportarCertificadoA1(pki / "empresa.pfx", "1234").dados.NumeroSerie);
        cfg.Certificados().Senha("1234");
        cfg.Arquivos().PathSchemas(esquemas.string() + "/");
        // Collects every log line and status change so tests can check their order, for example
        // stDistDFeInt then stIdle for one distribution.
        nfe->OnGerarLog = [this](const std::string& m, bool&) { log.push_back(m); };
        nfe->OnStatusChange = [this] { estados.push_back(nfe->Status()); };
    }
    // The client is destroyed before the server, then the home is removed; the emptiness check
    // covers a SetUp that skipped before app was set.
    void TearDown() override {
        nfe.reset();
        srv.reset();
        unsetenv("QUENVAR_HOME");
        if (!app.empty())
            fs::remove_all(app);
    }
    // Sorted names of the entries directly under Docs that end with fim. The empty default matches
    // everything, including a subfolder name such as rejeitados, which is not descended.
    std::vector<std::string> Docs(const std::string& fim = "") const {
        std::vector<std::string> r;
        if (fs::is_directory(app / "Docs"))
            for (const auto& e : fs::directory_iterator(app / "Docs"))
                if (e.path().filename().string().ends_with(fim))
                    r.push_back(e.path().filename().string());
        std::sort(r.begin(), r.end());
        return r;
    }
    // Returns the message of the EFiscalDFeException thrown by f, or a marker when nothing is
    // thrown; other exception types propagate.
    std::string Erro(const std::function<void()>& f) {
        try {
            f();
        } catch (const EFiscalDFeException& e) {
            return e.what();
        }
        return "(não lançou)";
    }
    TNFeDistribuicaoDFe& Dist() { return nfe->WebServices().DistribuicaoDFe(); }

    fs::path app, esquemas;
    std::unique_ptr<ServidorTLS> srv;
    std::unique_ptr<TFiscalNFe> nfe;
    std::string resposta;
    std::vector<std::string> log;
    std::vector<TStatusNFe> estados;
};

// One empty distribution (cStat 137) checked from every side: the message and envelope built, the
// exact body sent with the UTF-8 declaration in front, the SOAPAction URI in the request, the two
// files, the log and the status sequence.
TEST_F(Quadro, EnvelopeDaDistribuicaoByteAByteArquivosELog) {
    resposta = RespostaDist("", "137", "Nenhum documento localizado", "000000000000000");
    // An empty last NSU is sent as fifteen zeros in ultNSU.
    ASSERT_TRUE(nfe->DistribuicaoDFePorUltNSU(35, kEmpresa, ""));
    const std::string dados =
        "<nfeDadosMsg><distDFeInt xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><tpAmb>1</tpAmb>"
        "<cUFAutor>35</cUFAutor><CNPJ>11222333000181</CNPJ><distNSU><ultNSU>000000000000000</ultNSU></distNSU>"
        "</distDFeInt></nfeDadosMsg>";
    const std::string envelope = kEnvelopeIni +
                                 "<soap12:Body><nfeDistDFeInteresse xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/"
                                 "NFeDistribuicaoDFe\">" +
                                 dados + "</nfeDistDFeInteresse></soap12:Body></soap12:Envelope>";
    EXPECT_EQ(Dist().DadosMsg(), dados);
    EXPECT_EQ(Dist().EnvelopeSoap(), envelope);
    const auto reqs = srv->Requisicoes();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(Corpo(reqs[0]), std::string(CUTF8DeclaracaoXML) + envelope);
    EXPECT_NE(reqs[0].find("http://www.portalfiscal.inf.br/nfe/wsdl/NFeDistribuicaoDFe/nfeDistDFeInteresse"),
              std::string::npos);
    EXPECT_EQ(Dist().retDistDFeInt().cStat, 137);
    EXPECT_EQ(Dist().Msg(), "Nenhum documento localizado");

    const auto arquivos = Docs();
    ASSERT_EQ(arquivos.size(), 2u);
    const auto pedido = Docs("-con-dist-dfe.xml");
    ASSERT_EQ(pedido.size(), 1u);
    // Momento com milissegundos (17 dígitos) e o critério do pedido; a resposta leva o mesmo começo.
    const std::string prefixo = "-ult0-11222333000181";
    // Worked size: a 17-character timestamp, 20 characters of "-ult0-11222333000181" and 17 of the
    // suffix make a 54-character request name.
    EXPECT_EQ(pedido[0].size(), 17 + prefixo.size() + std::string("-con-dist-dfe.xml").size()) << pedido[0];
    EXPECT_EQ(pedido[0].substr(17), prefixo + "-con-dist-dfe.xml");
    EXPECT_EQ(Ler(app / "Docs" / pedido[0]), std::string(CUTF8DeclaracaoXML) + dados);
    // With exactly two files, the response is whichever one is not the request.
    const std::string respostaArq = arquivos[0] == pedido[0] ? arquivos[1] : arquivos[0];
    EXPECT_EQ(respostaArq, pedido[0].substr(0, 17) + prefixo + "-dist-dfe.xml");
    EXPECT_TRUE(Ler(app / "Docs" / respostaArq).starts_with(std::string(CUTF8DeclaracaoXML) + "<retDistDFeInt"));

    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "Inicio TDistribuicaoDFe");
    // The second log line lists the reply fields, each followed by a space and CRLF.
    EXPECT_EQ(log[1], "Versão Layout: 1.01 \r\nAmbiente: 1 \r\nVersão Aplicativo: 1.7.6 \r\nStatus Código: 137 \r\n"
                      "Status Descrição: Nenhum documento localizado \r\nResposta: 05/03/2024 10:20:30 \r\n"
                      "Último NSU: 000000000000000 \r\nMáximo NSU: 000000000000000 \r\n");
    EXPECT_EQ(estados, (std::vector<TStatusNFe>{stDistDFeInt, stIdle}));
}

// Turning off Geral().Salvar suppresses the request and response files; turning on
// WebServices().Salvar then stores the SOAP envelope and the raw reply, both with the -soap
// suffix.
TEST_F(Quadro, OpcoesDeGravacaoDasMensagens) {
    resposta = RespostaDist("", "137", "Nenhum documento localizado", "000000000000000");
    nfe->Configuracoes().Geral().Salvar = false;
    ASSERT_TRUE(nfe->DistribuicaoDFePorUltNSU(35, kEmpresa, "0"));
    EXPECT_TRUE(Docs().empty());
    nfe->Configuracoes().WebServices().Salvar = true;
    ASSERT_TRUE(nfe->DistribuicaoDFePorUltNSU(35, kEmpresa, "0"));
    const auto arquivos = Docs();
    ASSERT_EQ(arquivos.size(), 2u);
    for (const auto& n : arquivos)
        EXPECT_TRUE(n.ends_with("-soap.xml")) << n;
    // The stored request is the envelope with the declaration in front, while the reply is stored
    // as received.
    EXPECT_EQ(Ler(app / "Docs" / Docs("-con-dist-dfe-soap.xml").at(0)),
              std::string(CUTF8DeclaracaoXML) + Dist().EnvelopeSoap());
    for (const auto& n : arquivos) {
        if (!n.ends_with("-con-dist-dfe-soap.xml")) {
            EXPECT_EQ(Ler(app / "Docs" / n), Dist().RetornoWS()); // já trazia a declaração UTF-8
        }
    }
}

TEST_F(Quadro, MensagensDoMesmoInstanteNaoSeSubstituem) {
    // Pedidos seguidos (no mesmo segundo, e às vezes no mesmo milissegundo) com o mesmo critério:
    // cada pedido e cada resposta fica no seu arquivo.
    resposta = RespostaDist("", "137", "Nenhum documento localizado", "000000000000000");
    constexpr int kPedidos = 6;
    for (int i = 0; i < kPedidos; ++i)
        ASSERT_TRUE(nfe->DistribuicaoDFePorUltNSU(35, kEmpresa, "0"));
    const auto arquivos = Docs();
    EXPECT_EQ(arquivos.size(), static_cast<size_t>(2 * kPedidos));
    // Exactly half the files are requests, so no name collided even when two calls shared a
    // timestamp.
    EXPECT_EQ(std::count_if(arquivos.begin(), arquivos.end(),
                            [](const std::string& n) { return n.find("-con-dist-dfe") != std::string::npos; }),
              kPedidos);
}

// Four docZip entries with different schemas: each gets a file name derived from its key, and the
// event names also carry the event fields, but only the resNFe and nfe files are written until
// SalvarEvento is enabled.
TEST_F(Quadro, DocumentosRecebidosNomesArquivosEDuasLeituras) {
    resposta = RespostaDist(
        DocZip("000000000000001", "resNFe_v1.01.xsd",
               "<resNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><chNFe>" + std::string(K) +
                   "</chNFe><CNPJ>11444777000161</CNPJ><xNome>A &amp; B"
                   "</xNome><vNF>10.00</vNF><cSitNFe>1</cSitNFe></resNFe>") +
            DocZip("000000000000002", "resEvento_v1.01.xsd",
                   "<resEvento><chNFe>" + std::string(K) +
                       "</chNFe><tpEvento>999999</tpEvento><nSeqEvento>1</nSeqEvento></resEvento>") +
            DocZip("000000000000003", "procEventoNFe_v1.00.xsd",
                   "<procEventoNFe><evento><infEvento Id=\"ID210210" + std::string(K) +
                       "01\"><tpEvento>210210</tpEvento></infEvento></evento></procEventoNFe>") +
            DocZip("000000000000004", "procNFe_v4.00.xsd",
                   "<nfeProc><NFe><infNFe Id=\"NFe" + std::string(K) +
                       "\"><emit><xNome>E</xNome></emit></infNFe></NFe></nfeProc>"),
        "138", "Documento(s) localizado(s) &amp; mais", "000000000000004");
    ASSERT_TRUE(nfe->DistribuicaoDFePorUltNSU(35, kEmpresa, "0"));
    // Names follow the order of the documents in the reply.
    EXPECT_EQ(
        Dist().listaArqs(),
        (std::vector<std::string>{std::string(K) + "-resNFe.xml", "99999" + std::string(K) + "01-resEventoNFe.xml",
                                  "210210" + std::string(K) + "01-procEventoNFe.xml", std::string(K) + "-nfe.xml"}));
    // Eventos têm nome mas só viram arquivo com SalvarEvento.
    EXPECT_EQ(Docs("-resNFe.xml").size(), 1u);
    EXPECT_EQ(Docs("-nfe.xml").size(), 1u);
    EXPECT_TRUE(Docs("EventoNFe.xml").empty());
    // NomeArq holds the full path of the last file written.
    EXPECT_EQ(Dist().NomeArq(), (app / "Docs" / (std::string(K) + "-nfe.xml")).string());
    // O registro que fica é o da segunda leitura: textos decodificados, sem NomeArq.
    auto& r = Dist().retDistDFeInt();
    // The &amp; entity is decoded both in the status text and in the record fields.
    EXPECT_EQ(r.xMotivo, "Documento(s) localizado(s) & mais");
    EXPECT_EQ(Dist().Msg(), "Documento(s) localizado(s) & mais");
    ASSERT_EQ(r.docZip.size(), 4u);
    EXPECT_EQ(r.docZip[0].resDFe.xNome, "A & B");
    EXPECT_TRUE(r.docZip[0].NomeArq.empty());
    // Each record keeps its decompressed XML even though NomeArq is empty.
    EXPECT_FALSE(r.docZip[3].XML.empty());

    nfe->Configuracoes().Arquivos().SalvarEvento = true;
    // With SalvarEvento on, the second call writes both event files.
    ASSERT_TRUE(nfe->DistribuicaoDFePorUltNSU(35, kEmpresa, "4"));
    EXPECT_EQ(Docs("EventoNFe.xml").size(), 2u);
}

// Each case pairs one valid resNFe with one bad docZip. The good one is still written. The bad one
// is saved raw, with the UTF-8 declaration, as rejeitados/<NSU>-rejeitado.xml, logged with its
// reason and listed in Rejeitados. The call still succeeds and returns to idle.
TEST_F(Quadro, DocZipRuimVaiParaRejeitadosEOsOutrosSaoGravados) {
    const std::string bom =
        DocZip("000000000000001", "resNFe_v1.01.xsd", "<resNFe><chNFe>" + std::string(K) + "</chNFe></resNFe>");
    // 100 MB of spaces compress to a small payload but expand past the 32 MB limit the first case
    // expects.
    const std::string bomba = "<docZip NSU=\"000000000000002\" schema=\"resNFe_v1.01.xsd\">" +
                              Base64(Compactar(std::string(100u * 1024 * 1024, ' '), 31, Z_BEST_SPEED)) + "</docZip>";
    struct Caso {
        std::string docZip, motivo;
    };
    const Caso casos[] = {
        {bomba, "docZip descompactado passa do tamanho máximo de 32 MB."},
        {"<docZip NSU=\"000000000000002\" schema=\"resNFe_v1.01.xsd\">" +
             Base64(Compactar("<resNFe/>", 31)).substr(0, 10) + "</docZip>",
         "docZip com conteúdo Base64 truncado."},
        {"<docZip NSU=\"2\" schema=\"resMisterio_v9.xsd\">AAAA</docZip>",
         "\"schresMisterio\" não é um valor TSchemaDFe válido."},
        {DocZip("000000000000002", "resNFe_v1.01.xsd", "<resNFe><chNFe>3524</chNFe></resNFe>"),
         "a chave do documento não tem 44 dígitos."},
    };
    // Docs and the log are cleared per case because one fixture serves all four.
    for (const auto& c : casos) {
        fs::remove_all(app / "Docs");
        log.clear();
        resposta = RespostaDist(bom + c.docZip);
        ASSERT_TRUE(nfe->DistribuicaoDFePorUltNSU(35, kEmpresa, "0")) << c.motivo;
        EXPECT_EQ(Docs("-resNFe.xml"), (std::vector<std::string>{std::string(K) + "-resNFe.xml"}));
        const auto& r = Dist().retDistDFeInt();
        ASSERT_EQ(r.docZip.size(), 1u);
        ASSERT_EQ(r.Rejeitados.size(), 1u);
        // The NSU is read from the record because the schema case uses the short NSU "2", and the
        // file name follows the record.
        const std::string nsu = r.Rejeitados[0].NSU;
        EXPECT_EQ(r.Rejeitados[0].Motivo, c.motivo);
        EXPECT_EQ(Ler(app / "Docs" / "rejeitados" / (nsu + "-rejeitado.xml")),
                  std::string(CUTF8DeclaracaoXML) + c.docZip);
        EXPECT_NE(std::find(log.begin(), log.end(), "Documento do NSU " + nsu + " recusado: " + c.motivo), log.end());
        EXPECT_EQ(nfe->Status(), stIdle);
    }
}

// Each bad reply must throw without leaving a resNFe file or a dot-prefixed temporary behind and
// must return the status to idle, even though the reply also carries a valid docZip.
TEST_F(Quadro, RespostasRuinsFalhamSemArquivoPelaMetade) {
    const std::string bom =
        DocZip("000000000000001", "resNFe_v1.01.xsd", "<resNFe><chNFe>" + std::string(K) + "</chNFe></resNFe>");
    // O envelope de uma resposta acima de 64 MB nem é aberto.
    const std::string enorme = RespostaDist(bom + "<docZip NSU=\"000000000000002\" schema=\"resNFe_v1.01.xsd\">" +
                                            std::string(65u * 1024 * 1024, 'A') + "</docZip>");
    // 66 MB pelo TLS de loopback numa máquina ocupada passam dos 5 s de sempre.
    nfe->Configuracoes().WebServices().TimeOut(120000);
    struct Caso {
        std::string resposta, mensagem;
    };
    const Caso casos[] = {
        {RespostaDist(bom, "13x8"), "\r\nA resposta da distribuição traz um cStat que não é número."},
        {"<soap:Envelope><soap:Body><nfeDistDFeInteresseResult><outro/></nfeDistDFeInteresseResult></soap:Body>"
         "</soap:Envelope>",
         "Resposta da distribuição sem o elemento retDistDFeInt."},
        {"isto não é XML", "\r\nErro ao obter resposta do webservice.\r\nisto não é XML"},
    };
    // A resposta acima de 64 MB é cortada pelo transporte ao chegar (a leitura também a recusaria).
    resposta = enorme;
    // Only a substring is checked, because the full message also carries the URL and HTTP details.
    EXPECT_NE(Erro([&] {
                  nfe->DistribuicaoDFePorUltNSU(35, kEmpresa, "0");
              }).find("Erro: 12004 - A resposta passou do limite de 64 MB e foi descartada (curl 23)"),
              std::string::npos);
    EXPECT_TRUE(Docs("-resNFe.xml").empty());
    for (const auto& c : casos) {
        resposta = c.resposta;
        // Messages are compared whole: the non-numeric cStat and non-XML cases begin with CRLF,
        // while the missing retDistDFeInt case does not.
        EXPECT_EQ(Erro([&] { nfe->DistribuicaoDFePorUltNSU(35, kEmpresa, "0"); }), c.mensagem);
        EXPECT_TRUE(Docs("-resNFe.xml").empty()) << c.mensagem;
        EXPECT_EQ(nfe->Status(), stIdle);
        // A name starting with '.' would be a temporary left by an interrupted write.
        for (const auto& n : Docs())
            EXPECT_NE(n.front(), '.') << "temporário esquecido: " << n;
    }
}

// Keys built with ../ segments; the checks below look for a fora folder both inside the home and
// beside it.
TEST_F(Quadro, ChaveDaRespostaNaoLevaAGravacaoParaForaDaPasta) {
    resposta =
        RespostaDist(DocZip("000000000000001", "resNFe_v1.01.xsd", "<resNFe><chNFe>../../fora/1</chNFe></resNFe>") +
                     DocZip("000000000000002", "procNFe_v4.00.xsd",
                            "<nfeProc><NFe><infNFe Id=\"NFe/../../fora/x\"></infNFe></NFe></nfeProc>"));
    ASSERT_TRUE(nfe->DistribuicaoDFePorUltNSU(35, kEmpresa, "0"));
    // Chaves que não são de 44 dígitos: os dois ficam de lado, com o nome feito só do NSU.
    EXPECT_TRUE(Dist().listaArqs().empty());
    ASSERT_EQ(Dist().retDistDFeInt().Rejeitados.size(), 2u);
    EXPECT_TRUE(fs::exists(app / "Docs" / "rejeitados" / "000000000000001-rejeitado.xml"));
    EXPECT_TRUE(fs::exists(app / "Docs" / "rejeitados" / "000000000000002-rejeitado.xml"));
    EXPECT_FALSE(fs::exists(app / "fora"));
    EXPECT_FALSE(fs::exists(app.parent_path() / "fora"));
}

// A 60000-character random body does not compress away and passes the child's 20000-byte file
// limit, so writing the nfe file fails.
TEST_F(Quadro, DiscoCheioAoGravarNaoDeixaDocumentoPelaMetade) {
    // A fixed seed keeps the body identical across runs.
    std::mt19937 gerador(3);
    std::string ruido(60000, ' ');
    for (auto& c : ruido)
        c = static_cast<char>('a' + gerador() % 26);
    resposta = RespostaDist(DocZip("000000000000001", "procNFe_v4.00.xsd",
                                   "<nfeProc><NFe><infNFe Id=\"NFe" + std::string(K) + "\"><infCpl>" + ruido +
                                       "</infCpl></infNFe></NFe></nfeProc>"));
    // O disco cheio é simulado num processo filho com limite de tamanho de arquivo; o servidor de
    // loopback continua atendendo no processo do teste.
    const pid_t filho = fork();
    ASSERT_GE(filho, 0);
    if (filho == 0) {
        // With SIGXFSZ ignored, exceeding the limit makes the write fail with an error instead of
        // killing the child.
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim{20000, 20000};
        setrlimit(RLIMIT_FSIZE, &lim);
        const std::string m = Erro([&] { nfe->DistribuicaoDFePorUltNSU(35, kEmpresa, "0"); });
        // _exit leaves the child without running the parent's test teardown or exit handlers; the
        // exit code carries the result.
        _exit(m.starts_with("\r\nErro ao salvar.\r\n") ? 0 : 1);
    }
    int estado = 0;
    waitpid(filho, &estado, 0);
    ASSERT_TRUE(WIFEXITED(estado));
    EXPECT_EQ(WEXITSTATUS(estado), 0);
    // Back in the parent: no nfe file, no temporary left behind, and exactly one request reached
    // the server.
    EXPECT_TRUE(Docs("-nfe.xml").empty());
    for (const auto& n : Docs())
        EXPECT_NE(n.front(), '.') << "temporário esquecido: " << n;
    EXPECT_EQ(srv->Requisicoes().size(), 1u);
}

// Fifty random 80000-character documents push the reply past 3 MB, and every one must be parsed
// and written.
TEST_F(Quadro, RespostaDeTresMegabytes) {
    std::mt19937 gerador(7);
    std::string docs;
    std::vector<std::string> chaves;
    for (int i = 0; i < 50; ++i) {
        std::string ruido(80000, ' ');
        for (auto& c : ruido)
            c = static_cast<char>('a' + gerador() % 26);
        std::string chave = std::string(K);
        // 100000000 + i stays nine digits for i up to 49, so each key keeps 44 characters.
        chave.replace(25, 9, std::to_string(100000000 + i)); // nNF diferente (o DV não importa aqui)
        chaves.push_back(chave);
        // NSUs 100000000000000 to 100000000000049 are fifteen digits wide, the same width as
        // ultNSU.
        docs += DocZip(std::to_string(100000000000000 + i), "procNFe_v4.00.xsd",
                       "<nfeProc><NFe><infNFe Id=\"NFe" + chave + "\"><infAdic><infCpl>" + ruido +
                           "</infCpl></infAdic></infNFe></NFe></nfeProc>");
    }
    resposta = RespostaDist(docs);
    ASSERT_GT(resposta.size(), 3'000'000u);
    ASSERT_TRUE(nfe->DistribuicaoDFePorUltNSU(35, kEmpresa, "0"));
    EXPECT_EQ(Dist().retDistDFeInt().docZip.size(), 50u);
    EXPECT_EQ(Docs("-nfe.xml").size(), 50u);
    // The last file is larger than 60000 bytes, so the whole document was written.
    EXPECT_GT(fs::file_size(app / "Docs" / (chaves[49] + "-nfe.xml")), 60000u);
}

// Exercises the base call flow through the minimal subclass: header handling by layout version, a
// signed body, an empty reply and a missing URL.
TEST_F(Quadro, CabecalhoSoapDaNFeEMensagemAssinada) {
    TChamadaTeste chamada(*nfe);
    chamada.url = srv->URL("/status");
    resposta = "<ok>1</ok>";
    // 4.00: sem cabeçalho durante a troca, e o elemento volta depois.
    ASSERT_TRUE(chamada.Executar());
    EXPECT_EQ(Corpo(srv->Requisicoes().back()),
              std::string(CUTF8DeclaracaoXML) + kEnvelopeIni +
                  "<soap12:Body><nfeDadosMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4\">"
                  "<teste/></nfeDadosMsg></soap12:Body></soap12:Envelope>");
    // HeaderElement is restored after the exchange, so a later call under 3.10 still sends the
    // header.
    EXPECT_EQ(chamada.HeaderElement(), "nfeCabecMsg");
    // 3.10: com o cabeçalho da UF e da versão.
    nfe->Configuracoes().Geral().VersaoDF = TVersaoDF::ve310;
    ASSERT_TRUE(chamada.Executar());
    EXPECT_NE(
        Corpo(srv->Requisicoes().back())
            .find("<soap12:Header><nfeCabecMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4\">"
                  "<cUF>35</cUF><versaoDados>4.00</versaoDados></nfeCabecMsg></soap12:Header><soap12:Body>"),
        std::string::npos);
    // Mensagem assinada vai sem a declaração na frente.
    chamada.dados = "<teste><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"/></teste>";
    ASSERT_TRUE(chamada.Executar());
    EXPECT_TRUE(Corpo(srv->Requisicoes().back()).starts_with("<soap12:Envelope ")) << Corpo(srv->Requisicoes().back());
    // The request file carries the ped-teste suffix set in Clear.
    EXPECT_FALSE(Docs("-ped-teste.xml").empty());

    // Sem texto de erro próprio (como os eventos), a falha começa pela quebra de linha.
    resposta.clear();
    EXPECT_EQ(Erro([&] { chamada.Executar(); }), "\r\nErro ao obter resposta do webservice.");
    // Sem URL: nada é enviado e o estado volta a ocioso.
    const size_t antes = srv->Requisicoes().size();
    chamada.url.clear();
    EXPECT_EQ(Erro([&] { chamada.Executar(); }), "URL não definida para: TChamadaTeste");
    // The unchanged request count shows the URL check happens before any traffic.
    EXPECT_EQ(srv->Requisicoes().size(), antes);
    EXPECT_EQ(nfe->Status(), stIdle);
}

} // namespace

// Port 1 refuses the connection, which gives internal error 12029 with HTTP status 0.
TEST_F(Quadro, AvisoDeServicoForaDoArSoParaFalhaDaTroca) {
    // Falha da troca (porta fechada): o aviso de serviço inoperante vem antes da mensagem composta.
    const std::string fechada = "https://127.0.0.1:1/dist";
    nfe->Configuracoes().WebServices().Params = "[NFe_AN_P]\nNFeDistribuicaoDFe_1.01=" + fechada + "\n";
    EXPECT_EQ(Erro([&] { nfe->DistribuicaoDFePorUltNSU(35, kEmpresa, "0"); }),
              kErroDist + "Erro Interno: 12029\r\nErro HTTP: 0\r\nURL: " + fechada +
                  "\r\nErro: 12029 - Conexão com o Servidor falhou\r\n");

    // Senha errada do certificado: a mensagem do certificado, sem o aviso.
    nfe->Configuracoes().Certificados().Senha("errada");
    const std::string senha = Erro([&] { nfe->DistribuicaoDFePorUltNSU(35, kEmpresa, "0"); });
    EXPECT_EQ(senha.find("Inativo ou Inoperante"), std::string::npos) << senha;
    // The wrong password fails while loading the certificate, and that message does not get the
    // inoperative-service prefix.
    EXPECT_EQ(senha, "\r\nPFXDataToCertContextWinApi: Senha informada está errada");
}

// A plain http entry is refused before any request or file is made.
TEST_F(Quadro, EnderecoSemHttpsNaTabelaRecusadoAntesDeQualquerTrafego) {
    const std::string http = "http://127.0.0.1:" + std::to_string(srv->Porta()) + "/dist";
    nfe->Configuracoes().WebServices().Params = "[NFe_AN_P]\nNFeDistribuicaoDFe_1.01=" + http + "\n";
    EXPECT_EQ(Erro([&] { nfe->DistribuicaoDFePorUltNSU(35, kEmpresa, "0"); }), "O endereço " + http + " não usa HTTPS");
    EXPECT_TRUE(srv->Requisicoes().empty());
    EXPECT_TRUE(Docs().empty());
}

// With WebServices().Salvar on, the small request fits under the 20000-byte limit but the reply of
// more than 60000 bytes does not, so the message must report both the read error and the save
// error.
TEST_F(Quadro, FalhaAoGravarARespostaDepoisDeFalhaNaLeituraRelataAsDuas) {
    // A resposta ilegível é grande; o limite de tamanho de arquivo do processo filho deixa gravar o
    // pedido, mas não a resposta.
    resposta = "ilegível " + std::string(60000, 'x');
    nfe->Configuracoes().WebServices().Salvar = true;
    const pid_t filho = fork();
    ASSERT_GE(filho, 0);
    if (filho == 0) {
        rlimit lim{20000, 20000};
        setrlimit(RLIMIT_FSIZE, &lim);
        const std::string m = Erro([&] { nfe->DistribuicaoDFePorUltNSU(35, kEmpresa, "0"); });
        // The read error comes first and echoes the reply; the save error follows it and ends with
        // the file-size message and errno.
        const bool leitura = m.starts_with("\r\nErro ao obter resposta do webservice.\r\nilegível xxx");
        const bool gravacao = m.find("x\r\nErro ao salvar.\r\nFalha ao gravar \"") != std::string::npos &&
                              m.ends_with("O arquivo passou do tamanho máximo permitido (limite de tamanho de "
                                          "arquivo ou disco cheio) (errno 27)");
        _exit(leitura && gravacao ? 0 : 1);
    }
    int estado = 0;
    waitpid(filho, &estado, 0);
    ASSERT_TRUE(WIFEXITED(estado)) << "sinal " << WTERMSIG(estado);
    EXPECT_EQ(WEXITSTATUS(estado), 0);
}
