// SPDX-License-Identifier: Apache-2.0
// Eventos de ponta a ponta contra o sefaz-simulador com TLS mútuo: as quatro manifestações, o
// documento completo depois delas, o desacordo do CT-e (4.00 e 3.00), lote rejeitado e as
// recusas antes de qualquer tráfego (esquema do detalhe, certificado vencido).
#include "dfe/Excecoes.h"
#include "dfe/cte/WebServicesCTe.h"
#include "dfe/distribuicao/RetDistDFeInt.h"
#include "dfe/eventos/CTeEnvEvento.h"
#include "dfe/eventos/NFeEnvEvento.h"
#include "dfe/nfe/WebServicesNFe.h"
#include "integration/Ambiente.h"
#include "tools/sefaz-simulador/Simulador.h"

#include <ctime>

namespace {

namespace fs = std::filesystem;
using namespace quenvar::dfe;
using teste::kEmpresa;
using teste::LerTexto;

// std::tm counts years from 1900 and months from 0, hence the +1900 and +1. localtime_r is used so
// the conversion does not touch shared static storage.
TDataHora Agora() {
    const std::time_t t = std::time(nullptr);
    std::tm l{};
    localtime_r(&t, &l);
    return {l.tm_year + 1900, l.tm_mon + 1, l.tm_mday, l.tm_hour, l.tm_min, l.tm_sec, 0};
}

class EventosSimulador : public teste::AmbienteSimulador {
protected:
    void SetUp() override {
        AmbienteSimulador::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Iniciar({});
    }

    // Replaces the whole lot with a single event each call. nSeqEvento is left at its default so
    // that EnviarEvento fills it in. An empty xJust is sent as is, which lets a test provoke the
    // schema refusal.
    static void Manifestar(TFiscalNFe& nfe, const std::string& chave, TTpEvento tipo, const std::string& xJust = {}) {
        auto& lote = nfe.EventoNFe();
        // Without clearing, a second call would send the previous event again in the same lot.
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
};

} // namespace

TEST_F(EventosSimulador, QuatroManifestacoesRegistradasEDocumentoCompletoPelaChave) {
    const auto chaves = Gerar(4);
    ASSERT_EQ(chaves.size(), 4u);
    TFiscalNFe nfe;
    Configurar(nfe);
    // Only the "operation not performed" type carries a justification; the other three go with an
    // empty xJust.
    const std::pair<TTpEvento, const char*> tipos[] = {{teManifDestCiencia, ""},
                                                       {teManifDestConfirmacao, ""},
                                                       {teManifDestDesconhecimento, ""},
                                                       {teManifDestOperNaoRealizada, "Mercadoria nao foi entregue"}};
    for (size_t i = 0; i < 4; ++i) {
        const auto [tipo, xJust] = tipos[i];
        SCOPED_TRACE(TpEventoToStr(tipo));
        Manifestar(nfe, chaves[i], tipo, xJust);
        // The lot id starts at 1. It also becomes the prefix of the request and response files
        // checked below, e.g. 1-ped-eve.xml and 1-eve.xml.
        const int64_t idLote = static_cast<int64_t>(i) + 1;
        // EventoNFe is updated in place with the returned data, so ev below sees both the
        // filled-in request fields and RetInfEvento.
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
        // The Id is "ID", then the event type, then the 44-character key, then the two-digit
        // sequence. The saved file takes the same string without "ID".
        EXPECT_EQ(ev.InfEvento.id, "ID" + TpEventoToStr(tipo) + chaves[i] + "01");
        EXPECT_EQ(ev.RetInfEvento.cStat, 135);
        EXPECT_EQ(ev.RetInfEvento.nProt.size(), 15u);
        // O procEventoNFe gravado: nome pelo Id, esquema da autoridade, assinatura que confere.
        const fs::path arquivo = ev.RetInfEvento.NomeArquivo;
        EXPECT_EQ(arquivo, app / "Docs" / (TpEventoToStr(tipo) + chaves[i] + "01-procEventoNFe.xml"));
        const std::string proc = LerTexto(arquivo);
        ASSERT_FALSE(proc.empty());
        EXPECT_TRUE(proc.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?><procEventoNFe versao=\"1.00\""));
        EXPECT_EQ(teste::ValidarElemento(proc, "procEventoNFe", "procEventoNFe_v1.00.xsd"), "");
        EXPECT_TRUE(teste::AssinaturaConfere(proc, "http://www.portalfiscal.inf.br/nfe"));
        // The per-event return copied into the lot must be identical to the one in the service
        // response.
        EXPECT_EQ(ev.RetInfEvento.XML, ret.retEvento[0].RetInfEvento.XML);
        EXPECT_NE(ev.RetInfEvento.XML.find("<nProt>" + ev.RetInfEvento.nProt + "</nProt>"), std::string::npos);
        // Pedido e resposta gravados com o idLote como prefixo.
        const std::string pedido = LerTexto(app / "Docs" / (std::to_string(idLote) + "-ped-eve.xml"));
        EXPECT_NE(pedido.find("<idLote>" + std::to_string(idLote) + "</idLote>"), std::string::npos);
        EXPECT_NE(pedido.find("<Signature"), std::string::npos);
        EXPECT_NE(LerTexto(app / "Docs" / (std::to_string(idLote) + "-eve.xml")).find("<retEnvEvento"),
                  std::string::npos);
    }
    // O envelope foi NF-e 4.00: sem cabeçalho SOAP, com a ação do NFeRecepcaoEvento4.
    EXPECT_NE(sim->Admin("GET", "log?desde=0").corpo.find("NFeRecepcaoEvento4/nfeRecepcaoEvento"), std::string::npos)
        << sim->Admin("GET", "log?desde=0").corpo;

    // Depois da ciência, a nota inteira sai pela chave.
    ASSERT_TRUE(nfe.DistribuicaoDFePorChaveNFe(35, kEmpresa, chaves[0]));
    // Distribution by key only returns the full nfeProc (cStat 138, one docZip) after the ciência
    // registered for chaves[0] in the loop above.
    const auto& dist = nfe.WebServices().DistribuicaoDFe().retDistDFeInt();
    EXPECT_EQ(dist.cStat, 138);
    ASSERT_EQ(dist.docZip.size(), 1u);
    EXPECT_EQ(dist.docZip[0].schema, schprocNFe);
    EXPECT_NE(dist.docZip[0].XML.find("<nfeProc"), std::string::npos);
}

TEST_F(EventosSimulador, LoteComDoisEventosAssinadosUmAUm) {
    const auto chaves = Gerar(2);
    ASSERT_EQ(chaves.size(), 2u);
    TFiscalNFe nfe;
    Configurar(nfe);
    Manifestar(nfe, chaves[0], teManifDestCiencia);
    // Copied from the first event, so the second differs only in the key. Both therefore go out
    // with the same type, date and sequence.
    TInfEventoCollectionItem segundo = nfe.EventoNFe().Evento[0];
    // Mesmo tipo: o detalhe de todos os eventos do lote é conferido pelo esquema do último tipo.
    segundo.InfEvento.chNFe = chaves[1];
    nfe.EventoNFe().Evento.push_back(segundo);
    ASSERT_TRUE(nfe.EnviarEvento(12));
    const std::string pedido = LerTexto(app / "Docs" / "12-ped-eve.xml");
    // The request holding two events still has to validate against envEvento as a whole, with each
    // event carrying its own signature.
    EXPECT_EQ(teste::ValidarElemento(pedido, "envEvento", "envEvento_v1.00.xsd"), "");
    for (const auto& ev : nfe.EventoNFe().Evento) {
        SCOPED_TRACE(ev.InfEvento.chNFe);
        EXPECT_EQ(ev.RetInfEvento.cStat, 135);
        const std::string proc = LerTexto(ev.RetInfEvento.NomeArquivo);
        EXPECT_NE(proc.find("<chNFe>" + ev.InfEvento.chNFe + "</chNFe>"), std::string::npos);
        EXPECT_EQ(teste::ValidarElemento(proc, "procEventoNFe", "procEventoNFe_v1.00.xsd"), "");
        EXPECT_TRUE(teste::AssinaturaConfere(proc, "http://www.portalfiscal.inf.br/nfe"));
    }
    // Each event in the lot gets its own protocol number.
    EXPECT_NE(nfe.EventoNFe().Evento[0].RetInfEvento.nProt, nfe.EventoNFe().Evento[1].RetInfEvento.nProt);
}

// The detail schema requires xJust for this type, so EnviarEvento throws before any request is
// built or sent.
TEST_F(EventosSimulador, NaoRealizadaSemJustificativaParaNoEsquemaDoDetalheSemTrafego) {
    const auto chaves = Gerar(1);
    TFiscalNFe nfe;
    Configurar(nfe);
    Manifestar(nfe, chaves[0], teManifDestOperNaoRealizada);
    try {
        nfe.EnviarEvento(9);
        FAIL() << "deveria recusar";
    } catch (const EFiscalNFeException& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("Falha na validação dos dados do Evento: ")) << e.what();
        EXPECT_NE(std::string(e.what()).find("xJust"), std::string::npos) << e.what();
    }
    EXPECT_EQ(RequisicoesRegistradas(), 0u) << "nenhuma requisição deveria chegar ao simulador";
    // Nothing is written to Docs either, so the refusal happens before the request file is saved.
    EXPECT_FALSE(fs::exists(app / "Docs" / "9-ped-eve.xml"));
    // After the exception the component goes back to stIdle, so it can send again.
    EXPECT_EQ(nfe.Status(), stIdle);
}

TEST_F(EventosSimulador, CertificadoVencidoRecusadoAntesDeQualquerTrafego) {
    const auto chaves = Gerar(1);
    TFiscalNFe nfe;
    // Configurar with "vencido" loads an expired certificate; the expiry check runs before any
    // connection is made.
    Configurar(nfe, "vencido");
    Manifestar(nfe, chaves[0], teManifDestCiencia);
    try {
        nfe.EnviarEvento(3);
        FAIL() << "deveria recusar";
    } catch (const EFiscalDFeException& e) {
        // A chamada de evento não tem primeira linha própria: a mensagem começa na quebra de linha.
        EXPECT_TRUE(std::string(e.what()).starts_with("\r\nData de Validade do Certificado já expirou: ")) << e.what();
    }
    EXPECT_EQ(RequisicoesRegistradas(), 0u);
}

TEST_F(EventosSimulador, LoteRejeitadoLancaComOMotivoEDeixaARespostaLegivel) {
    const auto chaves = Gerar(1);
    // Um pacote de esquemas local mais frouxo que o da autoridade deixa passar a justificativa
    // curta; o serviço rejeita o lote inteiro.
    const fs::path esquemas = app / "Schemas" / "NFe";
    fs::create_directories(esquemas);
    for (const auto& e : fs::directory_iterator(teste::EsquemasNFe() / "Schemas" / "NFe"))
        fs::copy_file(e.path(), esquemas / e.path().filename());
    std::string det = LerTexto(esquemas / "e210240_v1.00.xsd");
    // The assert makes the test fail loudly if the authority's schema no longer has this
    // restriction, instead of silently testing nothing.
    const auto p = det.find("<xs:minLength value=\"15\"/>");
    ASSERT_NE(p, std::string::npos);
    det.replace(p, 27, "<xs:minLength value=\"1\"/>");
    // Rewritten in binary with truncation, so the file is exactly the edited text.
    std::ofstream(esquemas / "e210240_v1.00.xsd", std::ios::binary | std::ios::trunc) << det;

    TFiscalNFe nfe;
    Configurar(nfe);
    // Only this component uses the loosened copy, so local validation passes with a 5-character
    // xJust while the simulator still applies the real rule.
    nfe.Configuracoes().Arquivos().PathSchemas(esquemas.string());
    Manifestar(nfe, chaves[0], teManifDestOperNaoRealizada, "curta");
    try {
        nfe.EnviarEvento(5);
        FAIL() << "deveria rejeitar";
    } catch (const EFiscalNFeException& e) {
        // The exception message is "Rejeicao: " followed by the lot's xMotivo.
        EXPECT_EQ(std::string(e.what()), "Rejeicao: Falha no schema XML. xJust deve ter de 15 a 255 caracteres");
    }
    const auto& env = nfe.WebServices().EnvEvento();
    // A rejected lot brings no retEvento, so the lot's event keeps cStat 0 and no file name. The
    // response is still saved in 5-eve.xml for inspection.
    EXPECT_EQ(env.EventoRetorno().cStat, 215);
    EXPECT_TRUE(env.EventoRetorno().retEvento.empty());
    EXPECT_EQ(nfe.EventoNFe().Evento[0].RetInfEvento.cStat, 0);
    EXPECT_TRUE(nfe.EventoNFe().Evento[0].RetInfEvento.NomeArquivo.empty());
    EXPECT_NE(LerTexto(app / "Docs" / "5-eve.xml").find("<cStat>215</cStat>"), std::string::npos);
}

// The parameter pairs a CT-e layout version with the name of its schema folder, such as "v4.00".
class EventosCTeSimulador : public EventosSimulador,
                            public ::testing::WithParamInterface<std::pair<TVersaoCTe, const char*>> {};

TEST_P(EventosCTeSimulador, DesacordoRegistrado) {
    if (teste::EsquemasCTe().empty())
        GTEST_SKIP() << "esquemas do CT-e ausentes: defina QUENVAR_SCHEMAS_CTE";
    const auto [versao, pasta] = GetParam();
    const std::vector<std::string> chaves = GerarCTeAtendidos(6);
    ASSERT_FALSE(chaves.empty());
    TFiscalCTe cte;
    Configurar(cte);
    cte.Configuracoes().Geral().VersaoDF = versao;
    // Na 3.00, a UF configurada 51 (MT) troca o prefixo do envelope para "soap".
    if (versao == TVersaoCTe::ve300)
        cte.Configuracoes().WebServices().UF("MT");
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
    // CT-e 4.00 uses a three-digit sequence in the Id and the file name, while 3.00 uses two
    // digits.
    const std::string seq = versao == TVersaoCTe::ve400 ? "001" : "01";
    EXPECT_EQ(ev.InfEvento.id, "ID610110" + chaves[0] + seq);
    EXPECT_EQ(ev.InfEvento.nSeqEvento, 1);
    const std::string proc = LerTexto(ev.RetInfEvento.NomeArquivo);
    EXPECT_EQ(fs::path(ev.RetInfEvento.NomeArquivo).filename(), "610110" + chaves[0] + seq + "-procEventoCTe.xml");
    // substr(1) drops the leading "v", so "v4.00" becomes the versao attribute "4.00".
    EXPECT_NE(proc.find("<procEventoCTe versao=\"" + std::string(pasta).substr(1) + "\""), std::string::npos) << proc;
    EXPECT_TRUE(teste::AssinaturaConfere(proc, "http://www.portalfiscal.inf.br/cte"));
    std::string erro;
    // Validates against procEventoCTe_v4.00.xsd or procEventoCTe_v3.00.xsd inside the folder of
    // that version.
    EXPECT_TRUE(cte.SSL().Validar(
        proc, (teste::EsquemasCTe() / pasta / ("procEventoCTe_" + std::string(pasta) + ".xsd")).string(), erro))
        << erro;
    const std::string pedido = LerTexto(app / "Docs" / "1-ped-eve.xml");
    EXPECT_NE(pedido.find("<detEvento versaoEvento=\"" + std::string(pasta).substr(1) + "\">"), std::string::npos);
    // 3.00 com o cabeçalho cteCabecMsg (cUF da UF configurada); 4.00 sem cabeçalho, no serviço V4.
    const std::string log = sim->Admin("GET", "log?desde=0").corpo;
    // EnvelopeSoap returns the exact text sent, so its prefix and suffix can be compared byte for
    // byte.
    const std::string& envelope = env.EnvelopeSoap();
    const std::string declaracao = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    const std::string atributos = "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                                  "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" ";
    if (versao == TVersaoCTe::ve400) {
        EXPECT_NE(log.find("CTeRecepcaoEventoV4/cteRecepcaoEvento"), std::string::npos) << log;
        EXPECT_TRUE(
            envelope.starts_with(declaracao + "<soap12:Envelope " + atributos +
                                 "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Body><cteDadosMsg "
                                 "xmlns=\"http://www.portalfiscal.inf.br/cte/wsdl/CTeRecepcaoEventoV4\"><eventoCTe "))
            << envelope;
    } else {
        EXPECT_NE(log.find("CteRecepcaoEvento/cteRecepcaoEvento"), std::string::npos) << log;
        EXPECT_TRUE(envelope.starts_with(
            declaracao + "<soap:Envelope " + atributos +
            "xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Header><cteCabecMsg "
            "xmlns=\"http://www.portalfiscal.inf.br/cte/wsdl/CteRecepcaoEvento\"><cUF>51</cUF><versaoDados>3.00"
            "</versaoDados></cteCabecMsg></soap:Header><soap:Body><cteDadosMsg "
            "xmlns=\"http://www.portalfiscal.inf.br/cte/wsdl/CteRecepcaoEvento\"><eventoCTe "))
            << envelope;
    }
    // The closing tags must use the same prefix as the opening ones: soap12 in 4.00, soap in 3.00.
    EXPECT_TRUE(envelope.ends_with("</eventoCTe></cteDadosMsg></" +
                                   std::string(versao == TVersaoCTe::ve400 ? "soap12" : "soap") + ":Body></" +
                                   std::string(versao == TVersaoCTe::ve400 ? "soap12" : "soap") + ":Envelope>"));
}

// The name generator reads the character after the "v" of the folder: '4' gives CTe400, anything
// else CTe300.
INSTANTIATE_TEST_SUITE_P(Versoes, EventosCTeSimulador,
                         ::testing::Values(std::pair{TVersaoCTe::ve400, "v4.00"},
                                           std::pair{TVersaoCTe::ve300, "v3.00"}),
                         [](const auto& caso) { return caso.param.second[1] == '4' ? "CTe400" : "CTe300"; });
