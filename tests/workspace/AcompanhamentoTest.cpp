// SPDX-License-Identifier: Apache-2.0
// Acompanhamento de cada documento até o XML completo e a manifestação conclusiva, contra o
// sefaz-simulador com o banco embarcado: Ciência automática e o XML completo no passo seguinte, a
// espera e o pedido pela chave depois dela, o conclusivo visto só na distribuição, a segunda
// confirmação, a Ciência recusada por atraso, a barra de status e o quenvar-cli prazos/historico.
#include "AmbienteVarredura.h"
#include "data/CienciaAutomatica.h"
#include "workspace/AcompanhamentoPasso.h"
#include "workspace/EventosDocumento.h"
#include "workspace/Prazos.h"
#include "workspace/manifestacao/CotaConsultas.h"
#include "workspace/manifestacao/Manifestacao.h"

#include <QSqlQuery>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

// Textos legíveis nas falhas.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

using namespace teste;
using namespace quenvar;

// Fixture that adds two-clock control and database and simulator-log lookups on top of
// AmbienteVarredura; the tests compare what the pass stored in the xml and evento_dfe tables with
// the requests the simulator logged.
class Acompanhamento : public AmbienteVarredura {
protected:
    void SetUp() override {
        // As datas das mensagens vêm na hora de Brasília, sem o fuso: o computador do teste fica no
        // fuso de quem usa o programa, para que a hora local e a das mensagens se comparem.
        ::setenv("TZ", "America/Sao_Paulo", 1);
        ::tzset();
        // Runs after tzset, so everything the base setup creates already uses the São Paulo zone.
        // The test clock is then replaced with the system time, which drops the fixed default date
        // of RelogioTeste so that our "now" and the simulator's authorization times start
        // together.
        AmbienteVarredura::SetUp();
        // Os documentos do simulador são autorizados pelo relógio dele (o do sistema).
        relogio.agora = QDateTime::currentDateTime();
    }

    /// Move os dois relógios (o nosso e o do simulador) juntos.
    void Avancar(qint64 segundos) {
        // Our clock moves first, then the simulator's, by the same number of seconds. A failed
        // ASSERT_EQ here returns only from Avancar, so the calling test keeps running.
        relogio.agora = relogio.agora.addSecs(segundos);
        ASSERT_EQ(sim->Admin("POST", "relogio?avancar=" + std::to_string(segundos)).status, 200);
    }

    /// Requisições registradas pelo simulador de uma consulta ("envEvento", "consChNFe", "distNSU").
    size_t Pedidos(const std::string& consulta) const {
        // The log is always read from position 0, so every count is cumulative since the simulator
        // started. That is why later checks repeat the same totals, such as envEvento staying at 3
        // after a second pass.
        std::istringstream log(sim->Admin("GET", "log?desde=0").corpo);
        size_t n = 0;
        for (std::string linha; std::getline(log, linha);)
            n += linha.find('\t' + consulta + '\t') != std::string::npos;
        return n;
    }

    // Firebird's "rows n to n" is 1-based, so i = 0 selects the first model-55 row by id and i = 2
    // the third. trimmed() removes any padding the column returns, so the text can be compared
    // with keys from elsewhere.
    QString Chave(int i) {
        return Valor(
                   QStringLiteral("select chaveNFe from xml where modelo = '55' order by id rows %1 to %1").arg(i + 1))
            .toString()
            .trimmed();
    }
    // Only the key is bound. The column name is pasted into the SQL text, so it must be a literal
    // column name. Valor returns a null QVariant when no row matches.
    QVariant DaChave(const char* coluna, const QString& chave) {
        return Valor(QStringLiteral("select %1 from xml where chaveNFe = :c").arg(QLatin1String(coluna)),
                     {{QStringLiteral("c"), chave}});
    }
    // For a key with no row this is toInt() of a null QVariant, which gives 0.
    int IdDaChave(const QString& chave) { return DaChave("id", chave).toInt(); }

    // Each call replaces the fixture's quota. Both the quota and the service read the time through
    // lambdas over the test clock, so later changes to relogio.agora are seen by an existing
    // service.
    std::unique_ptr<workspace::TServicoManifestacao> Servico() {
        cota = std::make_unique<workspace::TCotaConsultas>(app, workspace::TCotaConsultas::LimitePadrao,
                                                           [this] { return relogio.agora; });
        return std::make_unique<workspace::TServicoManifestacao>(*dm, *cota, [this] { return relogio.agora; });
    }

    // Quota created by the most recent Servico() call; it is kept in the fixture rather than as a
    // local in Servico.
    std::unique_ptr<workspace::TCotaConsultas> cota;
};

// Covers automatic Ciência followed by the full XML in the next pass, with three generated NF-e
// and no cancellations.
TEST_F(Acompanhamento, CienciaAutomaticaDosResumosNovosEOXmlCompletoNoPassoSeguinte) {
    Iniciar({"--gerar", "3", "--cnpj", kEmpresa, "--cancelamentos", "0"});
    const int id = CadastrarEmpresa(kEmpresa);
    // A newly registered company starts with automatic Ciência off, so it is switched on
    // explicitly before the first pass.
    EXPECT_FALSE(data::LerCienciaAutomatica(*dm, id)) << "desligada até a empresa pedir";
    data::GravarCienciaAutomatica(*dm, id, true);

    // One pass both inserts the three summaries and sends one Ciência event per summary: three
    // envEvento requests and no key queries.
    const auto r = varredura->PassoNFe(id);
    EXPECT_EQ(r.inseridos, 3);
    EXPECT_TRUE(dialogos.mostrados.empty()) << dialogos.Textos().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Pedidos("envEvento"), 3u);
    EXPECT_EQ(Pedidos("consChNFe"), 0u) << "a Ciência automática não gasta a cota de consultas pela chave";
    // Every stored summary has both its authorization and summary dates filled; none is left null.
    EXPECT_EQ(Inteiro("select count(*) from xml where dataautorizacao is null or dataresumo is null"), 0);
    EXPECT_EQ(Inteiro("select count(*) from xml where dataciencia is not null and situacao = 'P'"), 3);
    // Each Ciência is stored as our own event (origem 'N') with a protocol from the simulator.
    EXPECT_EQ(Inteiro("select count(*) from evento_dfe where tpevento = '210210' and origem = 'N' and nprot <> ''"), 3);
    const QString k = Chave(1);
    const QDateTime ciencia = DaChave("dataciencia", k).toDateTime();
    // For model 55, situation 'P', a Ciência date and no conclusion, the text is "Aguardando XML
    // completo desde" followed by the date as dd/MM HH:mm. For example, a Ciência at 09:00 on
    // 15/12 gives "... desde 15/12 09:00".
    EXPECT_EQ(workspace::TextoAguardando(QStringLiteral("55"), QStringLiteral("P"), ciencia, {}),
              QStringLiteral("Aguardando XML completo desde ") + ciencia.toString(QStringLiteral("dd/MM HH:mm")));

    // O passo seguinte traz o procNFe liberado num NSU novo: arquivo na pasta e a linha "M".
    Avancar(3600);
    // An hour later on both clocks, the complete procNFe arrives under new NSUs. Three rows move
    // to 'M' with datacompleto set, and a file named after the key is written to the company
    // folder.
    const auto r2 = varredura->PassoNFe(id);
    EXPECT_EQ(r2.colocados, 3);
    EXPECT_EQ(Inteiro("select count(*) from xml where situacao = 'M' and datacompleto is not null"), 3);
    EXPECT_TRUE(fs::exists(PastaEmpresa(kEmpresa) / (k.toStdString() + "-nfe.xml")));
    // Os nossos eventos voltaram pela distribuição: nenhum a mais, a origem continua nossa.
    EXPECT_EQ(Inteiro("select count(*) from evento_dfe"), 3);
    // The events that return through distribution are matched to the existing rows rather than
    // inserted again, so the total stays 3 and all keep origin 'N'.
    EXPECT_EQ(Inteiro("select count(*) from evento_dfe where origem = 'N'"), 3);
    // The count is cumulative. Still 3 means the second pass sent no new Ciência for summaries it
    // had already seen.
    EXPECT_EQ(Pedidos("envEvento"), 3u) << "resumo já visto não recebe outra Ciência";
    QStringList passos;
    // The history lists steps in the order shown: authorization, summary, our Ciência, full XML.
    for (const auto& p : workspace::HistoricoDocumento(*dm, IdDaChave(k)))
        passos << p.descricao;
    EXPECT_EQ(passos, (QStringList{QStringLiteral("NF-e autorizada"), QStringLiteral("Resumo recebido"),
                                   QStringLiteral("Ciência da Emissão, registrado por este programa"),
                                   QStringLiteral("XML completo recebido")}));
}

// With --liberacao-atraso 3600 and --liberacao-sem-nsu, the simulator releases the full XML only
// through the key query, one hour after the Ciência. Distribution therefore never brings it.
TEST_F(Acompanhamento, SoOResumoChegaEDepoisDaEsperaOXmlEPedidoPelaChave) {
    // A autoridade libera o documento só pela consulta da chave, uma hora depois da Ciência.
    Iniciar({"--gerar", "2", "--cnpj", kEmpresa, "--cancelamentos", "0", "--liberacao-atraso", "3600",
             "--liberacao-sem-nsu"});
    const int id = CadastrarEmpresa(kEmpresa);
    data::GravarCienciaAutomatica(*dm, id, true);
    varredura->PassoNFe(id);
    const QString k = Chave(0);
    ASSERT_FALSE(DaChave("dataciencia", k).isNull());
    const QDateTime desde = DaChave("dataciencia", k).toDateTime();

    // After the one-hour release delay, the pass still finds nothing by distribution. The row
    // stays 'P' and no key query has been sent yet.
    Avancar(3600);
    varredura->PassoNFe(id);
    EXPECT_EQ(DaChave("situacao", k).toString(), QStringLiteral("P"));
    EXPECT_EQ(Pedidos("consChNFe"), 0u);

    // Um minuto antes da espera de 48 horas: nada é pedido. Na hora: o XML vem pela chave.
    relogio.agora = desde.addSecs(48 * 3600 - 60);
    // From here the two clocks move apart on purpose: ours jumps to 47h59m after the Ciência,
    // while the simulator moves only two more hours.
    ASSERT_EQ(sim->Admin("POST", "relogio?avancar=7200").status, 200);
    varredura->PassoNFe(id);
    // One minute short of the 48-hour wait, so no key query goes out.
    EXPECT_EQ(Pedidos("consChNFe"), 0u);
    // 49 hours after the Ciência, which is past the wait. The simulator moves one more hour.
    relogio.agora = desde.addSecs(48 * 3600 + 3600);
    ASSERT_EQ(sim->Admin("POST", "relogio?avancar=3600").status, 200);
    varredura->PassoNFe(id);
    // One key query per pending document, two in total. Both rows become 'M', and the files are
    // written without any dialog.
    EXPECT_EQ(Pedidos("consChNFe"), 2u);
    EXPECT_EQ(Inteiro("select count(*) from xml where situacao = 'M' and datacompleto is not null"), 2);
    EXPECT_TRUE(fs::exists(PastaEmpresa(kEmpresa) / (k.toStdString() + "-nfe.xml")));
    EXPECT_TRUE(dialogos.mostrados.empty()) << dialogos.Textos().join(QLatin1Char('|')).toStdString();

    // O relógio voltado para trás não conta como espera: nenhum pedido sai.
    Comando(QStringLiteral("update xml set situacao = 'P', tentativadownload = null"));
    // The clock is set one hour before the Ciência, so the elapsed time since the Ciência is
    // negative. The rows were just reset to 'P' with no download attempt recorded.
    relogio.agora = desde.addSecs(-3600);
    // The stored last-consultation time was taken 49 hours after the Ciência, which lies after the
    // rewound clock. Clearing it removes that value before the pass.
    Comando(QStringLiteral("update certificado set ultimaconsulta = null"));
    ASSERT_EQ(sim->Admin("POST", "relogio?avancar=3600").status, 200);
    varredura->PassoNFe(id);
    // The count is still 2 from earlier, so a negative elapsed time did not count as a completed
    // wait.
    EXPECT_EQ(Pedidos("consChNFe"), 2u);
}

// Automatic Ciência stays off here. A conclusive event seen only in distribution must close the
// deadline, and an event for a key the company does not have produces a warning and no row.
TEST_F(Acompanhamento, ConclusivoVistoSoNaDistribuicaoEncerraOPrazoEChaveDesconhecidaSoAvisa) {
    Iniciar({"--gerar", "2", "--cnpj", kEmpresa, "--cancelamentos", "0"});
    const int id = CadastrarEmpresa(kEmpresa);
    varredura->PassoNFe(id);
    // With automatic Ciência off, the first pass sends no events.
    EXPECT_EQ(Pedidos("envEvento"), 0u) << "Ciência automática desligada";
    const QString a = Chave(0), b = Chave(1);
    // Chave da outra empresa: a nossa não a tem.
    const auto outras = Gerar(1, 0, kEmpresa2);
    ASSERT_EQ(outras.size(), 1u);
    const std::string estranha = outras[0];
    // The key from the second company's base must have the full 44 characters before it is used as
    // the unknown key.
    ASSERT_EQ(estranha.size(), 44u);
    // Posts an event for kEmpresa's distribution with the given key, event type and author. A
    // failed ASSERT inside the lambda returns only from the lambda.
    const auto evento = [&](const std::string& chave, const char* tipo, const std::string& autor) {
        const auto r = sim->Admin("POST", "evento?cnpj=" + std::string(kEmpresa) + "&chave=" + chave + "&tipo=" + tipo +
                                              "&autor=" + autor);
        ASSERT_EQ(r.status, 200) << r.corpo;
    };
    // Confirmação de outro programa da empresa, carta de correção do emitente e um evento de chave
    // que não é nossa.
    evento(a.toStdString(), "210200", kEmpresa);
    evento(b.toStdString(), "110110", "99888777000166");
    evento(estranha, "210200", kEmpresa);

    // An hour later on both clocks, the next pass receives the three events through distribution.
    Avancar(3600);
    varredura->PassoNFe(id);
    EXPECT_FALSE(DaChave("dataconclusao", a).isNull());
    // The correction letter from the issuer neither concludes document b nor sets its Ciência.
    EXPECT_TRUE(DaChave("dataconclusao", b).isNull());
    EXPECT_TRUE(DaChave("dataciencia", b).isNull());
    EXPECT_EQ(Inteiro("select count(*) from xml"), 2) << "nenhuma linha para a chave desconhecida";
    // Exactly one dialog, naming the unknown key and stating that no row was marked.
    ASSERT_EQ(dialogos.mostrados.size(), 1u) << dialogos.Textos().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(dialogos.mostrados[0].texto.contains(QString::fromStdString(estranha)));
    EXPECT_TRUE(dialogos.mostrados[0].texto.contains(QStringLiteral("nenhuma linha foi marcada")));

    // The deadline is evaluated 200 days ahead of the test clock. At that point a is Concluido
    // through its distributed confirmation, and b, with neither Ciência nor conclusion, is
    // Vencido.
    const auto prazo = [&](const QString& chave) {
        return workspace::CalcularPrazo(
                   workspace::FatosDoRegistro(QStringLiteral("55"), DaChave("dataautorizacao", chave),
                                              DaChave("dataciencia", chave), DaChave("dataconclusao", chave)),
                   relogio.agora.addDays(200))
            .estado;
    };
    EXPECT_EQ(prazo(a), workspace::TEstadoPrazo::Concluido);
    EXPECT_EQ(prazo(b), workspace::TEstadoPrazo::Vencido);
    QStringList passos;
    for (const auto& p : workspace::HistoricoDocumento(*dm, IdDaChave(b)))
        passos << p.descricao;
    // Events seen in distribution appear in the history with "visto na distribuição" and the
    // author's CNPJ.
    EXPECT_TRUE(passos.contains(QStringLiteral("Carta de Correção, visto na distribuição (autor 99888777000166)")))
        << passos.join(QLatin1Char('|')).toStdString();
}

// The confirmation is sent manually through the manifestation service: the second one goes out
// with sequence 2, and the third is refused before sending.
TEST_F(Acompanhamento, SegundaConfirmacaoSaiComSequencia2EATerceiraNemEEnviada) {
    Iniciar({"--gerar", "1", "--cnpj", kEmpresa, "--cancelamentos", "0"});
    const int id = CadastrarEmpresa(kEmpresa);
    varredura->PassoNFe(id);
    const int doc = IdDaChave(Chave(0));
    auto servico = Servico();

    const auto l1 = servico->Manifesta(dm->FiscalNFe1(), doc, QStringLiteral("teManifDestConfirmacao"));
    EXPECT_TRUE(l1.erroEvento.isEmpty()) << l1.erroEvento.toStdString();
    EXPECT_EQ(l1.manifestacao, QStringLiteral("Evento registrado e vinculado a NF-e"));
    const auto l2 = servico->Manifesta(dm->FiscalNFe1(), doc, QStringLiteral("teManifDestConfirmacao"));
    EXPECT_EQ(l2.manifestacao, QStringLiteral("Evento registrado e vinculado a NF-e")) << l2.erroEvento.toStdString();
    // Both confirmations are stored, and the highest sequence number is 2.
    EXPECT_EQ(Inteiro("select max(nseqevento) from evento_dfe where tpevento = '210200'"), 2);
    EXPECT_EQ(Pedidos("envEvento"), 2u);

    // The third attempt returns no manifestation text and an error. The envEvento count stays at
    // 2, so the refusal happens locally.
    const auto l3 = servico->Manifesta(dm->FiscalNFe1(), doc, QStringLiteral("teManifDestConfirmacao"));
    EXPECT_TRUE(l3.manifestacao.isEmpty());
    EXPECT_TRUE(l3.erroEvento.contains(QStringLiteral("não aceita uma terceira"))) << l3.erroEvento.toStdString();
    EXPECT_EQ(Pedidos("envEvento"), 2u) << "a terceira não sai";
    EXPECT_EQ(Inteiro("select count(*) from evento_dfe where tpevento = '210200'"), 2);
}

// Checks the Ciência deadline in two cases: refused by the simulator because its clock is past the
// limit, and refused by our own check.
TEST_F(Acompanhamento, CienciaRecusadaPelaAutoridadePorAtrasoNaoMarcaALinha) {
    Iniciar({"--gerar", "1", "--cnpj", kEmpresa, "--cancelamentos", "0"});
    const int id = CadastrarEmpresa(kEmpresa);
    varredura->PassoNFe(id);
    const QString k = Chave(0);
    const QDateTime autorizacao = DaChave("dataautorizacao", k).toDateTime();
    // O nosso relógio ainda está no dia 9; o da autoridade já passou dos 10 dias.
    relogio.agora = autorizacao.addDays(9);
    // Only the simulator's clock is offset, by 12 days. Our clock is at day 9, so our check
    // passes, while the authority sees the document as older than 10 days.
    ASSERT_EQ(sim->Admin("POST", "relogio?deslocamento=" + std::to_string(12 * 86400)).status, 200);
    auto servico = Servico();
    const auto l = servico->Manifesta(dm->FiscalNFe1(), IdDaChave(k), QStringLiteral("teManifDestCiencia"));
    // The authority's refusal comes back in the manifestation text. The row keeps a null Ciência,
    // and no event row is stored.
    EXPECT_TRUE(l.manifestacao.contains(QStringLiteral("prazo permitido"))) << l.manifestacao.toStdString();
    EXPECT_TRUE(DaChave("dataciencia", k).isNull());
    EXPECT_EQ(Inteiro("select count(*) from evento_dfe"), 0);

    // No dia 11 pelo nosso relógio, nada sai: a recusa é nossa, antes de assinar.
    const size_t antes = Pedidos("envEvento");
    // Day 11 by our clock is past the 10-day limit, so the service refuses before signing. The
    // envEvento count stays at the value taken just before.
    relogio.agora = autorizacao.addDays(11);
    const auto l2 = servico->Manifesta(dm->FiscalNFe1(), IdDaChave(k), QStringLiteral("teManifDestCiencia"));
    EXPECT_TRUE(l2.erroEvento.contains(QStringLiteral("O prazo da Ciência da Emissão (10 dias da autorização)")))
        << l2.erroEvento.toStdString();
    EXPECT_EQ(Pedidos("envEvento"), antes);
}

// A summary without its authorization date must raise a warning, send no Ciência and end with a
// SemData deadline state.
TEST_F(Acompanhamento, ResumoSemDataDeAutorizacaoAvisaENaoGanhaPrazo) {
    // Builds a one-NF-e base and keeps its key. The base is regenerated later by Distribuir.
    const auto chaves = GerarBase(1);
    ASSERT_EQ(chaves.size(), 1u);
    const std::string k = chaves[0];
    // O resumo da base sem o dhRecbto, num arquivo próprio.
    std::string xml = LerTexto(base / "docs" / (k + "-resNFe.xml"));
    // The erase removes the whole element, from the opening tag through the closing one. For
    // example, with the opening tag at offset 10 and the closing tag at 21, the erase starts at 10
    // and removes 21 + 11 - 10 = 22 characters.
    const auto inicio = xml.find("<dhRecbto>");
    const auto fim = xml.find("</dhRecbto>");
    ASSERT_NE(inicio, std::string::npos);
    xml.erase(inicio, fim + std::string("</dhRecbto>").size() - inicio);
    // The edited summary goes into a new file, so the base's original summary file stays
    // unchanged.
    std::ofstream(base / "docs" / (k + "-semdata-resNFe.xml"), std::ios::binary) << xml;
    // The index is rewritten with this single distribution line (NSU 1) pointing at the edited
    // file, and the simulator restarts on the same port.
    Distribuir({LinhaD(kEmpresa, "1", "resNFe_v1.01.xsd", k + "-semdata-resNFe.xml")});
    const int id = CadastrarEmpresa(kEmpresa);
    data::GravarCienciaAutomatica(*dm, id, true);

    const auto r = varredura->PassoNFe(id);
    EXPECT_EQ(r.inseridos, 1);
    // One dialog reports the missing authorization date, and the row is stored with a null
    // dataautorizacao.
    ASSERT_EQ(dialogos.mostrados.size(), 1u) << dialogos.Textos().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(dialogos.mostrados[0].texto.contains(QStringLiteral("veio sem a data de autorização")))
        << dialogos.mostrados[0].texto.toStdString();
    const QString chave = QString::fromStdString(k);
    EXPECT_TRUE(DaChave("dataautorizacao", chave).isNull());
    // Without the date the 10-day limit cannot be computed, so the Ciência is withheld even though
    // automatic Ciência is on.
    EXPECT_EQ(Pedidos("envEvento"), 0u) << "sem a data não se sabe o limite dos 10 dias: nenhuma Ciência sai";
    EXPECT_EQ(
        workspace::CalcularPrazo(
            workspace::FatosDoRegistro(QStringLiteral("55"), DaChave("dataautorizacao", chave), {}, {}), relogio.agora)
            .estado,
        workspace::TEstadoPrazo::SemData);
}

/// O quenvar-cli sobre a pasta da aplicação do teste (o banco fechado pelo teste antes).
struct Execucao {
    // Stays -1 when popen fails or when the process does not exit normally, for example when a
    // signal ends it.
    int codigo = -1;
    // saida holds the standard output read through the pipe; erro holds the standard error, which
    // is redirected to a file.
    std::string saida, erro;
};

// The home path and arguments are pasted unquoted into a shell command, so they must not contain
// spaces or shell metacharacters. Standard input comes from /dev/null so the program cannot wait
// for input.
Execucao Cli(const fs::path& app, const std::string& argumentos) {
    const fs::path arqErro = app / "stderr.txt";
    const std::string comando = (Binarios() / "bin" / "quenvar-cli").string() + " --home " + app.string() + " " +
                                argumentos + " 2>" + arqErro.string() + " </dev/null";
    Execucao r;
    FILE* p = ::popen(comando.c_str(), "r");
    if (!p)
        return r;
    std::array<char, 4096> buf{};
    size_t n;
    // Reads in 4096-byte blocks until end of file, so the whole output is collected before pclose
    // waits for the process.
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0)
        r.saida.append(buf.data(), n);
    const int st = ::pclose(p);
    // pclose returns a wait status. Only a normal exit gives a code; any other ending leaves -1.
    r.codigo = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    // The error file is read only after the process has ended, when it is complete.
    r.erro = LerTexto(arqErro);
    return r;
}

/// Linhas da saída TSV: chave → estado (última coluna) e evento (sétima).
std::map<std::string, std::pair<std::string, std::string>> Prazos(const std::string& saida) {
    // Only lines with exactly 9 tab-separated fields are kept, indexed by the second field, which
    // is the key. If a key repeats, the last line wins.
    std::map<std::string, std::pair<std::string, std::string>> m;
    std::istringstream in(saida);
    for (std::string l; std::getline(in, l);) {
        std::vector<std::string> c;
        std::istringstream cl(l);
        for (std::string campo; std::getline(cl, campo, '\t');)
            c.push_back(campo);
        if (c.size() == 9)
            m[c[1]] = {c[8], c[6]};
    }
    return m;
}

// Sets the dates directly on three documents, then checks the status panel after a pass at day
// 175.
TEST_F(Acompanhamento, BarraDeStatusDoPassoContaAsNFeVencendoEmSeteDias) {
    Iniciar({"--gerar", "3", "--cnpj", kEmpresa, "--cancelamentos", "0"});
    const int id = CadastrarEmpresa(kEmpresa);
    varredura->PassoNFe(id);
    const QString a = Chave(0), b = Chave(1), d = Chave(2);
    const QDateTime t0(QDate(2026, 1, 5), QTime(10, 0));
    // Overwrites a row's authorization and Ciência dates by key. A typed null QDateTime variant
    // writes a null Ciência.
    const auto datas = [&](const QString& chave, const QDateTime& aut, const QVariant& ciencia) {
        QSqlQuery q(dm->Conexao());
        q.prepare(QStringLiteral("update xml set dataautorizacao = :a, dataciencia = :ci where chaveNFe = :c"));
        q.bindValue(QStringLiteral(":a"), aut);
        q.bindValue(QStringLiteral(":ci"), ciencia);
        q.bindValue(QStringLiteral(":c"), chave);
        ASSERT_TRUE(q.exec());
    };
    // No dia 175: A vence o conclusivo em 5 dias, D a Ciência em 5 dias, B já venceu.
    datas(a, t0, t0.addDays(1));
    // B was authorized 10 days before t0 with no Ciência, so by day 175 its deadline is long past
    // and it is not counted.
    datas(b, t0.addDays(-10), QVariant(QMetaType(QMetaType::QDateTime)));
    // D was authorized on day 170 with no Ciência. Day 175 is five days into its 10-day window.
    datas(d, t0.addDays(170), QVariant(QMetaType(QMetaType::QDateTime)));
    relogio.agora = t0.addDays(175);
    // The stored last-consultation time was taken under the earlier clock value; clearing it
    // removes that reference before the next pass.
    Comando(QStringLiteral("update certificado set ultimaconsulta = null"));
    Avancar(3600);
    varredura->PassoNFe(id);
    // The panel counts A and D only. B, already expired, falls outside "vencendo em 7 dias".
    EXPECT_EQ(paineis[workspace::kPainelPrazos], QStringLiteral("2 NF-e com manifestação vencendo em 7 dias"));
}

// Fills the database by hand, closes it, and then runs quenvar-cli prazos and historico at fixed
// dates around the deadline edges, checking output rows and exit codes.
TEST_F(Acompanhamento, PrazosDoCliNasBordasComSaida4EHistorico) {
    // Só o banco (o processo do teste o solta antes de o quenvar-cli abri-lo).
    CadastrarEmpresa(kEmpresa);
    const QDateTime t0(QDate(2026, 1, 5), QTime(10, 0));
    // Typed null QDateTime, used to bind null dates.
    const QVariant nulo(QMetaType(QMetaType::QDateTime));
    // certificado is fixed at 1, which matches the company registered just before in a fresh
    // database. dataresumo is set 10 minutes after the authorization.
    const auto inserir = [&](const char* modelo, const QString& chave, const QDateTime& aut, const QVariant& ciencia,
                             const QVariant& conclusao, const char* situacao) {
        QSqlQuery q(dm->Conexao());
        q.prepare(QStringLiteral("insert into xml (certificado, modelo, chaveNFe, numNFe, emitenteNFe, situacao, "
                                 "dataautorizacao, dataciencia, dataconclusao, dataresumo) values (1, :m, :c, "
                                 "'000000101', 'Emitente', :s, :a, :ci, :co, :r)"));
        q.bindValue(QStringLiteral(":m"), QString::fromLatin1(modelo));
        q.bindValue(QStringLiteral(":c"), chave);
        q.bindValue(QStringLiteral(":s"), QString::fromLatin1(situacao));
        q.bindValue(QStringLiteral(":a"), aut);
        q.bindValue(QStringLiteral(":ci"), ciencia);
        q.bindValue(QStringLiteral(":co"), conclusao);
        q.bindValue(QStringLiteral(":r"), aut.addSecs(600));
        ASSERT_TRUE(q.exec());
    };
    const QString a = QStringLiteral("35260111222333000181550010000001011000000011");
    const QString b = QStringLiteral("35260111222333000181550010000001021000000022");
    const QString d = QStringLiteral("35260111222333000181550010000001031000000033");
    const QString c = QStringLiteral("35260111222333000181570010000002011000000044");
    // A: com Ciência, conclusivo vence no dia 180. B: concluída. D: autorizada 170 dias depois, sem
    // Ciência (dia 9/10/11 quando A está no 179/180/181). C (CT-e): 135 dias depois (44/45/46).
    inserir("55", a, t0, t0.addDays(1), nulo, "M");
    inserir("55", b, t0, t0.addDays(1), t0.addDays(2), "M");
    inserir("55", d, t0.addDays(170), nulo, nulo, "P");
    // C is inserted as model 57 with situation 'M' and no Ciência, authorized on day 135.
    inserir("57", c, t0.addDays(135), nulo, nulo, "M");
    // Both objects are released, the pass first and then the connection, so the embedded database
    // is free for the separate quenvar-cli process.
    varredura.reset();
    dm.reset();

    const auto em = [&](int dias) {
        // Builds the --em argument as an ISO date-time, t0 plus the given number of days, for
        // example day 179 from 2026-01-05T10:00:00.
        return " --em " + t0.addDays(dias).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toStdString();
    };
    const std::string ka = a.toStdString(), kc = c.toStdString(), kd = d.toStdString();
    // Day 179: B is concluded and left out. A's conclusive deadline, D's Ciência (day 9 of 10) and
    // C's Desacordo (day 44) are all "vence".
    auto r = Cli(app, "prazos --empresa 1" + em(179));
    EXPECT_EQ(r.codigo, 0) << r.saida << r.erro;
    auto p = Prazos(r.saida);
    EXPECT_EQ(p.size(), 3u) << r.saida;
    EXPECT_EQ(p[ka], std::make_pair(std::string("vence"), std::string("Manifestação conclusiva")));
    EXPECT_EQ(p[kd], std::make_pair(std::string("vence"), std::string("Ciência")));
    EXPECT_EQ(p[kc], std::make_pair(std::string("vence"), std::string("Desacordo")));

    // Without --empresa, at day 180, D is on day 10 and still in the Ciência deadline.
    r = Cli(app, "prazos" + em(180));
    EXPECT_EQ(r.codigo, 0) << r.saida << r.erro;
    p = Prazos(r.saida);
    EXPECT_EQ(p.size(), 3u) << r.saida;
    EXPECT_EQ(p[kd].second, "Ciência");

    // With --dias 7 at day 181, A and C are "vencido" and the test expects exit code 4. D is on
    // day 11 and has moved to the conclusive deadline, which is outside the 7-day window, so only
    // two rows remain.
    r = Cli(app, "prazos --empresa 1 --dias 7" + em(181));
    EXPECT_EQ(r.codigo, 4) << r.saida << r.erro;
    p = Prazos(r.saida);
    EXPECT_EQ(p.size(), 2u) << "D passou para o prazo do conclusivo, em dia" << r.saida;
    EXPECT_EQ(p[ka].first, "vencido");
    EXPECT_EQ(p[kc].first, "vencido");

    // Arguments that cannot be parsed, a non-numeric day count or date, end with code 2.
    EXPECT_EQ(Cli(app, "prazos --dias sete").codigo, 2);
    EXPECT_EQ(Cli(app, "prazos --em ontem").codigo, 2);

    r = Cli(app, "historico " + ka);
    EXPECT_EQ(r.codigo, 0) << r.erro;
    // The history line carries the authorization time as an ISO timestamp between tabs, followed
    // by the description.
    EXPECT_NE(r.saida.find("\t2026-01-05T10:00:00\tNF-e autorizada\t"), std::string::npos) << r.saida;
    EXPECT_NE(r.saida.find("Resumo recebido"), std::string::npos) << r.saida;
    // A well-formed key with no row ends with code 1 and a message on standard error; a key of the
    // wrong length ends with code 2.
    r = Cli(app, "historico 35260611222333000181550010000009991000000099");
    EXPECT_EQ(r.codigo, 1);
    EXPECT_NE(r.erro.find("não está gravada"), std::string::npos) << r.erro;
    EXPECT_EQ(Cli(app, "historico 123").codigo, 2);
}

} // namespace
