// SPDX-License-Identifier: Apache-2.0
// TConcessao: a vez de um só processo num recurso (a varredura de uma empresa, um documento...),
// guardada no banco para valer entre processos e computadores que usam o mesmo banco. Tem prazo:
// a de um processo que morreu vence sozinha.
#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <functional>

namespace quenvar::data {

/// Identificação deste processo como dono de concessões: computador, processo e um número
/// aleatório (dois processos com o mesmo pid em computadores diferentes não se confundem).
const QString& DonoDesteProcesso();
/// O dono é um processo deste computador que não existe mais.
bool DonoMorto(const QString& dono);

class TConcessao {
public:
    using TRelogio = std::function<QDateTime()>;

    /// `recurso`: nome do que se reserva ("varredura-nfe:12"); `segundos`: o prazo de cada tomada
    /// ou renovação. O relógio é o da aplicação (os testes o movem).
    TConcessao(QSqlDatabase banco, QString recurso, int segundos, TRelogio relogio, QString dono = {});
    /// Libera, se ainda for deste objeto (nunca lança).
    ~TConcessao();
    TConcessao(const TConcessao&) = delete;
    TConcessao& operator=(const TConcessao&) = delete;

    /// Toma a concessão: livre, vencida ou já deste dono. Falso quando outro dono a tem dentro do
    /// prazo (ou a está tomando neste instante). Lança TErroBanco se o banco falhar por outro
    /// motivo. Roda na sua própria transação, confirmada antes de voltar.
    bool Tomar();
    /// Estende o prazo a partir de agora. Falso se a concessão não é mais deste dono (venceu e
    /// outro a tomou). Confirmada há menos de um décimo do prazo, volta verdadeiro sem ir ao banco:
    /// ninguém toma uma concessão dentro do prazo, e cada renovação custa uma gravação forçada
    /// (antes de cada pedido de cada empresa). Lança TErroBanco.
    bool Renovar();
    /// Dentro de uma transação já aberta em `consulta`: confirma que ainda é deste dono e estende o
    /// prazo. Assim a gravação só é confirmada se a concessão valia. Lança TErroBanco.
    bool ConfirmarNaTransacao(class QSqlQuery& consulta);
    /// Devolve a concessão (o registro fica livre para o próximo). Nunca lança.
    void Liberar();

    bool Tomada() const { return FTomada; }
    const QString& Dono() const { return FDono; }
    const QString& Recurso() const { return FRecurso; }
    /// Quem tem a concessão agora e até quando (vazio se ninguém). Lança TErroBanco.
    QString DonoAtual(QDateTime* ate = nullptr);

private:
    QDateTime Agora() const { return FRelogio ? FRelogio() : QDateTime::currentDateTime(); }

    QSqlDatabase FBanco;
    QString FRecurso;
    int FSegundos;
    TRelogio FRelogio;
    QString FDono;
    bool FTomada = false;
    QDateTime FConfirmadaEm; ///< última vez que o banco disse que era deste dono
};

} // namespace quenvar::data
