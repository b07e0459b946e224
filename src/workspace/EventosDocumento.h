// SPDX-License-Identifier: Apache-2.0
// Os eventos de cada chave (tabela EVENTO_DFE): os que este programa registrou e os que a
// distribuição trouxe (de outros atores, de outro programa ou o nosso de volta), as datas da linha
// de xml que eles decidem (Ciência e evento conclusivo) e a linha do tempo do documento.
#pragma once

#include <QDateTime>
#include <QString>
#include <vector>

namespace quenvar::data {
class TdmConexao;
}

namespace quenvar::workspace {

/// Um evento de uma chave, como veio da autoridade.
struct TEventoChave {
    QString chave;
    QString tpEvento; ///< seis dígitos
    int nSeqEvento = 1;
    QString xEvento;
    QString autor; ///< CNPJ ou CPF de quem registrou
    QDateTime dhEvento;
    QDateTime dhRegistro; ///< registro na autoridade
    QString nProt;
    bool nosso = false; ///< registrado por este programa
};

/// Ciência da Emissão.
inline const QString kTpCiencia = QStringLiteral("210210");
/// Confirmação, Desconhecimento, Operação não Realizada (NF-e) e o desacordo do CT-e: os eventos
/// que encerram o prazo do documento.
bool EventoConclusivo(const QString& tpEvento);
/// Nome do evento para a linha do tempo ("Ciência da Emissão", "Cancelamento"...).
QString NomeTipoEvento(const QString& tpEvento, const QString& xEvento = {});

/// Guarda o evento (um só por empresa, chave, tipo e sequência: o primeiro que chegar fica) e
/// marca na linha da chave a primeira Ciência ou o primeiro conclusivo. Devolve falso quando a
/// chave não está gravada para a empresa (o evento fica guardado para o histórico, nenhuma linha
/// muda). Lança TErroBanco.
bool RegistrarEvento(data::TdmConexao& dm, int empresa, const TEventoChave& evento);

/// Maior sequência registrada (nossa ou vista) de um tipo de evento da chave; 0 se nenhuma.
/// Lança TErroBanco.
int SequenciaRegistrada(data::TdmConexao& dm, int empresa, const QString& chave, const QString& tpEvento);

/// A linha da chave ficou "M": guarda quando o XML completo chegou (se ainda não guardado).
/// Lança TErroBanco.
void MarcarXmlCompleto(data::TdmConexao& dm, int idLinha, const QDateTime& quando);

/// "Aguardando XML completo desde dd/mm hh:mm" para uma NF-e ainda "P" com Ciência ou conclusivo
/// registrado; vazio nos outros casos.
QString TextoAguardando(const QString& modelo, const QString& situacao, const QDateTime& ciencia,
                        const QDateTime& conclusao);
/// Desde quando a linha espera o XML completo (a primeira manifestação); inválido se não espera.
QDateTime AguardandoDesde(const QString& modelo, const QString& situacao, const QDateTime& ciencia,
                          const QDateTime& conclusao);

/// Um passo da linha do tempo do documento.
struct TPassoHistorico {
    QDateTime quando; ///< inválido: data desconhecida (vai para o fim)
    QString descricao;
    QString protocolo;
};

/// A linha do tempo da linha `id` de xml: autorização, resumo recebido, eventos (nossos e vistos),
/// XML completo recebido, em ordem de data. Vazia se a linha não existir. Lança TErroBanco.
std::vector<TPassoHistorico> HistoricoDocumento(data::TdmConexao& dm, int id);

} // namespace quenvar::workspace
