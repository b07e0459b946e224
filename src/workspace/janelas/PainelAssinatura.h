// SPDX-License-Identifier: Apache-2.0
// O painel "ASSINATURA" da janela de detalhe: o resultado da conferência de autenticidade da linha,
// o motivo e quando foi conferida.
#pragma once

#include <QFrame>
#include <QVariant>

class QLabel;

namespace quenvar::workspace {

class TPainelAssinatura : public QFrame {
    Q_OBJECT
public:
    explicit TPainelAssinatura(QWidget* pai = nullptr);
    /// Mostra as colunas da linha (letra, motivo, data da conferência) e a situação da linha.
    void Mostrar(const QVariant& letra, const QString& motivo, const QVariant& conferida, const QString& situacao);
    void Limpar();

private:
    QLabel* FIcone;
    QLabel* FSituacao;
    QLabel* FMotivo;
    QLabel* FData;
};

} // namespace quenvar::workspace
