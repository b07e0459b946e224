// SPDX-License-Identifier: Apache-2.0
// Texto exato do envEvento e do eventoCTe gerados, com os alertas que não impedem a geração.
#include "dfe/eventos/EventoCTe.h"
#include "dfe/eventos/EventoNFe.h"
#include "dfe/eventos/FusoHorario.h"

#include <gtest/gtest.h>

using namespace quenvar::dfe;

namespace {

// Checks the exact XML that TEventoNFe and TEventoCTe produce from their event lists, and the
// alerts GerarXML collects in Gerador.ListaDeAlertas. GerarXML returns false when a field raises
// an alert, yet it still writes the document, so tests inspect the XML after a false result. SetUp
// clears the process time-zone configuration and fixes the clock offset at -180 minutes, which is
// why each dhEvento ends in -03:00. Manifestacao builds a production item with body 91, sequence 1
// and a fixed date.
constexpr const char* kChave = "35241211444777000161550010000012341123456780";
constexpr const char* kChaveSerie920 = "35241211444777000161559200000012341123456786";
constexpr const char* kChaveCTe = "35241211444777000161570010000043211876543212";
constexpr const char* kEmpresa = "11222333000181";

class Geracao : public ::testing::Test {
protected:
    void SetUp() override {
        DefinirTimeZoneProcesso({});
        DefinirRelogioFuso([] { return -180; });
    }
    void TearDown() override { DefinirRelogioFuso({}); }

    // cOrgao is called as a setter here; tests that pass 0 later let the body be taken from the
    // key.
    static TInfEventoCollectionItem Manifestacao(TTpEvento tipo, const std::string& chave = kChave) {
        TInfEventoCollectionItem item;
        item.InfEvento.cOrgao(91);
        item.InfEvento.tpAmb = taProducao;
        item.InfEvento.CNPJ = kEmpresa;
        item.InfEvento.chNFe = chave;
        item.InfEvento.dhEvento = {2026, 12, 15, 10, 20, 30, 0};
        item.InfEvento.tpEvento = tipo;
        item.InfEvento.nSeqEvento = 1;
        return item;
    }
};

// True when any collected alert contains the fragment, so tests need not match the full alert
// text.
bool TemAlerta(const TGerador& g, const std::string& trecho) {
    for (const auto& a : g.ListaDeAlertas)
        if (a.find(trecho) != std::string::npos)
            return true;
    return false;
}

} // namespace

// xJust is filled on purpose: the science event must not output it. The Id joins ID, the six-digit
// event type, the 44-character key and the two-digit sequence, 2+6+44+2 = 54 characters, and
// GerarXML stores it back in InfEvento.id.
TEST_F(Geracao, CienciaTextoExato) {
    TEventoNFe lote;
    lote.idLote = 1;
    lote.Versao = "1.00";
    lote.Evento.push_back(Manifestacao(teManifDestCiencia));
    lote.Evento[0].InfEvento.detEvento.xJust = "nao deve sair na ciencia";
    EXPECT_TRUE(lote.GerarXML()) << lote.Gerador.ListaDeAlertas.at(0);
    const std::string id = std::string("ID210210") + kChave + "01";
    EXPECT_EQ(id.size(), 54u);
    EXPECT_EQ(lote.XML(), "<envEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><idLote>1</idLote>"
                          "<evento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><infEvento Id=\"" +
                              id + "\"><cOrgao>91</cOrgao><tpAmb>1</tpAmb><CNPJ>11222333000181</CNPJ><chNFe>" + kChave +
                              "</chNFe><dhEvento>2026-12-15T10:20:30-03:00</dhEvento><tpEvento>210210</tpEvento>"
                              "<nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\">"
                              "<descEvento>Ciencia da Operacao</descEvento></detEvento></infEvento></evento>"
                              "</envEvento>");
    EXPECT_EQ(lote.Evento[0].InfEvento.id, id);
}

// Without a justification the event still writes an empty xJust and raises "Nenhum valor
// informado". On the second run the accents are removed, & becomes &amp; and the double space
// collapses to one.
TEST_F(Geracao, NaoRealizadaSemJustificativaGeraElementoVazioComAlerta) {
    TEventoNFe lote;
    lote.idLote = 7;
    lote.Versao = "1.00";
    lote.Evento.push_back(Manifestacao(teManifDestOperNaoRealizada));
    EXPECT_FALSE(lote.GerarXML());
    EXPECT_NE(lote.XML().find("<descEvento>Operacao nao Realizada</descEvento><xJust/></detEvento>"), std::string::npos)
        << lote.XML();
    EXPECT_TRUE(TemAlerta(lote.Gerador, "Nenhum valor informado"));
    // Com justificativa: acentos retirados e entidades codificadas.
    lote.Evento[0].InfEvento.detEvento.xJust = "Devolução & troca  da mercadoria";
    EXPECT_TRUE(lote.GerarXML());
    EXPECT_NE(lote.XML().find("<xJust>Devolucao &amp; troca da mercadoria</xJust>"), std::string::npos) << lote.XML();
}

// With an empty CNPJ the author is the emitter document taken from the key. For a series 920 key
// in a non-manifestation event, the author is a CPF: the last 11 digits of the CNPJ, 22333000181
// from 11222333000181. For a manifestation the CNPJ is kept as given.
TEST_F(Geracao, AutorPorCNPJOuCPFEAlertasQueNaoImpedem) {
    // Sem CNPJ no evento: o emitente da chave.
    auto ev = Manifestacao(teManifDestConfirmacao).InfEvento;
    ev.CNPJ.clear();
    EXPECT_EQ(CNPJCPFDoEventoNFe(ev), "11444777000161");
    // Série 910-969 em evento que não é manifestação: CPF com os 11 últimos dígitos.
    ev = Manifestacao(teCCe, kChaveSerie920).InfEvento;
    EXPECT_EQ(CNPJCPFDoEventoNFe(ev), "22333000181");
    ev.tpEvento = teManifDestCiencia;
    EXPECT_EQ(CNPJCPFDoEventoNFe(ev), kEmpresa);

    TEventoNFe lote;
    lote.Versao = "1.00";
    lote.idLote = 2;
    // The key has 43 characters, so both the Id and the key raise alerts. The punctuated CNPJ goes
    // out as digits only, and cOrgao(0) makes the body come from the key, giving 35 here.
    lote.Evento.push_back(Manifestacao(teManifDestCiencia, "3524121144477700016155001000001234112345678"));
    lote.Evento[0].InfEvento.CNPJ = "11.222.333/0001-99";
    lote.Evento[0].InfEvento.cOrgao(0); // órgão da chave
    EXPECT_FALSE(lote.GerarXML());
    EXPECT_TRUE(TemAlerta(lote.Gerador, "ID de Evento inválido"));
    EXPECT_TRUE(TemAlerta(lote.Gerador, "Chave de NFe inválida"));
    EXPECT_TRUE(TemAlerta(lote.Gerador, "Conteúdo inválido"));
    EXPECT_NE(lote.XML().find("<cOrgao>35</cOrgao><tpAmb>1</tpAmb><CNPJ>11222333000199</CNPJ>"), std::string::npos);
    // Um documento de outro tamanho não escreve nem CNPJ nem CPF.
    lote.Evento[0].InfEvento.CNPJ = "123";
    lote.GerarXML();
    EXPECT_EQ(lote.XML().find("<CNPJ>"), std::string::npos);
    EXPECT_EQ(lote.XML().find("<CPF>"), std::string::npos);
}

// Two identical items are pushed but only Evento[0] goes into eventoCTe. The same object is then
// regenerated under several versions: VersaoDF follows Versao, 4.00 pads the sequence in the Id to
// three digits, and 2.00 drops the UTC offset from dhEvento.
TEST_F(Geracao, EventoCTePorVersao) {
    TEventoCTe ev;
    ev.idLote = 1;
    TInfEventoCTeCollectionItem item;
    item.InfEvento.chCTe = kChaveCTe;
    item.InfEvento.CNPJ = kEmpresa;
    item.InfEvento.tpAmb = taProducao;
    item.InfEvento.tpEvento = tePrestDesacordo;
    item.InfEvento.nSeqEvento = 1;
    item.InfEvento.dhEvento = {2026, 12, 15, 10, 20, 30, 0};
    item.InfEvento.detEvento.xOBS = "Servico nao contratado pelo tomador";
    ev.Evento.push_back(item);
    ev.Evento.push_back(item); // só o primeiro é gerado

    ev.Versao = "3.00";
    // cOrgao was never set, yet 35 is written, taken from the key.
    EXPECT_TRUE(ev.GerarXML()) << ev.Gerador.ListaDeAlertas.at(0);
    const std::string id3 = std::string("ID610110") + kChaveCTe + "01";
    EXPECT_EQ(ev.XML, "<eventoCTe xmlns=\"http://www.portalfiscal.inf.br/cte\" versao=\"3.00\"><infEvento Id=\"" + id3 +
                          "\"><cOrgao>35</cOrgao><tpAmb>1</tpAmb><CNPJ>11222333000181</CNPJ><chCTe>" + kChaveCTe +
                          "</chCTe><dhEvento>2026-12-15T10:20:30-03:00</dhEvento><tpEvento>610110</tpEvento>"
                          "<nSeqEvento>1</nSeqEvento><detEvento versaoEvento=\"3.00\"><evPrestDesacordo>"
                          "<descEvento>Prestacao do Servico em Desacordo</descEvento><indDesacordoOper>1"
                          "</indDesacordoOper><xObs>Servico nao contratado pelo tomador</xObs></evPrestDesacordo>"
                          "</detEvento></infEvento></eventoCTe>");
    EXPECT_EQ(ev.VersaoDF, TVersaoCTe::ve300);

    // 4.00: sequência com três dígitos no Id, como o esquema 4.00 pede.
    ev.Versao = "4.00";
    EXPECT_TRUE(ev.GerarXML());
    EXPECT_EQ(ev.VersaoDF, TVersaoCTe::ve400);
    EXPECT_EQ(ev.Evento[0].InfEvento.id, std::string("ID610110") + kChaveCTe + "001");
    EXPECT_NE(ev.XML.find("versao=\"4.00\"><infEvento"), std::string::npos);
    EXPECT_NE(ev.XML.find("<detEvento versaoEvento=\"4.00\">"), std::string::npos);

    // 2.00: sem o deslocamento UTC.
    ev.Versao = "2.00";
    ev.GerarXML();
    EXPECT_NE(ev.XML.find("<dhEvento>2026-12-15T10:20:30</dhEvento>"), std::string::npos) << ev.XML;

    // Sem CNPJ: nem CNPJ nem CPF; observação curta: só alerta.
    ev.Versao = "4.00";
    ev.Evento[0].InfEvento.CNPJ.clear();
    ev.Evento[0].InfEvento.detEvento.xOBS = "curta";
    EXPECT_FALSE(ev.GerarXML());
    EXPECT_EQ(ev.XML.find("<CNPJ>"), std::string::npos);
    EXPECT_EQ(ev.XML.find("<CPF>"), std::string::npos);
    EXPECT_NE(ev.XML.find("<xObs>curta</xObs>"), std::string::npos);
    EXPECT_TRUE(TemAlerta(ev.Gerador, "Tamanho menor que o mínimo permitido"));
}

// For EPEC the body depends on the two-character prefix of the key, as the table lists: 0 for 30,
// and 35 for a non-numeric prefix. For other event types the body also comes from the key (35
// here) until it is set explicitly.
TEST(InfEventoCTe, OrgaoDoEPECPelaUFDaChave) {
    TInfEventoCTe ev;
    ev.tpEvento = teEPEC;
    const std::pair<const char*, int> casos[] = {{"31", 35}, {"53", 35}, {"00", 35}, {"26", 43},
                                                 {"51", 43}, {"35", 43}, {"30", 0},  {"xx", 35}};
    for (const auto& [uf, orgao] : casos) {
        ev.chCTe = std::string(uf) + "241211444777000161570010000043211876543212";
        EXPECT_EQ(ev.cOrgao(), orgao) << uf;
    }
    ev.tpEvento = tePrestDesacordo;
    ev.chCTe = kChaveCTe;
    EXPECT_EQ(ev.cOrgao(), 35);
    ev.cOrgao(43);
    EXPECT_EQ(ev.cOrgao(), 43);
}
