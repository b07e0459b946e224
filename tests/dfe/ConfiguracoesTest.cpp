// SPDX-License-Identifier: Apache-2.0
// Componentes DF-e: padrões e efeitos colaterais da configuração, pastas, Gravar, erros e log.
#include "dfe/Excecoes.h"
#include "dfe/cte/FiscalCTe.h"
#include "dfe/nfe/FiscalNFe.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quenvar::dfe;
using namespace quenvar::security;
namespace fs = std::filesystem;

namespace {

/// Pasta da aplicação temporária (QUENVAR_HOME) para cada teste.
class PastaTemporaria : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so modelo ends up holding the unique folder name
        // that was created.
        char modelo[] = "/tmp/quenvar-conf-XXXXXX";
        ASSERT_NE(mkdtemp(modelo), nullptr);
        pasta = modelo;
        // Every component built afterwards resolves its default paths under this folder, so tests
        // never touch a real installation.
        setenv("QUENVAR_HOME", modelo, 1);
        // The trailing slash lets expected paths be written as app + "Docs/" and so on.
        app = pasta.string() + "/";
    }
    void TearDown() override {
        unsetenv("QUENVAR_HOME");
        // The whole tree is removed, including any Docs, outra or sub folders a test created.
        fs::remove_all(pasta);
    }
    static std::string Ler(const fs::path& p) {
        // The file is read in binary mode, so the comparisons below see the exact bytes written,
        // including the XML declaration and UTF-8 text.
        std::ifstream f(p, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    fs::path pasta;
    std::string app;
};

using Configuracao = PastaTemporaria;

TEST_F(Configuracao, PadroesDosDoisComponentes) {
    TFiscalNFe nfe;
    auto& c = nfe.Configuracoes();
    // These are the defaults of a freshly built NFe component, before any setter has run.
    EXPECT_EQ(c.Geral().SSLLib(), libNone);
    EXPECT_TRUE(c.Geral().Salvar);
    EXPECT_EQ(c.Geral().FormatoAlerta(), "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.");
    EXPECT_EQ(c.Geral().ModeloDFCodigo(), 55);
    EXPECT_EQ(c.Geral().VersaoDF, TVersaoDF::ve400);
    EXPECT_EQ(c.WebServices().UF(), "SP");
    EXPECT_EQ(c.WebServices().UFCodigo(), 35);
    EXPECT_EQ(c.WebServices().Ambiente, taHomologacao);
    EXPECT_EQ(c.WebServices().TimeOut(), 5000);
    EXPECT_EQ(c.WebServices().QuebradeLinha, "|");
    EXPECT_EQ(c.WebServices().ResourceName, "FiscalNFeServicos");
    EXPECT_TRUE(c.Certificados().VerificarValidade);
    EXPECT_FALSE(c.Arquivos().SalvarEvento);
    EXPECT_EQ(nfe.GetNomeModeloDFe(), "NFe");
    EXPECT_EQ(nfe.GetNameSpaceURI(), "http://www.portalfiscal.inf.br/nfe");
    EXPECT_EQ(nfe.Status(), stIdle);

    TFiscalCTe cte;
    EXPECT_EQ(cte.Configuracoes().Geral().ModeloDFCodigo(), 57);
    EXPECT_EQ(cte.Configuracoes().Geral().VersaoDF, TVersaoCTe::ve300);
    EXPECT_EQ(cte.Configuracoes().WebServices().ResourceName, "FiscalCTeServicos");
    EXPECT_EQ(cte.GetNomeModeloDFe(), "CTe");
    EXPECT_EQ(cte.GetNameSpaceURI(), "http://www.portalfiscal.inf.br/cte");
    EXPECT_EQ(cte.Status(), stCTeIdle);
    // Switching the model to NFCe changes both the numeric code and the name returned by
    // GetNomeModeloDFe, so the name follows the current model rather than the class.
    nfe.Configuracoes().Geral().ModeloDF(moNFCe);
    EXPECT_EQ(nfe.Configuracoes().Geral().ModeloDFCodigo(), 65);
    EXPECT_EQ(nfe.GetNomeModeloDFe(), "NFCe");
}

TEST_F(Configuracao, DonoObrigatorio) {
    try {
        // A configuration without an owning component is rejected in its constructor, before any
        // member can be used.
        TConfiguracoesNFe semDono(nullptr);
        FAIL() << "sem dono deveria falhar";
    } catch (const EFiscalDFeException& e) {
        EXPECT_STREQ(e.what(), "Owner de TConfiguracoes deve ser do tipo TFiscalDFe");
    }
}

TEST_F(Configuracao, ConjuntosDeBibliotecasChegamAFachada) {
    TFiscalNFe nfe;
    auto& g = nfe.Configuracoes().Geral();
    // Choosing a whole library set fills in the crypto, HTTP and signing choices together and
    // forwards them to nfe.SSL().
    g.SSLLib(libWinCrypt);
    EXPECT_EQ(g.SSLCryptLib(), cryWinCrypt);
    EXPECT_EQ(g.SSLHttpLib(), httpWinHttp);
    EXPECT_EQ(g.SSLXmlSignLib(), xsLibXml2);
    EXPECT_EQ(g.SSLLib(), libWinCrypt);
    EXPECT_EQ(nfe.SSL().SSLHttpLib(), httpWinHttp);
    // Changing just one of the three turns the summary into libCustom while the other two stay as
    // they were.
    g.SSLHttpLib(httpWinINet);
    EXPECT_EQ(g.SSLLib(), libCustom);
    EXPECT_EQ(nfe.SSL().SSLHttpLib(), httpWinINet);
    g.SSLCryptLib(cryCapicom);
    g.SSLXmlSignLib(xsMsXmlCapicom);
    // Once the three choices again match a known set, SSLLib reports that set instead of
    // libCustom.
    EXPECT_EQ(g.SSLLib(), libCapicom); // o trio voltou a ser um conjunto
    g.SSLLib(libOpenSSL);
    EXPECT_EQ(g.SSLHttpLib(), httpOpenSSL);
}

TEST_F(Configuracao, FormatoAlertaSemMarcadorVoltaAoPadrao) {
    TFiscalNFe nfe;
    auto& g = nfe.Configuracoes().Geral();
    // A format with no %...% marker, or an empty one, falls back to the default text; a format
    // with a marker is kept exactly as given.
    g.FormatoAlerta("sem marcador");
    EXPECT_EQ(g.FormatoAlerta(), "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.");
    g.FormatoAlerta("");
    EXPECT_EQ(g.FormatoAlerta(), "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.");
    g.FormatoAlerta("%MSG%!");
    EXPECT_EQ(g.FormatoAlerta(), "%MSG%!");
}

TEST_F(Configuracao, UFTentativasNumeroSerieESenha) {
    TFiscalNFe nfe;
    auto& ws = nfe.Configuracoes().WebServices();
    // Lowercase "rj" and the national code "AN" are refused and leave SP in place; only "RJ" is
    // taken, and it also moves UFCodigo to 33.
    ws.UF("rj");
    EXPECT_EQ(ws.UF(), "SP");
    EXPECT_EQ(ws.UFCodigo(), 35);
    ws.UF("AN");
    EXPECT_EQ(ws.UF(), "SP");
    ws.UF("RJ");
    EXPECT_EQ(ws.UF(), "RJ");
    EXPECT_EQ(ws.UFCodigo(), 33);
    // Zero attempts becomes 5, and an interval of 500 is raised to 1000 while 2500 is kept as
    // given.
    ws.Tentativas(0);
    EXPECT_EQ(ws.Tentativas(), 5);
    ws.IntervaloTentativas(500);
    EXPECT_EQ(ws.IntervaloTentativas(), 1000u);
    ws.IntervaloTentativas(2500);
    EXPECT_EQ(ws.IntervaloTentativas(), 2500u);
    ws.TimeOut(15000);
    EXPECT_EQ(nfe.SSL().TimeOut, 15000);

    auto& cert = nfe.Configuracoes().Certificados();
    // Spaces and tabs are removed and the letters uppercased; the result is pushed to the SSL
    // layer, and so is the password.
    cert.NumeroSerie("  0a 1b\t2c ");
    EXPECT_EQ(cert.NumeroSerie(), "0A1B2C");
    EXPECT_EQ(nfe.SSL().NumeroSerie(), "0A1B2C");
    cert.Senha("1234");
    EXPECT_EQ(cert.Senha().Texto(), "1234");
    EXPECT_EQ(nfe.SSL().Senha().Texto(), "1234");
}

TEST_F(Configuracao, TimeZoneConfValidaNaOrdem) {
    TTimeZoneConf tz;
    // Outside manual mode any value is discarded and the string reads empty.
    tz.TimeZoneStr("-02:00"); // fora do modo manual: limpa
    EXPECT_EQ(tz.TimeZoneStr(), "");
    tz.ModoDeteccao(tzManual);
    EXPECT_EQ(tz.TimeZoneStr(), TimeZoneDoComputador());
    // The cases follow the order of the checks: length first, then sign, then colon, then hour,
    // then minute. So "-0a:00" passes the first three checks and fails as an hour, and "+15:00" is
    // over the +14 maximum.
    const std::pair<const char*, const char*> casos[] = {
        {"-3:00", "Tamanho de TimeZone deve ser 6. Ex: -03:00"},
        {"03:000", "Primeiro caractere deve ser \"+,-\". Ex: -03:00"},
        {"-03-00", "Quarto caractere deve ser \":\". Ex: -03:00"},
        {"+15:00", "Hora deve estar entre -11 a +14. Ex: -03:00"},
        {"-0a:00", "Hora deve estar entre -11 a +14. Ex: -03:00"},
        {"-03:60", "Minuto deve estar entre 0 a 59. Ex: -03:00"},
    };
    for (const auto& [valor, msg] : casos) {
        try {
            tz.TimeZoneStr(valor);
            ADD_FAILURE() << valor << " deveria falhar";
        } catch (const EFiscalDFeException& e) {
            EXPECT_STREQ(e.what(), msg) << valor;
        }
    }
    tz.TimeZoneStr("-04:30");
    EXPECT_EQ(tz.TimeZoneStr(), "-04:30");
    // A blank value in manual mode goes back to the computer's zone rather than being stored.
    tz.TimeZoneStr("  ");
    EXPECT_EQ(tz.TimeZoneStr(), TimeZoneDoComputador());
    // Leaving manual mode clears the zone again.
    tz.ModoDeteccao(tzUF);
    EXPECT_EQ(tz.TimeZoneStr(), "");
}

TEST_F(Configuracao, SepararPorDiaEMesAndamJuntos) {
    TFiscalNFe nfe;
    auto& a = nfe.Configuracoes().Arquivos();
    // The two flags are linked: turning day on also turns month on, and turning month off also
    // turns day off.
    a.SepararPorDia(true);
    EXPECT_TRUE(a.SepararPorMes());
    a.SepararPorMes(false);
    EXPECT_FALSE(a.SepararPorDia());
}

TEST_F(Configuracao, PastasPadraoESeparadas) {
    TFiscalNFe nfe;
    auto& a = nfe.Configuracoes().Arquivos();
    EXPECT_EQ(a.PathSalvar(), app + "Docs/");
    EXPECT_EQ(a.PathSchemas(), app + "Schemas/");
    EXPECT_EQ(a.IniServicos(), app + "FiscalNFeServicos.ini");
    // Asking for the download path creates the Docs folder, which the is_directory check confirms.
    EXPECT_EQ(a.GetPathDownload(), app + "Docs/");
    EXPECT_TRUE(fs::is_directory(app + "Docs"));
    EXPECT_EQ(a.GetPathDownloadEvento("ManifDestCiencia"), app + "Docs/");
    EXPECT_EQ(a.GetPathNFe(), app + "Docs/");

    TFiscalNFe cnpj;
    cnpj.Configuracoes().Arquivos().SepararPorCNPJ = true;
    // The CNPJ keeps only its digits when used as a subfolder, and that subfolder is created too.
    EXPECT_EQ(cnpj.Configuracoes().Arquivos().GetPathDownload("X", "11.222.333/0001-81"), app + "Docs/11222333000181");
    EXPECT_TRUE(fs::is_directory(app + "Docs/11222333000181"));

    const TDataHora marco = TDataHora::Data(2024, 3, 5);
    TFiscalNFe mes;
    mes.Configuracoes().Arquivos().SepararPorMes(true);
    // Month alone gives a single YYYYMM folder; year together with day splits into year, month and
    // day levels, e.g. 2024/03/05.
    EXPECT_EQ(mes.Configuracoes().Arquivos().GetPathDownload("", "", "", marco), app + "Docs/202403");
    TFiscalNFe anoMes;
    anoMes.Configuracoes().Arquivos().SepararPorAno = true;
    anoMes.Configuracoes().Arquivos().SepararPorDia(true);
    EXPECT_EQ(anoMes.Configuracoes().Arquivos().GetPathDownload("", "", "", marco), app + "Docs/2024/03/05");

    TFiscalNFe literal;
    auto& l = literal.Configuracoes().Arquivos();
    l.AdicionarLiteral = true;
    l.DownloadDFe.SepararPorNome = true;
    // With AdicionarLiteral and SepararPorNome, the name loses its spaces and punctuation
    // ("Empresa & Cia." becomes "EmpresaCia"). Downloads then go under Down, and events go under
    // Evento followed by the event name.
    EXPECT_EQ(l.GetPathDownload("Empresa & Cia."), app + "Docs/EmpresaCia/Down");
    EXPECT_EQ(l.GetPathDownloadEvento("ManifDestCiencia", "Empresa & Cia."),
              app + "Docs/EmpresaCia/Evento/ManifDestCiencia");
}

using Gravacao = PastaTemporaria;

TEST_F(Gravacao, DeclaracaoPastaEMarcador) {
    TFiscalNFe nfe;
    // Gravar adds a UTF-8 declaration when none is present and strips the <-> markers from the
    // content.
    ASSERT_TRUE(nfe.Gravar("a.xml", "<a>x<-><->y</a>"));
    EXPECT_EQ(Ler(app + "Docs/a.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>xy</a>");
    // An existing declaration is kept byte for byte, lowercase encoding included.
    ASSERT_TRUE(nfe.Gravar("b.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?><b/>"));
    EXPECT_EQ(Ler(app + "Docs/b.xml"), "<?xml version=\"1.0\" encoding=\"utf-8\"?><b/>");
    // The third argument is the folder for a bare file name and is created if missing. When the
    // name already carries a folder, as with sub/d.xml, that folder wins and the third argument is
    // ignored.
    ASSERT_TRUE(nfe.Gravar("c.xml", "<c>ação</c>", app + "outra"));
    EXPECT_EQ(Ler(app + "outra/c.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><c>ação</c>");
    ASSERT_TRUE(nfe.Gravar(app + "sub/d.xml", "<d/>", app + "ignorada"));
    EXPECT_TRUE(fs::exists(app + "sub/d.xml"));
    // Conteúdo vazio não toca no arquivo existente.
    ASSERT_TRUE(nfe.Gravar("a.xml", ""));
    EXPECT_EQ(Ler(app + "Docs/a.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>xy</a>");
    // Nenhum temporário fica para trás.
    for (const auto& e : fs::directory_iterator(app + "Docs"))
        EXPECT_NE(e.path().filename().string().front(), '.') << e.path();
}

TEST_F(Gravacao, FalhasViramErroAoSalvar) {
    TFiscalNFe nfe;
    try {
        // An empty file name throws the save error with the reason appended after CRLF.
        nfe.Gravar("", "<a/>");
        FAIL();
    } catch (const EFiscalNFeException& e) {
        EXPECT_STREQ(e.what(), "Erro ao salvar.\r\nNome de arquivo não informado");
    }
    // Uma pasta que é arquivo: não há onde gravar.
    std::ofstream(app + "arquivo") << "x";
    // The target folder lies below a regular file, so creating it fails and Gravar throws instead
    // of returning false.
    EXPECT_THROW(nfe.Gravar("a.xml", "<a/>", app + "arquivo/sub"), EFiscalNFeException);
}

TEST_F(Gravacao, DiscoCheioNaoDeixaArquivoPelaMetade) {
    // O disco cheio é simulado num processo filho com limite de tamanho de arquivo (RLIMIT_FSIZE):
    // a escrita falha no meio, como num disco sem espaço.
    const pid_t filho = fork();
    ASSERT_GE(filho, 0);
    if (filho == 0) {
        // Without ignoring SIGXFSZ, passing the limit would kill the child; ignoring it makes the
        // write fail with an error that Gravar must report.
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &lim);
        TFiscalNFe nfe;
        // This document is about 100 KB, far over the 4096-byte limit, so the write fails partway
        // through.
        std::string grande = "<a>" + std::string(100000, 'x') + "</a>";
        try {
            nfe.Gravar("grande.xml", grande);
            // _exit skips destructors and exit handlers in the forked copy. Exit codes: 0 means
            // the expected save error, 1 means no exception, 2 means a different message.
            _exit(1);
        } catch (const EFiscalNFeException& e) {
            const std::string m = e.what();
            _exit(m.starts_with("Erro ao salvar.\r\n") ? 0 : 2);
        }
    }
    int estado = 0;
    waitpid(filho, &estado, 0);
    ASSERT_TRUE(WIFEXITED(estado));
    EXPECT_EQ(WEXITSTATUS(estado), 0);
    // No partial grande.xml may remain, and the loop fails if anything at all is left in Docs.
    EXPECT_FALSE(fs::exists(app + "Docs/grande.xml"));
    for (const auto& e : fs::directory_iterator(app + "Docs"))
        ADD_FAILURE() << "sobrou " << e.path();
}

TEST_F(Gravacao, LogRecebeErroETratadoNaoLanca) {
    TFiscalNFe nfe;
    std::vector<std::string> log;
    bool tratar = false;
    // The callback receives each log line and decides through tratado whether GerarException
    // should still throw.
    nfe.OnGerarLog = [&](const std::string& m, bool& tratado) {
        log.push_back(m);
        tratado = tratar;
    };
    // With tratado false the message is logged with the "ERRO: " prefix and then thrown.
    EXPECT_THROW(nfe.GerarException("falhou"), EFiscalNFeException);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "ERRO: falhou");
    tratar = true;
    // With tratado true the error is only logged.
    EXPECT_NO_THROW(nfe.GerarException("de novo"));
    // FazerLog with an empty message returns false and never reaches the callback, so the log
    // stays at two entries.
    EXPECT_FALSE(nfe.FazerLog(""));
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(Configuracao, CTeSemConsultaPorChave) {
    TFiscalCTe cte;
    try {
        // CTe rejects lookup by key through both entry points, raising a specific message before
        // any request starts.
        cte.DistribuicaoDFePorChaveCTe(35, "11222333000181", "35240111222333000181570010000000011000000010");
        FAIL();
    } catch (const EFiscalCTeException& e) {
        EXPECT_STREQ(e.what(), "Aguardando a SEFAZ implementar esse recurso já existente para a NF-e.");
    }
    try {
        cte.DistribuicaoDFe(35, "11222333000181", "", "", "352401");
        FAIL();
    } catch (const EFiscalCTeException& e) {
        EXPECT_STREQ(e.what(), "Aguardando a SEFAZ implementar consulta pela chave, já existente para a NF-e.");
    }
    // Nenhuma chamada começou: nada foi gravado.
    EXPECT_FALSE(fs::exists(app + "Docs"));
}

} // namespace
