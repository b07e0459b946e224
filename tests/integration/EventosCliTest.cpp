// SPDX-License-Identifier: Apache-2.0
// quenvar-cli evento-nfe e evento-cte contra o sefaz-simulador, com a pasta da aplicação
// montada como o usuário a teria (certificado importado, tabelas e esquemas).
#include "integration/Ambiente.h"

#include <array>
#include <cstdio>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using teste::kEmpresa;

// Runs the command through the shell with " 2>&1" appended, so stderr and stdout arrive
// interleaved in saida in one stream. Returns -1 when popen fails or when the child did not exit
// normally (for example, killed by a signal). Otherwise it returns the child's exit status, so
// callers can compare it with the CLI's codes 0, 1, 2 and 3.
int Executar(const std::string& comando, std::string& saida) {
    saida.clear();
    FILE* p = ::popen((comando + " 2>&1").c_str(), "r");
    if (!p)
        return -1;
    std::array<char, 4096> buf{};
    size_t n;
    // fread returns 0 at end of stream, which ends the loop. Each chunk of up to 4096 bytes is
    // appended with its real length, so NUL bytes and partial chunks are kept.
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0)
        saida.append(buf.data(), n);
    const int st = ::pclose(p);
    // pclose waits for the child and returns the raw wait status. That status must be decoded with
    // WIFEXITED/WEXITSTATUS before it is compared with an exit code.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

/// Valor da ocorrência-ésima linha "nome=valor".
std::string Valor(const std::string& saida, const std::string& nome, int ocorrencia = 1) {
    // The line must start with "nome=", so "cStat" does not match "cStatX=...". The counter only
    // advances on matching lines because && short-circuits. With lines "cStat=128" and
    // "cStat=135", occurrence 1 gives "128" and 2 gives "135". Fewer matches than requested gives
    // an empty string.
    std::istringstream in(saida);
    int vista = 0;
    for (std::string l; std::getline(in, l);)
        if (l.starts_with(nome + "=") && ++vista == ocorrencia)
            return l.substr(nome.size() + 1);
    return {};
}

class EventosCli : public teste::AmbienteSimulador {
protected:
    // A skip or fatal failure in the base SetUp must stop here, or the CLI fixture would be built
    // on a simulator that is not running. The whole suite is skipped without CT-e schemas because
    // the first test also sends a CT-e event.
    void SetUp() override {
        AmbienteSimulador::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (teste::EsquemasCTe().empty())
            GTEST_SKIP() << "esquemas do CT-e ausentes: defina QUENVAR_SCHEMAS_CTE";
        Iniciar({});
        LigarEsquemas();
        cli = "echo 1234 | " + (teste::Binarios() / "bin" / "quenvar-cli").string() + " --home " + app.string();
        // Appended last to each command; the series comes from the certificate imported under the
        // name "empresa".
        empresa = " --uf SP --cnpj " + std::string(kEmpresa) + " --serie " + Importar("empresa");
    }

    std::string cli, empresa;
};

} // namespace

TEST_F(EventosCli, ManifestacaoEDesacordoImprimemOsResultados) {
    const auto nfe = Gerar(2, 0);
    ASSERT_EQ(nfe.size(), 2u);
    std::string saida;
    ASSERT_EQ(Executar(cli + " evento-nfe --tipo ciencia --chave " + nfe[0] + empresa, saida), 0) << saida;
    // The CLI prints two cStat/xMotivo pairs: the first for the lot (128), the second for the
    // single event inside it (135).
    EXPECT_EQ(Valor(saida, "cStat"), "128") << saida;
    EXPECT_EQ(Valor(saida, "xMotivo"), "Lote de evento processado");
    EXPECT_EQ(Valor(saida, "cStat", 2), "135");
    EXPECT_EQ(Valor(saida, "xMotivo", 2), "Evento registrado e vinculado a NF-e");
    EXPECT_EQ(Valor(saida, "nProt").size(), 15u);
    const fs::path arquivo = Valor(saida, "NomeArquivo");
    // The file name is tpEvento 210210, then the key, then the two-digit sequence 01.
    EXPECT_EQ(arquivo, app / "Docs" / ("210210" + nfe[0] + "01-procEventoNFe.xml"));
    EXPECT_TRUE(fs::exists(arquivo));

    // A mesma ciência de novo: o lote é processado, o evento não (duplicidade); código 3.
    EXPECT_EQ(Executar(cli + " evento-nfe --tipo ciencia --chave " + nfe[0] + empresa, saida), 3) << saida;
    // A duplicate event gets 573 in the second pair, and no file is written, so NomeArquivo comes
    // back empty.
    EXPECT_EQ(Valor(saida, "cStat", 2), "573");
    EXPECT_EQ(Valor(saida, "NomeArquivo"), "");

    ASSERT_EQ(Executar(cli + " evento-nfe --tipo naorealizada --chave " + nfe[1] +
                           " --just 'Mercadoria nao foi recebida'" + empresa,
                       saida),
              0)
        << saida;
    EXPECT_EQ(Valor(saida, "cStat", 2), "135");

    // CT-e 4.00 (o padrão), numa UF que a tabela e o simulador mandam à mesma autorizadora.
    const auto cte = GerarCTeAtendidos(6);
    ASSERT_FALSE(cte.empty());
    const std::string chave = cte[0];
    ASSERT_EQ(
        Executar(cli + " evento-cte --chave " + chave + " --obs 'Servico prestado em desacordo'" + empresa, saida), 0)
        << saida;
    EXPECT_EQ(Valor(saida, "cStat"), "135") << saida;
    // In CT-e 4.00 the sequence has three digits, so the suffix is 001 instead of 01.
    EXPECT_EQ(fs::path(Valor(saida, "NomeArquivo")).filename(), "610110" + chave + "001-procEventoCTe.xml");
}

TEST_F(EventosCli, EntradaRuimTemMensagemClaraESemTrafego) {
    std::string saida;
    // Argument errors exit with code 2; a schema failure of the event detail exits with 1.
    EXPECT_EQ(Executar(cli + " evento-nfe --tipo outra --chave 1" + empresa, saida), 2);
    EXPECT_NE(saida.find("--tipo deve ser ciencia, confirmacao, desconhecimento ou naorealizada"), std::string::npos)
        << saida;
    EXPECT_EQ(Executar(cli + " evento-cte --chave 1" + empresa, saida), 2);
    EXPECT_NE(saida.find("--obs"), std::string::npos) << saida;
    // A lowercase UF is rejected as invalid even though the other values are otherwise acceptable.
    EXPECT_EQ(Executar(cli + " evento-nfe --tipo ciencia --chave 1 --uf sp --cnpj 1 --serie 1", saida), 2);
    EXPECT_NE(saida.find("UF inválida: sp"), std::string::npos) << saida;
    // Sem justificativa: recusado pelo esquema do detalhe, antes de qualquer tráfego.
    EXPECT_EQ(Executar(cli + " evento-nfe --tipo naorealizada --chave " + Gerar(1, 0)[0] + empresa, saida), 1);
    EXPECT_NE(saida.find("Falha na validação dos dados do Evento: "), std::string::npos) << saida;
    // Zero registered requests shows that none of the four refusals above reached the simulator.
    EXPECT_EQ(RequisicoesRegistradas(), 0u);
}
