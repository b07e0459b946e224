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
#include "workspace/RespostaGuardada.h"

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
class TConcessao;
} // namespace quenvar::data
namespace quenvar::app {
class IDialogos;
}

namespace quenvar::workspace {

/// O que um passo fez (a linha de comando imprime; as janelas só mostram as caixas).
struct TResultadoPasso {
    bool executado = false; ///< falso: a regra da hora ou a vez de outro processo pulou o passo
    bool ocupada = false;   ///< outro processo (ou computador) está varrendo a empresa: nada pedido
    bool respondeu = false; ///< a autoridade respondeu (mesmo que recusando)
    /// Falha local depois da resposta (banco, disco): a resposta ficou guardada para o próximo passo.
    bool erroLocal = false;
    int recuperadas = 0; ///< respostas de passos interrompidos gravadas no começo deste
    /// A autoridade já tinha entregue adiante do nosso NSU (outro sistema consulta o mesmo CNPJ).
    bool outroConsumidor = false;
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
    /// Passo CT-e, com a sua própria regra da hora (ultimaconsultacte).
    TResultadoPasso PassoCTe(int emitente);

    /// Código IBGE da UF (maiúsculas ou não) para o cUFAutor; 0 para qualquer outro texto.
    static int RetornacUFAutor(const QString& UF);

    /// Quando a empresa poderá pedir de novo à Distribuição NF-e (ultimaconsulta + 1 hora); vazio
    /// se já pode. Lança TErroBanco.
    std::optional<QDateTime> ProximaConsulta(int emitente) override;
    /// O mesmo para a Distribuição NF-e (cte falso) ou CT-e (ultimaconsultacte + 1 hora).
    std::optional<QDateTime> ProximaConsulta(int emitente, bool cte);

    /// Janela dona das caixas de mensagem (nula: sem dona).
    void DefinirJanela(QWidget* janela) { FJanela = janela; }
    void DefinirExecucao(IExecucao& execucao) { FExecucao = &execucao; }
    /// "Continuar até o último NSU": dentro do passo, repete o pedido enquanto a resposta for 138
    /// e ultNSU < maxNSU. Sem esta chamada vale a opção de Configurações (config.ini), lida a cada
    /// passo.
    void DefinirContinuarAteUltimo(bool valor) { FContinuarAteUltimo = valor; }
    /// Dono das concessões de varredura tomadas por este objeto (padrão: o processo). Dois objetos
    /// com donos diferentes se comportam como dois computadores.
    void DefinirDono(const QString& dono) { FDono = dono; }

    /// Nome da concessão da varredura de uma empresa e tipo de documento ("varredura-nfe:12").
    static QString RecursoVarredura(int emitente, bool cte);
    /// Prazo de cada tomada ou renovação da concessão de varredura.
    static constexpr int PrazoConcessaoSegundos = 15 * 60;
    /// Tentativas (passos com resposta e falha local) antes de um NSU retido ir para os Rejeitados.
    static constexpr int TentativasRetido = 3;

    // A gravação de uma resposta fica à vista das medições de desempenho (bench/workspace), que a
    // chamam sem passar pela rede.
    struct TEmpresaVarredura {
        int id = 0;
        QString CNPJ, ultimonsu, ultimonsucte, UF, empresa, numserie, senha, pasta;
        QDateTime ultimaconsulta, ultimaconsultacte;
    };

    using TItem = TDocumentoResposta;

    struct TGravacao {
        int inseridos = 0;
        int colocados = 0;
        QStringList inseridas; ///< chaves das linhas novas (já com as datas da autorização e do resumo)
        QStringList erros;
        /// NSU do primeiro documento que não pôde ser gravado por motivo local.
        std::optional<std::uint64_t> retido;
        /// Todos esses NSU: ficam em NSU_RETIDO e são pedidos um a um (consNSU) nos passos seguintes,
        /// enquanto o NSU da empresa segue em frente (voltar o ultNSU rende 656 da autoridade).
        std::vector<std::uint64_t> retidos;
        QStringList motivosRetidos; ///< o motivo de cada um de `retidos`, na mesma ordem
    };

    /// O que a gravação de uma resposta faz além dos documentos.
    struct TDesfecho {
        std::optional<std::uint64_t> ultNSU;        ///< novo NSU da empresa (só se maior que o guardado)
        bool carimbar = false;                      ///< marca a hora da consulta (regra da hora)
        QDateTime quando;                           ///< a hora marcada
        std::vector<std::uint64_t> lacuna;          ///< NSU a reter para pedir um a um (consNSU)
        std::optional<std::uint64_t> nsuConsultado; ///< NSU retido que esta resposta atende
        QString motivoConsultado;                   ///< consNSU sem documento gravável: por que o NSU continua retido
    };

    TEmpresaVarredura LerEmpresa(int emitente);
    /// Grava os documentos de uma resposta e o NSU numa transação (verificação de existência por
    /// chave e empresa, inserção, linha "M"); os arquivos ganham o nome final depois da confirmação.
    /// Lança TErroBanco.
    TGravacao Gravar(const TEmpresaVarredura& e, const std::vector<TItem>& itens, bool cte,
                     std::optional<std::uint64_t> ultNSU);
    TGravacao Gravar(const TEmpresaVarredura& e, const std::vector<TItem>& itens,
                     const std::vector<TNSUSemLinha>& outros, bool cte, const TDesfecho& d);

private:
    TResultadoPasso Passo(int emitente, bool cte);
    /// Converte os docZip da última resposta numa resposta a guardar; `avisos` recebe os
    /// documentos que não puderam ser aproveitados.
    TRespostaGuardada Resposta(bool cte, const TEmpresaVarredura& e, const QString& consulta, std::uint64_t pedido,
                               QStringList& avisos);
    /// Pede à autoridade (no trabalhador) e guarda a resposta em disco ainda lá, logo que chega.
    /// Devolve a resposta (cStat 0: nenhuma) e o arquivo guardado (vazio se não deu).
    TRespostaGuardada Pedir(bool cte, const TEmpresaVarredura& e, const QString& consulta, std::uint64_t pedido,
                            const QString& status, QStringList& avisos, std::filesystem::path& arquivo);
    /// Grava uma resposta (nova ou de um passo interrompido) e, gravada, tira-a da fila. Falso se o
    /// banco falhou (a resposta continua guardada).
    std::optional<TGravacao> Processar(const TEmpresaVarredura& e, const TRespostaGuardada& resp, TResultadoPasso& r,
                                       QStringList avisos);
    /// As respostas guardadas por passos interrompidos da empresa, gravadas antes de tudo. Falso se
    /// alguma não pôde ser gravada (aí nada pode ser pedido: o NSU guardado está atrasado).
    bool Recuperar(int emitente, bool cte, TResultadoPasso& r);
    void AvisarOutroConsumidor(const TEmpresaVarredura& e, bool cte, std::uint64_t nosso, std::uint64_t deles,
                               TResultadoPasso& r);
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
    QString FDono;
    data::TConcessao* FConcessao = nullptr; ///< a do passo em andamento
    std::optional<bool> FContinuarAteUltimo;
};

} // namespace quenvar::workspace
