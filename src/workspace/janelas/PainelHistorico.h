// SPDX-License-Identifier: Apache-2.0
// Painel "HISTÓRICO" da janela de detalhe: o prazo da manifestação, a espera pelo XML completo e a
// linha do tempo da chave (autorização, resumo, eventos nossos e vistos na distribuição, XML
// completo), cada passo com a data e o protocolo.
#pragma once

#include <QDateTime>
#include <QFrame>

class QLabel;
class QTableWidget;

namespace quenvar::data {
class TdmConexao;
}

namespace quenvar::workspace {

class TPainelHistorico : public QFrame {
    Q_OBJECT
public:
    explicit TPainelHistorico(QWidget* pai = nullptr);
    /// Preenche com a linha `id` de xml em `agora` (sem linha, tudo fica vazio). Lança TErroBanco.
    void Mostrar(data::TdmConexao& dm, int id, const QDateTime& agora);

    QLabel* LabelPrazo() const { return FPrazo; }
    QLabel* LabelAguardando() const { return FAguardando; }
    QTableWidget* Linhas() const { return FLinhas; }

private:
    QLabel* FPrazo;
    QLabel* FAguardando;
    QTableWidget* FLinhas;
};

} // namespace quenvar::workspace
