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
class QSpinBox;
class QTableView;

namespace quenvar::data {
class TConsultaLista;
}

namespace quenvar::workspace {

/// Título e largura da coluna.
inline const QString kTituloColunaPrazo = QStringLiteral("Prazo");
inline constexpr int kLarguraColunaPrazo = 250;

/// O dado da coluna "Prazo" da linha para o papel (texto, cor do texto, dica); vazio nos outros.
QVariant DadoColunaPrazo(const data::TConsultaLista& lista, int linha, int papel, const QDateTime& agora);

/// O grupo "Prazo" da faixa de filtros: a caixa (Todos, Vencido, Vence em até N dias, Em dia,
/// Concluído) e o N.
class TGrupoFiltroPrazo : public QGroupBox {
    Q_OBJECT
public:
    explicit TGrupoFiltroPrazo(QWidget* pai = nullptr);
    TFiltroPrazo Filtro() const;
    int Dias() const;
    QComboBox* Caixa() const { return FCaixa; }
    QSpinBox* CampoDias() const { return FDias; }

private:
    QComboBox* FCaixa;
    QSpinBox* FDias;
};

/// A coluna "Prazo" (a última do modelo) vista logo depois dos ícones, antes de "MODELO".
void MostrarColunaPrazoNoInicio(QTableView* grade);

/// Põe o grupo (com o nome de objeto dado) na faixa, antes de `antes`.
TGrupoFiltroPrazo* InstalarFiltroPrazo(QBoxLayout* faixa, QWidget* antes, const QString& nome);
/// Copia o filtro do grupo `nome` da janela para `f`, com o relógio `agora`.
void AplicarFiltroPrazo(const QWidget* janela, const QString& nome, const QDateTime& agora, TFiltroDocumentos& f);

} // namespace quenvar::workspace
