// SPDX-License-Identifier: Apache-2.0
// TFormJustificativa: pede uma vez por lote a justificativa da Operação Não Realizada (210240),
// que o esquema da autoridade exige com 15 a 255 caracteres.
#pragma once

#include <QDialog>
#include <memory>
#include <optional>

namespace Ui {
class TFormJustificativa;
}

namespace quenvar::workspace {

class TFormJustificativa : public QDialog {
    Q_OBJECT
public:
    explicit TFormJustificativa(QWidget* pai = nullptr);
    ~TFormJustificativa() override;

    /// O texto aparado.
    QString Justificativa() const;

    /// Abre o diálogo modal; vazio quando o usuário cancela (nada deve ser enviado então).
    static std::optional<QString> Pedir(QWidget* pai);

private:
    void Conferir();

    std::unique_ptr<Ui::TFormJustificativa> ui;
};

} // namespace quenvar::workspace
