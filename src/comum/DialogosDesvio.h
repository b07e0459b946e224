// SPDX-License-Identifier: Apache-2.0
// TDialogosDesvio: as caixas de uma operação que roda sem ninguém olhando (o tique do agendador)
// não podem ficar abertas esperando um clique: enquanto o desvio está ligado, mensagens, avisos e
// erros vão para quem o ligou (a lista de ocorrências) em vez de virar uma caixa modal. Fora do
// desvio, tudo passa para as caixas de verdade.
#pragma once

#include "comum/Dialogos.h"

#include <functional>

namespace quenvar::app {

class TDialogosDesvio final : public IDialogos {
public:
    /// Recebe o texto de uma caixa desviada (o título fica de fora: é sempre o do programa).
    using TDestino = std::function<void(const QString& texto)>;

    explicit TDialogosDesvio(IDialogos& caixas) : FCaixas(caixas) {}

    bool Desviando() const { return static_cast<bool>(FDestino); }

    /// Liga o desvio enquanto existir; o anterior volta no fim (também com exceção).
    class TEscopo {
    public:
        TEscopo(TDialogosDesvio& d, TDestino destino) : FD(d), FAnterior(std::move(d.FDestino)) {
            FD.FDestino = std::move(destino);
        }
        ~TEscopo() { FD.FDestino = std::move(FAnterior); }
        TEscopo(const TEscopo&) = delete;
        TEscopo& operator=(const TEscopo&) = delete;

    private:
        TDialogosDesvio& FD;
        TDestino FAnterior;
    };

    void Mensagem(QWidget* pai, const QString& titulo, const QString& texto) override;
    void Informacao(QWidget* pai, const QString& titulo, const QString& texto) override;
    void Aviso(QWidget* pai, const QString& titulo, const QString& texto) override;
    void Erro(QWidget* pai, const QString& titulo, const QString& texto) override;
    /// Desviada, a pergunta é registrada e respondida "Não": nada irreversível sem alguém para dizer sim.
    bool Pergunta(QWidget* pai, const QString& titulo, const QString& texto) override;
    QString AbrirArquivo(QWidget* pai, const QString& titulo, const QString& pastaInicial,
                         const QString& filtro) override {
        return FCaixas.AbrirArquivo(pai, titulo, pastaInicial, filtro);
    }
    QString SalvarArquivo(QWidget* pai, const QString& titulo, const QString& caminhoInicial,
                          const QString& filtro) override {
        return FCaixas.SalvarArquivo(pai, titulo, caminhoInicial, filtro);
    }
    QString EscolherPasta(QWidget* pai, const QString& titulo, const QString& pastaInicial) override {
        return FCaixas.EscolherPasta(pai, titulo, pastaInicial);
    }
    std::optional<QString> PedirTexto(QWidget* pai, const QString& titulo, const QString& rotulo, bool senha) override {
        return FCaixas.PedirTexto(pai, titulo, rotulo, senha);
    }

private:
    IDialogos& FCaixas;
    TDestino FDestino;
};

} // namespace quenvar::app
