// SPDX-License-Identifier: Apache-2.0
// TFormOcorrencias: a lista "Ocorrências" das buscas automáticas que falharam (hora, empresa e
// mensagem). Janela comum, não modal: abrir, ler e fechar quando quiser, sem parar o agendador.
#pragma once

#include <QDateTime>
#include <QWidget>

class QTableWidget;

namespace quenvar::app {

class TFormOcorrencias : public QWidget {
    Q_OBJECT
public:
    explicit TFormOcorrencias(QWidget* pai = nullptr);

    /// A ocorrência mais nova fica em cima; as mais antigas saem depois de kMaximo.
    void Adicionar(const QDateTime& quando, const QString& empresa, const QString& mensagem);
    int Quantidade() const;
    /// Texto da célula (linha 0 = a mais nova; colunas "Hora", "Empresa", "Mensagem").
    QString Texto(int linha, int coluna) const;
    void Limpar();

    static constexpr int kMaximo = 500;

Q_SIGNALS:
    void Alterada(int quantidade);

private:
    QTableWidget* FGrade;
};

} // namespace quenvar::app
