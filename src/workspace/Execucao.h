// SPDX-License-Identifier: Apache-2.0
// Onde roda a chamada à autoridade de uma operação (varredura, lote): na própria thread (linha de
// comando) ou num trabalhador, com a janela viva e um aviso de ocupado enquanto espera.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace quenvar::workspace {

class IExecucao {
public:
    virtual ~IExecucao() = default;
    /// Roda `trabalho` e só volta quando ele terminar; uma exceção dele é relançada aqui.
    /// `status` é o texto mostrado enquanto espera ("Consultando a Distribuição DF-e...").
    virtual void Executar(const QString& status, const std::function<void()>& trabalho) = 0;
};

/// Enquanto existir, conta como uma execução em andamento (TExecucaoFundo::AlgumaEmAndamento): um
/// lote segura uma destas do primeiro ao último documento, para nenhum tique começar uma busca entre
/// dois documentos.
class TOperacaoEmAndamento {
public:
    TOperacaoEmAndamento();
    ~TOperacaoEmAndamento();
    TOperacaoEmAndamento(const TOperacaoEmAndamento&) = delete;
    TOperacaoEmAndamento& operator=(const TOperacaoEmAndamento&) = delete;
};

/// Roda na hora, na thread de quem chama.
IExecucao& ExecucaoDireta();

/// Roda o trabalho num trabalhador (QtConcurrent) e espera tratando os eventos da janela (ela se
/// redesenha, o indicador gira). Quem mostra o indicador e desabilita os botões ouve Ocupado.
/// O trabalho não pode tocar em janelas nem no banco: só na chamada ao serviço.
class TExecucaoFundo final : public QObject, public IExecucao {
    Q_OBJECT
public:
    explicit TExecucaoFundo(QObject* pai = nullptr);
    void Executar(const QString& status, const std::function<void()>& trabalho) override;
    bool EmAndamento() const { return FProfundidade > 0; }
    /// Verdadeiro enquanto alguma execução em fundo do processo espera o seu trabalho: o
    /// agendador da janela principal pula o tique nesse tempo.
    static bool AlgumaEmAndamento();

Q_SIGNALS:
    /// `ocupado` verdadeiro no começo (com o texto), falso no fim.
    void Ocupado(bool ocupado, const QString& status);

private:
    int FProfundidade = 0;
};

} // namespace quenvar::workspace
