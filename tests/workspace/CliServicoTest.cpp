// SPDX-License-Identifier: Apache-2.0
// quenvar-cli servico contra o sefaz-simulador e um servidor Firebird de verdade: varre cada empresa
// quando vence a consulta, relê as empresas com SIGHUP, recusa um segundo servico na mesma pasta e
// encerra limpo com SIGTERM.
#include "apoio/ServidorFirebird.h"
#include "integration/Ambiente.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
using teste::kEmpresa;
using teste::kEmpresa2;
using teste::LerTexto;

// Fixture that runs the real quenvar-cli binary as child processes against the simulator and a
// Firebird server. Every run shares the app folder, so saida.txt and erro.txt are overwritten by
// each launch, and the service log only exists while the test keeps it.
class CliServico : public teste::AmbienteSimulador {
protected:
    // The order matters here. The simulator base must be ready before the configuration is
    // written, and "banco criar" needs both config.ini and the server, so it runs last. A skipped
    // or failed base setup returns early, so nothing touches a missing environment.
    void SetUp() override {
        AmbienteSimulador::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ::setenv("XDG_CONFIG_HOME", (app / "xdg").c_str(), 1);
        LigarEsquemas();
        servidor = std::make_unique<teste::ServidorFirebird>();
        // The temporary ofstream closes at the end of the statement, so config.ini is complete on
        // disk before any child process reads it.
        std::ofstream(app / "config.ini") << servidor->SecaoConfig("SERVICO.FDB");
        Iniciar({"--gerar", "70", "--cnpj", kEmpresa, "--gerar", "20", "--cnpj", kEmpresa2, "--gerar-cte", "6",
                 "--cancelamentos", "0"});
        ASSERT_EQ(Rodar({"banco", "criar"}), 0) << LerTexto(app / "erro.txt");
    }
    // A service still running (a test that stopped before SIGTERM) is killed and reaped first, so
    // no child holds the folder or the database while the base and then the server are torn down.
    void TearDown() override {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        AmbienteSimulador::TearDown();
        servidor.reset();
    }

    // Forks and execs quenvar-cli with --home set to the app folder. Stdin comes from entrada.txt,
    // which holds the given text plus a newline. Stdout goes to `saida`, and stderr always goes to
    // erro.txt, truncated. It returns the child's pid without waiting for it, and returns -1 if
    // fork fails.
    pid_t Lancar(const std::vector<std::string>& args, const fs::path& saida, const std::string& entrada = "") {
        const fs::path arqEntrada = app / "entrada.txt";
        // The input file is written before fork, so the child opens it with its full content.
        std::ofstream(arqEntrada) << entrada << '\n';
        std::vector<std::string> tudo{(teste::Binarios() / "bin" / "quenvar-cli").string(), "--home", app.string()};
        tudo.insert(tudo.end(), args.begin(), args.end());
        const pid_t p = ::fork();
        // In the child, descriptors 0, 1 and 2 are replaced before exec. If execv fails, the child
        // exits with 127, which Esperar reports as an ordinary exit code of 127.
        if (p == 0) {
            const int in = ::open(arqEntrada.c_str(), O_RDONLY);
            const int out = ::open(saida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = ::open((app / "erro.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(err, 2);
            // The argv pointers point into the strings of `tudo` in the child's copy of memory,
            // and they stay valid until execv replaces the image.
            std::vector<char*> argv;
            for (auto& a : tudo)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        return p;
    }
    // Polls waitpid every 50 ms until the limit. It returns the exit code, or 128 plus the signal
    // number when the child was killed (SIGKILL gives 137). On timeout it returns -1 and leaves
    // the child running.
    int Esperar(pid_t p, std::chrono::seconds limite = std::chrono::seconds(120)) {
        const auto fim = std::chrono::steady_clock::now() + limite;
        int estado = 0;
        while (std::chrono::steady_clock::now() < fim) {
            if (::waitpid(p, &estado, WNOHANG) == p)
                return WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }
    // A synchronous run: stdout goes to saida.txt and the wait limit is the default 120 s.
    int Rodar(const std::vector<std::string>& args, const std::string& entrada = "") {
        return Esperar(Lancar(args, app / "saida.txt", entrada));
    }
    /// Espera o registro do servico ter todas as linhas que começam com os textos dados.
    bool EsperarLinhas(const std::vector<std::string>& comecos) {
        const auto fim = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < fim) {
            // The log is reread on every 100 ms poll, for up to 120 s. The leading newline lets
            // "\n" + prefix also match the first line, so each text must start a line rather than
            // appear inside one.
            const std::string log = "\n" + LerTexto(app / "servico.log");
            bool todas = true;
            for (const auto& c : comecos)
                todas &= log.find("\n" + c) != std::string::npos;
            if (todas)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // Each call makes a new folder docs-1, docs-2 and so on from the fixture's counter, and
    // registers the company through the CLI with "1234" on stdin. A failed registration is
    // reported but does not stop the test, and the command's stdout is returned.
    std::string Adicionar(const std::string& cnpj, const std::string& serie) {
        const fs::path pasta = app / ("docs-" + std::to_string(++empresas));
        fs::create_directories(pasta);
        EXPECT_EQ(Rodar({"empresa", "adicionar", "--cnpj", cnpj, "--nome", "Empresa " + cnpj, "--uf", "SP", "--serie",
                         serie, "--pasta", pasta.string()},
                        "1234"),
                  0)
            << LerTexto(app / "erro.txt");
        return LerTexto(app / "saida.txt");
    }

    std::unique_ptr<teste::ServidorFirebird> servidor;
    // The pid of the background service, or -1 when none is running. TearDown kills only a
    // positive pid.
    pid_t pid = -1;
    int empresas = 0;
};

TEST_F(CliServico, VarreAsEmpresasReleComSighupEEncerraComSigterm) {
    Adicionar(kEmpresa, Importar("empresa"));
    Adicionar(kEmpresa2, Importar("empresa2"));
    // The service runs in the background with its stdout as the log file, so EsperarLinhas reads
    // what it prints.
    pid = Lancar({"servico", "--paralelo", "2"}, app / "servico.log");
    // This waits for startup and for a result line for each company and document type. The second
    // company's NF-e prefix ends at "ultNSU=", so its number is left open.
    ASSERT_TRUE(EsperarLinhas({"servico iniciado", "empresas: 2", "empresa=1 NF-e cStat=138 ultNSU=50 inseridos=50",
                               "empresa=2 NF-e cStat=138 ultNSU=", "empresa=1 CT-e cStat=137",
                               "empresa=2 CT-e cStat=138 ultNSU=6 inseridos=6"}))
        << LerTexto(app / "servico.log") << LerTexto(app / "erro.txt");

    // Um segundo servico na mesma pasta é recusado com a explicação; o primeiro segue.
    EXPECT_EQ(Rodar({"servico"}), 1);
    // erro.txt now holds the second run's stderr, because Lancar truncates it on every launch.
    EXPECT_NE(LerTexto(app / "erro.txt").find("Já há um quenvar-cli servico rodando nesta pasta"), std::string::npos)
        << LerTexto(app / "erro.txt");

    // Empresa nova, com um certificado que não existe: entra com o SIGHUP e o erro sai numa linha sua.
    Adicionar(kEmpresa2, "00DEADBEEF");
    ::kill(pid, SIGHUP);
    // After SIGHUP the reread list has three companies, and the new company gets an NF-e line
    // whatever its result.
    ASSERT_TRUE(EsperarLinhas({"empresas: 3", "empresa=3 NF-e"})) << LerTexto(app / "servico.log");

    ::kill(pid, SIGTERM);
    // SIGTERM must end the service with exit 0 within 60 s. The pid is then cleared so TearDown
    // does not signal a reaped process.
    EXPECT_EQ(Esperar(pid, std::chrono::seconds(60)), 0) << LerTexto(app / "servico.log");
    pid = -1;
    const std::string log = LerTexto(app / "servico.log");
    EXPECT_TRUE(log.ends_with("servico encerrado\n")) << log;
    // Cada empresa e tipo foi pedido uma vez só nesse tempo (a regra da hora vale para o servico).
    for (const char* linha : {"empresa=1 NF-e cStat", "empresa=2 NF-e cStat"}) {
        // The search for a second occurrence starts one character after the first. Finding nothing
        // proves each company's NF-e was requested exactly once during the whole run, reload
        // included.
        const size_t primeira = log.find(linha);
        ASSERT_NE(primeira, std::string::npos);
        EXPECT_EQ(log.find(linha, primeira + 1), std::string::npos) << log;
    }
    // The log is a file, not a terminal, so no ANSI escape sequence may appear in it.
    EXPECT_EQ(log.find("\x1b["), std::string::npos) << "sem cores no registro";

    // Os documentos ficaram no banco do servidor.
    ASSERT_EQ(Rodar({"listar-docs", "--empresa", "1", "--modelo", "55"}), 0);
    const std::string docs = LerTexto(app / "saida.txt");
    // One output line per document, so 50 lines match the 50 inserted for company 1.
    EXPECT_EQ(std::count(docs.begin(), docs.end(), '\n'), 50) << docs;
}

} // namespace
