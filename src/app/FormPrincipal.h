// SPDX-License-Identifier: Apache-2.0
// TFormPrincipal: janela principal, início (login e seleção de empresa), agendador da busca e menu.
#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QStringList>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>

namespace Ui {
class TFormPrincipal;
}

namespace quenvar::data {
class TdmConexao;
class IVarredura;
} // namespace quenvar::data

namespace quenvar::app {

class IDialogos;

class TFormPrincipal : public QMainWindow {
    Q_OBJECT
public:
    /// `varredura` pode ser nula enquanto a área de trabalho não estiver no programa: a busca então
    /// lê a empresa e atualiza a barra, mas não consulta nada. `argumentos` = linha de comando sem
    /// o nome do programa.
    TFormPrincipal(data::TdmConexao& dm, IDialogos& dialogos, data::IVarredura* varredura, QStringList argumentos,
                   QWidget* pai = nullptr);
    ~TFormPrincipal() override;

    /// Início: sem argumento, login e seleção de empresa (janelas modais). Falso = o login não
    /// aconteceu e o programa deve terminar.
    bool FormCreate();
    /// O que acontece quando a janela aparece: pendentes no painel 2, intervalo do Timer1.
    void FormShow();

    /// Busca NF-e da empresa selecionada (tique do Timer1 e pedidos da área de trabalho).
    void RodaDFE();
    /// Busca CT-e da empresa selecionada (pedido da área de trabalho).
    void RodaDFECte();
    /// Faixa do cabeçalho: CNPJ - NOME da empresa selecionada, em maiúsculas.
    void EmpresaSelect();
    /// Pede uma senha (texto oculto). Verdadeiro e `Value` preenchido se confirmada.
    bool InputQuerySenha(const QString& ACaption, const QString& APrompt, QString& Value);

    /// Tique do agendador: ignorado durante uma busca ou com uma janela modal nossa aberta.
    void Timer1Timer();
    QTimer& Timer1() { return FTimer1; }

    /// Texto de um painel da barra de status (0 a 4; o 4 diz quando a empresa selecionada pode
    /// consultar a Distribuição NF-e de novo).
    QString Painel(int i) const;
    void EscreverPainel(int i, const QString& texto);

    /// Ações do menu.
    void Empresa1Click();
    void SelecionarEmpresa1Click();
    void empo1Click();
    void U1Click();

    /// Quem abre a área de trabalho ("Manifestação"); sem ela, o item fica desabilitado.
    void DefinirAreaTrabalho(std::function<void(QWidget* pai)> abrir);

protected:
    void showEvent(QShowEvent* evento) override;

private:
    void Rodar(bool cte);
    /// Reescreve o painel 4 e agenda a troca para "agora" quando a hora chegar.
    void AtualizarProximaConsulta();

    std::unique_ptr<Ui::TFormPrincipal> ui;
    data::TdmConexao& FDm;
    IDialogos& FDialogos;
    data::IVarredura* FVarredura;
    QStringList FArgumentos;
    QTimer FTimer1;
    std::array<QLabel*, 6> FPaineis{};
    QTimer FTimerProximaConsulta;
    std::function<void(QWidget*)> FAbrirAreaTrabalho;
    bool FBuscando = false;
    bool FMostrada = false;
};

} // namespace quenvar::app
