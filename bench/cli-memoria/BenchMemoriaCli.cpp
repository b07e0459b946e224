// SPDX-License-Identifier: Apache-2.0
// Pico de memória (VmHWM, pelo ru_maxrss do filho) do processo inteiro de `quenvar-cli dist-nfe`
// contra o sefaz-simulador em 127.0.0.1:
//  - base: uma resposta cheia de 50 NF-e geradas;
//  - bomba: a resposta hostil (falha "bomba"), 4 MB com 100 documentos que inflam até quase 32 MB
//    cada, quase tudo no nome do emitente; o pico deve ficar em até 600 MB.
// Contadores: pico de cada um em MB, a razão bomba/base e o tamanho da saída impressa.
//   bench_cli_memoria
#include "apoio/Simulador.h"
#include "security/DFeSSL.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

/// A pasta da aplicação de um usuário com o certificado de teste importado e as tabelas de
/// serviços apontando para o simulador.
class Ambiente {
public:
    Ambiente() {
        std::string modelo = (fs::temp_directory_path() / "quenvar-cli-memoria-XXXXXX").string();
        if (!mkdtemp(modelo.data()))
            throw std::runtime_error("mkdtemp");
        app = modelo;
        setenv("QUENVAR_HOME", modelo.c_str(), 1);
        fs::create_directories(app / "certs");
        fs::copy_file(teste::Pki() / "raiz.pem", app / "certs" / "raiz-teste.pem");
        fs::copy_file(teste::Pki() / "intermediaria.pem", app / "certs" / "intermediaria-teste.pem");
        sim = std::make_unique<teste::Simulador>(std::vector<std::string>{"--gerar", "50", "--cnpj", teste::kEmpresa,
                                                                          "--cancelamentos", "0", "--consumo", "livre",
                                                                          "--schemas", teste::EsquemasNFe().string()});
        teste::EscreverTabelasServicos(app, *sim);
        fs::create_directories(app / "Schemas");
        fs::create_directory_symlink(teste::EsquemasNFe() / "Schemas" / "NFe", app / "Schemas" / "NFe");
        quenvar::security::TDFeSSL ssl;
        ssl.SSLCryptLib(quenvar::security::cryOpenSSL);
        serie = ssl.ImportarCertificadoA1(teste::Pki() / "empresa.pfx", "1234").dados.NumeroSerie;
        std::ofstream(app / "senha.txt") << "1234\n";
    }
    ~Ambiente() {
        sim.reset();
        unsetenv("QUENVAR_HOME");
        std::error_code e;
        fs::remove_all(app, e);
    }

    struct Medida {
        int saida = -1;    // código de saída
        double picoMB = 0; // ru_maxrss do filho
        double impressoMB = 0;
    };

    /// Roda `quenvar-cli dist-nfe` como um processo à parte e mede o pico dele.
    Medida DistNFe() {
        const std::string cli = (teste::Binarios() / "bin" / "quenvar-cli").string();
        std::vector<std::string> args{cli,    "--home", app.string(), "dist-nfe",      "--ult-nsu", "0",
                                      "--uf", "SP",     "--cnpj",     teste::kEmpresa, "--serie",   serie};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string entrada = (app / "senha.txt").string(), impresso = (app / "saida.txt").string();
        posix_spawn_file_actions_t acoes;
        posix_spawn_file_actions_init(&acoes);
        posix_spawn_file_actions_addopen(&acoes, 0, entrada.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&acoes, 1, impresso.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&acoes, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int erro = posix_spawn(&pid, cli.c_str(), &acoes, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&acoes);
        Medida m;
        if (erro != 0)
            return m;
        int st = 0;
        rusage uso{};
        if (wait4(pid, &st, 0, &uso) != pid)
            return m;
        m.saida = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        m.picoMB = static_cast<double>(uso.ru_maxrss) / 1024.0;
        m.impressoMB = static_cast<double>(fs::file_size(impresso)) / (1024.0 * 1024.0);
        fs::remove_all(app / "Docs");
        return m;
    }

    fs::path app;
    std::unique_ptr<teste::Simulador> sim;
    std::string serie;
};

void DistNFeRespostaHostil(benchmark::State& estado) {
    if (teste::EsquemasNFe().empty()) {
        estado.SkipWithError("esquemas da NF-e não instalados");
        return;
    }
    Ambiente amb;
    for (auto _ : estado) {
        const auto base = amb.DistNFe();
        amb.sim->Admin("POST", "falha?tipo=bomba");
        const auto bomba = amb.DistNFe();
        if (base.saida != 0 || bomba.saida != 0) {
            estado.SkipWithError("quenvar-cli dist-nfe falhou");
            return;
        }
        estado.counters["pico_base_MB"] = base.picoMB;
        estado.counters["pico_bomba_MB"] = bomba.picoMB;
        estado.counters["bomba_por_base"] = base.picoMB > 0 ? bomba.picoMB / base.picoMB : 0;
        estado.counters["impresso_bomba_MB"] = bomba.impressoMB;
        estado.counters["teto_MB"] = 600;
    }
}
BENCHMARK(DistNFeRespostaHostil)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
