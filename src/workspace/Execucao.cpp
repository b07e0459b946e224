// SPDX-License-Identifier: Apache-2.0
#include "workspace/Execucao.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <exception>

namespace quenvar::workspace {

namespace {

// Counts the TMarca and TOperacaoEmAndamento objects currently alive in the process.
// AlgumaEmAndamento reads this counter.
std::atomic<int> gEmAndamento{0};

// Runs the job inline, so any exception reaches the caller directly and nothing needs to be
// caught.
class TExecucaoDireta final : public IExecucao {
public:
    void Executar(const QString&, const std::function<void()>& trabalho) override { trabalho(); }
};

/// Marca a execução em andamento enquanto existir (também quando o trabalho lança).
class TMarca {
public:
    // Raises both the per-object depth and the global count, and the destructor lowers both. A
    // nested Executar started while the first waits in espera.exec() takes the depth to 2 and
    // back.
    explicit TMarca(int& profundidade) : FProfundidade(profundidade) {
        ++FProfundidade;
        ++gEmAndamento;
    }
    ~TMarca() {
        --FProfundidade;
        --gEmAndamento;
    }
    TMarca(const TMarca&) = delete;
    TMarca& operator=(const TMarca&) = delete;

private:
    int& FProfundidade;
};

} // namespace

TOperacaoEmAndamento::TOperacaoEmAndamento() {
    ++gEmAndamento;
}

TOperacaoEmAndamento::~TOperacaoEmAndamento() {
    --gEmAndamento;
}

IExecucao& ExecucaoDireta() {
    static TExecucaoDireta execucao;
    return execucao;
}

TExecucaoFundo::TExecucaoFundo(QObject* pai) : QObject(pai) {}

bool TExecucaoFundo::AlgumaEmAndamento() {
    return gEmAndamento.load() > 0;
}

// Runs the job on a pool thread while this thread spins a local event loop until the watcher
// reports finished. An exception from the job is captured there and rethrown here only after
// Ocupado(false) has been emitted.
void TExecucaoFundo::Executar(const QString& status, const std::function<void()>& trabalho) {
    TMarca marca(FProfundidade);
    Q_EMIT Ocupado(true, status);
    std::exception_ptr erro;
    {
        QEventLoop espera;
        QFutureWatcher<void> vigia;
        connect(&vigia, &QFutureWatcher<void>::finished, &espera, &QEventLoop::quit);
        // trabalho and erro are captured by reference. This holds because the function cannot
        // leave this block before waitForFinished returns.
        vigia.setFuture(QtConcurrent::run([&trabalho, &erro] {
            try {
                trabalho();
            } catch (...) {
                erro = std::current_exception();
            }
        }));
        // A espera só termina com o trabalho: quem fecha a janela nesse meio tempo é segurado por ela.
        if (!vigia.isFinished())
            espera.exec();
        // Guarantees the worker has returned before erro is read and before the captured locals go
        // out of scope, including when exec was skipped.
        vigia.waitForFinished();
    }
    Q_EMIT Ocupado(false, QString());
    if (erro)
        std::rethrow_exception(erro);
}

} // namespace quenvar::workspace
