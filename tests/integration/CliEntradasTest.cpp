// SPDX-License-Identifier: Apache-2.0
// quenvar-cli diante de entradas ruins (recusadas antes de qualquer tráfego), valores com
// caracteres de controle na saída e o tempo limite do componente do CT-e.
#include "cli/Entradas.h"
#include "integration/Ambiente.h"

#include <array>
#include <cstdio>
#include <gmock/gmock.h>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using teste::kEmpresa;
using ::testing::HasSubstr;

int Executar(const std::string& comando, std::string& saida) {
    saida.clear();
    FILE* p = ::popen((comando + " 2>&1").c_str(), "r");
    if (!p)
        return -1;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0)
        saida.append(buf.data(), n);
    const int st = ::pclose(p);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

class CliEntradas : public teste::AmbienteSimulador {
protected:
    void SetUp() override {
        AmbienteSimulador::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Iniciar({"--gerar", "2", "--cnpj", kEmpresa, "--gerar-cte", "2", "--cancelamentos", "0", "--consumo", "livre"});
        fs::create_directories(app / "Schemas");
        fs::create_directory_symlink(teste::EsquemasNFe() / "Schemas" / "NFe", app / "Schemas" / "NFe");
        cli = "echo 1234 | " + (teste::Binarios() / "bin" / "quenvar-cli").string() + " --home " + app.string();
        serie = " --serie " + Importar("empresa");
    }
    std::string cli, serie;
};

} // namespace

TEST_F(CliEntradas, ValoresRuinsRecusadosAntesDeQualquerTrafego) {
    const std::string empresa = " --uf SP --cnpj " + std::string(kEmpresa) + serie;
    const std::string chave = "35240111222333000181550010000001231123456780";
    std::string chaveDvErrado = chave;
    chaveDvErrado.back() = '1';
    struct Caso {
        std::string argumentos, trecho;
    } casos[] = {
        {"dist-nfe --ult-nsu ABC" + empresa, "--ult-nsu deve ter de 1 a 15 dígitos"},
        {"dist-nfe --ult-nsu -5" + empresa, "--ult-nsu deve ter de 1 a 15 dígitos"},
        {"dist-nfe --ult-nsu 12345678901234567890" + empresa, "--ult-nsu deve ter de 1 a 15 dígitos"},
        {"dist-nfe --nsu ' 3'" + empresa, "--nsu deve ter de 1 a 15 dígitos"},
        {"dist-cte --ult-nsu 1e3" + empresa, "--ult-nsu deve ter de 1 a 15 dígitos"},
        {"dist-nfe --chave " + chave.substr(1) + empresa, "--chave deve ter exatamente 44 dígitos"},
        {"dist-nfe --chave " + chaveDvErrado + empresa, "--chave: chave de acesso com dígito verificador errado"},
        {"dist-nfe --ult-nsu 0 --uf SP --cnpj 123" + serie, "--cnpj deve ter 14 dígitos (CNPJ) ou 11 (CPF)"},
        {"dist-nfe --ult-nsu 0 --uf SP --cnpj 11222333000180" + serie, "CNPJ 11222333000180 com dígito verificador"},
        {"dist-nfe --ult-nsu 0 --uf SP --cnpj 12345678900" + serie, "CPF 12345678900 com dígito verificador"},
        {"dist-nfe --ult-nsu 0 --uf SP --cnpj 11a222333000181" + serie, "--cnpj deve conter só dígitos"},
        {"dist-nfe --ult-nsu 0 --uf XX --cnpj " + std::string(kEmpresa) + serie, "UF inválida: XX"},
        {"dist-nfe --ult-nsu 0 --timeout 0" + empresa, "--timeout deve ser um número de segundos"},
        {"evento-nfe --tipo ciencia --chave " + chaveDvErrado + empresa, "dígito verificador errado"},
        {"evento-cte --chave " + chaveDvErrado + " --obs 'servico nao prestado'" + empresa,
         "dígito verificador errado"},
    };
    for (const auto& c : casos) {
        std::string saida;
        EXPECT_EQ(Executar(cli + " " + c.argumentos, saida), 2) << c.argumentos << "\n" << saida;
        EXPECT_THAT(saida, HasSubstr(c.trecho)) << c.argumentos;
    }
    EXPECT_EQ(RequisicoesRegistradas(), 0u);
    EXPECT_TRUE(Arquivos(".xml").empty()) << "nada assinado nem gravado";

    // CNPJ com a pontuação usual é aceito.
    std::string saida;
    EXPECT_EQ(Executar(cli + " dist-nfe --ult-nsu 0 --uf SP --cnpj 11.222.333/0001-81" + serie, saida), 0) << saida;
    EXPECT_EQ(RequisicoesRegistradas(), 1u);
}

TEST_F(CliEntradas, ComponenteDoCTeUsaOTempoLimiteConfigurado) {
    if (teste::EsquemasCTe().empty())
        GTEST_SKIP() << "esquemas do CT-e ausentes: defina QUENVAR_SCHEMAS_CTE";
    fs::create_directory_symlink(teste::EsquemasCTe() / "v4.00", app / "Schemas" / "CTe");
    const std::string dist = cli + " dist-cte --ult-nsu 0 --uf SP --cnpj " + std::string(kEmpresa) + serie;
    // 7 s de atraso: passa dos 5 s do componente do CT-e (antes o CLI usava 15 s para os dois).
    ASSERT_EQ(sim->Admin("POST", "falha?tipo=atraso&segundos=7").status, 200);
    std::string saida;
    EXPECT_EQ(Executar(dist, saida), 1) << saida;
    EXPECT_THAT(saida, HasSubstr("Erro: 12002 - TimeOut de Requisição"));
    // --timeout muda o limite.
    ASSERT_EQ(sim->Admin("POST", "falha?tipo=atraso&segundos=7").status, 200);
    EXPECT_EQ(Executar(dist + " --timeout 12", saida), 0) << saida;
    EXPECT_THAT(saida, HasSubstr("cStat=138"));
}

TEST(CliSaida, CaracteresDeControleEscapados) {
    using quenvar::cli::Escapar;
    EXPECT_EQ(Escapar("EMPRESA\ncStat=100"), "EMPRESA\\ncStat=100");
    EXPECT_EQ(Escapar("a\tb\\c\r\x01\x7f"), "a\\tb\\\\c\\r\\x01\\x7F");
    EXPECT_EQ(Escapar("São Paulo – ç"), "São Paulo – ç");
    std::ostringstream linha;
    linha << quenvar::cli::Campo{"xNome", "A\nB"};
    EXPECT_EQ(linha.str(), "xNome=A\\nB\n");
}
