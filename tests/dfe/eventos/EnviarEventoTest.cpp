// SPDX-License-Identifier: Apache-2.0
// EnviarEvento: conferências do lote e falhas na montagem da mensagem, todas antes de qualquer
// tráfego (a tabela aponta para um endereço que ninguém atende).
#include "dfe/Excecoes.h"
#include "dfe/cte/FiscalCTe.h"
#include "dfe/cte/WebServicesCTe.h"
#include "dfe/nfe/FiscalNFe.h"
#include "dfe/nfe/WebServicesNFe.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace quenvar::dfe;
namespace fs = std::filesystem;

namespace {

constexpr const char* kChave = "35241211444777000161550010000012341123456780";

// Prefers the QUENVAR_BINARIOS environment variable and falls back to the build-time macro of the
// same name; the NF-e schemas sit three folders below it.
fs::path EsquemasNFe() {
    const char* b = std::getenv("QUENVAR_BINARIOS");
    return (b ? fs::path(b) : fs::path(QUENVAR_BINARIOS)) / "esquemas" / "Schemas" / "NFe";
}

class EnviarEvento : public ::testing::Test {
protected:
    void SetUp() override {
        std::string modelo = (fs::temp_directory_path() / "quenvar-enviar-XXXXXX").string();
        // mkdtemp rewrites the trailing XXXXXX in place, so the template must be a writable
        // buffer; the folder is removed again in TearDown.
        pasta = ::mkdtemp(modelo.data());
        auto& cfg = nfe.Configuracoes();
        cfg.Arquivos().PathSalvar(pasta.string());
        cfg.Arquivos().PathSchemas(EsquemasNFe().string());
        cfg.Geral().SSLLib(libWinCrypt);
        // Params holds the service table as text: one section with a single RecepcaoEvento_4.00
        // URL on the discard port, so the lot checks run but nothing could answer.
        cfg.WebServices().Params = "[NFe_AN_H]\nRecepcaoEvento_4.00=https://127.0.0.1:9/evento\n";
    }
    void TearDown() override { fs::remove_all(pasta); }

    // Appends n identical manifestation events with the same key and CNPJ; nSeqEvento and tpAmb
    // are left at their defaults so tests can see what EnviarEvento fills in.
    void Adicionar(int n) {
        for (int i = 0; i < n; ++i) {
            TInfEventoCollectionItem item;
            item.InfEvento.chNFe = kChave;
            item.InfEvento.CNPJ = "11222333000181";
            item.InfEvento.tpEvento = teManifDestCiencia;
            item.InfEvento.dhEvento = {2026, 12, 15, 10, 0, 0, 0};
            nfe.EventoNFe().Evento.push_back(item);
        }
    }

    // Returns the what() text of an EFiscalDFeException thrown by f, or a fixed marker when
    // nothing is thrown, so messages can be compared with EXPECT_EQ; exceptions of other types
    // propagate.
    static std::string Mensagem(const std::function<void()>& f) {
        try {
            f();
        } catch (const EFiscalDFeException& e) {
            return e.what();
        }
        return "(nada lançado)";
    }

    TFiscalNFe nfe;
    fs::path pasta;
};

} // namespace

// The empty-lot check fires first; with 21 events the limit check fires, and the first event's
// sequence still being 0 shows the count is checked before any field is filled.
TEST_F(EnviarEvento, LoteVazioOuComMaisDeVinteEventos) {
    // The same call is caught here as EFiscalNFeException and in Mensagem as EFiscalDFeException,
    // so the test relies on the NF-e type deriving from the DFe one.
    EXPECT_THROW(nfe.EnviarEvento(1), EFiscalNFeException);
    EXPECT_EQ(Mensagem([&] { nfe.EnviarEvento(1); }), "ERRO: Nenhum Evento adicionado ao Lote");
    Adicionar(21);
    EXPECT_EQ(Mensagem([&] { nfe.EnviarEvento(1); }),
              "ERRO: Conjunto de Eventos transmitidos (máximo de 20) excedido. Quantidade atual: 21");
    EXPECT_EQ(nfe.EventoNFe().Evento[0].InfEvento.nSeqEvento, 0); // nada foi mexido
    EXPECT_TRUE(fs::is_empty(pasta));
}

TEST_F(EnviarEvento, FalhaAoAssinarSemCertificado) {
    Adicionar(1);
    // Lot id 4 is passed so the test can confirm it reaches EnvEvento().idLote before signing
    // fails.
    const std::string m = Mensagem([&] { nfe.EnviarEvento(4); });
    // The message must start with the fixed prefix and carry further text after the CRLF.
    EXPECT_TRUE(m.starts_with("Falha ao assinar o Envio de Evento \r\n")) << m;
    EXPECT_GT(m.size(), std::string("Falha ao assinar o Envio de Evento \r\n").size());
    // As conferências já valeram: sequência 1 e o ambiente configurado (homologação por padrão).
    EXPECT_EQ(nfe.EventoNFe().Evento[0].InfEvento.nSeqEvento, 1);
    EXPECT_EQ(nfe.EventoNFe().Evento[0].InfEvento.tpAmb, taHomologacao);
    EXPECT_EQ(nfe.WebServices().EnvEvento().idLote, 4);
    // Status is back at stIdle even though the call threw.
    EXPECT_EQ(nfe.Status(), stIdle);
    EXPECT_TRUE(fs::is_empty(pasta));
}

TEST_F(EnviarEvento, SemEsquemaDoEnvioAFalhaVemDaValidacao) {
    // Schemas now point at the empty temporary folder, so the failure comes from schema lookup
    // instead of from signing.
    nfe.Configuracoes().Arquivos().PathSchemas(pasta.string());
    Adicionar(1);
    // A pasta de esquemas sem nenhum .xsd: a tabela não consegue anunciar a versão.
    EXPECT_NE(Mensagem([&] { nfe.EnviarEvento(1); }).find("Nenhum arquivo de Schema encontrado"), std::string::npos);
}

// The CT-e facade has its own exception type but the same empty-lot message; FAIL() is reached
// only if nothing is thrown.
TEST(EnviarEventoCTe, ConferenciasDoLote) {
    TFiscalCTe cte;
    try {
        cte.EnviarEvento(1);
        FAIL();
    } catch (const EFiscalCTeException& e) {
        EXPECT_STREQ(e.what(), "ERRO: Nenhum Evento adicionado ao Lote");
    }
}

// With OnGerarLog setting tratado to true, EnviarEvento returns false instead of throwing, and the
// logged text is the exception message with one more "ERRO: " in front.
TEST_F(EnviarEvento, LogQueTrataOErroNaoDeixaOLoteVazioSeguir) {
    std::vector<std::string> registro;
    nfe.OnGerarLog = [&](const std::string& m, bool& tratado) {
        registro.push_back(m);
        tratado = true;
    };
    EXPECT_FALSE(nfe.EnviarEvento(1));
    ASSERT_FALSE(registro.empty());
    EXPECT_EQ(registro.back(), "ERRO: ERRO: Nenhum Evento adicionado ao Lote");
    EXPECT_TRUE(fs::is_empty(pasta));
}
