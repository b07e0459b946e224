// SPDX-License-Identifier: Apache-2.0
// TFormXML: a área de trabalho "Manifestação". Abas NF-e e CT-e com filtros, listas (marcas,
// ordem pelos títulos, ícones), busca manual, impressão e detalhe; a aba "Orientações" explica o
// serviço. As listas são as consultas do módulo de dados; os lotes de manifestação, download e
// desacordo entram nos botões da faixa de ações.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QStringList>
#include <QTemporaryFile>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QTableView;

namespace Ui {
class TFormXML;
}
namespace quenvar::data {
class TdmConexao;
class TConsultaLista;
} // namespace quenvar::data
namespace quenvar::app {
class IDialogos;
}

namespace quenvar::workspace {

class IImpressaoDocumentos;
class TCotaConsultas;
class TDialogoExportacao;
class TExecucaoFundo;
class TLoteManifestacao;
class TOperacaoEmAndamento;
class TPainelProgresso;
class TServicoManifestacao;
struct TLinhaResultado;
class TFormDetalheP;
class TModeloGrade;

class TFormXML : public QDialog {
    Q_OBJECT
public:
    /// `impressao` pode ser nula: os botões de impressão avisam que ela não está disponível.
    TFormXML(data::TdmConexao& dm, app::IDialogos& dialogos, int empresa, IImpressaoDocumentos* impressao,
             QWidget* pai = nullptr);
    ~TFormXML() override;

    /// As buscas da janela principal (RodaDFE, RodaDFECte): abertura e "Busca Manual do XML".
    void DefinirBuscas(std::function<void()> rodaDFE, std::function<void()> rodaDFECte);
    /// Quando a empresa poderá pedir de novo (mostrado no rodapé); vazio = já pode.
    void DefinirProximaConsulta(std::function<std::optional<QDateTime>()> proxima);
    /// Liga o indicador de ocupado às esperas de uma execução em fundo (varreduras e lotes).
    void DefinirExecucao(TExecucaoFundo* execucao);
    /// Uma busca em andamento (a execução em fundo avisa): indicador e texto no rodapé; desabilita
    /// o que começaria outra operação da Distribuição DF-e e o fechar.
    void DefinirOcupado(bool ocupado, const QString& status = {});
    /// Uma busca ou um lote em andamento: uma operação por vez em cada componente.
    bool Ocupado() const { return FVarrendo || FLoteRodando; }
    /// Fechar pedido durante um lote: a janela fecha quando ele terminar.
    bool FechaAoTerminar() const { return FFecharAoTerminar; }

    /// Abertura: datas de hoje, marcas limpas, aba NF-e, listas da empresa, um passo da busca NF-e.
    void FormShow();
    /// O filtro de datas da aba NF-e ao abrir: de hoje menos kDiasFiltroData até hoje.
    static constexpr int kDiasFiltroData = 90;
    /// Fechamento: marcas limpas.
    void FormClose();

    void AtualizaGrid();
    void AtualizaGridCTe();
    void AtualizaSelecao();
    void MarcarTodos(bool Value);
    void MarcarTodosCTe(bool Value);
    bool RegistroSelecionado();
    bool RegistroSelecionadoCTe();
    /// Imprime o documento da linha `id` (DANFE / DACTE) a partir do arquivo na pasta da empresa.
    void Danfe(int id, const QString& identificacao = {});
    void DanfeCTe(int id, const QString& identificacao = {});

    /// Clique no título de uma coluna da grade (marca tudo ou ordena).
    void TituloClick(QTableView* grade, int coluna);
    /// Inverte a marca da linha atual da grade.
    void InverterMarcaAtual(QTableView* grade);
    /// Duplo clique: troca a janela de detalhe por uma nova, da linha atual.
    void AbrirDetalhe(QTableView* grade);
    TFormDetalheP* FormDetalheP() const { return FDetalhe.get(); }

    /// Os lotes dos botões: manifestação (operação "teManifDestCiencia"...), download pela chave e
    /// desacordo do CT-e. Voltam logo; cada documento tem a rede numa thread de trabalho e a sua
    /// linha no painel de progresso.
    void ChamaManifestacao(const QString& operacao);
    void ChamaDownload();
    void ChamaManifestacaoCTe(const QString& operacao);
    /// Painel de progresso e grade de resultados.
    void abrepanel();
    void limparGrid();
    void PreencheStringGrid(const QString& identificacao, const QString& Data, const QString& chave,
                            const QString& motivo, const QString& download);
    TPainelProgresso* PainelProgresso() const { return FPainel; }
    TLoteManifestacao* Lote() const { return FLote; }
    /// Pede a justificativa da Operação Não Realizada (trocável nos testes); vazio = cancelado.
    std::function<std::optional<QString>(QWidget*)> PedirJustificativa;

    /// O texto da aba "Orientações".
    static QString TextoOrientacoes();

    /// Autenticidade e exportação (FormXMLAutenticidade.cpp): confere as assinaturas das linhas
    /// marcadas da grade (ou de todas as do filtro) e abre a exportação para o contador.
    void VerificarAssinaturas(QTableView* grade);
    void Exportar(QTableView* grade);
    /// A janela de exportação aberta pelo último Exportar (nula antes), para os testes.
    TDialogoExportacao* DialogoExportacao() const { return FDialogoExportacao; }

protected:
    void showEvent(QShowEvent* evento) override;
    void closeEvent(QCloseEvent* evento) override;
    void reject() override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void ConfigurarGrade(QTableView* grade, TModeloGrade* modelo);
    data::TConsultaLista& ListaDa(QTableView* grade);
    TModeloGrade* ModeloDa(QTableView* grade);
    void Imprimir(QTableView* grade, bool cte);
    struct TArquivoImpressao {
        QString chave;
        QString caminho;
        QString motivo; ///< vazio: o arquivo está na pasta e pode ser impresso
        bool cte = false;
        /// Com o XML vindo do banco, o temporário de `caminho` (apagado com este objeto).
        std::unique_ptr<QTemporaryFile> temporario;
    };
    /// O XML completo do documento `id` (da pasta da empresa ou do banco), ou o motivo de não haver.
    /// Lança TErroBanco.
    TArquivoImpressao ArquivoParaImpressao(int id);
    void MostrarErro(const QString& texto);
    void AtualizarProximaConsulta();
    void DatasIniciais();
    /// A seta do título da coluna pela qual a lista está ordenada (fica depois de atualizar).
    void AtualizarSetaOrdem(QTableView* grade);
    /// Roda uma ação da janela mostrando o erro do banco numa caixa (a janela continua aberta).
    void Tentar(const std::function<void()>& acao);

    std::unique_ptr<Ui::TFormXML> ui;
    data::TdmConexao& FDm;
    app::IDialogos& FDialogos;
    int FEmpresa;
    IImpressaoDocumentos* FImpressao;
    TModeloGrade* FModeloNFe;
    TModeloGrade* FModeloCTe;
    std::unique_ptr<TFormDetalheP> FDetalhe;
    std::function<void()> FRodaDFE, FRodaDFECte;
    std::function<std::optional<QDateTime>()> FProximaConsulta;
    bool FVarrendo = false;
    bool FMostrada = false;
    /// Habilita ou não tudo o que começaria uma operação, conforme Ocupado().
    void AplicarOcupado(const QString& status = {});
    // Lotes de manifestação, download e desacordo.
    void IniciarLotes();
    void IniciarLote(int tipo, const QList<int>& ids, const QString& texto, const QString& xJust, bool painel);
    void LoteTerminado();
    QString TituloDoLote() const;
    /// Desconhecimento, Operação não Realizada e desacordo não têm volta: pergunta antes, com a
    /// quantidade e as chaves. Verdadeiro para seguir (os demais eventos seguem sem perguntar).
    bool ConfirmarEvento(const QString& operacao, const QList<int>& ids);
    void ContarResultado(const TLinhaResultado& l);
    QString ResumoLote() const;
    void PedirFechamentoDuranteLote();
    struct TResumoLote {
        int registrados = 0; ///< no download: baixados
        int jaManifestados = 0;
        int recusados = 0; ///< no download: não baixados
    };
    TResumoLote FResumoLote;
    bool FLoteRodando = false;
    bool FFecharAoTerminar = false;
    std::unique_ptr<TCotaConsultas> FCota;
    std::unique_ptr<TServicoManifestacao> FServico;
    TLoteManifestacao* FLote = nullptr;
    TPainelProgresso* FPainel = nullptr;
    int FTipoLote = 0;
    int FTotalLote = 0;
    std::unique_ptr<TOperacaoEmAndamento> FEmAndamento;
    // Autenticidade e exportação.
    void IniciarAutenticidade();
    QString FiltroAssinatura(bool cte) const;
    QComboBox* FComboAssinatura = nullptr;
    QComboBox* FComboAssinaturaCTe = nullptr;
    TDialogoExportacao* FDialogoExportacao = nullptr;
};

} // namespace quenvar::workspace
