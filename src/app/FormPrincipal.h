// SPDX-License-Identifier: Apache-2.0
// TFormPrincipal: janela principal, início (login e seleção de empresa), agendador da busca e menu.
#pragma once

#include <QDateTime>
#include <QLabel>
#include <QMainWindow>
#include <QStringList>
#include <QTimer>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace Ui {
class TFormPrincipal;
}

namespace quenvar::data {
class TdmConexao;
class IVarredura;
} // namespace quenvar::data

class QToolButton;

namespace quenvar::app {

class IDialogos;
class TDialogosDesvio;
class TFormOcorrencias;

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

    /// Tique do agendador (curto, kTiqueMs): busca a empresa selecionada quando a vez dela chegou
    /// (ProximaBuscaAutomatica). Só espera uma busca ou um lote em andamento, nunca uma caixa aberta;
    /// as falhas dessa busca vão para "Ocorrências", nunca para uma caixa modal.
    void Timer1Timer();
    QTimer& Timer1() { return FTimer1; }
    static constexpr int kTiqueMs = 30000;
    /// "Tempo" de Configurações, lido quando a janela aparece: o menor intervalo entre duas buscas.
    int TempoMinutos() const { return FTempoMinutos; }
    /// Quando o agendador busca a empresa selecionada: "Tempo" depois da última tentativa (ou de a
    /// janela aparecer), e nunca antes de a regra da hora permitir. Vazio = no próximo tique.
    std::optional<QDateTime> ProximaBuscaAutomatica() const;

    /// As caixas da varredura: o agendador as desvia para "Ocorrências" enquanto busca sozinho.
    void DefinirDialogosVarredura(TDialogosDesvio* dialogos) { FDialogosVarredura = dialogos; }
    /// Registra uma falha de busca automática: lista "Ocorrências", barra de status e log.
    void AdicionarOcorrencia(const QString& mensagem);
    TFormOcorrencias* Ocorrencias() const { return FOcorrencias; }
    QToolButton* BotaoOcorrencias() const { return FBotaoOcorrencias; }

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

    /// O banco do servidor antes de uma operação: conecta de novo depois de uma conexão perdida. Fora do
    /// ar, escreve no painel 1 e registra uma ocorrência por queda; devolve a mensagem (vazia = pode seguir).
    QString ConferirConexao();

private:
    void Rodar(bool cte);
    /// Falha de uma busca: caixa de erro quando alguém pediu, "Ocorrências" quando foi o agendador.
    void FalhaBusca(const QString& texto);
    /// "Última Busca " + a hora da última consulta que de fato foi feita (ultimaconsulta).
    void EscreverUltimaBusca();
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
    bool FDesacompanhada = false;
    bool FSemConexao = false;
    int FTempoMinutos = 60;
    QDateTime FMostradaEm;
    std::map<int, QDateTime> FUltimaTentativa;
    TDialogosDesvio* FDialogosVarredura = nullptr;
    TFormOcorrencias* FOcorrencias = nullptr;
    QToolButton* FBotaoOcorrencias = nullptr;
};

} // namespace quenvar::app
