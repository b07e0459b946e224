// SPDX-License-Identifier: Apache-2.0
// Garantia: cada arquivo é atômico (quem lê a pasta, ou a pasta depois de uma queda de energia,
// vê o arquivo antigo ou o novo inteiro, nunca um pedaço) e, quando ConfirmarArquivos volta,
// durável. A ordem que dá isso: os dados de cada temporário chegam ao disco (o fdatasync dele volta)
// antes do rename dele, e o fsync da pasta torna os renames duráveis. Cada arquivo continua com o seu
// próprio fdatasync; o que muda num lote é quando eles correm: a escrita de todos os temporários é
// iniciada logo (sync_file_range) e, na confirmação, os fdatasync rodam ao mesmo tempo em algumas
// threads. Cada fdatasync termina num esvaziamento do cache do disco (milissegundos numa máquina
// virtual ou num disco com cache); em série, uma resposta de 50 documentos esperava 50 deles um
// atrás do outro, e ao mesmo tempo o sistema de arquivos e o bloco juntam os pedidos que chegam
// juntos numa confirmação do diário e em poucos esvaziamentos. Só depois que todos voltaram os
// renames são feitos, na ordem do lote, e a pasta recebe um fsync só. Quem grava registros no banco
// o faz depois da confirmação.
#include "dfe/GravacaoArquivo.h"

#include "dfe/xml/Erros.h"
#include "dfe/xml/MensagemErro.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <sys/types.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quenvar::dfe {

namespace {

constexpr std::string_view PrefixoTemporario = ".quenvar-";

[[noreturn]] void Falha(const char* oque, const fs::path& caminho, int erro) {
    throw EFiscalDFeException(std::string(oque) + " \"" + caminho.string() + "\": " + TextoErroSistema(erro));
}

void SincronizarPasta(const fs::path& pasta) {
    const int fd = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        Falha("Falha ao confirmar a gravação na pasta", pasta, errno);
    if (::fsync(fd) != 0) {
        const int erro = errno;
        ::close(fd);
        Falha("Falha ao confirmar a gravação na pasta", pasta, erro);
    }
    ::close(fd);
}

constexpr size_t kThreadsSincronizacao = 8;

/// fdatasync de cada pendente, ao mesmo tempo em até kThreadsSincronizacao threads; o errno de cada
/// um (0 = dados no disco) fica em erros, na posição do arquivo.
void SincronizarDados(const std::vector<TArquivoPendente>& lote, std::vector<int>& erros) {
    erros.assign(lote.size(), 0);
    if (lote.empty())
        return;
    std::atomic<size_t> proximo{0};
    auto trabalhar = [&] {
        for (size_t i; (i = proximo.fetch_add(1)) < lote.size();)
            if (::fdatasync(lote[i].fd) != 0)
                erros[i] = errno;
    };
    std::vector<std::jthread> ajudantes;
    const size_t extras = std::min(lote.size(), kThreadsSincronizacao) - 1;
    for (size_t k = 0; k < extras; ++k) {
        try {
            ajudantes.emplace_back(trabalhar);
        } catch (const std::system_error&) {
            break; // sem mais threads, esta thread faz o resto
        }
    }
    trabalhar();
}

/// Liga o temporário ao destino ou, ocupado, ao primeiro "nome-N.ext" livre, e apaga o temporário.
/// link() falha com EEXIST em vez de substituir: dois processos nunca ficam com o mesmo nome.
void LigarSemSubstituir(TArquivoPendente& p) {
    const auto pasta = p.destino.parent_path();
    const auto base = p.destino.stem().string();
    const auto extensao = p.destino.extension().string();
    for (int n = 1; n < 100000; ++n) {
        const fs::path nome = n == 1 ? p.destino : pasta / (base + "-" + std::to_string(n) + extensao);
        if (::link(p.temporario.c_str(), nome.c_str()) == 0) {
            ::unlink(p.temporario.c_str());
            p.destino = nome;
            return;
        }
        if (errno != EEXIST) {
            const int erro = errno;
            ::unlink(p.temporario.c_str());
            Falha("Falha ao gravar", p.destino, erro);
        }
    }
    ::unlink(p.temporario.c_str());
    Falha("Falha ao gravar", p.destino, EEXIST);
}

} // namespace

void IgnorarSIGXFSZ() {
    // Conferido a cada gravação (é barato): só a disposição padrão, que mata, é trocada; um
    // tratador instalado por quem usa a biblioteca fica.
    struct sigaction atual {};
    if (::sigaction(SIGXFSZ, nullptr, &atual) == 0 && atual.sa_handler == SIG_DFL)
        std::signal(SIGXFSZ, SIG_IGN);
}

void LimparTemporariosAbandonados(const fs::path& pasta) {
    static std::mutex trava;
    static std::set<std::string> limpas;
    {
        std::lock_guard lk(trava);
        if (!limpas.insert(pasta.lexically_normal().string()).second)
            return;
    }
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(pasta, ec)) {
        const std::string nome = e.path().filename().string();
        if (!nome.starts_with(PrefixoTemporario))
            continue;
        const auto fimPid = nome.find('-', PrefixoTemporario.size());
        if (fimPid == std::string::npos || fimPid == PrefixoTemporario.size())
            continue;
        const std::string pid = nome.substr(PrefixoTemporario.size(), fimPid - PrefixoTemporario.size());
        if (pid.find_first_not_of("0123456789") != std::string::npos || pid.size() > 9)
            continue;
        const pid_t dono = static_cast<pid_t>(std::stol(pid));
        if (dono != ::getpid() && ::kill(dono, 0) != 0 && errno == ESRCH)
            ::unlink(e.path().c_str());
    }
}

TArquivoPendente EscreverTemporario(const fs::path& destino, std::string_view bytes) {
    TArquivoPendente p;
    p.destino = destino;
    p.temporario = (destino.parent_path() / (std::string(PrefixoTemporario) + std::to_string(::getpid()) + "-" +
                                             destino.filename().string() + ".XXXXXX"))
                       .string();
    p.fd = ::mkostemp(p.temporario.data(), O_CLOEXEC);
    if (p.fd < 0)
        Falha("Não foi possível criar", destino, errno);
    auto falhar = [&](int erro) {
        ::close(p.fd);
        ::unlink(p.temporario.c_str());
        Falha("Falha ao gravar", destino, erro);
    };
    size_t feito = 0;
    while (feito < bytes.size()) {
        const ssize_t n = ::write(p.fd, bytes.data() + feito, bytes.size() - feito);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            falhar(errno);
        }
        feito += static_cast<size_t>(n);
    }
    if (::fchmod(p.fd, 0644) != 0)
        falhar(errno);
    // Só começa a escrita no disco; a espera fica para a confirmação, junto com a dos outros.
    ::sync_file_range(p.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    return p;
}

void ConfirmarArquivos(std::vector<TArquivoPendente>& pendentes) {
    std::vector<TArquivoPendente> lote;
    lote.swap(pendentes);
    std::string primeiraFalha;
    auto registrar = [&](const std::exception& e) {
        if (primeiraFalha.empty())
            primeiraFalha = e.what();
    };
    std::vector<int> errosDados;
    SincronizarDados(lote, errosDados);
    std::set<fs::path> pastas;
    for (size_t i = 0; i < lote.size(); ++i) {
        auto& p = lote[i];
        try {
            if (errosDados[i] != 0) {
                const int erro = errosDados[i];
                ::close(p.fd);
                ::unlink(p.temporario.c_str());
                Falha("Falha ao gravar", p.destino, erro);
            }
            if (::close(p.fd) != 0) {
                const int erro = errno;
                ::unlink(p.temporario.c_str());
                Falha("Falha ao gravar", p.destino, erro);
            }
            if (p.naoSobrescrever) {
                LigarSemSubstituir(p);
            } else if (::rename(p.temporario.c_str(), p.destino.c_str()) != 0) {
                const int erro = errno;
                ::unlink(p.temporario.c_str());
                Falha("Falha ao gravar", p.destino, erro);
            }
            pastas.insert(p.destino.parent_path());
        } catch (const std::exception& e) {
            registrar(e);
        }
    }
    for (const auto& pasta : pastas) {
        try {
            SincronizarPasta(pasta);
        } catch (const std::exception& e) {
            registrar(e);
        }
    }
    if (!primeiraFalha.empty())
        throw EFiscalDFeException(primeiraFalha);
}

std::string SemDeclaracaoInicial(std::string conteudo) {
    const auto ini = conteudo.find_first_not_of(" \t\r\n");
    if (ini == std::string::npos || conteudo.compare(ini, 5, "<?xml") != 0)
        return conteudo;
    const auto fim = conteudo.find("?>", ini);
    if (fim == std::string::npos)
        return conteudo;
    conteudo.erase(0, fim + 2);
    return conteudo;
}

} // namespace quenvar::dfe
