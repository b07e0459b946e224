// SPDX-License-Identifier: Apache-2.0
// quenvar-cli servico: roda até ser parado, varrendo cada empresa (NF-e e CT-e) quando vence a sua
// próxima consulta, com os trabalhadores da varredura de todas. Uma linha por passo na saída padrão
// (o journal do systemd guarda), sem cores. SIGHUP relê as empresas; SIGTERM e SIGINT deixam o passo
// em andamento terminar e encerram.
#include "cli/BancoCli.h"
#include "cli/Comando.h"
#include "cli/VarreduraTodas.h"
#include "data/Empresas.h"
#include "dfe/xml/PastaAplicacao.h"
#include "workspace/Varredura.h"

#include <QDateTime>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <pthread.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace quenvar::cli {
namespace {

using Relogio = std::chrono::steady_clock;

/// Uma empresa é relida do banco pelo menos a cada minuto (cadastros novos e removidos, e as
/// consultas feitas por outros programas no mesmo banco).
constexpr std::chrono::seconds kReleitura{60};
/// Depois de um erro (certificado vencido, banco fora do ar), a empresa espera uma passada inteira:
/// o erro sai uma vez por hora, não a cada minuto.
constexpr qint64 kEsperaAposErroSegundos = 3600;
constexpr std::chrono::seconds kEsperaBancoFora{30};

/// Um servico por pasta da aplicação: a trava é do sistema (flock), some com o processo.
class TTravaServico {
public:
    explicit TTravaServico(const std::filesystem::path& arquivo) {
        FDescritor = ::open(arquivo.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (FDescritor < 0)
            throw std::runtime_error("Não foi possível criar " + arquivo.string() + ": " + std::strerror(errno));
        if (::flock(FDescritor, LOCK_EX | LOCK_NB) != 0) {
            char pid[32] = {};
            const ssize_t n = ::pread(FDescritor, pid, sizeof pid - 1, 0);
            ::close(FDescritor);
            throw std::runtime_error(
                "Já há um quenvar-cli servico rodando nesta pasta da aplicação" +
                (n > 0 ? " (PID " + std::string(pid, static_cast<size_t>(n)) + ")" : std::string()) + ": " +
                arquivo.parent_path().string() + ".");
        }
        const std::string meu = std::to_string(::getpid());
        if (::ftruncate(FDescritor, 0) != 0 || ::pwrite(FDescritor, meu.data(), meu.size(), 0) < 0)
            throw std::runtime_error("Não foi possível gravar " + arquivo.string() + ".");
    }
    ~TTravaServico() { ::close(FDescritor); }
    TTravaServico(const TTravaServico&) = delete;
    TTravaServico& operator=(const TTravaServico&) = delete;

private:
    int FDescritor = -1;
};

/// Os sinais chegam a uma thread só (sigwait), bloqueados em todas as outras, que herdam a máscara.
class TSinais {
public:
    TSinais() {
        sigemptyset(&FConjunto);
        for (int s : {SIGTERM, SIGINT, SIGHUP})
            sigaddset(&FConjunto, s);
        pthread_sigmask(SIG_BLOCK, &FConjunto, nullptr);
        FVigia = std::thread([this] {
            for (;;) {
                int sinal = 0;
                if (sigwait(&FConjunto, &sinal) != 0)
                    continue;
                std::lock_guard<std::mutex> l(FTrava);
                if (sinal == SIGHUP) {
                    FRecarregar = true;
                } else {
                    Parar = true;
                    FAcordar.notify_all();
                    return;
                }
                FAcordar.notify_all();
            }
        });
    }
    ~TSinais() {
        if (!Parar.load())
            pthread_kill(FVigia.native_handle(), SIGTERM);
        FVigia.join();
    }
    TSinais(const TSinais&) = delete;
    TSinais& operator=(const TSinais&) = delete;

    /// Dorme até `ate`, um sinal de parar ou um SIGHUP; verdadeiro se foi SIGHUP.
    bool Esperar(Relogio::time_point ate) {
        std::unique_lock<std::mutex> l(FTrava);
        FAcordar.wait_until(l, ate, [this] { return Parar.load() || FRecarregar; });
        const bool recarregar = FRecarregar;
        FRecarregar = false;
        return recarregar;
    }

    std::atomic<bool> Parar{false};

private:
    sigset_t FConjunto{};
    std::thread FVigia;
    std::mutex FTrava;
    std::condition_variable FAcordar;
    bool FRecarregar = false;
};

void Registrar(std::ostream& saida, const std::string& linha) {
    static std::mutex trava;
    std::lock_guard<std::mutex> l(trava);
    saida << linha << '\n';
    saida.flush();
}

struct TEstadoEmpresa {
    /// Quando o tipo pode ser varrido de novo por decisão deste processo (depois de um erro); a hora
    /// de cada consulta vem do banco.
    QDateTime adiadaAte;
};

int Servico(Contexto& ctx) {
    const int trabalhadores = TrabalhadoresPedidos(ctx.args);
    data::GarantirAplicacaoQt();
    const auto pasta = dfe::PastaAplicacao();
    data::PrepararPastaAplicacao(pasta);
    TTravaServico trava(pasta / "servico.pid");
    TSinais sinais;
    Registrar(ctx.saida,
              "servico iniciado: pasta " + pasta.string() + ", " + std::to_string(trabalhadores) + " trabalhadores");

    std::unique_ptr<data::TdmConexao> dm;
    workspace::TVarreduraParalela paralela(ConectarBancoTrabalhador, trabalhadores);
    std::map<std::pair<int, bool>, TEstadoEmpresa> estados;
    size_t empresasVistas = static_cast<size_t>(-1);
    bool recarregar = false;
    while (!sinais.Parar.load()) {
        auto acordar = Relogio::now() + kReleitura;
        try {
            if (!dm) {
                dm = ConectarBanco();
                Registrar(ctx.saida, "banco conectado");
            }
            const auto empresas = data::ListarEmpresas(*dm);
            if (recarregar || empresas.size() != empresasVistas)
                Registrar(ctx.saida, "empresas: " + std::to_string(empresas.size()));
            empresasVistas = empresas.size();
            recarregar = false;

            QStringList ignoradas;
            workspace::TDialogosColetados dialogos(ignoradas);
            workspace::TVarreduraDFe consulta(*dm, dialogos);
            const QDateTime agora = QDateTime::currentDateTime();
            std::vector<workspace::TTarefaVarredura> vencidas;
            qint64 menorEspera = std::chrono::duration_cast<std::chrono::seconds>(kReleitura).count();
            for (const auto& e : empresas) {
                for (const bool cte : {false, true}) {
                    std::optional<QDateTime> quando = consulta.ProximaConsulta(e.id, cte);
                    const auto& estado = estados[{e.id, cte}];
                    if (estado.adiadaAte.isValid() && (!quando || *quando < estado.adiadaAte))
                        quando = estado.adiadaAte;
                    if (!quando || *quando <= agora)
                        vencidas.push_back({e.id, cte, e.CNPJ});
                    else
                        menorEspera = std::min(menorEspera, agora.secsTo(*quando) + 1);
                }
            }
            if (!vencidas.empty()) {
                paralela.Executar(
                    vencidas,
                    [&](const workspace::TResultadoTarefa& r) {
                        Registrar(ctx.saida, LinhaRegistro(r));
                        auto& estado = estados[{r.tarefa.empresa, r.tarefa.cte}];
                        const bool falhou = !r.passo || (r.passo->executado && !r.passo->respondeu);
                        if (falhou)
                            estado.adiadaAte = QDateTime::currentDateTime().addSecs(kEsperaAposErroSegundos);
                        else
                            estado.adiadaAte = QDateTime();
                    },
                    &sinais.Parar);
                // Outra volta logo: o que venceu durante a passada não espera o minuto.
                acordar = Relogio::now();
            } else {
                acordar = Relogio::now() + std::chrono::seconds(menorEspera);
            }
        } catch (const std::exception& e) {
            Registrar(ctx.saida, std::string("banco indisponível: ") + e.what() + "; nova tentativa em " +
                                     std::to_string(kEsperaBancoFora.count()) + " s");
            dm.reset();
            acordar = Relogio::now() + kEsperaBancoFora;
        }
        if (!sinais.Parar.load() && acordar > Relogio::now())
            recarregar = sinais.Esperar(acordar);
    }
    Registrar(ctx.saida, "servico encerrado");
    return 0;
}

RegistrarComando rServico{"servico", Servico};

} // namespace
} // namespace quenvar::cli
