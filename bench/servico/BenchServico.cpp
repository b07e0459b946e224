// SPDX-License-Identifier: Apache-2.0
// A varredura de muitas empresas pelo quenvar-cli contra o sefaz-simulador, que responde a cada pedido
// depois de 200 ms (como a autoridade), com as regras de consumo ligadas. Cada empresa tem o seu
// certificado A1 (emitido na hora pela AC intermediária da PKI de teste) e 50 NF-e no simulador.
//  - BM_PassadaTodas: uma passada de `buscar-nfe --todas --paralelo 8`; o contador razao_ideal é a
//    duração dividida pela ideal, empresas × 200 ms ÷ 8 (a meta é até 1,5); cpu_cli_s e cpu_simulador_s
//    dizem onde foi a CPU da passada (o simulador roda na mesma máquina);
//  - BM_MemoriaServico20 / BM_MemoriaServico2000: a memória residente do `servico` depois de varrer
//    todas as empresas (NF-e e CT-e), com 20 e com 2 000.
// QUENVAR_BENCH_EMPRESAS troca as 2 000 (máquinas lentas). A preparação (certificados, cadastro e
// geração dos documentos no simulador) fica fora do tempo medido; é feita uma vez por número de
// empresas e guardada em <build>/bench-servico/ (apague a pasta para refazer).
#include "../apoio/Razoes.h"
#include "apoio/Simulador.h"
#include "data/AplicacaoQt.h"
#include "data/DmConexao.h"
#include "data/Empresas.h"
#include "data/PastaInicial.h"
#include "security/DFeSSL.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <memory>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509v3.h>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
constexpr int kLatenciaMs = 200;
constexpr int kTrabalhadores = 8;
constexpr int kEmpresasPorPartida = 200;

int EmpresasGrandes() {
    const char* e = std::getenv("QUENVAR_BENCH_EMPRESAS");
    return e && std::atoi(e) > 0 ? std::atoi(e) : 2000;
}

std::string Cnpj(int n) {
    std::string base = "2" + std::string(7 - std::to_string(n).size(), '0') + std::to_string(n) + "0001";
    for (const auto& pesos : {std::vector<int>{5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2},
                              std::vector<int>{6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}}) {
        int soma = 0;
        for (size_t i = 0; i < pesos.size(); ++i)
            soma += (base[i] - '0') * pesos[i];
        const int resto = soma % 11;
        base += static_cast<char>('0' + (resto < 2 ? 0 : 11 - resto));
    }
    return base;
}

template <class T, void (*F)(T*)> struct Libera {
    void operator()(T* p) const { F(p); }
};
using X509Ptr = std::unique_ptr<X509, Libera<X509, X509_free>>;
using ChavePtr = std::unique_ptr<EVP_PKEY, Libera<EVP_PKEY, EVP_PKEY_free>>;
using Pkcs12Ptr = std::unique_ptr<PKCS12, Libera<PKCS12, PKCS12_free>>;

X509Ptr LerCertificado(const fs::path& p) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(p.c_str(), "r"), std::fclose);
    return X509Ptr(f ? PEM_read_X509(f.get(), nullptr, nullptr, nullptr) : nullptr);
}
ChavePtr LerChave(const fs::path& p) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(p.c_str(), "r"), std::fclose);
    return ChavePtr(f ? PEM_read_PrivateKey(f.get(), nullptr, nullptr, nullptr) : nullptr);
}

/// PFX de uma empresa: a chave é a mesma para todas (gerar 2 000 chaves RSA levaria minutos e não
/// muda o que se mede), o certificado é próprio, com o CNPJ no CN como a ICP-Brasil faz.
std::string Pfx(int n, const std::string& cnpj, X509* ac, EVP_PKEY* chaveAc, EVP_PKEY* chave) {
    X509Ptr c(X509_new());
    X509_set_version(c.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c.get()), 100000 + n);
    X509_gmtime_adj(X509_getm_notBefore(c.get()), -86400);
    X509_gmtime_adj(X509_getm_notAfter(c.get()), 86400L * 365);
    X509_NAME* nome = X509_get_subject_name(c.get());
    X509_NAME_add_entry_by_txt(nome, "C", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("BR"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(nome, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("ICP-Brasil"), -1, -1,
                               0);
    const std::string cn = "EMPRESA " + std::to_string(n) + " LTDA:" + cnpj;
    X509_NAME_add_entry_by_txt(nome, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1,
                               0);
    X509_set_issuer_name(c.get(), X509_get_subject_name(ac));
    X509_set_pubkey(c.get(), chave);
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, ac, c.get(), nullptr, nullptr, 0);
    for (const auto& [nid, valor] : {std::pair{NID_key_usage, "critical,digitalSignature,keyEncipherment"},
                                     std::pair{NID_ext_key_usage, "clientAuth"}}) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, valor);
        X509_add_ext(c.get(), ext, -1);
        X509_EXTENSION_free(ext);
    }
    if (!X509_sign(c.get(), chaveAc, EVP_sha256()))
        throw std::runtime_error("falha ao assinar o certificado de teste");
    Pkcs12Ptr p12(PKCS12_create("1234", cn.c_str(), chave, c.get(), nullptr, 0, 0, 0, 0, 0));
    unsigned char* der = nullptr;
    const int t = i2d_PKCS12(p12.get(), &der);
    std::string r(reinterpret_cast<char*>(der), static_cast<size_t>(t));
    OPENSSL_free(der);
    return r;
}

/// Prepara em `pasta` a aplicação com N empresas cadastradas (app/) e a base do simulador com 50 NF-e
/// de cada uma (dados/). Com 2 000 empresas leva muitos minutos (certificados, cadastro, documentos
/// assinados): fica guardada na pasta de build e é copiada a cada execução.
void PrepararModelo(const fs::path& pasta, int empresas) {
    fs::remove_all(pasta);
    const fs::path app = pasta / "app";
    fs::create_directories(app / "certs");
    ::setenv("QUENVAR_HOME", app.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (app / "xdg").c_str(), 1);
    fs::copy_file(teste::Pki() / "raiz.pem", app / "certs" / "raiz-teste.pem");
    fs::copy_file(teste::Pki() / "intermediaria.pem", app / "certs" / "intermediaria-teste.pem");

    const auto ac = LerCertificado(teste::Pki() / "intermediaria.pem");
    const auto chaveAc = LerChave(teste::Pki() / "intermediaria.key");
    const auto chave = LerChave(teste::Pki() / "empresa.key");
    if (!ac || !chaveAc || !chave)
        throw std::runtime_error("PKI de teste incompleta em " + teste::Pki().string());
    // O simulador gera e grava os documentos ao partir, em partidas de kEmpresasPorPartida empresas
    // (cada uma com a sua semente, para as chaves não se repetirem): gerar 100 000 documentos
    // assinados de uma vez passa do tempo que o simulador tem para partir numa máquina carregada.
    std::vector<std::string> cnpjs;
    int partida = 0;
    const auto gerar = [&] {
        ++partida;
        std::vector<std::string> args{
            "--dados",   (pasta / "dados").string(),    "--cancelamentos", "0",
            "--schemas", teste::EsquemasNFe().string(), "--semente",       std::to_string(1000 + partida)};
        for (const auto& cnpj : cnpjs)
            args.insert(args.end(), {"--gerar", "50", "--cnpj", cnpj});
        teste::Simulador(args).Terminar();
        cnpjs.clear();
    };
    quenvar::data::GarantirAplicacaoQt();
    quenvar::data::PrepararPastaAplicacao(app);
    {
        quenvar::data::TdmConexao dm(app);
        if (const QString erro = dm.DataModuleCreate(); !erro.isEmpty())
            throw std::runtime_error(erro.toStdString());
        quenvar::security::TDFeSSL ssl;
        ssl.SSLCryptLib(quenvar::security::cryOpenSSL);
        for (int i = 1; i <= empresas; ++i) {
            const std::string cnpj = Cnpj(i);
            const std::string pfx = Pfx(i, cnpj, ac.get(), chaveAc.get(), chave.get());
            quenvar::data::TEmpresa e;
            e.CNPJ = QString::fromStdString(cnpj);
            e.nome = e.empresa = QStringLiteral("Empresa %1").arg(i);
            e.UF = QStringLiteral("SP");
            e.senha = QStringLiteral("1234");
            e.numserie =
                QString::fromStdString(ssl.ImportarCertificadoA1(std::string_view(pfx), "1234").dados.NumeroSerie);
            quenvar::data::IncluirEmpresa(dm, e);
            cnpjs.push_back(cnpj);
            if (i % kEmpresasPorPartida == 0 || i == empresas)
                gerar();
        }
    }
    std::ofstream(pasta / "pronto") << empresas << '\n';
}

/// Cópia do modelo de N empresas numa pasta temporária, com o simulador (200 ms por pedido, regras
/// de consumo ligadas) servindo a cópia da base.
struct Cenario {
    fs::path raiz, app;
    std::unique_ptr<teste::Simulador> sim;

    explicit Cenario(int empresas) {
        const fs::path modelo = teste::Binarios() / "bench-servico" / ("empresas-" + std::to_string(empresas));
        if (!fs::exists(modelo / "pronto"))
            PrepararModelo(modelo, empresas);
        std::string nome = (fs::temp_directory_path() / "quenvar-bench-servico-XXXXXX").string();
        if (!::mkdtemp(nome.data()))
            throw std::runtime_error("mkdtemp");
        raiz = nome;
        app = raiz / "app";
        fs::copy(modelo, raiz, fs::copy_options::recursive);
        ::setenv("QUENVAR_HOME", app.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (app / "xdg").c_str(), 1);
        fs::create_directories(app / "Schemas");
        fs::create_directory_symlink(teste::EsquemasNFe() / "Schemas" / "NFe", app / "Schemas" / "NFe");
        sim = std::make_unique<teste::Simulador>(
            std::vector<std::string>{"--dados", (raiz / "dados").string(), "--latencia", std::to_string(kLatenciaMs),
                                     "--schemas", teste::EsquemasNFe().string(), "--threads", "16"});
        teste::EscreverTabelasServicos(app, *sim);
    }
    ~Cenario() {
        sim.reset();
        std::error_code ec;
        fs::remove_all(raiz, ec);
    }
};

pid_t Lancar(const fs::path& app, const std::vector<std::string>& args, const fs::path& saida) {
    std::vector<std::string> tudo{(teste::Binarios() / "bin" / "quenvar-cli").string(), "--home", app.string()};
    tudo.insert(tudo.end(), args.begin(), args.end());
    const pid_t p = ::fork();
    if (p == 0) {
        const int out = ::open(saida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int nulo = ::open("/dev/null", O_RDWR);
        ::dup2(nulo, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        std::vector<char*> argv;
        for (auto& a : tudo)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return p;
}

/// Segundos de CPU (usuário + sistema) já gastos por um processo vivo, lidos de /proc.
double CpuProcesso(pid_t p) {
    std::ifstream f("/proc/" + std::to_string(p) + "/stat");
    std::string linha;
    std::getline(f, linha);
    const auto fim = linha.rfind(')');
    if (fim == std::string::npos)
        return 0;
    std::istringstream campos(linha.substr(fim + 2));
    std::string c;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && campos >> c; ++i) {
        if (i == 14)
            utime = std::stoull(c);
        else if (i == 15)
            stime = std::stoull(c);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

size_t Contar(const fs::path& arquivo, const std::string& trecho) {
    std::ifstream f(arquivo);
    size_t n = 0;
    for (std::string l; std::getline(f, l);)
        n += l.find(trecho) != std::string::npos;
    return n;
}

/// As primeiras linhas da saída que não são de um passo com cStat 138, para saber por que falhou.
void MostrarFalhas(const fs::path& arquivo) {
    std::ifstream f(arquivo);
    int mostradas = 0;
    for (std::string l; std::getline(f, l) && mostradas < 10;)
        if (l.find("cStat=138") == std::string::npos) {
            std::cerr << l << '\n';
            ++mostradas;
        }
}

void BM_PassadaTodas(benchmark::State& estado) {
    const int empresas = EmpresasGrandes();
    for (auto _ : estado) {
        estado.PauseTiming();
        Cenario c(empresas);
        estado.ResumeTiming();
        const double cpuSimuladorAntes = CpuProcesso(c.sim->Pid());
        const auto inicio = std::chrono::steady_clock::now();
        int st = 0;
        rusage uso{};
        ::wait4(
            Lancar(c.app, {"buscar-nfe", "--todas", "--paralelo", std::to_string(kTrabalhadores)}, c.app / "saida.txt"),
            &st, 0, &uso);
        const double cpuSimulador = CpuProcesso(c.sim->Pid()) - cpuSimuladorAntes;
        const double segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
        estado.SetIterationTime(segundos);
        estado.PauseTiming();
        const size_t ok = Contar(c.app / "saida.txt", "cStat=138");
        estado.counters["empresas"] = empresas;
        estado.counters["razao_ideal"] = segundos / (empresas * kLatenciaMs / 1000.0 / kTrabalhadores);
        // Onde vai a CPU (a máquina tem poucos núcleos e o simulador roda nela também).
        estado.counters["cpu_cli_s"] = static_cast<double>(uso.ru_utime.tv_sec + uso.ru_stime.tv_sec) +
                                       static_cast<double>(uso.ru_utime.tv_usec + uso.ru_stime.tv_usec) / 1e6;
        estado.counters["cpu_simulador_s"] = cpuSimulador;
        estado.counters["consumo_indevido_656"] = static_cast<double>(Contar(c.app / "saida.txt", "cStat=656"));
        estado.ResumeTiming();
        // Depois de SkipWithError a biblioteca não aceita mais ResumeTiming: o erro vem por último.
        if (ok != static_cast<size_t>(empresas)) {
            MostrarFalhas(c.app / "saida.txt");
            estado.SkipWithError(("empresas com cStat 138: " + std::to_string(ok)).c_str());
        }
    }
}

double MemoriaServico(benchmark::State& estado, int empresas) {
    Cenario c(empresas);
    const pid_t p = Lancar(c.app, {"servico", "--paralelo", std::to_string(kTrabalhadores)}, c.app / "servico.log");
    // Cada empresa faz um passo NF-e e um CT-e; a memória é lida com a passada inteira feita.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::minutes(30);
    while (Contar(c.app / "servico.log", "cStat=") < static_cast<size_t>(2 * empresas) &&
           std::chrono::steady_clock::now() < limite)
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    double kb = 0;
    std::ifstream status("/proc/" + std::to_string(p) + "/status");
    for (std::string l; std::getline(status, l);)
        if (l.rfind("VmRSS:", 0) == 0)
            kb = std::atof(l.c_str() + 6);
    ::kill(p, SIGTERM);
    ::waitpid(p, nullptr, 0);
    if (Contar(c.app / "servico.log", "cStat=") < static_cast<size_t>(2 * empresas))
        estado.SkipWithError("o servico não terminou a passada");
    return kb / 1024;
}

void BM_MemoriaServico20(benchmark::State& estado) {
    for (auto _ : estado)
        estado.counters["rss_mb"] = MemoriaServico(estado, 20);
}
void BM_MemoriaServico2000(benchmark::State& estado) {
    for (auto _ : estado)
        estado.counters["rss_mb"] = MemoriaServico(estado, EmpresasGrandes());
}

BENCHMARK(BM_PassadaTodas)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_MemoriaServico20)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_MemoriaServico2000)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    return bench::RodarComRazoes(argc, argv, {{"BM_MemoriaServico2000", "BM_MemoriaServico20", "rss_mb"}});
}
