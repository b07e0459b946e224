// SPDX-License-Identifier: Apache-2.0
// quenvar-cli empresa/buscar-nfe/listar-docs contra o sefaz-simulador com o banco embarcado da
// pasta da aplicação: cadastro, passo com a regra da hora e a varredura de todas as empresas.
#include "dfe/nfe/FiscalNFe.h"
#include "integration/Ambiente.h"

#include <array>
#include <cstdio>
#include <sstream>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using teste::kEmpresa;
using teste::kEmpresa2;

// Result of one CLI run. `codigo` stays -1 when `popen` fails or the process does not exit
// normally.
struct Execucao {
    int codigo = -1;
    std::string saida, erro;
};

// Each test gets its own application folder, `app`. `SetUp` points `XDG_CONFIG_HOME` into that
// folder and links the NF-e schemas there before calling `Iniciar`. The CLI is then run against
// that folder through `--home`. Each test registers companies with `Adicionar`, runs commands with
// `Cli`, and reads their output with `Tsv` or `Valor`.
class CliAreaTrabalho : public teste::AmbienteSimulador {
protected:
    void SetUp() override {
        AmbienteSimulador::SetUp();
        // If the base setup skipped the test or failed fatally, the rest is skipped, so no files
        // are created inside an `app` that may not exist.
        if (IsSkipped() || HasFatalFailure())
            return;
        ::setenv("XDG_CONFIG_HOME", (app / "xdg").c_str(), 1);
        // The CLI is expected to find the schemas under `app/Schemas`. A symlink exposes them
        // there without copying them into each test folder.
        fs::create_directory_symlink(teste::EsquemasNFe() / "Schemas", app / "Schemas");
        Iniciar({"--gerar", "70", "--cnpj", kEmpresa, "--cancelamentos", "0"});
    }

    /// Roda o quenvar-cli com `entrada` na entrada padrão; stdout e stderr separados.
    Execucao Cli(const std::string& argumentos, const std::string& entrada = "") {
        // stderr goes to a file because `popen` reads only stdout. This keeps the two streams
        // apart so each can be checked on its own.
        const fs::path arqErro = app / "stderr.txt";
        // `printf '%s\n'` writes `entrada` followed by a newline. For example, `Adicionar` sends
        // "1234" this way as the answer the CLI reads from standard input.
        const std::string comando = "printf '%s\\n' '" + entrada + "' | " +
                                    (teste::Binarios() / "bin" / "quenvar-cli").string() + " --home " + app.string() +
                                    " " + argumentos + " 2>" + arqErro.string();
        Execucao r;
        FILE* p = ::popen(comando.c_str(), "r");
        if (!p)
            return r;
        std::array<char, 4096> buf{};
        size_t n;
        // Reads stdout until end of file. `pclose` runs only after this loop, so the process has
        // finished writing before its status is taken.
        while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0)
            r.saida.append(buf.data(), n);
        const int st = ::pclose(p);
        r.codigo = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        r.erro = teste::LerTexto(arqErro);
        return r;
    }

    // Splits text into lines and each line into tab-separated fields. `getline` drops a trailing
    // empty field, so "a\tb\t" gives two fields, not three.
    static std::vector<std::vector<std::string>> Tsv(const std::string& texto) {
        std::vector<std::vector<std::string>> linhas;
        std::istringstream in(texto);
        for (std::string l; std::getline(in, l);) {
            std::vector<std::string> campos;
            std::istringstream cl(l);
            for (std::string c; std::getline(cl, c, '\t');)
                campos.push_back(c);
            linhas.push_back(campos);
        }
        return linhas;
    }

    // Returns the text after "nome=" on the `ocorrencia`-th line that starts with it, or an empty
    // string if there are fewer such lines. For example, with `ocorrencia` 3 and `nome` "empresa",
    // it returns the third company's id in a `--todas` output.
    static std::string Valor(const std::string& saida, const std::string& nome, int ocorrencia = 1) {
        std::istringstream in(saida);
        int vista = 0;
        for (std::string l; std::getline(in, l);)
            if (l.starts_with(nome + "=") && ++vista == ocorrencia)
                return l.substr(nome.size() + 1);
        return {};
    }

    // Creates the documents folder before registering, then returns the id that `empresa
    // adicionar` prints as "id=". The exit code is checked only with `EXPECT`, so a failure still
    // returns, usually an empty id.
    std::string Adicionar(const std::string& cnpj, const std::string& serie, const std::string& pasta) {
        fs::create_directories(pasta);
        const auto r = Cli("empresa adicionar --cnpj " + cnpj + " --nome 'Empresa " + cnpj + "' --uf sp --serie " +
                               serie + " --pasta " + pasta,
                           "1234");
        EXPECT_EQ(r.codigo, 0) << r.saida << r.erro;
        return Valor(r.saida, "id");
    }
};

TEST_F(CliAreaTrabalho, CadastroValidaCNPJEUFAntesDeGravar) {
    const std::string serie = Importar("empresa");
    // Exit code 2 marks a rejected argument. The empty `empresa listar` output afterwards shows
    // that neither rejected command saved anything.
    EXPECT_EQ(Cli("empresa adicionar --cnpj 11222333000182 --nome X --uf SP --serie " + serie, "1234").codigo, 2);
    EXPECT_EQ(
        Cli("empresa adicionar --cnpj " + std::string(kEmpresa) + " --nome X --uf XX --serie " + serie, "1234").codigo,
        2);
    const auto lista = Cli("empresa listar");
    EXPECT_EQ(lista.codigo, 0) << lista.erro;
    EXPECT_TRUE(lista.saida.empty()) << lista.saida;
}

TEST_F(CliAreaTrabalho, BuscaRegraDaHoraListagemETodasAsEmpresas) {
    const std::string id = Adicionar(kEmpresa, Importar("empresa"), (app / "docs1").string());
    ASSERT_EQ(id, "1");
    auto lista = Tsv(Cli("empresa listar").saida);
    ASSERT_EQ(lista.size(), 1u);
    // Before any search a row has six fields. After the first step it has seven, and the seventh
    // is checked to be filled.
    EXPECT_EQ(lista[0], (std::vector<std::string>{"1", kEmpresa, "Empresa " + std::string(kEmpresa), "SP", "0", "0"}));

    const auto passo = Cli("buscar-nfe --empresa 1");
    ASSERT_EQ(passo.codigo, 0) << passo.saida << passo.erro;
    EXPECT_EQ(Valor(passo.saida, "cStat"), "138");
    EXPECT_EQ(Valor(passo.saida, "ultNSU"), "50");
    EXPECT_EQ(Valor(passo.saida, "inseridos"), "50");
    EXPECT_EQ(Valor(passo.saida, "colocados"), "0");
    EXPECT_FALSE(Valor(passo.saida, "xMotivo").empty());

    // Number of requests before the repeated step. An unchanged count proves that the exit-3 run
    // never reached the simulator.
    const size_t pedidos = RequisicoesRegistradas();
    const auto denovo = Cli("buscar-nfe --empresa 1");
    EXPECT_EQ(denovo.codigo, 3) << denovo.saida << denovo.erro;
    EXPECT_TRUE(denovo.saida.empty()) << denovo.saida;
    EXPECT_EQ(RequisicoesRegistradas(), pedidos);

    const auto docs = Tsv(Cli("listar-docs --empresa 1 --modelo 55").saida);
    ASSERT_EQ(docs.size(), 50u);
    EXPECT_EQ(docs[0][1], "55");
    EXPECT_EQ(docs[0][2].size(), 44u);
    EXPECT_EQ(docs[0][9], "P");
    EXPECT_TRUE(Cli("listar-docs --empresa 1 --modelo 57").saida.empty());
    // Modelo 65 is refused as an argument (exit 2). Modelo 57 is accepted but lists nothing.
    EXPECT_EQ(Cli("listar-docs --empresa 1 --modelo 65").codigo, 2);

    lista = Tsv(Cli("empresa listar").saida);
    ASSERT_EQ(lista[0].size(), 7u);
    EXPECT_EQ(lista[0][4], "50");
    EXPECT_FALSE(lista[0][6].empty());

    // A segunda empresa tem um certificado que não existe no repositório: falha sem parar a terceira.
    Adicionar(kEmpresa2, "00DEADBEEF", (app / "docs2").string());
    Adicionar(kEmpresa2, Importar("empresa2"), (app / "docs3").string());
    const auto todas = Cli("buscar-nfe --todas");
    EXPECT_EQ(todas.codigo, 1) << todas.saida << todas.erro;
    EXPECT_EQ(Valor(todas.saida, "empresa", 1), "1");
    EXPECT_EQ(Valor(todas.saida, "empresa", 3), "3");
    EXPECT_NE(todas.erro.find("Ocorreu um erro ao consultar o XML!"), std::string::npos) << todas.erro;
    // Company 1 is still within its hour, so the first "cStat=" line in this output belongs to
    // company 2 with 0. The second belongs to company 3.
    EXPECT_EQ(Valor(todas.saida, "cStat", 1), "0") << "a empresa 2 ficou sem resposta" << todas.saida;
    EXPECT_EQ(Valor(todas.saida, "cStat", 2), "137") << "a terceira empresa rodou depois da falha" << todas.saida;
    lista = Tsv(Cli("empresa listar").saida);
    ASSERT_EQ(lista.size(), 3u);
    EXPECT_FALSE(lista[2][6].empty());
    // Exactly one new request: only company 3 reached the simulator during `--todas`.
    EXPECT_EQ(RequisicoesRegistradas(), pedidos + 1);
}

TEST_F(CliAreaTrabalho, CodigosDeSaidaParaOCronERetidosVisiveis) {
    const auto ajuda = Cli("ajuda");
    EXPECT_NE(ajuda.saida.find("Códigos de saída de buscar-nfe e buscar-cte"), std::string::npos) << ajuda.saida;
    EXPECT_NE(ajuda.saida.find("  4  a autoridade recusou ou bloqueou (656"), std::string::npos) << ajuda.saida;

    const std::string serie = Importar("empresa");
    // A empresa 1 tem o certificado de outra raiz de CNPJ: 593.
    Adicionar(kEmpresa2, serie, (app / "docs2").string());
    const auto recusada = Cli("buscar-nfe --empresa 1");
    EXPECT_EQ(recusada.codigo, 4) << recusada.saida << recusada.erro;
    // The certificate comes from `kEmpresa`'s import, but company 1 is registered with
    // `kEmpresa2`. The result is 593 and exit 4, for both NF-e and CT-e.
    EXPECT_EQ(Valor(recusada.saida, "cStat"), "593");
    const auto recusadaCTe = Cli("buscar-cte --empresa 1");
    EXPECT_EQ(recusadaCTe.codigo, 4) << recusadaCTe.saida << recusadaCTe.erro;

    // A empresa 2: outro programa com o mesmo certificado leva a primeira resposta antes; o passo
    // recebe 656 (sai 4), adota o ultNSU da autoridade e retém o intervalo, visível em nsu-retidos.
    Adicionar(kEmpresa, serie, (app / "docs1").string());
    {
        // A separate client asks first with the same CNPJ and NSU "0". Its responses are saved
        // under `app/outro`, so they do not mix with the CLI's folders.
        quenvar::dfe::TFiscalNFe outro;
        Configurar(outro);
        outro.Configuracoes().Arquivos().PathSalvar((app / "outro").string());
        outro.DistribuicaoDFePorUltNSU(35, kEmpresa, "0");
    }
    const auto bloqueada = Cli("buscar-nfe --empresa 2");
    EXPECT_EQ(bloqueada.codigo, 4) << bloqueada.saida << bloqueada.erro;
    EXPECT_EQ(Valor(bloqueada.saida, "cStat"), "656");
    EXPECT_NE(bloqueada.erro.find("Outro sistema está consultando os documentos deste CNPJ"), std::string::npos)
        << bloqueada.erro;
    // One row per retained NSU. The first row holds the company id, the document kind, NSU 1, a 0
    // field, the status, and the reason.
    const auto retidos = Tsv(Cli("nsu-retidos --empresa 2").saida);
    ASSERT_EQ(retidos.size(), 50u);
    EXPECT_EQ(retidos[0], (std::vector<std::string>{"2", "NF-e", "1", "0", "Retido",
                                                    "entregue a outro sistema que consulta o mesmo CNPJ"}));
    // Dentro da hora marcada pelo 656: nada pedido, 3.
    EXPECT_EQ(Cli("buscar-nfe --empresa 2").codigo, 3);

    // --todas devolve o pior: a recusa (4) da empresa 1 pesa mais que a hora (3) da 2; um erro local
    // (certificado que não existe no repositório, empresa 3) pesa mais que tudo, e a varredura segue.
    const auto todas = Cli("buscar-nfe --todas");
    // When one run covers several companies, the worst result wins: company 1's refusal (4)
    // outranks company 2's hour rule (3).
    EXPECT_EQ(todas.codigo, 4) << todas.saida << todas.erro;
    Adicionar(kEmpresa, "00DEADBEEF", (app / "docs3").string());
    // Company 3's certificate is not in the repository. The local error (1) outranks everything
    // else, yet company 3 still appears as the third "empresa=" line.
    const auto comErro = Cli("buscar-cte --todas");
    EXPECT_EQ(comErro.codigo, 1) << comErro.saida << comErro.erro;
    EXPECT_EQ(Valor(comErro.saida, "empresa", 3), "3");
}

} // namespace
