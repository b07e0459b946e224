// SPDX-License-Identifier: Apache-2.0
// TVarreduraParalela: os passos de muitas empresas repartidos entre alguns trabalhadores, cada um com a
// sua conexão ao banco e os seus componentes DF-e (a conexão do QtSql e o componente só servem a uma
// thread). Com a autoridade levando centenas de milissegundos por pedido, uma passada por milhares de
// empresas deixa de crescer com a soma das esperas.
#pragma once

#include "comum/Dialogos.h"
#include "workspace/Varredura.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quenvar::data {
class TdmConexao;
}

namespace quenvar::workspace {

struct TTarefaVarredura {
    int empresa = 0;
    bool cte = false;
    /// A autoridade conta o consumo por CNPJ: empresas com o mesmo CNPJ (cadastradas mais de uma vez)
    /// nunca consultam ao mesmo tempo. Vazio: a empresa conta sozinha.
    QString cnpj;
};

struct TResultadoTarefa {
    TTarefaVarredura tarefa;
    /// Vazio quando o passo lançou: `erro` diz por quê.
    std::optional<TResultadoPasso> passo;
    QString erro;
    /// Com o passo pulado pela regra da hora: quando a empresa poderá pedir de novo.
    std::optional<QDateTime> proxima;
    /// As caixas que o passo mostraria, uma linha cada.
    QStringList mensagens;
};

/// As caixas de um passo sem janela: viram linhas; perguntas são respondidas "não" (ninguém para
/// responder) e seletores devolvem vazio.
class TDialogosColetados final : public app::IDialogos {
public:
    explicit TDialogosColetados(QStringList& linhas) : FLinhas(linhas) {}
    void Mensagem(QWidget*, const QString& titulo, const QString& texto) override { Anotar(titulo, texto); }
    void Informacao(QWidget*, const QString& titulo, const QString& texto) override { Anotar(titulo, texto); }
    void Aviso(QWidget*, const QString& titulo, const QString& texto) override { Anotar(titulo, texto); }
    void Erro(QWidget*, const QString& titulo, const QString& texto) override { Anotar(titulo, texto); }
    bool Pergunta(QWidget*, const QString& titulo, const QString& texto) override {
        Anotar(titulo, texto + QStringLiteral(" (respondido: não)"));
        return false;
    }
    QString AbrirArquivo(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString SalvarArquivo(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString EscolherPasta(QWidget*, const QString&, const QString&) override { return {}; }
    std::optional<QString> PedirTexto(QWidget*, const QString&, const QString&, bool) override { return {}; }

private:
    void Anotar(const QString& titulo, const QString& texto);
    QStringList& FLinhas;
};

class TVarreduraParalela {
public:
    /// Abre uma conexão nova (chamada dentro do trabalhador que a usará). Lança TErroBanco.
    using TFabricaConexao = std::function<std::unique_ptr<data::TdmConexao>()>;
    /// Chamado de um trabalhador ao fim de cada tarefa, um de cada vez.
    using TAoTerminar = std::function<void(const TResultadoTarefa&)>;

    TVarreduraParalela(TFabricaConexao fabrica, int trabalhadores);

    int Trabalhadores() const { return FTrabalhadores; }

    /// Roda as tarefas e volta quando todas terminarem. Com `parar` verdadeiro, as que ainda não
    /// começaram ficam de fora e as em andamento terminam o seu passo. Uma empresa aparece no máximo
    /// uma vez em `tarefas` por tipo; as tarefas de uma empresa, e as de empresas com o mesmo CNPJ, rodam
    /// no mesmo trabalhador, na ordem dada.
    void Executar(const std::vector<TTarefaVarredura>& tarefas, const TAoTerminar& aoTerminar,
                  const std::atomic<bool>* parar = nullptr);

private:
    TFabricaConexao FFabrica;
    int FTrabalhadores;
};

} // namespace quenvar::workspace
