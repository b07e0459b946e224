// SPDX-License-Identifier: Apache-2.0
// Peças das chamadas de evento: corte do lote, detalhe para o esquema, documento processado e log.
#include "dfe/eventos/MontagemEvento.h"

#include "dfe/eventos/LogEvento.h"

#include <gtest/gtest.h>

using namespace quenvar::dfe;

namespace {

// Tests the string helpers used to build event calls. CortarEventos splits a signed lot into
// single events, and DetalheEventoNFe and DetalheEventoCTe extract the detail part for schema
// validation. MontarProcEventoNFe and MontarProcEventoCTe pair one request event with one response
// item by position, and MsgLogEvento formats the log text. Evento builds one signed NF-e event
// whose SignedInfo, SignatureValue and KeyInfo carry the given tag, so each piece can be traced
// into the output.
std::string Evento(const std::string& id, const std::string& assinatura) {
    return "<evento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><infEvento Id=\"" + id +
           "\"><cOrgao>91</cOrgao><detEvento versao=\"1.00\"><descEvento>Ciencia da Operacao</descEvento>"
           "</detEvento></infEvento><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>S" +
           assinatura + "</SignedInfo><SignatureValue>V" + assinatura + "</SignatureValue><KeyInfo>K" + assinatura +
           "</KeyInfo></Signature></evento>";
}

} // namespace

// Text after the last delimiter is dropped, leaving two pieces that each end with it. The NF-e
// detail gets version and namespace attributes. The CT-e detail is the inner evPrestDesacordo
// element with an XML declaration and the CT-e namespace, and the whitespace between its tags is
// removed.
TEST(MontagemEvento, CorteDoLoteEDetalheComVersaoEXmlns) {
    const std::string lote = Evento("ID1", "1") + Evento("ID2", "2") + "resto";
    const auto pedacos = CortarEventos(lote, "</evento>");
    ASSERT_EQ(pedacos.size(), 2u);
    EXPECT_EQ(pedacos[1], Evento("ID2", "2"));
    EXPECT_EQ(DetalheEventoNFe(pedacos[0], "1.00"),
              "<detEvento versao=\"1.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><descEvento>Ciencia da "
              "Operacao</descEvento></detEvento>");
    EXPECT_EQ(DetalheEventoCTe("<eventoCTe><infEvento><detEvento versaoEvento=\"4.00\"><evPrestDesacordo> "
                               "<descEvento>x</descEvento> </evPrestDesacordo></detEvento></infEvento></eventoCTe>",
                               "evPrestDesacordo"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><evPrestDesacordo xmlns=\"http://www.portalfiscal.inf.br/"
              "cte\"><descEvento>x</descEvento></evPrestDesacordo>");
}

// Positions are 1-based: the NF-e call pairs request event 2 with response item 1, and the CT-e
// call pairs event 1 with item 2. The copied event loses its xmlns but keeps its Signature; for
// CT-e the elements are renamed eventoCTe and retEventoCTe and carry the given version.
TEST(MontagemEvento, ProcEventoComOsItensDoPedidoEDaRespostaPelaPosicao) {
    const std::string pedido =
        "<envEvento><idLote>1</idLote>" + Evento("ID1", "1") + Evento("ID2", "2") + "</envEvento>";
    const std::string resposta = "<retEnvEvento><cStat>128</cStat><retEvento versao=\"1.00\"><infEvento Id=\"R1\">"
                                 "<cStat>135</cStat></infEvento></retEvento><retEvento versao=\"1.00\"><infEvento "
                                 "Id=\"R2\"><cStat>136</cStat></infEvento></retEvento></retEnvEvento>";
    EXPECT_EQ(MontarProcEventoNFe("1.00", pedido, 2, resposta, 1),
              "<procEventoNFe versao=\"1.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><evento versao=\"1.00\">"
              "<infEvento Id=\"ID2\"><cOrgao>91</cOrgao><detEvento versao=\"1.00\"><descEvento>Ciencia da Operacao"
              "</descEvento></detEvento></infEvento><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">"
              "<SignedInfo>S2</SignedInfo><SignatureValue>V2</SignatureValue><KeyInfo>K2</KeyInfo></Signature>"
              "</evento><retEvento versao=\"1.00\"><infEvento Id=\"R1\"><cStat>135</cStat></infEvento></retEvento>"
              "</procEventoNFe>");
    const std::string cte = MontarProcEventoCTe("4.00", pedido, 1, resposta, 2);
    EXPECT_TRUE(cte.starts_with("<procEventoCTe versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/cte\">"
                                "<eventoCTe versao=\"4.00\"><infEvento Id=\"ID1\">"));
    EXPECT_TRUE(cte.ends_with("</eventoCTe><retEventoCTe versao=\"4.00\"><infEvento Id=\"R2\"><cStat>136</cStat>"
                              "</infEvento></retEventoCTe></procEventoCTe>"));
}

// Each line ends with a space and CRLF, and Ambiente is 2 for homologation. Recebimento shows the
// item's registration time as dd/mm/yyyy hh:mm:ss. It is blank when that time is unset and missing
// when there are no items.
TEST(MontagemEvento, TextoDeLog) {
    std::vector<TRetEventoCollectionItem> itens(1);
    itens[0].RetInfEvento.dhRegEvento = {2026, 12, 5, 9, 8, 7, 0};
    EXPECT_EQ(MsgLogEvento("1.00", taHomologacao, "AN_1.5.0", 128, "Lote de evento processado", itens),
              "Versão Layout: 1.00 \r\nAmbiente: 2 \r\nVersão Aplicativo: AN_1.5.0 \r\nStatus Código: 128 \r\n"
              "Status Descrição: Lote de evento processado \r\nRecebimento: 05/12/2026 09:08:07 \r\n");
    itens[0].RetInfEvento.dhRegEvento = {};
    EXPECT_TRUE(MsgLogEvento("1.00", taProducao, "", 215, "x", itens).ends_with("Recebimento:  \r\n"));
    EXPECT_EQ(MsgLogEvento("1.00", taProducao, "", 215, "x", {}).find("Recebimento"), std::string::npos);
}
