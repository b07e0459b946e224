// SPDX-License-Identifier: Apache-2.0
// TFormDetalheP: janela pequena, só de leitura, com o resumo de uma linha da tabela xml (data,
// número, valor, chave, emitente e destinatário) e o histórico da chave. Não é modal; fechar só a
// esconde.
#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class TFormDetalheP;
}
namespace quenvar::data {
class TdmConexao;
}

namespace quenvar::workspace {

class TPainelAssinatura;
class TPainelHistorico;

class TFormDetalheP : public QWidget {
    Q_OBJECT
public:
    TFormDetalheP(data::TdmConexao& dm, QWidget* pai = nullptr);
    ~TFormDetalheP() override;

    /// Preenche a janela com a linha `id` (sem linha, tudo fica vazio). Lança TErroBanco.
    void BuscaDetalhe(int id);
    int Id() const { return FId; }
    TPainelHistorico* PainelHistorico() const { return FHistorico; }

private:
    std::unique_ptr<Ui::TFormDetalheP> ui;
    data::TdmConexao& FDm;
    int FId = 0;
    TPainelAssinatura* FPainelAssinatura;
    TPainelHistorico* FHistorico;
};

} // namespace quenvar::workspace
