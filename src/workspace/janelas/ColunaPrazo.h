// SPDX-License-Identifier: Apache-2.0
// A coluna "Prazo" das grades de documentos e o filtro "Prazo" das faixas de filtros: o texto, a
// cor e a dica de cada linha saem do cálculo dos prazos com o relógio do módulo de dados.
#pragma once

#include "workspace/ListaDocumentos.h"

#include <QDateTime>
#include <QGroupBox>
#include <QVariant>

class QBoxLayout;
class QComboBox;
class QTableView;

namespace quenvar::data {
class TConsultaLista;
}

namespace quenvar::workspace {

/// Título e largura da coluna.
inline const QString kTituloColunaPrazo = QStringLiteral("Prazo");
inline constexpr int kLarguraColunaPrazo = 240;

/// O dado da coluna "Prazo" da linha para o papel (texto, cor do texto, dica); vazio nos outros.
QVariant DadoColunaPrazo(const data::TConsultaLista& lista, int linha, int papel, const QDateTime& agora);

/// O grupo "Prazo" da faixa de filtros: Todos, Vencido, "Vence em até N dias" (N = 7, 15 ou 30),
/// Em dia, Concluído.
class TGrupoFiltroPrazo : public QGroupBox {
    Q_OBJECT
public:
    explicit TGrupoFiltroPrazo(QWidget* pai = nullptr);
    TFiltroPrazo Filtro() const;
    int Dias() const;
    QComboBox* Caixa() const { return FCaixa; }

private:
    QComboBox* FCaixa;
};

/// "Aguardando XML completo desde dd/mm hh:mm" da linha (NF-e "P" já manifestada), mostrado na
/// coluna "DATA DOWNLOAD", vazia nessas linhas; vazio nas outras.
QString TextoAguardandoDaLinha(const data::TConsultaLista& lista, int linha);

/// A coluna "Prazo" (a última do modelo) vista logo depois dos ícones, antes de "MODELO", e a
/// "DATA DOWNLOAD" larga o bastante para a espera pelo XML completo.
void MostrarColunaPrazoNoInicio(QTableView* grade);

/// Põe o grupo (com o nome de objeto dado) na faixa, antes de `antes`.
TGrupoFiltroPrazo* InstalarFiltroPrazo(QBoxLayout* faixa, QWidget* antes, const QString& nome);
/// Copia o filtro do grupo `nome` da janela para `f`, com o relógio `agora`.
void AplicarFiltroPrazo(const QWidget* janela, const QString& nome, const QDateTime& agora, TFiltroDocumentos& f);

} // namespace quenvar::workspace
