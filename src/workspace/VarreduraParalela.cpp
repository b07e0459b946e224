// SPDX-License-Identifier: Apache-2.0
#include "workspace/VarreduraParalela.h"

#include "comum/Dialogos.h"
#include "comum/Mensagens.h"
#include "data/DmConexao.h"
#include "data/ErroBanco.h"

#include <QThread>
#include <algorithm>
#include <exception>
#include <malloc.h>
#include <map>
#include <mutex>

namespace quenvar::workspace {

void TDialogosColetados::Anotar(const QString& titulo, const QString& texto) {
    QString t = texto;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString& linha : t.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        FLinhas << (titulo.isEmpty() ? linha : titulo + QStringLiteral(": ") + linha);
}

TVarreduraParalela::TVarreduraParalela(TFabricaConexao fabrica, int trabalhadores)
    : FFabrica(std::move(fabrica)), FTrabalhadores(std::max(1, trabalhadores)) {}

void TVarreduraParalela::Executar(const std::vector<TTarefaVarredura>& tarefas, const TAoTerminar& aoTerminar,
                                  const std::atomic<bool>* parar) {
    // As tarefas de uma empresa (NF-e e CT-e) vão juntas ao mesmo trabalhador, uma depois da outra:
    // os dois passos gravam na mesma linha da empresa. As de empresas com o mesmo CNPJ também: a
    // autoridade responde 656 a dois pedidos do mesmo CNPJ com NSU diferentes.
    std::vector<std::vector<TTarefaVarredura>> grupos;
    std::map<QString, size_t> grupoDaEmpresa;
    for (const auto& t : tarefas) {
        const QString chave = t.cnpj.trimmed().isEmpty() ? QStringLiteral("#%1").arg(t.empresa) : t.cnpj.trimmed();
        const auto [it, nova] = grupoDaEmpresa.emplace(chave, grupos.size());
        if (nova)
            grupos.emplace_back();
        grupos[it->second].push_back(t);
    }
    std::mutex trava;
    size_t proximo = 0;
    const auto pegar = [&]() -> std::optional<std::vector<TTarefaVarredura>> {
        std::lock_guard<std::mutex> l(trava);
        if (proximo >= grupos.size() || (parar && parar->load()))
            return std::nullopt;
        return grupos[proximo++];
    };
    std::mutex travaAviso;
    const auto avisar = [&](const TResultadoTarefa& r) {
        std::lock_guard<std::mutex> l(travaAviso);
        aoTerminar(r);
    };

    const auto trabalhar = [&] {
        // A conexão nasce e morre nesta thread; uma que falhou é refeita na próxima tarefa (o
        // servidor do banco pode ter caído e voltado).
        std::unique_ptr<data::TdmConexao> dm;
        while (const auto grupo = pegar()) {
            for (const auto& t : *grupo) {
                const auto* tarefa = &t;
                TResultadoTarefa r;
                r.tarefa = *tarefa;
                try {
                    if (!dm)
                        dm = FFabrica();
                    TDialogosColetados dialogos(r.mensagens);
                    TVarreduraDFe varredura(*dm, dialogos);
                    r.passo = tarefa->cte ? varredura.PassoCTe(tarefa->empresa) : varredura.PassoNFe(tarefa->empresa);
                    if (!r.passo->executado && !tarefa->cte)
                        r.proxima = varredura.ProximaConsulta(tarefa->empresa);
                } catch (const data::TErroBanco& e) {
                    r.erro = e.Texto();
                    dm.reset();
                } catch (const std::exception& e) {
                    r.erro = app::ComFraseDoErro(QString::fromUtf8(e.what()));
                }
                avisar(r);
            }
        }
        dm.reset();
        // Fim da passada para este trabalhador: a memória livre das arenas do malloc volta ao
        // sistema. Sem isso cada arena guarda o pico da passada inteira, e um serviço que fica
        // ligado o dia todo segura essa memória entre uma passada e outra.
        ::malloc_trim(0);
    };

    const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(FTrabalhadores), grupos.size()));
    if (n <= 1) {
        trabalhar();
        return;
    }
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < n; ++i) {
        threads.emplace_back(QThread::create(trabalhar));
        threads.back()->start();
    }
    for (auto& t : threads)
        t->wait();
}

} // namespace quenvar::workspace
