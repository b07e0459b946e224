// SPDX-License-Identifier: Apache-2.0
// Caixas de mensagem e seletores usados pelas janelas. As janelas recebem uma referência a
// IDialogos em vez de chamar QMessageBox/QFileDialog direto, para que os testes respondam por elas.
#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace quenvar::app {

class IDialogos {
public:
    virtual ~IDialogos() = default;

    /// Caixa simples, sem ícone, com botão OK (as mensagens das varreduras).
    virtual void Mensagem(QWidget* pai, const QString& titulo, const QString& texto) { Informacao(pai, titulo, texto); }
    /// Caixa de informação com botão OK.
    virtual void Informacao(QWidget* pai, const QString& titulo, const QString& texto) = 0;
    /// Caixa de aviso com botão OK.
    virtual void Aviso(QWidget* pai, const QString& titulo, const QString& texto) = 0;
    /// Caixa de erro com botão OK.
    virtual void Erro(QWidget* pai, const QString& titulo, const QString& texto) = 0;
    /// Pergunta Sim/Não; verdadeiro para Sim.
    virtual bool Pergunta(QWidget* pai, const QString& titulo, const QString& texto) = 0;
    /// Escolha de um arquivo para abrir; vazio se cancelado.
    virtual QString AbrirArquivo(QWidget* pai, const QString& titulo, const QString& pastaInicial,
                                 const QString& filtro) = 0;
    /// Escolha de um arquivo para salvar; vazio se cancelado.
    virtual QString SalvarArquivo(QWidget* pai, const QString& titulo, const QString& caminhoInicial,
                                  const QString& filtro) = 0;
    /// Escolha de uma pasta; vazio se cancelado.
    virtual QString EscolherPasta(QWidget* pai, const QString& titulo, const QString& pastaInicial) = 0;
    /// Pede um texto; nullopt se cancelado. Com senha=true o texto digitado fica oculto.
    virtual std::optional<QString> PedirTexto(QWidget* pai, const QString& titulo, const QString& rotulo,
                                              bool senha) = 0;
};

/// Implementação com as caixas do Qt (QMessageBox, QFileDialog, QInputDialog).
IDialogos& DialogosPadrao();

} // namespace quenvar::app
