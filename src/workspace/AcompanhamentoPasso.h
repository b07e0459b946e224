// SPDX-License-Identifier: Apache-2.0
// TAcompanhamentoPasso: o que um passo da varredura faz depois de gravar os documentos para seguir
// cada um até o XML completo e a manifestação conclusiva: guarda a autorização, a chegada do
// resumo e do XML completo e os eventos vistos na distribuição; no fim do passo NF-e envia a
// Ciência automática dos resumos novos (empresa que pediu), pede pela chave o XML completo que não
// veio depois da espera e escreve na barra de status as NF-e com prazo perto do fim.
#pragma once

#include "workspace/Execucao.h"
#include "workspace/Relogio.h"

#include <QString>
#include <QStringList>

class QWidget;

namespace quenvar::data {
class TdmConexao;
}
namespace quenvar::dfe {
class TRetDistDFeInt;
}
namespace quenvar::app {
class IDialogos;
}

namespace quenvar::workspace {

/// Painel da barra de status da janela principal com as NF-e vencendo.
inline constexpr int kPainelPrazos = 5;
/// Espera padrão pelo XML completo depois da manifestação, antes de pedi-lo pela chave.
inline constexpr int kHorasEsperaCompleto = 48;
/// Pedidos automáticos pela chave num passo (a cota por hora é de todas as consultas pela chave).
inline constexpr int kDownloadsAutomaticosPorPasso = 5;

class TAcompanhamentoPasso {
public:
    TAcompanhamentoPasso(data::TdmConexao& dm, app::IDialogos& dialogos, IRelogio& relogio,
                         IExecucao& execucao = ExecucaoDireta(), QWidget* janela = nullptr);

    /// Depois de gravada uma resposta da distribuição da empresa; `inseridas`: as chaves que a
    /// gravação dela acabou de inserir. Nunca lança: os avisos vão para caixas de mensagem.
    void Registrar(int empresa, const dfe::TRetDistDFeInt& resposta, const QStringList& inseridas = {});
    /// No fim do passo NF-e da empresa. Nunca lança.
    void Concluir(int empresa);

    /// A espera pelo XML completo (horas) antes de o pedido pela chave sair sozinho.
    void DefinirEspera(int horas) { FHorasEspera = horas; }

    /// Avisos mostrados neste passo (também para quem chama sem janela).
    const QStringList& Avisos() const { return FAvisos; }

private:
    void Avisar(const QString& texto);
    void CienciaAutomatica(int empresa);
    void DownloadAutomatico(int empresa);
    void EscreverVencendo(int empresa);

    data::TdmConexao& FDm;
    app::IDialogos& FDialogos;
    IRelogio& FRelogio;
    IExecucao& FExecucao;
    QWidget* FJanela;
    int FHorasEspera = kHorasEsperaCompleto;
    QStringList FResumosNovos; ///< chaves de resumos NF-e que chegaram pela primeira vez neste passo
    QStringList FAvisos;
};

} // namespace quenvar::workspace
