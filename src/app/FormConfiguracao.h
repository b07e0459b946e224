// SPDX-License-Identifier: Apache-2.0
// TFormConfiguracao: intervalo da busca automática (linha única de configuracoes), opções da
// varredura, margem do DANFE e do DACTE e módulos PKCS#11 (config.ini).
#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TFormConfiguracao;
}
namespace quenvar::data {
class TdmConexao;
}

namespace quenvar::app {

class IDialogos;

class TFormConfiguracao : public QDialog {
    Q_OBJECT
public:
    /// Carrega a linha de configurações ao criar.
    TFormConfiguracao(data::TdmConexao& dm, IDialogos& dialogos, QWidget* pai = nullptr);
    ~TFormConfiguracao() override;

    /// Salva o tempo escolhido e a pasta carregada (banco), os módulos PKCS#11, "Continuar até o
    /// último NSU" e a margem dos relatórios (config.ini, e em vigor na hora); a janela continua
    /// aberta. Margem que o leiaute não aceita: mensagem e nada gravado.
    void btnBuscarClick();
    /// Escolhe um arquivo de módulo PKCS#11 e o acrescenta ao fim da lista.
    void btnAdicionarModuloClick();

    /// Os módulos da lista, na ordem.
    QStringList Modulos() const;

private:
    void MostrarModulos(const QStringList& modulos);

    std::unique_ptr<Ui::TFormConfiguracao> ui;
    data::TdmConexao& FDm;
    IDialogos& FDialogos;
};

} // namespace quenvar::app
