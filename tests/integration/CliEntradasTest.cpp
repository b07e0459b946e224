// SPDX-License-Identifier: Apache-2.0
// quenvar-cli diante de entradas ruins (recusadas antes de qualquer tráfego), valores com
// caracteres de controle na saída e o tempo limite do componente do CT-e.
#include "cli/Entradas.h"
#include "dfe/xml/Texto.h"
#include "integration/Ambiente.h"

#include <array>
#include <cstdio>
#include <gmock/gmock.h>
#include <map>
#include <sstream>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using teste::kEmpresa;
using ::testing::HasSubstr;

// Runs `comando` through the shell with stderr merged into stdout and collects all of its output
// in `saida`. Returns the process exit code, or -1 when popen fails or the child did not exit
// normally, for example when a signal killed it. That keeps -1 apart from the 0, 1 and 2 the CLI
// returns.
int Executar(const std::string& comando, std::string& saida) {
    saida.clear();
    // The CLI prints its refusal messages on stderr, so "2>&1" is needed for the HasSubstr checks
    // to see them.
    FILE* p = ::popen((comando + " 2>&1").c_str(), "r");
    if (!p)
        return -1;
    std::array<char, 4096> buf{};
    size_t n;
    // Reads in 4096-byte chunks until fread returns 0 at end of stream, so the child's output is
    // fully drained before pclose waits for it.
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0)
        saida.append(buf.data(), n);
    const int st = ::pclose(p);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// The fixture starts the simulator with 2 NF-e and 2 CT-e, no cancellations and unrestricted
// consumption. It links only the NF-e schemas and builds the CLI command prefix and the `--serie`
// argument used by every test.
class CliEntradas : public teste::AmbienteSimulador {
protected:
    void SetUp() override {
        AmbienteSimulador::SetUp();
        // If the base SetUp skipped or failed, the environment is not up, and `Iniciar` or
        // `Importar` would act on nothing.
        if (IsSkipped() || HasFatalFailure())
            return;
        Iniciar({"--gerar", "2", "--cnpj", kEmpresa, "--gerar-cte", "2", "--cancelamentos", "0", "--consumo", "livre"});
        // create_directory_symlink needs the parent directory to exist. The CT-e link is added
        // later, only by the tests that need it.
        fs::create_directories(app / "Schemas");
        fs::create_directory_symlink(teste::EsquemasNFe() / "Schemas" / "NFe", app / "Schemas" / "NFe");
        // The password is piped on stdin. `cli` has no trailing space, so callers add " " before
        // their arguments.
        cli = "echo 1234 | " + (teste::Binarios() / "bin" / "quenvar-cli").string() + " --home " + app.string();
        // Stored with its leading space so it can be appended directly after the other arguments.
        serie = " --serie " + Importar("empresa");
    }
    std::string cli, serie;
};

} // namespace

// Every case must end with exit code 2 and print its message. After all of them, the simulator
// must have registered no request and no XML may have been written, so each check happens before
// signing or network traffic.
TEST_F(CliEntradas, ValoresRuinsRecusadosAntesDeQualquerTrafego) {
    const std::string empresa = " --uf SP --cnpj " + std::string(kEmpresa) + serie;
    const std::string chave = "35240111222333000181550010000001231123456780";
    std::string chaveDvErrado = chave;
    // The valid key ends in '0'. Changing only its last digit keeps the length and the digits
    // valid, so the only possible error is the check digit.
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
    // EXPECT rather than ASSERT, so that every case is run and reported even when an earlier one
    // fails.
    for (const auto& c : casos) {
        std::string saida;
        EXPECT_EQ(Executar(cli + " " + c.argumentos, saida), 2) << c.argumentos << "\n" << saida;
        EXPECT_THAT(saida, HasSubstr(c.trecho)) << c.argumentos;
    }
    // The count is cumulative over the loop, so one case that reached the network is enough to
    // fail this check.
    EXPECT_EQ(RequisicoesRegistradas(), 0u);
    EXPECT_TRUE(Arquivos(".xml").empty()) << "nada assinado nem gravado";

    // CNPJ com a pontuação usual é aceito.
    std::string saida;
    // Punctuation is stripped before validation. The count moving from 0 to 1 shows this was the
    // only call that reached the simulator.
    EXPECT_EQ(Executar(cli + " dist-nfe --ult-nsu 0 --uf SP --cnpj 11.222.333/0001-81" + serie, saida), 0) << saida;
    EXPECT_EQ(RequisicoesRegistradas(), 1u);
}

// A 7 s simulated delay must make the CT-e component time out under its default limit (exit 1).
// With `--timeout 12` the same request completes with cStat=138.
TEST_F(CliEntradas, ComponenteDoCTeUsaOTempoLimiteConfigurado) {
    if (teste::EsquemasCTe().empty())
        GTEST_SKIP() << "esquemas do CT-e ausentes: defina QUENVAR_SCHEMAS_CTE";
    // Only this test needs the CT-e schemas, so they are linked here after the skip check.
    fs::create_directory_symlink(teste::EsquemasCTe() / "v4.00", app / "Schemas" / "CTe");
    const std::string dist = cli + " dist-cte --ult-nsu 0 --uf SP --cnpj " + std::string(kEmpresa) + serie;
    // 7 s de atraso: passa dos 5 s do componente do CT-e (antes o CLI usava 15 s para os dois).
    ASSERT_EQ(sim->Admin("POST", "falha?tipo=atraso&segundos=7").status, 200);
    std::string saida;
    // Exit code 1 marks a service or transport failure, unlike the 2 used for rejected input.
    EXPECT_EQ(Executar(dist, saida), 1) << saida;
    EXPECT_THAT(saida, HasSubstr("Erro: 12002 - TimeOut de Requisição"));
    // --timeout muda o limite.
    ASSERT_EQ(sim->Admin("POST", "falha?tipo=atraso&segundos=7").status, 200);
    // 12 s is longer than the 7 s delay, so the answer arrives in time.
    EXPECT_EQ(Executar(dist + " --timeout 12", saida), 0) << saida;
    EXPECT_THAT(saida, HasSubstr("cStat=138"));
}

namespace {

/// Cada linha nome=valor de `saida` cabe no tamanho do campo; devolve quantas linhas de `nome` vieram.
size_t ConferirTamanhos(const std::string& saida, const std::string& nome, std::string& valor) {
    // Tamanho de cada campo da resposta no leiaute da distribuição.
    const std::map<std::string, size_t> maximo{{"cStat", 3}, {"xMotivo", 255}, {"ultNSU", 15},   {"maxNSU", 15},
                                               {"NSU", 15},  {"chDFe", 44},    {"CNPJCPF", 14},  {"xNome", 60},
                                               {"vNF", 16},  {"dhEmi", 25},    {"NomeArq", 4096}};
    // The field name is the text before the first '='. A value that itself contains '=' stays
    // whole, and lines without '=' are skipped.
    std::istringstream in(saida);
    size_t vistas = 0;
    for (std::string linha; std::getline(in, linha);) {
        const auto igual = linha.find('=');
        if (igual == std::string::npos)
            continue;
        const std::string campo = linha.substr(0, igual), v = linha.substr(igual + 1);
        size_t caracteres = 0;
        // Counts characters, not bytes: UTF-8 continuation bytes (10xxxxxx) are not counted. For
        // example "ã" is C3 A3, and only C3 adds 1. The "…" is likewise 3 bytes but 1 character.
        for (char c : v)
            caracteres += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        // Only fields listed in `maximo` are bounded. Others, such as schema or cSitDFe, pass
        // unchecked.
        if (auto m = maximo.find(campo); m != maximo.end())
            EXPECT_LE(caracteres, m->second) << campo << " com " << v.size() << " bytes";
        // `vistas` counts every line for `nome`, while `valor` keeps only the last one.
        if (campo == nome) {
            ++vistas;
            valor = v;
        }
    }
    return vistas;
}

} // namespace

// Uma resposta de 4 MB cujos 100 documentos inflam até quase 32 MB cada, quase tudo no nome do
// emitente: o limite da resposta aceita 8 e a saída mostra cada campo no tamanho do leiaute.
TEST_F(CliEntradas, RespostaHostilImpressaNoTamanhoDoLeiaute) {
    const std::string empresa = " --uf SP --cnpj " + std::string(kEmpresa) + serie;
    // dist-cte is added only when the CT-e schemas exist. Otherwise only the NF-e command is
    // exercised.
    std::vector<std::string> comandos{"dist-nfe"};
    if (!teste::EsquemasCTe().empty()) {
        fs::create_directory_symlink(teste::EsquemasCTe() / "v4.00", app / "Schemas" / "CTe");
        comandos.push_back("dist-cte");
    }
    for (const auto& comando : comandos) {
        // The hostile response is scheduled again for each command.
        ASSERT_EQ(sim->Admin("POST", "falha?tipo=bomba").status, 200);
        std::string saida;
        EXPECT_EQ(Executar(cli + " " + comando + " --ult-nsu 0" + empresa, saida), 0) << saida.substr(0, 2000);
        EXPECT_THAT(saida, HasSubstr("cStat=138")) << comando;
        std::string xNome;
        // Exactly 8 xNome lines: the response limit accepts 8 of the 100 documents.
        EXPECT_EQ(ConferirTamanhos(saida, "xNome", xNome), 8u) << comando;
        // 59 'A' plus "…" makes 60 characters, the xNome size in `maximo`.
        EXPECT_EQ(xNome, std::string(59, 'A') + "…") << comando;
        // The output stays under 64 KiB even though each document inflates to nearly 32 MB.
        EXPECT_LT(saida.size(), 64u * 1024) << comando << ": a saída não repete os documentos";
        // Clears the files written by this command so the next command starts from an empty Docs.
        fs::remove_all(app / "Docs");
    }
}

TEST(CliSaida, ValoresCortadosNoTamanhoDoCampo) {
    using quenvar::dfe::CortarTexto;
    struct Caso {
        std::string valor;
        size_t maximo;
        std::string esperado;
    };
    // Traces: "EMPRESA" fits 7 and is kept as is. "EMPRESAS" keeps 6 characters plus "…" for 7.
    // "abc" with 1 leaves only "…". The 32 MiB value is cut to 60 like any other.
    const std::vector<Caso> casos{
        {"", 60, ""},
        {"EMPRESA", 7, "EMPRESA"},
        {"EMPRESAS", 7, "EMPRES…"},
        {"São João çã", 5, "São …"}, // conta caracteres, não bytes
        {"ããããã", 4, "ããã…"},        // nunca corta no meio de um caractere
        {"abc", 1, "…"},
        {std::string(32u * 1024 * 1024, 'A'), 60, std::string(59, 'A') + "…"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(CortarTexto(c.valor, c.maximo), c.esperado) << c.valor.substr(0, 20) << " / " << c.maximo;
}

TEST(CliSaida, CaracteresDeControleEscapados) {
    using quenvar::cli::Escapar;
    // With the newline escaped, a value cannot start a fake "cStat=100" line in the name=value
    // output.
    EXPECT_EQ(Escapar("EMPRESA\ncStat=100"), "EMPRESA\\ncStat=100");
    // The backslash is doubled so escapes stay unambiguous. Other control bytes, including 0x7F,
    // become \x with two uppercase hex digits.
    EXPECT_EQ(Escapar("a\tb\\c\r\x01\x7f"), "a\\tb\\\\c\\r\\x01\\x7F");
    // Non-ASCII UTF-8 text passes through unchanged; only control characters and the backslash are
    // escaped.
    EXPECT_EQ(Escapar("São Paulo – ç"), "São Paulo – ç");
    std::ostringstream linha;
    // Streaming a Campo writes name=value with the value escaped, then a newline.
    linha << quenvar::cli::Campo{"xNome", "A\nB"};
    EXPECT_EQ(linha.str(), "xNome=A\\nB\n");
}
