// SPDX-License-Identifier: Apache-2.0
// Prazos da manifestação sobre o banco embarcado: o cálculo e o filtro em SQL concordam nas bordas
// (dias 9/10/11 da Ciência, 179/180/181 do conclusivo, 44/45/46 do desacordo do CT-e), a barra de
// status, os eventos vistos e os nossos, a sequência do conclusivo e as recusas antes de enviar,
// e a linha do tempo da chave.
#include "workspace/Prazos.h"

#include "data/BancoTemporario.h"
#include "dfe/eventos/TiposEvento.h"
#include "workspace/EventosDocumento.h"
#include "workspace/ListaDocumentos.h"
#include "workspace/manifestacao/Manifestacao.h"
#include "workspace/manifestacao/PrazosManifestacao.h"

#include <QSqlQuery>
#include <QVariant>

// Textos legíveis nas falhas.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

using namespace quenvar;
using namespace quenvar::workspace;

// Fixed authorization moment (1 June 2026, 10:00) from which every case offsets its dates. Day 10
// therefore ends at 11/06/2026 10:00 and day 180 at 28/11/2026 10:00, the dates the expected texts
// below contain.
const QDateTime T0(QDate(2026, 6, 1), QTime(10, 0, 0));
// Two distinct 44-character keys. kChave2 serves either as a second row or, in the event test, as
// a key with no xml row.
const QString kChave1 = QStringLiteral("35260611222333000181550010000001011000000011");
const QString kChave2 = QStringLiteral("35260611222333000181550010000001021000000022");

// Each test gets a fresh embedded database from BancoTemporario, plus one certificado row; every
// xml row and helper call below uses certificado 1 for it.
class Prazos : public data::testes::BancoTemporario {
protected:
    // Opening must succeed before anything else, so the ASSERT stops SetUp before the certificado
    // insert when the database cannot be opened.
    void SetUp() override {
        BancoTemporario::SetUp();
        dm = Abrir();
        ASSERT_TRUE(dm);
        Comando(QStringLiteral("insert into certificado (CNPJ, nome, UF, empresa) values ('11222333000181', "
                               "'Empresa 1', 'SP', 'EMPRESA UM LTDA')"));
    }
    // Releasing dm closes the connection the fixture opened.
    void TearDown() override { dm.reset(); }

    // Runs a statement with named parameters; each map key gets the ':' prefix here, so callers
    // write names without it. The SQL text is printed when prepare or exec fails.
    void Comando(const QString& sql, const std::map<QString, QVariant>& p = {}) {
        QSqlQuery q(dm->Conexao());
        ASSERT_TRUE(q.prepare(sql)) << sql.toStdString();
        for (const auto& [n, v] : p)
            q.bindValue(QLatin1Char(':') + n, v);
        ASSERT_TRUE(q.exec()) << sql.toStdString();
    }
    // Returns the first column of the first row, or an invalid QVariant when there is no row. An
    // exec failure is recorded with EXPECT, so the test goes on.
    QVariant Valor(const QString& sql, const std::map<QString, QVariant>& p = {}) {
        QSqlQuery q(dm->Conexao());
        q.prepare(sql);
        for (const auto& [n, v] : p)
            q.bindValue(QLatin1Char(':') + n, v);
        EXPECT_TRUE(q.exec()) << sql.toStdString();
        return q.next() ? q.value(0) : QVariant();
    }
    // A null QVariant typed as QDateTime, so the bound parameter is a typed null.
    static QVariant Nulo() { return QVariant(QMetaType(QMetaType::QDateTime)); }
    // Turns an invalid date (the {} defaults of Inserir) into that typed null, so optional dates
    // reach the columns as null.
    static QVariant Data(const QDateTime& d) { return d.isValid() ? QVariant(d) : Nulo(); }

    // Inserts one xml row for certificado 1 with fixed number and cStat; situacao defaults to "P".
    // Modelo "55" rows are read by the NF-e list, "57" by the CT-e list, so rows here differ only
    // by key, model, status and dates.
    void Inserir(const QString& modelo, const QString& chave, const QDateTime& autorizacao,
                 const QDateTime& ciencia = {}, const QDateTime& conclusao = {},
                 const QString& situacao = QStringLiteral("P")) {
        Comando(QStringLiteral("insert into xml (certificado, modelo, chaveNFe, numNFe, situacao, cStat, "
                               "dataautorizacao, dataciencia, dataconclusao) values (1, :m, :c, '000000101', :s, "
                               "'Autorizado', :a, :ci, :co)"),
                {{QStringLiteral("m"), modelo},
                 {QStringLiteral("c"), chave},
                 {QStringLiteral("s"), situacao},
                 {QStringLiteral("a"), Data(autorizacao)},
                 {QStringLiteral("ci"), Data(ciencia)},
                 {QStringLiteral("co"), Data(conclusao)}});
    }
    // Looks up the xml id by key; with no matching row, toInt on the invalid QVariant gives 0.
    int Id(const QString& chave) {
        return Valor(QStringLiteral("select id from xml where chaveNFe = :c"), {{QStringLiteral("c"), chave}}).toInt();
    }

    // Counts rows the grid keeps for a deadline filter. The filter carries the choice, the warning
    // window in days and the moment taken as now. Then the NF-e or CT-e list of certificado 1 is
    // refreshed, and BuscarTodas runs before rowCount is read.
    int ContarFiltro(TFiltroPrazo filtro, bool cte, const QDateTime& agora, int dias = kDiasAvisoPadrao) {
        TFiltroDocumentos f;
        f.prazo = filtro;
        f.diasPrazo = dias;
        f.agora = agora;
        // The list belongs to dm and is reused by every call; each call reapplies the whole
        // filter.
        auto& lista = cte ? dm->FDQueryXMLCTe() : dm->FDQueryXML();
        if (cte)
            AtualizarListaCTe(lista, 1, f);
        else
            AtualizarListaNFe(lista, 1, f);
        lista.BuscarTodas();
        return lista.rowCount();
    }

    std::unique_ptr<data::TdmConexao> dm;
};

// One boundary case. Now is T0 plus dias days plus segundos seconds, and ciencia puts a Ciência at
// T0 + 1 day. It gives the expected state and the next event due.
struct CasoPrazo {
    const char* nome;
    bool cte;
    bool ciencia;
    int dias;     ///< dias depois da autorização
    int segundos; ///< além dos dias
    TEstadoPrazo estado;
    TEventoPrazo evento;
};

TEST_F(Prazos, CalculoEFiltroConcordamNasBordasDosTresPrazos) {
    using E = TEstadoPrazo;
    using V = TEventoPrazo;
    // The cases place the default warning window at 7 days. Day 173 of 180 leaves 7 and is
    // VenceEm, while day 172 leaves 8 and is EmDia; likewise 37 and 44 of the 45-day CT-e
    // deadline. One second past day 10 without Ciência turns the due event into Conclusivo, 170
    // days away, hence EmDia.
    const CasoPrazo casos[] = {
        {"Ciência no dia 9", false, false, 9, 0, E::VenceEm, V::Ciencia},
        {"Ciência no fim do dia 10", false, false, 10, 0, E::VenceEm, V::Ciencia},
        {"Ciência 1 s depois do dia 10", false, false, 10, 1, E::EmDia, V::Conclusivo},
        {"sem Ciência no dia 11", false, false, 11, 0, E::EmDia, V::Conclusivo},
        {"com Ciência no dia 3", false, true, 3, 0, E::EmDia, V::Conclusivo},
        {"conclusivo no dia 172 (faltam 8)", false, true, 172, 0, E::EmDia, V::Conclusivo},
        {"conclusivo no dia 173 (faltam 7)", false, true, 173, 0, E::VenceEm, V::Conclusivo},
        {"conclusivo no dia 179", false, true, 179, 0, E::VenceEm, V::Conclusivo},
        {"conclusivo no fim do dia 180", false, true, 180, 0, E::VenceEm, V::Conclusivo},
        {"conclusivo 1 s depois do dia 180", false, true, 180, 1, E::Vencido, V::Conclusivo},
        {"conclusivo no dia 181", false, true, 181, 0, E::Vencido, V::Conclusivo},
        {"sem Ciência no dia 181", false, false, 181, 0, E::Vencido, V::Conclusivo},
        {"desacordo no dia 37", true, false, 37, 0, E::EmDia, V::Desacordo},
        {"desacordo no dia 44", true, false, 44, 0, E::VenceEm, V::Desacordo},
        {"desacordo no fim do dia 45", true, false, 45, 0, E::VenceEm, V::Desacordo},
        {"desacordo no dia 46", true, false, 46, 0, E::Vencido, V::Desacordo},
    };
    // Each case starts from an empty xml table, so every count below sees only this case's row.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        Comando(QStringLiteral("delete from xml"));
        // Without the flag the date stays invalid and the column is stored as null through Data.
        const QDateTime ciencia = c.ciencia ? T0.addDays(1) : QDateTime();
        Inserir(c.cte ? QStringLiteral("57") : QStringLiteral("55"), kChave1, T0, ciencia);
        // For example dias 10 and segundos 1 give 11/06/2026 10:00:01, one second past the Ciência
        // limit.
        const QDateTime agora = T0.addDays(c.dias).addSecs(c.segundos);

        TFatosPrazo fatos;
        fatos.cte = c.cte;
        fatos.autorizacao = T0;
        fatos.ciencia = ciencia;
        // The calculation gets the same facts the row holds, so the C++ result and the SQL filter
        // are judged on identical data.
        const TPrazo p = CalcularPrazo(fatos, agora);
        EXPECT_EQ(p.estado, c.estado);
        EXPECT_EQ(p.evento, c.evento);
        EXPECT_FALSE(p.relogioAntesDaAutorizacao);

        // O filtro da grade põe a linha em exatamente uma das quatro escolhas: a do cálculo.
        EXPECT_EQ(ContarFiltro(TFiltroPrazo::Vencido, c.cte, agora), c.estado == E::Vencido ? 1 : 0);
        EXPECT_EQ(ContarFiltro(TFiltroPrazo::VenceEm, c.cte, agora), c.estado == E::VenceEm ? 1 : 0);
        EXPECT_EQ(ContarFiltro(TFiltroPrazo::EmDia, c.cte, agora), c.estado == E::EmDia ? 1 : 0);
        EXPECT_EQ(ContarFiltro(TFiltroPrazo::Concluido, c.cte, agora), 0);
        EXPECT_EQ(ContarFiltro(TFiltroPrazo::Todos, c.cte, agora), 1);
        // The status-bar count takes only NF-e rows in VenceEm, so CT-e cases expect 0 even when
        // they are VenceEm.
        EXPECT_EQ(ContarVencendo(*dm, 1, kDiasAvisoPadrao, agora), !c.cte && c.estado == E::VenceEm ? 1 : 0);
    }
}

TEST_F(Prazos, ConcluidoSemDataERelogioAtrasado) {
    // kChave1 is concluded two days after authorization; kChave2 has no authorization date at all.
    Inserir(QStringLiteral("55"), kChave1, T0, {}, T0.addDays(2));
    Inserir(QStringLiteral("55"), kChave2, {});
    const QDateTime agora = T0.addDays(200);
    // Only the row with dataconclusao is concluded at day 200; the undated row is not.
    EXPECT_EQ(ContarFiltro(TFiltroPrazo::Concluido, false, agora), 1);
    // A linha sem data de autorização não é vencida nem em dia: só aparece em "Todos".
    for (auto f : {TFiltroPrazo::Vencido, TFiltroPrazo::VenceEm, TFiltroPrazo::EmDia})
        EXPECT_EQ(ContarFiltro(f, false, agora), 0);
    EXPECT_EQ(ContarFiltro(TFiltroPrazo::Todos, false, agora), 2);

    // Facts with no authorization date give SemData whatever the moment.
    TFatosPrazo sem;
    const TPrazo semData = CalcularPrazo(sem, agora);
    EXPECT_EQ(semData.estado, TEstadoPrazo::SemData);
    EXPECT_EQ(TextoPrazo(semData), QStringLiteral("Sem data de autorização"));

    TFatosPrazo fatos;
    fatos.autorizacao = T0;
    // Now one day before authorization sets the flag and keeps the state EmDia.
    const TPrazo antes = CalcularPrazo(fatos, T0.addDays(-1));
    EXPECT_TRUE(antes.relogioAntesDaAutorizacao);
    EXPECT_EQ(antes.estado, TEstadoPrazo::EmDia) << "nada é dado como vencido com o relógio atrasado";
    // At day 9 Ciência is due, with limit T0 + 10 days.
    EXPECT_EQ(TextoPrazo(CalcularPrazo(fatos, T0.addDays(9))), QStringLiteral("Ciência até 11/06/2026 10:00"));
    // At day 181 the 180-day limit, T0 + 180 days, has passed.
    EXPECT_EQ(TextoPrazo(CalcularPrazo(fatos, T0.addDays(181))), QStringLiteral("Vencido: conclusiva até 28/11/2026"));
}

TEST_F(Prazos, BarraDeStatusContaSoAsNFeQueVencemEmNDias) {
    // Authorized 175 days ago with Ciência the next day, the conclusive event is due in 5 days.
    Inserir(QStringLiteral("55"), kChave1, T0.addDays(-175), T0.addDays(-174)); // conclusivo em 5 dias
    // Authorized 5 days ago without Ciência, so Ciência is due in 5 days.
    Inserir(QStringLiteral("55"), kChave2, T0.addDays(-5));                     // Ciência em 5 dias
    Inserir(QStringLiteral("57"), QStringLiteral("35260611222333000181570010000002011000000033"),
            T0.addDays(-40)); // CT-e: não conta na barra das NF-e
    Inserir(QStringLiteral("55"), QStringLiteral("35260611222333000181550010000003011000000044"),
            T0.addDays(-190)); // já vencida: não é "vencendo"
    EXPECT_EQ(ContarVencendo(*dm, 1, 7, T0), 2);
    // Passing 0 as certificado gives the same 2 here, where every row belongs to certificado 1.
    EXPECT_EQ(ContarVencendo(*dm, 0, 7, T0), 2);
    // Both NF-e have 5 days left, outside a 4-day window.
    EXPECT_EQ(ContarVencendo(*dm, 1, 4, T0), 0);
    EXPECT_EQ(TextoVencendo(2, 7), QStringLiteral("2 NF-e com manifestação vencendo em 7 dias"));
    // A zero count yields empty text, so the bar shows nothing.
    EXPECT_TRUE(TextoVencendo(0, 7).isEmpty());
}

TEST_F(Prazos, EventoVistoNaDistribuicaoEncerraOPrazoEChaveDesconhecidaNaoMarcaNada) {
    Inserir(QStringLiteral("55"), kChave1, T0);
    TEventoChave e;
    e.chave = kChave1;
    // The type the timeline test shows as Confirmação da Operação; here it sets dataconclusao from
    // dhRegistro.
    e.tpEvento = QStringLiteral("210200");
    e.autor = QStringLiteral("11222333000181");
    e.dhRegistro = T0.addDays(3);
    e.nProt = QStringLiteral("891260000000001");
    // True because a row with kChave1 exists.
    EXPECT_TRUE(RegistrarEvento(*dm, 1, e));
    EXPECT_EQ(Valor(QStringLiteral("select dataconclusao from xml")).toDateTime(), T0.addDays(3));
    EXPECT_EQ(ContarFiltro(TFiltroPrazo::Concluido, false, T0.addDays(200)), 1);
    EXPECT_EQ(ContarFiltro(TFiltroPrazo::Vencido, false, T0.addDays(200)), 0);

    // O mesmo evento de novo (o nosso voltando pela distribuição): nenhuma linha a mais, a
    // origem e a data do primeiro ficam.
    TEventoChave nosso = e;
    nosso.nosso = true;
    nosso.dhRegistro = T0.addDays(4);
    EXPECT_TRUE(RegistrarEvento(*dm, 1, nosso));
    // The repeat adds no event row.
    EXPECT_EQ(Valor(QStringLiteral("select count(*) from evento_dfe")).toInt(), 1);
    EXPECT_EQ(Valor(QStringLiteral("select origem from evento_dfe")).toString().trimmed(), QStringLiteral("D"));
    EXPECT_EQ(Valor(QStringLiteral("select dataconclusao from xml")).toDateTime(), T0.addDays(3));

    // Evento de uma chave que a empresa não tem: guardado para o histórico, nenhuma linha marcada.
    TEventoChave estranho = e;
    estranho.chave = kChave2;
    // False because no xml row has kChave2, yet the event is still stored, as the next check
    // shows.
    EXPECT_FALSE(RegistrarEvento(*dm, 1, estranho));
    EXPECT_EQ(
        Valor(QStringLiteral("select count(*) from evento_dfe where chavenfe = :c"), {{QStringLiteral("c"), kChave2}})
            .toInt(),
        1);
    // Only kChave1's row carries a conclusion date.
    EXPECT_EQ(Valor(QStringLiteral("select count(*) from xml where dataconclusao is not null")).toInt(), 1);
    // Cancelamento e carta de correção não mexem nos prazos.
    TEventoChave cce = e;
    cce.tpEvento = QStringLiteral("110110");
    cce.chave = kChave1;
    EXPECT_TRUE(RegistrarEvento(*dm, 1, cce));
    // The Ciência date stays null after a non-manifestation event.
    EXPECT_TRUE(Valor(QStringLiteral("select dataciencia from xml")).isNull());
    // The type registered once (the repeat not counted) reports sequence 1; a type never
    // registered for the key reports 0.
    EXPECT_EQ(SequenciaRegistrada(*dm, 1, kChave1, QStringLiteral("210200")), 1);
    EXPECT_EQ(SequenciaRegistrada(*dm, 1, kChave1, QStringLiteral("210240")), 0);
}

TEST_F(Prazos, SequenciaDoConclusivoEPrazosConferidosAntesDeEnviar) {
    // tipo is the event to send and dias places now relative to T0. sequencias holds counts
    // already registered per event type.
    struct Caso {
        const char* nome;
        int tipo;
        int dias;
        QMap<QString, int> sequencias;
        int seq;            ///< 0: recusado
        const char* trecho; ///< da recusa
    };
    const QMap<QString, int> nenhuma;
    // Two confirmations recorded refuse a third, yet a desconhecimento still gets 1: each type
    // keeps its own count. A repeated Ciência keeps sequence 1 instead of 2.
    const Caso casos[] = {
        {"Ciência no dia 9", dfe::teManifDestCiencia, 9, nenhuma, 1, ""},
        {"Ciência no dia 11", dfe::teManifDestCiencia, 11, nenhuma, 0, "terminou em 11/06/2026 10:00"},
        {"Ciência de novo: a mesma", dfe::teManifDestCiencia, 2, {{QStringLiteral("210210"), 1}}, 1, ""},
        {"primeira confirmação", dfe::teManifDestConfirmacao, 30, nenhuma, 1, ""},
        {"segunda confirmação", dfe::teManifDestConfirmacao, 30, {{QStringLiteral("210200"), 1}}, 2, ""},
        {"terceira confirmação",
         dfe::teManifDestConfirmacao,
         30,
         {{QStringLiteral("210200"), 2}},
         0,
         "não aceita uma terceira"},
        {"desconhecimento depois de duas confirmações",
         dfe::teManifDestDesconhecimento,
         30,
         {{QStringLiteral("210200"), 2}},
         1,
         ""},
        {"confirmação no dia 181", dfe::teManifDestConfirmacao, 181, nenhuma, 0, "(180 dias da autorização)"},
        {"desacordo no dia 46", dfe::tePrestDesacordo, 46, nenhuma, 0, "(45 dias da autorização)"},
        {"relógio antes da autorização", dfe::teManifDestConfirmacao, -1, nenhuma, 0, "anteriores à autorização"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TDocumentoLote doc;
        doc.autorizacao = T0;
        doc.sequencias = c.sequencias;
        // Only the authorization date and recorded sequences are set, so the outcome depends on
        // type and moment alone.
        const TSequenciaEvento s = SequenciaEvento(doc, c.tipo, T0.addDays(c.dias));
        if (c.seq == 0) {
            // Every refusal must give its specific reason and also state that nothing was sent.
            EXPECT_TRUE(s.recusa.contains(QString::fromUtf8(c.trecho))) << s.recusa.toStdString();
            EXPECT_TRUE(s.recusa.contains(QStringLiteral("nada foi enviado"))) << s.recusa.toStdString();
        } else {
            EXPECT_TRUE(s.recusa.isEmpty()) << s.recusa.toStdString();
            EXPECT_EQ(s.nSeqEvento, c.seq);
        }
    }
    // Sem a data de autorização só a autoridade decide o prazo.
    TDocumentoLote semData;
    // With no authorization date no local deadline applies, even at day 400.
    EXPECT_TRUE(SequenciaEvento(semData, dfe::teManifDestCiencia, T0.addDays(400)).recusa.isEmpty());
}

TEST_F(Prazos, LinhaDoTempoEmOrdemComEventosNossosEVistos) {
    Inserir(QStringLiteral("55"), kChave1, T0, {}, {}, QStringLiteral("M"));
    // Summary at T0 + 1 h and full XML at T0 + 2 days, both of which become timeline steps.
    Comando(QStringLiteral("update xml set dataresumo = :r, datacompleto = :c"),
            {{QStringLiteral("r"), T0.addSecs(3600)}, {QStringLiteral("c"), T0.addDays(2)}});
    TEventoChave ciencia;
    ciencia.chave = kChave1;
    ciencia.tpEvento = kTpCiencia;
    ciencia.dhRegistro = T0.addDays(1);
    ciencia.nProt = QStringLiteral("891260000000007");
    ciencia.nosso = true;
    ASSERT_TRUE(RegistrarEvento(*dm, 1, ciencia));
    TEventoChave cancelamento;
    cancelamento.chave = kChave1;
    // Not ours and with an author, so it is listed as seen in the distribution with that author.
    cancelamento.tpEvento = QStringLiteral("110111");
    cancelamento.autor = QStringLiteral("99888777000166");
    cancelamento.dhRegistro = T0.addDays(5);
    cancelamento.nProt = QStringLiteral("135260000000009");
    ASSERT_TRUE(RegistrarEvento(*dm, 1, cancelamento));
    TEventoChave segunda;
    segunda.chave = kChave1;
    segunda.tpEvento = QStringLiteral("210200");
    // Registered after the cancellation but dated a day earlier; the expected list places it
    // before, so the timeline follows dates, not insertion order.
    segunda.nSeqEvento = 2;
    segunda.dhRegistro = T0.addDays(4);
    segunda.nosso = true;
    ASSERT_TRUE(RegistrarEvento(*dm, 1, segunda));

    // A protocol is appended only when present; the second confirmation has none, so its line ends
    // at the description.
    const auto h = HistoricoDocumento(*dm, Id(kChave1));
    QStringList passos;
    for (const auto& p : h)
        passos << p.quando.toString(QStringLiteral("dd/MM HH:mm")) + QLatin1Char(' ') + p.descricao +
                      (p.protocolo.isEmpty() ? QString() : QLatin1Char(' ') + p.protocolo);
    EXPECT_EQ(passos,
              (QStringList{
                  QStringLiteral("01/06 10:00 NF-e autorizada"),
                  QStringLiteral("01/06 11:00 Resumo recebido"),
                  QStringLiteral("02/06 10:00 Ciência da Emissão, registrado por este programa 891260000000007"),
                  QStringLiteral("03/06 10:00 XML completo recebido"),
                  QStringLiteral("05/06 10:00 Confirmação da Operação (sequência 2), registrado por este programa"),
                  QStringLiteral("06/06 10:00 Cancelamento, visto na distribuição (autor 99888777000166) "
                                 "135260000000009"),
              }));
    // An id with no xml row gives an empty history.
    EXPECT_TRUE(HistoricoDocumento(*dm, 9999).empty());
}

// By these cases the text appears only for model 55 with situacao "P". It uses the third
// argument's date when valid, otherwise the fourth; with neither valid it is empty.
TEST(EsperaXmlCompleto, SoNFeAindaPendenteComManifestacao) {
    const QDateTime c(QDate(2026, 12, 14), QTime(8, 5));
    EXPECT_EQ(TextoAguardando(QStringLiteral("55"), QStringLiteral("P"), c, c.addDays(1)),
              QStringLiteral("Aguardando XML completo desde 14/12 08:05"));
    EXPECT_EQ(TextoAguardando(QStringLiteral("55"), QStringLiteral("P"), {}, c),
              QStringLiteral("Aguardando XML completo desde 14/12 08:05"));
    EXPECT_TRUE(TextoAguardando(QStringLiteral("55"), QStringLiteral("M"), c, {}).isEmpty());
    EXPECT_TRUE(TextoAguardando(QStringLiteral("55"), QStringLiteral("P"), {}, {}).isEmpty());
    EXPECT_TRUE(TextoAguardando(QStringLiteral("57"), QStringLiteral("P"), c, {}).isEmpty());
}

} // namespace
