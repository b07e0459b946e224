// SPDX-License-Identifier: Apache-2.0
// TVarreduraDFe: um passo da varredura NF-e (BuscaDFe) ou CT-e (BuscaDFeCTe) de uma empresa: um
// pedido à Distribuição DF-e pelo último NSU e a gravação dos documentos da resposta na tabela xml,
// com os arquivos colocados na pasta da empresa. Não precisa de janela aberta: o agendador da janela
// principal, a abertura da área de trabalho, os botões de busca manual e o quenvar-cli usam o mesmo
// passo.
#pragma once

#include "data/Varredura.h"
#include "workspace/Execucao.h"
#include "workspace/Relogio.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

class QWidget;

namespace quenvar::data {
class TdmConexao;
}
namespace quenvar::app {
class IDialogos;
}

namespace quenvar::workspace {

/// O que um passo fez (a linha de comando imprime; as janelas só mostram as caixas).
struct TResultadoPasso {
    bool executado = false; ///< falso: a regra da hora pulou o passo, nada foi pedido
    bool respondeu = false; ///< a autoridade respondeu (mesmo que recusando)
    int pedidos = 0;
    int cStat = 0;
    QString xMotivo;
    QString ultNSU; ///< o último NSU da última resposta, sem zeros à esquerda
    int inseridos = 0;
    int colocados = 0; ///< arquivos colocados na pasta da empresa
    int falhas = 0;    ///< documentos não gravados (caixa de erro mostrada)
};

class TVarreduraDFe : public data::IVarredura {
public:
    TVarreduraDFe(data::TdmConexao& dm, app::IDialogos& dialogos, IRelogio& relogio = RelogioSistema(),
                  IExecucao& execucao = ExecucaoDireta());

    void BuscaDFe(int emitente) override { PassoNFe(emitente); }
    void BuscaDFeCTe(int emitente) override { PassoCTe(emitente); }

    /// Passo NF-e. Lança TErroBanco se a empresa não existir ou o banco falhar antes do pedido.
    TResultadoPasso PassoNFe(int emitente);
    /// Passo CT-e (sem a regra da hora).
    TResultadoPasso PassoCTe(int emitente);

    /// Código IBGE da UF (maiúsculas ou não) para o cUFAutor; 0 para qualquer outro texto.
    static int RetornacUFAutor(const QString& UF);

    /// Quando a empresa poderá pedir de novo à Distribuição NF-e (ultimaconsulta + 1 hora); vazio
    /// se já pode. Lança TErroBanco.
    std::optional<QDateTime> ProximaConsulta(int emitente) override;

    /// Janela dona das caixas de mensagem (nula: sem dona).
    void DefinirJanela(QWidget* janela) { FJanela = janela; }
    void DefinirExecucao(IExecucao& execucao) { FExecucao = &execucao; }
    /// "Continuar até o último NSU": dentro do passo, repete o pedido enquanto a resposta for 138
    /// e ultNSU < maxNSU. Sem esta chamada vale a opção de Configurações (config.ini), lida a cada
    /// passo.
    void DefinirContinuarAteUltimo(bool valor) { FContinuarAteUltimo = valor; }

    // A gravação de uma resposta fica à vista das medições de desempenho (bench/workspace), que a
    // chamam sem passar pela rede.
    struct TEmpresaVarredura {
        int id = 0;
        QString CNPJ, ultimonsu, ultimonsucte, UF, empresa, numserie, senha, pasta;
        QDateTime ultimaconsulta;
    };

    struct TItem {
        std::uint64_t nsu = 0;
        QString chave, modelo, numero, emitenteCNPJ, emitenteNome, situacao;
        QDate emissao; ///< inválida: a resposta não trouxe uma data
        double valor = 0;
    };

    struct TGravacao {
        int inseridos = 0;
        int colocados = 0;
        QStringList erros;
        /// NSU do primeiro documento que não pôde ser gravado por motivo local.
        std::optional<std::uint64_t> retido;
        /// Todos esses NSU: ficam em NSU_RETIDO e são pedidos um a um (consNSU) nos passos seguintes,
        /// enquanto o NSU da empresa segue em frente (voltar o ultNSU rende 656 da autoridade).
        std::vector<std::uint64_t> retidos;
    };

    TEmpresaVarredura LerEmpresa(int emitente);
    /// Grava os documentos de uma resposta e o NSU numa transação (verificação de existência por
    /// chave e empresa, inserção, linha "M" e arquivo colocado). Lança TErroBanco.
    TGravacao Gravar(const TEmpresaVarredura& e, const std::vector<TItem>& itens, bool cte,
                     std::optional<std::uint64_t> ultNSU);

private:
    /// Converte os docZip da última resposta em documentos a gravar (eventos ficam de fora).
    std::vector<TItem> Itens(bool cte, TResultadoPasso& r, QStringList& erros);
    void MostrarErroConsulta(const QString& erro);
    void MostrarErroAdicionar(const QString& erro);
    void EscreverPendentes();
    bool ContinuarAteUltimo() const;
    /// Soma o que uma gravação fez ao resultado do passo e mostra os erros da resposta e os dela.
    void SomarGravacao(TResultadoPasso& r, const TGravacao& g, QStringList erros);
    /// Pede de novo, um a um, os documentos que um passo anterior não conseguiu gravar (no máximo
    /// kRetidosPorPasso, para não gastar a cota de consultas por NSU da hora).
    void RepetirRetidos(const TEmpresaVarredura& e, bool cte, TResultadoPasso& r);

    data::TdmConexao& FDm;
    app::IDialogos& FDialogos;
    IRelogio& FRelogio;
    IExecucao* FExecucao;
    QWidget* FJanela = nullptr;
    std::optional<bool> FContinuarAteUltimo;
};

} // namespace quenvar::workspace
