// SPDX-License-Identifier: Apache-2.0
// Prazos da manifestação do destinatário e do desacordo do CT-e, contados da autorização do
// documento: Ciência da Emissão em até 10 dias, evento conclusivo (Confirmação, Desconhecimento,
// Operação não Realizada) em até 180 dias, desacordo do CT-e em até 45 dias. O mesmo cálculo serve
// à coluna "Prazo" das grades, ao filtro (em SQL, para a lista trazida aos poucos), à barra de
// status e ao quenvar-cli prazos.
#pragma once

#include "data/ComandoLista.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <utility>
#include <vector>

namespace quenvar::data {
class TdmConexao;
}

namespace quenvar::workspace {

inline constexpr int kDiasCiencia = 10;
inline constexpr int kDiasConclusivo = 180;
inline constexpr int kDiasDesacordo = 45;
/// As datas das mensagens vêm sem o fuso: a autorização (hora de Brasília) pode parecer até 3 horas
/// no futuro num computador de outro fuso do país sem que o relógio esteja errado.
inline constexpr qint64 kToleranciaFusoSegundos = 3 * 3600;
/// "Vence em até N dias" da barra de status e da cor da grade.
inline constexpr int kDiasAvisoPadrao = 7;
/// Os três prazos, para os comandos dos filtros.
inline constexpr data::TDiasPrazos kDiasPrazos{kDiasCiencia, kDiasConclusivo, kDiasDesacordo};

/// Os fatos de uma linha de xml que decidem o prazo (colunas DATAAUTORIZACAO, DATACIENCIA e
/// DATACONCLUSAO; inválidos quando nulos).
struct TFatosPrazo {
    bool cte = false;
    QDateTime autorizacao;
    QDateTime ciencia;
    QDateTime conclusao; ///< NF-e: evento conclusivo; CT-e: desacordo
};

enum class TEstadoPrazo { SemData, EmDia, VenceEm, Vencido, Concluido };

/// Qual evento o prazo que vale agora espera.
enum class TEventoPrazo { Nenhum, Ciencia, Conclusivo, Desacordo };

struct TPrazo {
    TEstadoPrazo estado = TEstadoPrazo::SemData;
    TEventoPrazo evento = TEventoPrazo::Nenhum;
    QDateTime limite; ///< o fim do prazo que vale agora (inválido sem data ou concluído)
    /// O relógio está antes da autorização do documento: o computador está com a data errada.
    bool relogioAntesDaAutorizacao = false;
};

/// O prazo que vale em `agora`. Sem Ciência e dentro dos 10 dias, vale o da Ciência; depois (ou já
/// com Ciência), o do evento conclusivo. Vencido quando `agora` passou do limite; "vence em" quando
/// faltam `diasAviso` dias ou menos.
TPrazo CalcularPrazo(const TFatosPrazo& fatos, const QDateTime& agora, int diasAviso = kDiasAvisoPadrao);

/// Os fatos de um registro (consulta da lista ou select de xml), pelas colunas em maiúsculas.
TFatosPrazo FatosDoRegistro(const QString& modelo, const QVariant& autorizacao, const QVariant& ciencia,
                            const QVariant& conclusao);

/// Texto da coluna "Prazo": "Concluído", "Sem data de autorização", "Ciência até 12/12/2026 10:20",
/// "Conclusiva até 10/06/2027 10:20", "Vencido: conclusiva até 10/06/2027"...
QString TextoPrazo(const TPrazo& prazo);
/// "vencido", "vence", "em dia", "concluído", "sem data" (a coluna estado do quenvar-cli prazos).
QString PalavraEstado(TEstadoPrazo estado);
/// "Ciência", "Manifestação conclusiva", "Desacordo" ou vazio.
QString NomeEvento(TEventoPrazo evento);

/// O relógio está antes da autorização além da diferença de fuso.
bool RelogioAntesDaAutorizacao(const QDateTime& agora, const QDateTime& autorizacao);

/// Último momento em que a Ciência ainda pode ser enviada, e o do evento conclusivo.
QDateTime LimiteCiencia(const QDateTime& autorizacao);
QDateTime LimiteConclusivo(const QDateTime& autorizacao);
QDateTime LimiteDesacordo(const QDateTime& autorizacao);

/// Os itens do filtro "Prazo" das grades, na ordem da caixa ("Todos" não filtra).
using TFiltroPrazo = data::TFiltroPrazo;
/// "Todos", "Vencido", "Vence em até N dias", "Em dia", "Concluído".
QString TextoFiltroPrazo(TFiltroPrazo filtro, int dias);

/// Quantas NF-e e NFC-e da empresa (todas com 0) vencem em até `dias` dias em `agora`. Lança TErroBanco.
int ContarVencendo(data::TdmConexao& dm, int empresa, int dias, const QDateTime& agora);
/// "5 NF-e com manifestação vencendo em 7 dias" (vazio com nenhuma).
QString TextoVencendo(int quantas, int dias);

} // namespace quenvar::workspace
