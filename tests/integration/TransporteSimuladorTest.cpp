// SPDX-License-Identifier: Apache-2.0
// A distribuição contra o sefaz-simulador com as falhas de transporte que ele injeta (TLS mútuo):
// resposta a conta-gotas, redirecionamentos para http:// e para outro servidor, resposta enorme.
#include "dfe/Excecoes.h"
#include "dfe/nfe/WebServicesNFe.h"
#include "integration/Ambiente.h"

#include <gmock/gmock.h>

namespace {

namespace fs = std::filesystem;
using namespace quenvar::dfe;
using teste::kDist;
using teste::kEmpresa;
using ::testing::HasSubstr;
using ::testing::StartsWith;

const std::string kServicoInoperante = "WebService Distribuição de DFe:\r\n- Inativo ou Inoperante tente novamente.";

class TransporteSimulador : public teste::AmbienteSimulador {
protected:
    void SetUp() override {
        AmbienteSimulador::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Iniciar({"--gerar", "3", "--cnpj", kEmpresa, "--cancelamentos", "0", "--consumo", "livre"});
        Configurar(nfe);
        nfe.OnGerarLog = [this](const std::string& m, bool&) { log.push_back(m); };
    }
    void Falha(const std::string& parametros) {
        ASSERT_EQ(sim->Admin("POST", "falha?caminho=" + std::string(kDist) + "&" + parametros).status, 200);
    }
    std::string Erro() {
        try {
            nfe.DistribuicaoDFePorUltNSU(35, kEmpresa, "0");
        } catch (const EFiscalDFeException& e) {
            return e.what();
        }
        return "(não lançou)";
    }
    bool NoLog(const std::string& inicio) const {
        return std::any_of(log.begin(), log.end(), [&](const std::string& m) { return m.starts_with(inicio); });
    }

    TFiscalNFe nfe;
    std::vector<std::string> log;
};

} // namespace

TEST_F(TransporteSimulador, RespostaAContaGotasTerminaNoPrazoTotal) {
    // Um byte a cada 200 ms nunca esgota o tempo sem progresso de 1 s; o prazo total (4 × 1 s) sim.
    nfe.Configuracoes().WebServices().TimeOut(1000);
    Falha("tipo=gotejamento&intervalo=200");
    const auto inicio = std::chrono::steady_clock::now();
    const std::string erro = Erro();
    const auto duracao = std::chrono::steady_clock::now() - inicio;
    EXPECT_THAT(erro, StartsWith(kServicoInoperante + "\r\nErro Interno: 12002\r\nErro HTTP: 200\r\n"));
    EXPECT_THAT(erro, HasSubstr("\r\nErro: 12002 - TimeOut de Requisição\r\n"));
    EXPECT_LT(duracao, std::chrono::seconds(30)) << "sem prazo total a resposta levaria minutos";

    // O prazo é configurável; com folga, a mesma resposta lenta chega inteira.
    nfe.Configuracoes().WebServices().TimeOutTotal(120000);
    Falha("tipo=gotejamento&intervalo=10&bytes=1024");
    EXPECT_EQ(Erro(), "(não lançou)");
    EXPECT_EQ(nfe.WebServices().DistribuicaoDFe().retDistDFeInt().cStat, 138);
}

TEST_F(TransporteSimulador, RedirecionamentoParaHttpNaoESeguido) {
    Falha("tipo=redirecionamento-http");
    const std::string destino = sim->Url(kDist).replace(0, 5, "http");
    EXPECT_THAT(Erro(), HasSubstr("\r\nErro: 12156 - O endereço " + destino +
                                  " não usa HTTPS; o redirecionamento não foi seguido\r\n"));
    EXPECT_EQ(RequisicoesRegistradas(), 1u);
}

TEST_F(TransporteSimulador, RedirecionamentoParaOutroServidorVerificadoFicaNoLog) {
    // localhost é outro nome de servidor, com o mesmo certificado: seguido, e o log diz isso. O POST
    // redirecionado por 302 vira GET, que o serviço recusa (405, fora do registro de serviços).
    Falha("tipo=redirecionamento-host");
    const std::string destino = "https://localhost:" + std::to_string(sim->Porta()) + kDist;
    EXPECT_THAT(Erro(), HasSubstr("Erro HTTP: 405\r\n"));
    EXPECT_TRUE(NoLog("Redirecionado para outro servidor: " + destino)) << ::testing::PrintToString(log);
    EXPECT_EQ(RequisicoesRegistradas(), 1u);
}

TEST_F(TransporteSimulador, RespostaEnormeChegaInteira) {
    Falha("tipo=enorme&megabytes=3");
    EXPECT_EQ(Erro(), "(não lançou)");
    auto& r = nfe.WebServices().DistribuicaoDFe();
    EXPECT_EQ(r.retDistDFeInt().cStat, 138);
    EXPECT_GT(r.RetornoWS().size(), 3u * 1024 * 1024);
}

TEST_F(TransporteSimulador, RespostaAcimaDe64MBECortadaAoChegar) {
    // Sem o corte, os 70 MB iriam inteiros para a memória e para "Docs".
    nfe.Configuracoes().WebServices().TimeOut(120000);
    Falha("tipo=enorme&megabytes=70");
    const std::string erro = Erro();
    EXPECT_THAT(erro, StartsWith(kServicoInoperante));
    EXPECT_THAT(erro, HasSubstr("Erro: 12004 - A resposta passou do limite de 64 MB e foi descartada (curl 23)"));
    EXPECT_LT(nfe.WebServices().DistribuicaoDFe().RetornoWS().size(), 1024u * 1024);
    if (fs::is_directory(app / "Docs"))
        for (const auto& e : fs::recursive_directory_iterator(app / "Docs"))
            EXPECT_LT(e.is_regular_file() ? e.file_size() : 0u, 1024u * 1024) << e.path();
}
