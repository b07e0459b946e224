// SPDX-License-Identifier: Apache-2.0
// sefaz-simulador: linha de comando, sinais e partida do servidor.
#include "Identificacao.h"
#include "Servidor.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <pthread.h>
#include <string>
#include <thread>

namespace {

// This usage text goes to stdout for -h, --ajuda or --help, and to stderr after any invalid
// option.
constexpr const char* kUso = R"(uso: sefaz-simulador [opções]
  --porta N                 porta em 127.0.0.1 (0 = qualquer livre; a 1ª linha impressa é PORTA=<n>)
  --certificado ARQ         certificado TLS do servidor (PEM, com a cadeia)
  --chave ARQ               chave privada do servidor (PEM)
  --ac-clientes ARQ         AC (PEM) a que os certificados dos clientes e das assinaturas devem chegar;
                            pode trazer também as intermediárias, se os clientes não as enviarem
  --dados PASTA             base de documentos (indice.txt + docs/); criada se não existir
  --schemas PASTA           esquemas da autoridade (NF-e; procurados também em NFe/, CTe/, Schemas/NFe/...)
  --schemas-cte PASTA       esquemas do CT-e (subpastas v3.00/, v4.00/ e dist-v1.00/); pode repetir --schemas
  --gerar N --cnpj CNPJ     gera N NF-e sintéticas para o CNPJ na partida (pode repetir o par)
  --gerar-cte M             junto com o último --cnpj: gera também M CT-e (tomador = CNPJ)
  --cancelamentos P         porcentagem de NF-e geradas que recebem cancelamento (padrão 5)
  --dias D                  documentos gerados autorizados nos últimos D dias (padrão 3)
  --semente S               semente do gerador (padrão fixa)
  --relogio-offset SEGUNDOS deslocamento inicial do relógio simulado
  --assinar-chave ARQ       assina os documentos gerados com esta chave (PEM)...
  --assinar-certificado ARQ ...e este certificado (PEM); sem eles, com uma chave de emitente gerada
  --ambiente 1|2            tpAmb atendido (padrão 1, produção)
  --threads N               threads de atendimento (padrão 8)
  --latencia MS             espera MS milissegundos antes de responder a cada pedido de serviço
  --consumo livre|regras    livre: sem as regras de consumo (656) da distribuição, para medições
  --liberacao-atraso SEG    o documento completo manifestado só é liberado (NSU novo e consulta pela
                            chave) SEG segundos depois da manifestação, no relógio simulado (padrão 0)
Administração (mesma porta, com certificado de cliente): /_admin/relogio, /_admin/falha,
/_admin/log, /_admin/gerar, /_admin/estado, /_admin/recebidos (GET: os eventos recebidos, chave, tipo, sequência e
cStat por linha), /_admin/evento (POST ?cnpj=&chave=&tipo=[&autor=][&seq=]: evento de
outro ator na distribuição do CNPJ, como resEvento). Falhas (POST /_admin/falha?tipo=...): atraso
(segundos), http500, vazio, xml-invalido, crc-gzip, schema-desconhecido, redirecionamento, reset,
gotejamento (intervalo=ms entre pedaços de bytes=N, padrão 1), redirecionamento-http, redirecionamento-host (destino=URL;
padrão o mesmo caminho em localhost), enorme (megabytes), bomba (100 docZip que inflam até 32 MB cada); com vezes=N e caminho=/....
Termina de forma limpa com SIGTERM ou SIGINT.
)";

// Prints the message and then the full usage text to stderr, and exits with status 2, which sets
// usage errors apart from runtime failures (status 1).
[[noreturn]] void ErroUso(const std::string& msg) {
    std::cerr << "sefaz-simulador: " << msg << "\n\n" << kUso;
    std::exit(2);
}

// std::stoll skips leading whitespace and accepts a sign. The value is taken only when every
// character was consumed, so "12abc" and an out-of-range number both end in ErroUso.
long long Numero(const std::string& opcao, const std::string& v) {
    try {
        size_t usado = 0;
        const long long n = std::stoll(v, &usado);
        if (usado == v.size())
            return n;
    } catch (const std::exception&) {
    }
    ErroUso("valor inválido para " + opcao + ": " + v);
}

} // namespace

int main(int argc, char** argv) {
    using namespace sefazsim;
    Configuracao cfg;
    int cancelamentos = 5, dias = 3;
    // -1 means no --gerar is waiting for its CNPJ; 0 is a valid pending count.
    int pendente = -1; // --gerar lido antes do --cnpj
    // A --gerar-cte count waits here when no --cnpj has been seen yet, and is then attached to the
    // next request.
    int pendenteCte = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-h" || a == "--ajuda" || a == "--help") {
            std::cout << kUso;
            return 0;
        }
        // This is the only option without a value, so it must be tested before the check that
        // requires a following argument.
        if (a == "--liberacao-sem-nsu") {
            cfg.liberacaoSemNsu = true;
            continue;
        }
        // Every remaining option consumes the next argument, so an option given last with no value
        // is a usage error.
        if (i + 1 >= argc)
            ErroUso("falta o valor de " + a);
        const std::string v = argv[++i];
        if (a == "--porta") {
            const long long p = Numero(a, v);
            if (p < 0 || p > 65535)
                ErroUso("porta fora do intervalo: " + v);
            cfg.porta = static_cast<int>(p);
        } else if (a == "--certificado") {
            cfg.certificado = v;
        } else if (a == "--chave") {
            cfg.chave = v;
        } else if (a == "--ac-clientes") {
            cfg.acClientes = v;
        } else if (a == "--dados") {
            cfg.dados = v;
        } else if (a == "--schemas" || a == "--schemas-cte") {
            cfg.esquemas.emplace_back(v);
        } else if (a == "--gerar") {
            pendente = static_cast<int>(Numero(a, v));
            if (pendente < 0 || pendente > 1000000)
                ErroUso("quantidade fora do intervalo: " + v);
        } else if (a == "--gerar-cte") {
            pendenteCte = static_cast<int>(Numero(a, v));
            if (pendenteCte < 0 || pendenteCte > 1000000)
                ErroUso("quantidade fora do intervalo: " + v);
            // After at least one --cnpj, the count applies to the most recent request. So "--gerar
            // 10 --cnpj A --gerar-cte 2" gives A 10 NF-e and 2 CT-e.
            if (!cfg.gerar.empty())
                cfg.gerar.back().cte = pendenteCte, pendenteCte = 0;
        } else if (a == "--cnpj") {
            if (!CnpjValido(v))
                ErroUso("CNPJ inválido: " + v);
            // A --cnpj with no preceding --gerar yields a request with zero NF-e. The cancellation
            // and day values stored here are overwritten after the loop.
            cfg.gerar.push_back({v, pendente < 0 ? 0 : pendente, pendenteCte, cancelamentos, dias});
            pendente = -1;
            pendenteCte = 0;
        } else if (a == "--cancelamentos") {
            cancelamentos = static_cast<int>(Numero(a, v));
            if (cancelamentos < 0 || cancelamentos > 100)
                ErroUso("porcentagem fora do intervalo: " + v);
        } else if (a == "--dias") {
            dias = static_cast<int>(Numero(a, v));
            if (dias < 1)
                ErroUso("dias deve ser positivo: " + v);
        } else if (a == "--semente") {
            cfg.semente = static_cast<uint64_t>(Numero(a, v));
        } else if (a == "--relogio-offset") {
            cfg.relogioOffset = Numero(a, v);
        } else if (a == "--ambiente") {
            if (v != "1" && v != "2")
                ErroUso("ambiente deve ser 1 ou 2");
            cfg.tpAmb = v;
        } else if (a == "--assinar-chave") {
            cfg.assinarChave = v;
        } else if (a == "--assinar-certificado") {
            cfg.assinarCertificado = v;
        } else if (a == "--consumo") {
            if (v != "livre" && v != "regras")
                ErroUso("--consumo deve ser livre ou regras");
            cfg.consumoLivre = v == "livre";
        } else if (a == "--latencia") {
            cfg.latenciaMs = static_cast<int>(Numero(a, v));
            if (cfg.latenciaMs < 0 || cfg.latenciaMs > 600000)
                ErroUso("latência fora do intervalo: " + v);
        } else if (a == "--liberacao-atraso") {
            cfg.atrasoLiberacao = Numero(a, v);
            if (cfg.atrasoLiberacao < 0)
                ErroUso("atraso de liberação negativo: " + v);
        } else if (a == "--threads") {
            cfg.threads = static_cast<int>(Numero(a, v));
        } else {
            ErroUso("opção desconhecida: " + a);
        }
    }
    // A --gerar left over at the end, with no --cnpj after it, is an error. A leftover --gerar-cte
    // is dropped silently.
    if (pendente >= 0)
        ErroUso("--gerar precisa de --cnpj");
    // As opções de geração valem para todos os pedidos, estejam antes ou depois do --cnpj.
    for (auto& p : cfg.gerar) {
        // The last --cancelamentos or --dias on the command line wins for every request. For
        // example, "--cancelamentos 10 --gerar 5 --cnpj A --cancelamentos 20" gives A 20.
        p.cancelamentosPorCento = cancelamentos;
        p.dias = dias;
    }

    // SIGTERM e SIGINT são tratados por uma thread própria (sigwait), bloqueados nas demais.
    sigset_t sinais;
    sigemptyset(&sinais);
    sigaddset(&sinais, SIGTERM);
    sigaddset(&sinais, SIGINT);
    // The mask is set before any thread is created, so the server threads and vigia inherit it.
    // sigwait also needs these signals blocked.
    pthread_sigmask(SIG_BLOCK, &sinais, nullptr);
    // With SIGPIPE ignored, writing to a socket closed by the peer returns an error instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    try {
        // Any constructor failure is caught below, reported on stderr, and gives exit status 1.
        Servidor servidor(cfg);
        // The port line is printed and flushed right away, so a parent reading stdout through a
        // pipe learns the port at once, even when --porta 0 let the system pick one.
        std::printf("PORTA=%d\n", servidor.Porta());
        std::fflush(stdout);
        // vigia captures servidor and sinais by reference; both outlive it because join runs
        // before the try block ends.
        std::thread vigia([&] {
            int sinal = 0;
            sigwait(&sinais, &sinal);
            servidor.Parar();
        });
        const bool ok = servidor.Executar();
        // Se o servidor parou por outro motivo, libera a thread dos sinais.
        pthread_kill(vigia.native_handle(), SIGTERM);
        vigia.join();
        // Status 0 only when Executar reported success; a failed start or a failure while serving
        // gives 1.
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "sefaz-simulador: " << e.what() << "\n";
        return 1;
    }
}
