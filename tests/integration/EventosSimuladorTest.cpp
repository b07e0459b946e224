// SPDX-License-Identifier: Apache-2.0
// Eventos de ponta a ponta contra o sefaz-simulador com TLS mútuo: as quatro manifestações, o
// documento completo depois delas, o desacordo do CT-e (4.00 e 3.00), lote rejeitado e as
// recusas antes de qualquer tráfego (esquema do detalhe, certificado vencido).
#include "ApoioEventos.h"
#include "Simulador.h"
#include "dfe/Excecoes.h"
#include "dfe/ServicosDFe.h"
#include "dfe/cte/FiscalCTe.h"
#include "dfe/cte/WebServicesCTe.h"
#include "dfe/distribuicao/RetDistDFeInt.h"
#include "dfe/eventos/CTeEnvEvento.h"
#include "dfe/eventos/NFeEnvEvento.h"
#include "dfe/nfe/FiscalNFe.h"
#include "dfe/nfe/WebServicesNFe.h"
#include "dfe/xml/Estados.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace quenvar::dfe;
using namespace apoio_eventos;

constexpr const char* kEmpresa = "11222333000181";

std::vector<std::string> ArgumentosEsquemas() {
    std::vector<std::string> a;
    if (!teste::EsquemasNFe().empty())
        a.insert(a.end(), {"--schemas", teste::EsquemasNFe().string()});
    if (!teste::EsquemasCTe().empty())
        a.insert(a.end(), {"--schemas-cte", teste::EsquemasCTe().string()});
    return a;
}

class EventosSimulador : public ::testing::Test {
protected:
    void SetUp() override {
        if (teste::EsquemasNFe().empty())
            GTEST_SKIP() << "esquemas da NF-e não instalados na árvore de compilação";
        setenv("QUENVAR_HOME", (*home).c_str(), 1);
        fs::create_directories(*home / "certs");
        fs::copy_file(teste::Pki() / "raiz.pem", *home / "certs" / "raiz.pem");
        fs::copy_file(teste::Pki() / "intermediaria.pem", *home / "certs" / "intermediaria.pem");
        sim = std::make_unique<teste::Simulador>(ArgumentosEsquemas());
    }

    template <class TComp> void Configurar(TComp& comp, const std::string& recurso, const std::string& pfx) {
        auto& cfg = comp.Configuracoes();
        cfg.Geral().SSLLib(libWinCrypt);
        comp.SSL().ModulosPKCS11.clear();
        cfg.WebServices().UF("SP");
        cfg.WebServices().Ambiente = taProducao;
        cfg.WebServices().TimeOut(15000);
        cfg.WebServices().Params = TabelaNoSimulador(recurso, sim->Url(""));
        cfg.Certificados().ArquivoPFX((teste::Pki() / (pfx + ".pfx")).string());
        cfg.Certificados().Senha("1234");
        cfg.Arquivos().PathSalvar((*home / "Docs").string());
    }

    void ConfigurarNFe(TFiscalNFe& nfe, const std::string& pfx = "empresa") {
        Configurar(nfe, "FiscalNFeServicos", pfx);
        nfe.Configuracoes().Arquivos().PathSchemas((teste::EsquemasNFe() / "Schemas" / "NFe").string());
    }

    static void Manifestar(TFiscalNFe& nfe, const std::string& chave, TTpEvento tipo, const std::string& xJust = {}) {
        auto& lote = nfe.EventoNFe();
        lote.Evento.clear();
        TInfEventoCollectionItem item;
        item.InfEvento.cOrgao(91);
        item.InfEvento.CNPJ = kEmpresa;
        item.InfEvento.chNFe = chave;
        item.InfEvento.dhEvento = Agora();
        item.InfEvento.tpEvento = tipo;
        item.InfEvento.detEvento.xJust = xJust;
        lote.Evento.push_back(item);
    }

    std::vector<std::string> Gerar(int nfe, int cte = 0) {
        return Chaves(sim->Admin("POST", "gerar?cancelamentos=0&cnpj=" + std::string(kEmpresa) +
                                             "&nfe=" + std::to_string(nfe) + "&cte=" + std::to_string(cte))
                          .corpo);
    }

    std::string Log() { return sim->Admin("GET", "log?desde=0").corpo; }

    PastaTemporaria home{"quenvar-eventos"};
    std::unique_ptr<teste::Simulador> sim;
};

} // namespace

TEST_F(EventosSimulador, QuatroManifestacoesRegistradasEDocumentoCompletoPelaChave) {
    const auto chaves = Gerar(4);
    ASSERT_EQ(chaves.size(), 4u);
    TFiscalNFe nfe;
    ConfigurarNFe(nfe);
    const std::pair<TTpEvento, const char*> tipos[] = {{teManifDestCiencia, ""},
                                                       {teManifDestConfirmacao, ""},
                                                       {teManifDestDesconhecimento, ""},
                                                       {teManifDestOperNaoRealizada, "Mercadoria nao foi entregue"}};
    for (size_t i = 0; i < 4; ++i) {
        const auto [tipo, xJust] = tipos[i];
        SCOPED_TRACE(TpEventoToStr(tipo));
        Manifestar(nfe, chaves[i], tipo, xJust);
        const int64_t idLote = static_cast<int64_t>(i) + 1;
        ASSERT_TRUE(nfe.EnviarEvento(idLote));
        auto& env = nfe.WebServices().EnvEvento();
        EXPECT_EQ(env.cStat, 128);
        EXPECT_EQ(env.xMotivo, "Lote de evento processado");
        const auto& ret = env.EventoRetorno();
        ASSERT_EQ(ret.retEvento.size(), 1u);
        EXPECT_EQ(ret.retEvento[0].RetInfEvento.cStat, 135);
        EXPECT_EQ(ret.retEvento[0].RetInfEvento.chNFe, chaves[i]);
        const TInfEventoCollectionItem& ev = nfe.EventoNFe().Evento[0];
        EXPECT_EQ(ev.InfEvento.nSeqEvento, 1); // 0 virou 1
        EXPECT_EQ(ev.InfEvento.id, "ID" + TpEventoToStr(tipo) + chaves[i] + "01");
        EXPECT_EQ(ev.RetInfEvento.cStat, 135);
        EXPECT_EQ(ev.RetInfEvento.nProt.size(), 15u);
        // O procEventoNFe gravado: nome pelo Id, esquema da autoridade, assinatura que confere.
        const fs::path arquivo = ev.RetInfEvento.NomeArquivo;
        EXPECT_EQ(arquivo, *home / "Docs" / (TpEventoToStr(tipo) + chaves[i] + "01-procEventoNFe.xml"));
        const std::string proc = Ler(arquivo);
        ASSERT_FALSE(proc.empty());
        EXPECT_TRUE(proc.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?><procEventoNFe versao=\"1.00\""));
        EXPECT_EQ(teste::ValidarElemento(proc, "procEventoNFe", "procEventoNFe_v1.00.xsd"), "");
        EXPECT_TRUE(teste::AssinaturaConfere(proc, "http://www.portalfiscal.inf.br/nfe"));
        EXPECT_EQ(ev.RetInfEvento.XML, ret.retEvento[0].RetInfEvento.XML);
        EXPECT_NE(ev.RetInfEvento.XML.find("<nProt>" + ev.RetInfEvento.nProt + "</nProt>"), std::string::npos);
        // Pedido e resposta gravados com o idLote como prefixo.
        const std::string pedido = Ler(*home / "Docs" / (std::to_string(idLote) + "-ped-eve.xml"));
        EXPECT_NE(pedido.find("<idLote>" + std::to_string(idLote) + "</idLote>"), std::string::npos);
        EXPECT_NE(pedido.find("<Signature"), std::string::npos);
        EXPECT_NE(Ler(*home / "Docs" / (std::to_string(idLote) + "-eve.xml")).find("<retEnvEvento"), std::string::npos);
    }
    // O envelope foi NF-e 4.00: sem cabeçalho SOAP, com a ação do NFeRecepcaoEvento4.
    EXPECT_NE(Log().find("NFeRecepcaoEvento4/nfeRecepcaoEvento"), std::string::npos) << Log();

    // Depois da ciência, a nota inteira sai pela chave.
    ASSERT_TRUE(nfe.DistribuicaoDFePorChaveNFe(35, kEmpresa, chaves[0]));
    const auto& dist = nfe.WebServices().DistribuicaoDFe().retDistDFeInt();
    EXPECT_EQ(dist.cStat, 138);
    ASSERT_EQ(dist.docZip.size(), 1u);
    EXPECT_EQ(dist.docZip[0].schema, schprocNFe);
    EXPECT_NE(dist.docZip[0].XML.find("<nfeProc"), std::string::npos);
}

TEST_F(EventosSimulador, NaoRealizadaSemJustificativaParaNoEsquemaDoDetalheSemTrafego) {
    const auto chaves = Gerar(1);
    TFiscalNFe nfe;
    ConfigurarNFe(nfe);
    Manifestar(nfe, chaves[0], teManifDestOperNaoRealizada);
    try {
        nfe.EnviarEvento(9);
        FAIL() << "deveria recusar";
    } catch (const EFiscalNFeException& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("Falha na validação dos dados do Evento: ")) << e.what();
        EXPECT_NE(std::string(e.what()).find("xJust"), std::string::npos) << e.what();
    }
    EXPECT_EQ(Log(), "") << "nenhuma requisição deveria chegar ao simulador";
    EXPECT_FALSE(fs::exists(*home / "Docs" / "9-ped-eve.xml"));
    EXPECT_EQ(nfe.Status(), stIdle);
}

TEST_F(EventosSimulador, CertificadoVencidoRecusadoAntesDeQualquerTrafego) {
    const auto chaves = Gerar(1);
    TFiscalNFe nfe;
    ConfigurarNFe(nfe, "vencido");
    Manifestar(nfe, chaves[0], teManifDestCiencia);
    try {
        nfe.EnviarEvento(3);
        FAIL() << "deveria recusar";
    } catch (const EFiscalDFeException& e) {
        // A chamada de evento não tem primeira linha própria: a mensagem começa na quebra de linha.
        EXPECT_TRUE(std::string(e.what()).starts_with("\r\nData de Validade do Certificado já expirou: ")) << e.what();
    }
    EXPECT_EQ(Log(), "");
}

TEST_F(EventosSimulador, LoteRejeitadoLancaComOMotivoEDeixaARespostaLegivel) {
    const auto chaves = Gerar(1);
    // Um pacote de esquemas local mais frouxo que o da autoridade deixa passar a justificativa
    // curta; o serviço rejeita o lote inteiro.
    const fs::path esquemas = *home / "Schemas" / "NFe";
    fs::create_directories(esquemas);
    for (const auto& e : fs::directory_iterator(teste::EsquemasNFe() / "Schemas" / "NFe"))
        fs::copy_file(e.path(), esquemas / e.path().filename());
    std::string det = Ler(esquemas / "e210240_v1.00.xsd");
    const auto p = det.find("<xs:minLength value=\"15\"/>");
    ASSERT_NE(p, std::string::npos);
    det.replace(p, 27, "<xs:minLength value=\"1\"/>");
    std::ofstream(esquemas / "e210240_v1.00.xsd", std::ios::binary | std::ios::trunc) << det;

    TFiscalNFe nfe;
    ConfigurarNFe(nfe);
    nfe.Configuracoes().Arquivos().PathSchemas(esquemas.string());
    Manifestar(nfe, chaves[0], teManifDestOperNaoRealizada, "curta");
    try {
        nfe.EnviarEvento(5);
        FAIL() << "deveria rejeitar";
    } catch (const EFiscalNFeException& e) {
        EXPECT_EQ(std::string(e.what()), "Rejeicao: Falha no schema XML. xJust deve ter de 15 a 255 caracteres");
    }
    const auto& env = nfe.WebServices().EnvEvento();
    EXPECT_EQ(env.EventoRetorno().cStat, 215);
    EXPECT_TRUE(env.EventoRetorno().retEvento.empty());
    EXPECT_EQ(nfe.EventoNFe().Evento[0].RetInfEvento.cStat, 0);
    EXPECT_TRUE(nfe.EventoNFe().Evento[0].RetInfEvento.NomeArquivo.empty());
    EXPECT_NE(Ler(*home / "Docs" / "5-eve.xml").find("<cStat>215</cStat>"), std::string::npos);
}

class EventosCTeSimulador : public EventosSimulador,
                            public ::testing::WithParamInterface<std::pair<TVersaoCTe, const char*>> {};

TEST_P(EventosCTeSimulador, DesacordoRegistrado) {
    if (teste::EsquemasCTe().empty())
        GTEST_SKIP() << "esquemas do CT-e ausentes: defina QUENVAR_SCHEMAS_CTE";
    const auto [versao, pasta] = GetParam();
    const auto chaves = Gerar(0, 1);
    ASSERT_EQ(chaves.size(), 1u);
    TFiscalCTe cte;
    Configurar(cte, "FiscalCTeServicos", "empresa");
    cte.Configuracoes().Geral().VersaoDF = versao;
    cte.Configuracoes().Arquivos().PathSchemas((teste::EsquemasCTe() / pasta).string());
    auto& lote = cte.EventoCTe();
    TInfEventoCTeCollectionItem item;
    item.InfEvento.CNPJ = kEmpresa;
    item.InfEvento.chCTe = chaves[0];
    item.InfEvento.dhEvento = Agora();
    item.InfEvento.tpEvento = tePrestDesacordo;
    item.InfEvento.detEvento.xOBS = "Servico prestado em desacordo com o contratado";
    lote.Evento.push_back(item);
    ASSERT_TRUE(cte.EnviarEvento(1));
    auto& env = cte.WebServices().EnvEvento();
    EXPECT_EQ(env.cStat, 135) << env.xMotivo;
    const auto& ev = lote.Evento[0];
    EXPECT_EQ(ev.RetInfEvento.cStat, 135);
    EXPECT_EQ(ev.RetInfEvento.chCTe, chaves[0]);
    const std::string seq = versao == TVersaoCTe::ve400 ? "001" : "01";
    EXPECT_EQ(ev.InfEvento.id, "ID610110" + chaves[0] + seq);
    const std::string proc = Ler(ev.RetInfEvento.NomeArquivo);
    EXPECT_EQ(fs::path(ev.RetInfEvento.NomeArquivo).filename(), "610110" + chaves[0] + seq + "-procEventoCTe.xml");
    EXPECT_NE(proc.find("<procEventoCTe versao=\"" + std::string(pasta).substr(1) + "\""), std::string::npos) << proc;
    EXPECT_TRUE(teste::AssinaturaConfere(proc, "http://www.portalfiscal.inf.br/cte"));
    const std::string pedido = Ler(*home / "Docs" / "1-ped-eve.xml");
    EXPECT_NE(pedido.find("<detEvento versaoEvento=\"" + std::string(pasta).substr(1) + "\">"), std::string::npos);
    // 3.00 com o cabeçalho cteCabecMsg; 4.00 sem cabeçalho, no serviço V4.
    const std::string log = Log();
    if (versao == TVersaoCTe::ve400)
        EXPECT_NE(log.find("CTeRecepcaoEventoV4"), std::string::npos) << log;
    else
        EXPECT_NE(log.find("CteRecepcaoEvento/cteRecepcaoEvento"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Versoes, EventosCTeSimulador,
                         ::testing::Values(std::pair{TVersaoCTe::ve400, "v4.00"},
                                           std::pair{TVersaoCTe::ve300, "v3.00"}));
