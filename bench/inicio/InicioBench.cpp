// SPDX-License-Identifier: Apache-2.0
// Mede `quenvar --medir-inicio` (início sem login, banco embarcado já criado, tela fora da tela):
// do posix_spawn até a primeira linha da saída ("janela-mostrada ..."). Linha de base medida do
// mesmo jeito, intercalada com cada execução: posix_spawn de /bin/echo até a sua primeira linha.
// Duas pastas da aplicação: banco vazio e banco com 100 000 linhas de documentos. Contadores:
// medianas do tempo, da linha de base e da memória residente máxima (MiB) e a razão entre as
// medianas; no fim, a razão banco com 100 000 linhas / banco vazio.
//   build/dev/bin/bench-inicio
#include "../apoio/Razoes.h"
#include "data/DmConexao.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct Execucao {
    double segundos = 0;
    std::string saida;
};

/// Roda o programa com QUENVAR_HOME = `pasta` (se dada) e devolve o tempo até a primeira linha.
Execucao Rodar(const std::vector<std::string>& argv, const std::string& pasta = {}) {
    int canal[2];
    if (::pipe(canal) != 0)
        throw std::runtime_error("pipe");
    std::vector<std::string> ambiente;
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).rfind("QUENVAR_HOME=", 0) != 0)
            ambiente.emplace_back(*e);
    if (!pasta.empty())
        ambiente.push_back("QUENVAR_HOME=" + pasta);
    std::vector<char*> env;
    for (auto& e : ambiente)
        env.push_back(e.data());
    env.push_back(nullptr);
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_adddup2(&acoes, canal[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&acoes, canal[0]);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const auto inicio = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], &acoes, nullptr, args.data(), env.data()) != 0)
        throw std::runtime_error("posix_spawn " + argv[0]);
    posix_spawn_file_actions_destroy(&acoes);
    ::close(canal[1]);
    Execucao r;
    char c = 0;
    while (::read(canal[0], &c, 1) == 1 && c != '\n')
        r.saida += c;
    r.segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    while (::read(canal[0], &c, 1) == 1) {
    }
    ::close(canal[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return r;
}

std::string PastaNova(const char* nome) {
    std::string modelo = (std::filesystem::temp_directory_path() / (std::string(nome) + "-XXXXXX")).string();
    if (!::mkdtemp(modelo.data()))
        throw std::runtime_error("mkdtemp");
    // Primeiro início fora da medição: cria config.ini e o banco.
    const auto r = Rodar({QUENVAR_EXECUTAVEL, "--medir-inicio"}, modelo);
    if (r.saida.rfind("janela-mostrada", 0) != 0)
        throw std::runtime_error("primeiro início falhou: " + r.saida);
    return modelo;
}

/// Pasta com o banco criado e `linhas` documentos na tabela xml (um em dez pendente, como numa
/// empresa que manifesta aos poucos).
std::string PastaComDocumentos(int linhas) {
    const std::string pasta = PastaNova("bench-inicio-docs");
    quenvar::data::TdmConexao dm(pasta);
    const QString erro = dm.DataModuleCreate();
    if (!erro.isEmpty())
        throw std::runtime_error(erro.toStdString());
    QSqlQuery q(dm.Conexao());
    const QString bloco =
        QStringLiteral("execute block as declare i integer = 0; begin while (i < %1) do begin "
                       "insert into xml (certificado, modelo, chaveNFe, numNFe, dataemissao, emitenteNFe, "
                       "emitenteCNPJ, destNFe, destCNPJ, valorNFe, cStat, situacao) values (1 + mod(:i, 3), "
                       "'55', lpad(:i, 44, '3'), :i, dateadd(mod(:i, 365) day to date '2024-01-01'), "
                       "'EMITENTE ' || mod(:i, 500), '11222333000181', 'EMPRESA TESTE LTDA', "
                       "'11444777000161', mod(:i, 10000) + 0.5, '100', iif(mod(:i, 10) = 0, 'P', 'M')); "
                       "i = i + 1; end end")
            .arg(linhas);
    if (!q.exec(bloco))
        throw std::runtime_error("inserção: " + q.lastError().text().toStdString());
    q.finish();
    if (!q.exec(QStringLiteral("select count(*) from xml")) || !q.next() || q.value(0).toInt() != linhas)
        throw std::runtime_error("contagem de linhas inesperada");
    return pasta;
}

double Mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

void Inicio(benchmark::State& estado, const std::string& pasta) {
    std::vector<double> tempos, linhaBase, rssMiB;
    for (auto _ : estado) {
        const auto base = Rodar({"/bin/echo", "linha-de-base"});
        const auto r = Rodar({QUENVAR_EXECUTAVEL, "--medir-inicio"}, pasta);
        long ms = 0;
        long rssKiB = 0;
        if (std::sscanf(r.saida.c_str(), "janela-mostrada %ld %ld", &ms, &rssKiB) != 2) {
            estado.SkipWithError(("saída inesperada: " + r.saida).c_str());
            return;
        }
        estado.SetIterationTime(r.segundos);
        tempos.push_back(r.segundos);
        linhaBase.push_back(base.segundos);
        rssMiB.push_back(static_cast<double>(rssKiB) / 1024.0);
    }
    const double mediana = Mediana(tempos);
    const double medianaBase = Mediana(linhaBase);
    estado.counters["ms_mediana"] = mediana * 1000.0;
    estado.counters["linha_base_ms"] = medianaBase * 1000.0;
    estado.counters["razao_linha_base"] = medianaBase > 0 ? mediana / medianaBase : 0;
    estado.counters["rss_MiB_mediana"] = Mediana(rssMiB);
}

void InicioBancoVazio(benchmark::State& estado) {
    static const std::string pasta = PastaNova("bench-inicio-vazio");
    Inicio(estado, pasta);
}

void InicioBanco100000Linhas(benchmark::State& estado) {
    static const std::string pasta = PastaComDocumentos(100000);
    Inicio(estado, pasta);
}

BENCHMARK(InicioBancoVazio)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(InicioBanco100000Linhas)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string xdg = (std::filesystem::temp_directory_path() / "bench-inicio-xdg").string();
    ::setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
    // Os drivers do QtSql são plugins: o preparo do banco grande precisa de uma aplicação.
    QCoreApplication aplicacao(argc, argv);
    return bench::RodarComRazoes(argc, argv,
                                 {{"InicioBanco100000Linhas", "InicioBancoVazio", "ms_mediana"},
                                  {"InicioBanco100000Linhas", "InicioBancoVazio", "rss_MiB_mediana"}});
}
