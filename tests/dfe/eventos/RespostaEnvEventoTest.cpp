// SPDX-License-Identifier: Apache-2.0
// Tratamento da resposta do lote de eventos da NF-e: associação pela chave, eventos rejeitados,
// itens sem evento e a gravação do procEventoNFe.
#include "dfe/eventos/NFeEnvEvento.h"
#include "dfe/nfe/FiscalNFe.h"
#include "dfe/nfe/WebServicesNFe.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

using namespace quenvar::dfe;
namespace fs = std::filesystem;

namespace {

// Feeds ready-made replies to TNFeEnvEvento::TratarResposta and checks how each retEvento item is
// matched to the events in the TFiscalNFe lot and what gets stored or written. The fixture fills
// the lot with events for kA and kB and builds a signed request holding both. It also points
// saving at a fresh temporary folder and schemas at the installed tree, where the procEventoNFe
// version is looked up. TEnvEventoRoteirizado sets the request and raw reply fields directly
// before calling TratarResposta, so no network or signing is involved.
constexpr const char* kA = "35241211444777000161550010000012341123456780";
constexpr const char* kB = "35241211444777000161550010000043211876543210";

// A chamada com a resposta e o pedido assinado dados prontos (sem rede).
class TEnvEventoRoteirizado : public TNFeEnvEvento {
public:
    using TNFeEnvEvento::TNFeEnvEvento;
    // Wraps the reply in a SOAP 1.2 envelope and result element, then returns what TratarResposta
    // returns.
    bool Responder(const std::string& pedidoAssinado, const std::string& resposta) {
        FPDadosMsg = pedidoAssinado;
        FPRetornoWS =
            "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body>"
            "<nfeRecepcaoEventoNFResult xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeRecepcaoEvento4\">" +
            resposta + "</nfeRecepcaoEventoNFResult></soap:Body></soap:Envelope>";
        return TratarResposta();
    }
};

// SignedInfo carries the key from position 40, its last four characters, so a saved file shows
// which event it holds; kB gives S3210.
std::string EventoAssinado(const std::string& chave) {
    return "<evento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><infEvento Id=\"ID210210" + chave +
           "01\"><chNFe>" + chave +
           "</chNFe></infEvento><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">"
           "<SignedInfo>S" +
           chave.substr(40) +
           "</SignedInfo><SignatureValue>V</SignatureValue><KeyInfo>K</KeyInfo>"
           "</Signature></evento>";
}

// Only cStat 135 gets a protocol number; other codes leave nProt empty, and xMotivo is M followed
// by the code.
std::string Item(const std::string& chave, int cStat) {
    return "<retEvento versao=\"1.00\"><infEvento><tpAmb>1</tpAmb><cStat>" + std::to_string(cStat) +
           "</cStat><xMotivo>M" + std::to_string(cStat) + "</xMotivo><chNFe>" + chave +
           "</chNFe><tpEvento>210210</tpEvento><dhRegEvento>2026-12-15T10:00:00-03:00</dhRegEvento><nProt>" +
           (cStat == 135 ? "891260000000001" : "") + "</nProt></infEvento></retEvento>";
}

// The batch status defaults to 128, and the items are placed after the batch xMotivo.
std::string Lote(const std::string& itens, int cStat = 128) {
    return "<retEnvEvento versao=\"1.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><idLote>1</idLote><tpAmb>1"
           "</tpAmb><verAplic>AN</verAplic><cOrgao>91</cOrgao><cStat>" +
           std::to_string(cStat) + "</cStat><xMotivo>Lote</xMotivo>" + itens + "</retEnvEvento>";
}

class RespostaEnvEvento : public ::testing::Test {
protected:
    void SetUp() override {
        std::string modelo = (fs::temp_directory_path() / "quenvar-resp-XXXXXX").string();
        pasta = ::mkdtemp(modelo.data());
        nfe.Configuracoes().Arquivos().PathSalvar(pasta.string());
        // A versão do procEventoNFe vem da tabela de serviços e dos esquemas instalados.
        const char* b = std::getenv("QUENVAR_BINARIOS");
        nfe.Configuracoes().Arquivos().PathSchemas(
            ((b ? fs::path(b) : fs::path(QUENVAR_BINARIOS)) / "esquemas" / "Schemas" / "NFe").string());
        for (const char* chave : {kA, kB}) {
            TInfEventoCollectionItem item;
            item.InfEvento.chNFe = chave;
            item.InfEvento.CNPJ = "11222333000181";
            item.InfEvento.tpEvento = teManifDestCiencia;
            item.InfEvento.nSeqEvento = 1;
            item.InfEvento.id = std::string("ID210210") + chave + "01";
            nfe.EventoNFe().Evento.push_back(item);
        }
        pedido = "<envEvento><idLote>1</idLote>" + EventoAssinado(kA) + EventoAssinado(kB) + "</envEvento>";
    }
    void TearDown() override { fs::remove_all(pasta); }

    TFiscalNFe nfe;
    // Bound to nfe, so it reads and updates nfe's event lot; members are built in declaration
    // order, so nfe exists first.
    TEnvEventoRoteirizado chamada{nfe};
    fs::path pasta;
    std::string pedido;
};

} // namespace

// Items are matched by key, not position: item 1 (kB) fills event 2, the item for an unknown key
// fills nothing, and event 1 stays at cStat 0 with no file. The file is named type + key +
// sequence + -procEventoNFe.xml and pairs request event 2 (S3210) with reply item 1. The name is
// copied to the matching retEvento entry, and the unmatched entry stays empty.
TEST_F(RespostaEnvEvento, AssociaPelaChaveEmQualquerOrdemEIgnoraItemSemEvento) {
    // O primeiro item responde ao segundo evento; um item de outra chave não casa com ninguém.
    const std::string outra = "35241211444777000161550010000099991000000019";
    ASSERT_TRUE(chamada.Responder(pedido, Lote(Item(kB, 135) + Item(outra, 135))));
    const auto& a = nfe.EventoNFe().Evento[0].RetInfEvento;
    const auto& b = nfe.EventoNFe().Evento[1].RetInfEvento;
    EXPECT_EQ(a.cStat, 0);
    EXPECT_TRUE(a.NomeArquivo.empty());
    EXPECT_EQ(b.cStat, 135);
    EXPECT_EQ(b.nProt, "891260000000001");
    // O procEventoNFe junta o 2º evento do pedido com o 1º item da resposta.
    const fs::path arq = b.NomeArquivo;
    EXPECT_EQ(arq.filename(), std::string("210210") + kB + "01-procEventoNFe.xml");
    std::ifstream in(arq);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_NE(s.str().find("<SignedInfo>S3210</SignedInfo>"), std::string::npos) << s.str();
    EXPECT_NE(s.str().find(std::string("<retEvento versao=\"1.00\"><infEvento><tpAmb>1</tpAmb><cStat>135")),
              std::string::npos);
    EXPECT_EQ(chamada.EventoRetorno().retEvento[0].RetInfEvento.NomeArquivo, b.NomeArquivo);
    EXPECT_FALSE(b.XML.empty());
    EXPECT_TRUE(chamada.EventoRetorno().retEvento[1].RetInfEvento.NomeArquivo.empty());
}

// A rejected event (573) in a processed lot still gets cStat and xMotivo copied to the lot event,
// but no XML is kept and no file is written.
TEST_F(RespostaEnvEvento, EventoRejeitadoNoLoteProcessadoNaoGravaNemGuardaXML) {
    ASSERT_TRUE(chamada.Responder(pedido, Lote(Item(kA, 573))));
    const auto& a = nfe.EventoNFe().Evento[0].RetInfEvento;
    EXPECT_EQ(chamada.EventoRetorno().retEvento[0].RetInfEvento.cStat, 573);
    EXPECT_EQ(a.cStat, 573);
    EXPECT_EQ(a.xMotivo, "M573");
    EXPECT_TRUE(a.XML.empty());
    EXPECT_TRUE(chamada.EventoRetorno().retEvento[0].RetInfEvento.XML.empty());
    EXPECT_TRUE(a.NomeArquivo.empty());
    EXPECT_TRUE(fs::is_empty(pasta));
}

// With Salvar off the procEventoNFe text, starting with the XML declaration, is still stored in
// the event, but no file is written.
TEST_F(RespostaEnvEvento, SemSalvarNaoGravaMasGuardaOXML) {
    nfe.Configuracoes().Arquivos().Salvar = false;
    ASSERT_TRUE(chamada.Responder(pedido, Lote(Item(kA, 135))));
    const auto& a = nfe.EventoNFe().Evento[0].RetInfEvento;
    EXPECT_TRUE(a.NomeArquivo.empty());
    EXPECT_TRUE(a.XML.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?><procEventoNFe")) << a.XML;
    EXPECT_TRUE(fs::is_empty(pasta));
}

// Batch status 215 makes TratarResposta return false with cStat and Msg taken from the batch;
// there are no items, so event 1 stays at 0.
TEST_F(RespostaEnvEvento, LoteNaoProcessadoDevolveFalsoComOMotivo) {
    EXPECT_FALSE(chamada.Responder(pedido, Lote("", 215)));
    EXPECT_EQ(chamada.cStat, 215);
    EXPECT_EQ(chamada.Msg(), "Lote");
    EXPECT_EQ(nfe.EventoNFe().Evento[0].RetInfEvento.cStat, 0);
}
