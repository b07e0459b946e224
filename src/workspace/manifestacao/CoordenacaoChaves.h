// SPDX-License-Identifier: Apache-2.0
// Coordenação, pelo banco, dos computadores que manifestam e baixam as mesmas chaves: antes de
// enviar um evento ou de pedir o documento, o computador toma a chave para a operação por pouco
// tempo (CHAVE_EM_USO, com a hora do servidor); o evento aceito pela autoridade fica registrado
// (EVENTO_REGISTRADO) e não é enviado de novo por ninguém.
#pragma once

#include <QString>
#include <chrono>
#include <optional>

namespace quenvar::data {
class TdmConexao;
}

namespace quenvar::workspace {

/// Quanto tempo uma chave tomada fica com quem a tomou se ele não a devolver (processo que caiu).
inline constexpr std::chrono::seconds kPrazoChaveTomada{180};

/// Identificação deste processo nas chaves tomadas: máquina, processo e um número aleatório.
const QString& DonoDestePrograma();

/// Toma a chave para a operação ("evento-210210", "download"...). Falso se outro computador a tem
/// e o prazo dele não venceu. Lança TErroBanco.
bool TomarChave(data::TdmConexao& dm, const QString& chave, const QString& operacao,
                std::chrono::seconds prazo = kPrazoChaveTomada);
/// Devolve a chave tomada por este programa (nada acontece se já não for dele). Nunca lança.
void DevolverChave(data::TdmConexao& dm, const QString& chave, const QString& operacao) noexcept;

struct TEventoRegistrado {
    int cStat = 0;
    QString xMotivo;
    /// Registrado por outro programa (outro computador ou processo) há menos de kMinutosEventoRecente.
    bool recenteDeOutro = false;
};
/// Janela em que um evento conclusivo igual, registrado por outro programa, é tido como o mesmo envio
/// feito ao mesmo tempo (e respondido do banco) em vez de um segundo evento (sequência 2) pedido.
inline constexpr int kMinutosEventoRecente = 10;
/// O evento `codigo` (seis dígitos) da chave já aceito pela autoridade; vazio se não. Lança TErroBanco.
std::optional<TEventoRegistrado> EventoRegistrado(data::TdmConexao& dm, const QString& chave, int codigo);
/// Registra o evento aceito (cStat 135, 136 ou 573); outros códigos não são registrados. Lança TErroBanco.
void RegistrarEvento(data::TdmConexao& dm, const QString& chave, int codigo, int cStat, const QString& xMotivo);
/// Verdadeiro para os códigos em que o evento ficou registrado na autoridade.
bool EventoAceito(int cStat);

} // namespace quenvar::workspace
