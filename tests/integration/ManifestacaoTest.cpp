// SPDX-License-Identifier: Apache-2.0
// Manifestação, download pela chave e desacordo do CT-e de ponta a ponta: banco Firebird
// embarcado, sefaz-simulador com TLS mútuo, os passos da área de trabalho e o quenvar-cli.
#include "workspace/manifestacao/Manifestacao.h"

#include "app/DialogosRoteirizados.h"
#include "comum/TraducoesQt.h"
#include "data/DmConexao.h"
#include "data/Empresas.h"
#include "data/PastaInicial.h"
#include "dfe/cte/FiscalCTe.h"
#include "dfe/nfe/FiscalNFe.h"
#include "dfe/nfe/WebServicesNFe.h"
#include "integration/Ambiente.h"
#include "tools/sefaz-simulador/Simulador.h"
#include "workspace/DocumentosNoBanco.h"
#include "workspace/Execucao.h"
#include "workspace/janelas/FormXML.h"
#include "workspace/manifestacao/LoteManifestacao.h"
#include "workspace/manifestacao/janelas/PainelProgresso.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QThread>
#include <QVariant>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace quenvar;
using teste::kEmpresa;
using teste::LerTexto;
using workspace::TLinhaResultado;

// Com janelas (offscreen): o teste da janela Manifestação roda no mesmo processo.
void GarantirAplicacao() {
    // Only the first call builds the application. Later calls find the instance and return, so
    // every SetUp can call this without creating a second QApplication.
    if (!QCoreApplication::instance()) {
        // argc and argv are static because QApplication keeps references to them for as long as it
        // lives.
        static int argc = 1;
        static char nome[] = "teste";
        static char* argv[] = {nome, nullptr};
        // Fica viva até o fim do processo: destruí-la depois dos estáticos do Qt derruba a saída.
        static auto* app = new QApplication(argc, argv);
        quenvar::app::InstalarTraducoesQt(*app);
    }
}

// Converts each std::string that goes into the database, the service or a Qt comparison.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Each test gets a fresh application folder from the simulator environment, an open embedded
// database with one registered company, a per-key query quota and the manifestation service built
// over them. The NF-e and CT-e components are members so a test can inspect the last message they
// built.
class Manifestacao : public teste::AmbienteSimulador {
protected:
    void SetUp() override {
        // The base setup may skip the test or fail, for example when the simulator is unavailable.
        // Everything below needs it, so the fixture stops here in that case.
        AmbienteSimulador::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Iniciar({});
        GarantirAplicacao();
        // Points the XDG configuration directory into the throwaway folder, so settings written
        // during the test stay out of the user's own configuration.
        setenv("XDG_CONFIG_HOME", (app / "xdg").c_str(), 1);
        LigarEsquemas();
        Abrir();
        pasta = app / "documentos";
        fs::create_directories(pasta);
        data::TEmpresa e;
        e.CNPJ = Q(kEmpresa);
        e.nome = QStringLiteral("EMPRESA TESTE");
        e.empresa = QStringLiteral("EMPRESA TESTE LTDA");
        e.UF = QStringLiteral("SP");
        // The company's certificate serial comes from Importar. The expired-certificate test later
        // replaces it through the same numserie column.
        e.numserie = Q(Importar("empresa"));
        e.senha = QStringLiteral("1234");
        e.pasta = Q(pasta.string());
        data::IncluirEmpresa(*dm, e);
        // The new company's certificate row is taken as the highest id in certificado. So empresa
        // + 1, used below, names an id that no row holds.
        empresa = UltimoId("certificado");
        // The quota is kept under the application folder. As the quota test shows, its default
        // lets 20 key queries reach the authority.
        cota = std::make_unique<workspace::TCotaConsultas>(app);
        servico = std::make_unique<workspace::TServicoManifestacao>(*dm, *cota);
        nfe.Configuracoes().Geral().SSLLib(dfe::libWinCrypt);
        cte.Configuracoes().Geral().SSLLib(dfe::libCapicom);
    }

    void TearDown() override {
        // The service was built over *dm and *cota, so it is destroyed before the connection. The
        // base teardown then removes the folder and stops the simulator.
        servico.reset();
        dm.reset();
        AmbienteSimulador::TearDown();
    }

    void Abrir() {
        // The folder is prepared before the connection opens. The command-line test calls Abrir
        // again to reconnect once the CLI processes have released the embedded database.
        data::PrepararPastaAplicacao(app);
        dm = std::make_unique<data::TdmConexao>(app);
        const QString erro = dm->DataModuleCreate();
        // A fatal assertion in a helper only leaves the helper, so a failed open still returns to
        // the caller.
        ASSERT_TRUE(erro.isEmpty()) << erro.toStdString();
    }

    // Returns max(id) of the named table. On an empty table max is null and toInt gives 0. The
    // table name is pasted into the SQL, so only literals from this file are passed.
    int UltimoId(const char* tabela) {
        QSqlQuery q(dm->Conexao());
        EXPECT_TRUE(q.exec(QStringLiteral("select max(id) from %1").arg(QString::fromLatin1(tabela))));
        EXPECT_TRUE(q.next());
        return q.value(0).toInt();
    }

    /// Uma linha da tabela xml como a varredura grava (marcada); devolve o id.
    int Inserir(const std::string& chave, const std::string& dest = kEmpresa, int certificado = 0) {
        // Builds the row as the scan would leave it: status 'P', empty download date, and a mark
        // in xml_marca. The model and number come from fixed positions of the 44-digit access key:
        // substr(20, 2) takes the 21st and 22nd digits, and substr(25, 9) takes digits 26 to 34. A
        // certificate of 0 means the fixture company, so callers cannot pass id 0 on purpose.
        QSqlQuery q(dm->Conexao());
        q.prepare(QStringLiteral("INSERT INTO xml (cStat, modelo, certificado, numNFe, destCNPJ, chaveNFe, situacao, "
                                 "datadownload) VALUES ('Autorizado', :m, :c, :n, :d, :k, 'P', '')"));
        q.bindValue(QStringLiteral(":m"), Q(chave.substr(20, 2)));
        q.bindValue(QStringLiteral(":c"), certificado ? certificado : empresa);
        q.bindValue(QStringLiteral(":n"), Q(chave.substr(25, 9)));
        q.bindValue(QStringLiteral(":d"), Q(dest));
        q.bindValue(QStringLiteral(":k"), Q(chave));
        EXPECT_TRUE(q.exec());
        // The id is read back as the newest row, and the mark is inserted with it so the row joins
        // the marked batch.
        const int id = UltimoId("xml");
        EXPECT_TRUE(q.exec(QStringLiteral("insert into xml_marca (id) values (%1)").arg(id)));
        return id;
    }

    // Returns (situacao, datadownload). A row starts as ('P', ''). A manifestation followed by a
    // successful download turns it into ('M', today as dd/MM/yy).
    std::pair<QString, QString> Situacao(int id) {
        QSqlQuery q(dm->Conexao());
        q.prepare(QStringLiteral("select situacao, datadownload from xml where id = :i"));
        q.bindValue(QStringLiteral(":i"), id);
        EXPECT_TRUE(q.exec() && q.next());
        return {q.value(0).toString(), q.value(1).toString()};
    }

    /// Requisições de um serviço (parte do caminho, "Distribuicao" ou "RecepcaoEvento") no log.
    size_t Requisicoes(const std::string& servicoSim) const {
        // The whole simulator log is read from the start each time, so counts add up over the
        // test. Three manifestations leave RecepcaoEvento at 3 even after later calls that send
        // nothing.
        std::istringstream log(sim->Admin("GET", "log?desde=0").corpo);
        size_t n = 0;
        for (std::string linha; std::getline(log, linha);)
            n += linha.find(servicoSim) != std::string::npos;
        return n;
    }

    /// O procEventoNFe gravado para a chave: esquema da autoridade e assinatura conferida pelo xmlsec1.
    void ConferirProcEvento(const std::string& tpEvento, const std::string& chave) {
        // The file name joins the event type, the key and a fixed suffix. For the ciência event it
        // is Docs/210210<key>01-procEventoNFe.xml.
        const fs::path arq = app / "Docs" / (tpEvento + chave + "01-procEventoNFe.xml");
        const std::string proc = LerTexto(arq);
        ASSERT_FALSE(proc.empty()) << arq;
        // ValidarElemento returns an empty string when the document matches the schema.
        EXPECT_EQ(teste::ValidarElemento(proc, "procEventoNFe", "procEventoNFe_v1.00.xsd"), "");
        EXPECT_TRUE(teste::AssinaturaConfere(proc, "http://www.portalfiscal.inf.br/nfe"));
    }

    // Uses the two-digit-year format that the service writes to the result line and to
    // datadownload, so the comparisons match.
    static QString Hoje() { return QDate::currentDate().toString(QStringLiteral("dd/MM/yy")); }

    // The company's document folder, where each download is saved as <key>-nfe.xml. Removing it
    // makes the copy step fail.
    fs::path pasta;
    // The certificado id of the only company the fixture registers.
    int empresa = 0;
    std::unique_ptr<data::TdmConexao> dm;
    // Declared before servico, so it is destroyed after the service that holds a reference to it.
    std::unique_ptr<workspace::TCotaConsultas> cota;
    std::unique_ptr<workspace::TServicoManifestacao> servico;
    dfe::TFiscalNFe nfe;
    dfe::TFiscalCTe cte;
};

} // namespace

// Three ciência manifestations that each download the full document, then a repeat call that is
// answered from the database without traffic.
TEST_F(Manifestacao, CienciaColocaODocumentoCompletoEASegundaVezFicaComoJaManifestada) {
    const auto chaves = Gerar(3);
    ASSERT_EQ(chaves.size(), 3u);
    std::vector<int> ids;
    for (const auto& k : chaves)
        ids.push_back(Inserir(k));
    // O lote: as três NF-e marcadas; o CT-e marcado e a NF-e de outra empresa ficam de fora.
    Inserir(Gerar(0, 1)[0]);
    // The same NF-e layout under certificate empresa + 1, which no company row owns, so the batch
    // query must leave it out.
    Inserir(Gerar(1)[0], kEmpresa, empresa + 1);
    // Returns the marked rows of the NF-e model for this certificate only, in insertion order: the
    // three ids and nothing else.
    const QList<int> lote = workspace::NFeMarcadas(*dm, empresa);
    EXPECT_EQ(std::vector<int>(lote.begin(), lote.end()), ids);
    // The pending count covers every 'P' row whatever the company or model: 3 NF-e + 1 CT-e + 1
    // from the other company = 5.
    EXPECT_EQ(workspace::TextoPendentes(*dm), QStringLiteral("5 XMLs Pendentes"));
    for (size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(chaves[i]);
        // Each call sends the event and then asks for the document by key. Both results come back
        // in one line.
        const TLinhaResultado l = servico->Manifesta(nfe, ids[i], QStringLiteral("teManifDestCiencia"));
        EXPECT_EQ(l.data, Hoje());
        EXPECT_EQ(l.chave.toStdString(), chaves[i]);
        EXPECT_EQ(l.manifestacao, QStringLiteral("Evento registrado e vinculado a NF-e"));
        EXPECT_EQ(l.download, QStringLiteral("Download Efetuado"));
        EXPECT_TRUE(l.erroEvento.isEmpty()) << l.erroEvento.toStdString();
        // A registered event plus a download moves the row to 'M' with today's date.
        EXPECT_EQ(Situacao(ids[i]), std::make_pair(QStringLiteral("M"), Hoje()));
        const std::string doc = LerTexto(pasta / (chaves[i] + "-nfe.xml"));
        EXPECT_NE(doc.find("<nfeProc"), std::string::npos);
        ConferirProcEvento("210210", chaves[i]);
    }

    // O XML de cada documento colocado também ficou no banco, igual ao arquivo.
    for (const auto& k : chaves)
        EXPECT_EQ(workspace::LerXmlDocumento(*dm, empresa, Q(k), false).value_or(QByteArray()).toStdString(),
                  LerTexto(pasta / (k + "-nfe.xml")));

    // A segunda vez (deste ou de outro computador): o evento aceito é respondido do banco, sem novo
    // envio, e o documento já baixado não gasta consulta pela chave; a linha continua "M".
    const TLinhaResultado l = servico->Manifesta(nfe, ids[0], QStringLiteral("teManifDestCiencia"));
    // The repeat is recognised from the stored event, so the counts below stay at 3 and 3 instead
    // of rising to 4.
    EXPECT_EQ(l.manifestacao, QStringLiteral("Já manifestada (Evento registrado e vinculado a NF-e)"));
    EXPECT_EQ(l.download, QStringLiteral("Documento já baixado (XML guardado no banco)"));
    EXPECT_EQ(Situacao(ids[0]).first, QStringLiteral("M"));
    EXPECT_EQ(Requisicoes("RecepcaoEvento"), 3u);
    EXPECT_EQ(Requisicoes("Distribuicao"), 3u);
    // The three manifested rows are no longer pending: 5 − 3 = 2, the CT-e and the other company's
    // NF-e.
    EXPECT_EQ(workspace::TextoPendentes(*dm), QStringLiteral("2 XMLs Pendentes"));
}

// A key query without ciência yields only the summary. The message the NF-e component built last
// is then checked for the author's state.
TEST_F(Manifestacao, PedidoPelaChaveLevaAUFDaEmpresa) {
    const auto chaves = Gerar(1);
    const int id = Inserir(chaves[0]);
    EXPECT_EQ(servico->download(nfe, id).download, workspace::kSemCiencia);
    // Expects the state code of the UF set to SP in SetUp, not a value derived from the key.
    EXPECT_EQ(teste::Campo(nfe.WebServices().DistribuicaoDFe().DadosMsg(), "cUFAutor"), "35");
}

TEST_F(Manifestacao, EventoRecusadoVaiNaLinhaEODocumentoAindaEPedido) {
    // Documento de outra empresa gravado com o CNPJ desta: a autoridade recusa o evento (574) e a
    // consulta pela chave (640); as duas mensagens ficam na linha e nada muda no banco.
    const auto outra = Gerar(1, 0, teste::kEmpresa2);
    // The key belongs to the second company, but Inserir records this company as recipient, so the
    // local checks pass and the authority decides.
    const int id = Inserir(outra[0]);
    const TLinhaResultado l = servico->Manifesta(nfe, id, QStringLiteral("teManifDestConfirmacao"));
    EXPECT_EQ(l.manifestacao, QStringLiteral("Rejeicao: O autor do evento diverge do destinatario da NF-e"));
    EXPECT_TRUE(l.download.startsWith(QStringLiteral("Rejeicao: CNPJ/CPF do interessado nao possui permissao")))
        << l.download.toStdString();
    // Both refusals leave the row pending.
    EXPECT_EQ(Situacao(id).first, QStringLiteral("P"));
    // One request each: neither the refused event nor the refused query is retried.
    EXPECT_EQ(Requisicoes("RecepcaoEvento"), 1u);
    EXPECT_EQ(Requisicoes("Distribuicao"), 1u);
}

// Without a justification the service refuses locally and sends nothing. With one, the event goes
// out and carries the text.
TEST_F(Manifestacao, OperacaoNaoRealizadaSoSaiComJustificativa) {
    const auto chaves = Gerar(2);
    const int sem = Inserir(chaves[0]);
    const int com = Inserir(chaves[1]);
    TLinhaResultado l = servico->Manifesta(nfe, sem, QStringLiteral("teManifDestOperNaoRealizada"));
    EXPECT_TRUE(l.manifestacao.isEmpty());
    EXPECT_TRUE(l.erroEvento.contains(QStringLiteral("justificativa"))) << l.erroEvento.toStdString();
    // No request left, so the justification check happens before any network call.
    EXPECT_EQ(Requisicoes("RecepcaoEvento"), 0u);
    EXPECT_EQ(Situacao(sem).first, QStringLiteral("P"));

    l = servico->Manifesta(nfe, com, QStringLiteral("teManifDestOperNaoRealizada"),
                           QStringLiteral("Mercadoria devolvida ao transportador"));
    EXPECT_EQ(l.manifestacao, QStringLiteral("Evento registrado e vinculado a NF-e"));
    EXPECT_EQ(l.download, QStringLiteral("Download Efetuado"));
    ConferirProcEvento("210240", chaves[1]);
    // The justification sent appears unchanged in the xJust element of the stored proc file.
    EXPECT_NE(LerTexto(app / "Docs" / ("210240" + chaves[1] + "01-procEventoNFe.xml"))
                  .find("<xJust>Mercadoria devolvida ao transportador</xJust>"),
              std::string::npos);
}

// Downloads 22 keys with the default quota. The first 20 reach the simulator and return only the
// summary. The last two are refused locally with a time to retry, so the authority never answers
// 656.
TEST_F(Manifestacao, CotaPorChaveNaoDeixaOServicoResponderConsumoIndevido) {
    const auto chaves = Gerar(22);
    ASSERT_EQ(chaves.size(), 22u);
    std::vector<TLinhaResultado> linhas;
    for (const auto& k : chaves)
        linhas.push_back(servico->download(nfe, Inserir(k)));
    for (size_t i = 0; i < 20; ++i)
        EXPECT_EQ(linhas[i].download, workspace::kSemCiencia) << i; // só o resumo, sem ciência
    for (size_t i = 20; i < 22; ++i)
        EXPECT_TRUE(
            linhas[i].download.startsWith(QStringLiteral("Limite de consultas por chave atingido; tente após ")))
            << linhas[i].download.toStdString();
    EXPECT_EQ(Requisicoes("Distribuicao"), 20u);
    // Searches the whole raw log text. The absence of "656" shows the simulator never reported
    // improper use.
    EXPECT_EQ(sim->Admin("GET", "log?desde=0").corpo.find("656"), std::string::npos);
}

TEST_F(Manifestacao, ConsumoIndevidoDoServicoEncerraODocumentoEBloqueiaAEmpresa) {
    // Uma cota maior que a da autoridade: o 21º pedido recebe 656, e o seguinte nem sai.
    workspace::TCotaConsultas folgada(app / "folgada", 30);
    workspace::TServicoManifestacao s(*dm, folgada);
    const auto chaves = Gerar(22);
    std::vector<TLinhaResultado> linhas;
    for (const auto& k : chaves)
        linhas.push_back(s.download(nfe, Inserir(k)));
    // Index 20 is the 21st request, the first the simulator refuses.
    EXPECT_TRUE(linhas[20].download.startsWith(QStringLiteral("Rejeicao: Consumo Indevido")))
        << linhas[20].download.toStdString();
    // The 22nd is refused locally although the quota of 30 was not reached. The block comes from
    // the 656 answer.
    EXPECT_TRUE(linhas[21].download.startsWith(QStringLiteral("Limite de consultas por chave atingido")))
        << linhas[21].download.toStdString();
    // Only 21 requests went out; the blocked one never left.
    EXPECT_EQ(Requisicoes("Distribuicao"), 21u);
}

TEST_F(Manifestacao, EntradaRuimDaUmaLinhaClaraSemTrafego) {
    const auto chaves = Gerar(3);
    // Empresa que não existe mais (CNPJ sem cadastro).
    const int semEmpresa = Inserir(chaves[0], "11444777000161");
    // Chave com o dígito verificador errado gravada no banco.
    std::string errada = chaves[1];
    // Bumps the last digit, wrapping 9 to 0, so the check digit can no longer match. A key ending
    // in 3 ends in 4, and one ending in 9 ends in 0.
    errada.back() = errada.back() == '9' ? '0' : static_cast<char>(errada.back() + 1);
    const int chaveErrada = Inserir(errada);
    // Documento de outra empresa pedido em nome desta.
    const int deOutra = Inserir(chaves[2], kEmpresa, empresa + 1);
    // Each case pairs a row id with a fragment expected in the refusal. 999999 is an id absent
    // from the table.
    const std::vector<std::pair<int, QString>> casos = {
        {semEmpresa, QStringLiteral("não está mais cadastrada")},
        {chaveErrada, QStringLiteral("Chave de acesso inválida")},
        {deOutra, QStringLiteral("não é de um documento da empresa")},
        {999999, QStringLiteral("não existe mais no banco")},
    };
    for (const auto& [id, trecho] : casos) {
        // The final argument passes the company, so a row under another certificate is refused as
        // not belonging to it.
        const TLinhaResultado l = servico->Manifesta(nfe, id, QStringLiteral("teManifDestCiencia"), {}, empresa);
        EXPECT_TRUE(l.recusado);
        EXPECT_TRUE(l.download.contains(trecho)) << l.download.toStdString();
    }
    // Counts every request the simulator logged. All four cases must be refused before any
    // traffic.
    EXPECT_EQ(RequisicoesRegistradas(), 0u);

    // O banco perdido entre dois documentos: uma linha com o erro, sem envio.
    dm->Conexao().close();
    const TLinhaResultado l = servico->Manifesta(nfe, semEmpresa, QStringLiteral("teManifDestCiencia"));
    EXPECT_TRUE(l.download.startsWith(QStringLiteral("Erro no banco de dados"))) << l.download.toStdString();
    EXPECT_EQ(RequisicoesRegistradas(), 0u);
}

TEST_F(Manifestacao, PastaDaEmpresaAusenteECertificadoVencido) {
    const auto chaves = Gerar(2);
    const int id = Inserir(chaves[0]);
    // The folder is removed after the row exists, so the event and the download succeed but saving
    // the document fails.
    fs::remove_all(pasta);
    TLinhaResultado l = servico->Manifesta(nfe, id, QStringLiteral("teManifDestCiencia"));
    EXPECT_EQ(l.manifestacao, QStringLiteral("Evento registrado e vinculado a NF-e"));
    EXPECT_EQ(l.download, QStringLiteral("Documento localizado")); // a cópia falhou: a linha não muda
    // The failed copy leaves the row pending instead of moving it to 'M'.
    EXPECT_EQ(Situacao(id).first, QStringLiteral("P"));

    // Certificado que venceu depois do cadastro: recusado antes de qualquer tráfego.
    QSqlQuery q(dm->Conexao());
    // Swaps the company to an already expired certificate directly in the database. This bypasses
    // any check done at registration.
    q.prepare(QStringLiteral("update certificado set numserie = :s where id = :i"));
    q.bindValue(QStringLiteral(":s"), Q(Importar("vencido")));
    q.bindValue(QStringLiteral(":i"), empresa);
    ASSERT_TRUE(q.exec());
    // Takes a snapshot because the first call in this test already produced traffic.
    const size_t antes = RequisicoesRegistradas();
    l = servico->Manifesta(nfe, Inserir(chaves[1]), QStringLiteral("teManifDestCiencia"));
    EXPECT_TRUE(l.erroEvento.contains(QStringLiteral("Validade do Certificado"))) << l.erroEvento.toStdString();
    EXPECT_TRUE(l.download.contains(QStringLiteral("Validade do Certificado"))) << l.download.toStdString();
    EXPECT_EQ(RequisicoesRegistradas(), antes);
}

// Skipped when the CT-e schemas are not configured, since the signed event must validate against
// them.
TEST_F(Manifestacao, DesacordoDoCTeRegistradoEMensagemFixaDaConsulta) {
    if (teste::EsquemasCTe().empty())
        GTEST_SKIP() << "esquemas do CT-e ausentes: defina QUENVAR_SCHEMAS_CTE";
    const auto ctes = GerarCTeAtendidos(6);
    ASSERT_FALSE(ctes.empty());
    const std::string chave = ctes[0];
    const int id = Inserir(chave);
    // Sends the disagreement event for the CT-e in the row.
    const TLinhaResultado l = servico->ManifestaCTE(cte, id);
    EXPECT_EQ(l.manifestacao, QStringLiteral("Evento registrado e vinculado a CT-e")) << l.erroEvento.toStdString();
    // The download column gets a fixed message, and no distribution query is sent (checked at the
    // end).
    EXPECT_EQ(l.download, QStringLiteral("Aguardando a SEFAZ implementar esse recurso já existente para a NF-e."));
    // A disagreement does not mark the row as manifested.
    EXPECT_EQ(Situacao(id).first, QStringLiteral("P"));
    // The CT-e proc file name uses type 610110, the key and a three-character suffix, unlike the
    // two used for NF-e.
    const std::string proc = LerTexto(app / "Docs" / ("610110" + chave + "001-procEventoCTe.xml"));
    ASSERT_FALSE(proc.empty());
    EXPECT_NE(proc.find("<xObs>Prestacao de servico em Desacordo</xObs>"), std::string::npos) << proc;
    EXPECT_TRUE(teste::AssinaturaConfere(proc, "http://www.portalfiscal.inf.br/cte"));
    std::string erro;
    // Validates the stored proc against the v4.00 procEventoCTe schema from the configured schema
    // folder.
    EXPECT_TRUE(cte.SSL().Validar(proc, (teste::EsquemasCTe() / "v4.00" / "procEventoCTe_v4.00.xsd").string(), erro))
        << erro;
    EXPECT_EQ(Requisicoes("Distribuicao"), 0u);
}

// With only the distribution schema installed, the disagreement must fail before signing or
// sending. The message must say how to install the rest and name the missing file.
TEST_F(Manifestacao, DesacordoSemEsquemasDoEventoDizComoInstalarESemTrafego) {
    if (teste::EsquemasCTe().empty())
        GTEST_SKIP() << "esquemas do CT-e ausentes: defina QUENVAR_SCHEMAS_CTE";
    const auto ctes = GerarCTeAtendidos(6);
    ASSERT_FALSE(ctes.empty());
    const int id = Inserir(ctes[0]);
    // Só os esquemas da distribuição, como a instalação sem o pacote do CT-e deixava.
    fs::remove_all(app / "Schemas" / "CTe"); // o vínculo do teste, não a pasta de origem
    fs::create_directories(app / "Schemas" / "CTe");
    // Copies back only the distribution schema, so the event schema is missing while the folder
    // still exists.
    fs::copy_file(teste::EsquemasCTe() / "dist-v1.00" / "distDFeInt_v1.00.xsd",
                  app / "Schemas" / "CTe" / "distDFeInt_v1.00.xsd");
    const size_t antes = RequisicoesRegistradas();
    const TLinhaResultado l = servico->ManifestaCTE(cte, id);
    EXPECT_TRUE(l.manifestacao.isEmpty());
    EXPECT_TRUE(l.erroEvento.contains(QStringLiteral("scripts/instalar-esquemas --cte"))) << l.erroEvento.toStdString();
    EXPECT_TRUE(l.erroEvento.contains(QStringLiteral("eventoCTe_v4.00.xsd"))) << l.erroEvento.toStdString();
    // Compared with a snapshot because generating the CT-e may already have logged requests.
    EXPECT_EQ(RequisicoesRegistradas(), antes);
}

namespace {

/// Roda o quenvar-cli (pasta da aplicação do teste pelo ambiente) e devolve o código de saída.
int Cli(const std::string& args, std::string& saida, std::string& erro) {
    // Standard error goes to a temporary file named after the process id, so parallel test
    // processes do not overwrite each other's file.
    const std::string arqErro =
        (fs::temp_directory_path() / ("quenvar-cli-erro-" + std::to_string(::getpid()))).string();
    // Arguments pass through the shell as written, split on spaces, so each value must be a single
    // word. Keys are plain digits.
    FILE* p = ::popen((std::string(QUENVAR_BINARIOS) + "/bin/quenvar-cli " + args + " 2>" + arqErro).c_str(), "r");
    if (!p)
        return -1;
    saida.clear();
    char buf[4096];
    // Reads standard output in blocks until end of file.
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        saida.append(buf, n);
    // pclose waits for the child to exit before its error file is read and deleted.
    const int st = ::pclose(p);
    erro = LerTexto(arqErro);
    fs::remove(arqErro);
    // Returns the exit code only on a normal exit. Death by signal and a failed popen both give
    // -1.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

} // namespace

// Runs the manifestar, baixar and desacordo commands in separate processes against the same
// folder. Each document gets one tab-separated line: date, key, event result, download result.
TEST_F(Manifestacao, LinhaDeComandoUsaOsMesmosPassosComUmaLinhaTSVPorDocumento) {
    const auto chaves = Gerar(3);
    const int a = Inserir(chaves[0]);
    const int b = Inserir(chaves[1]);
    Inserir(chaves[2]);
    std::string cteChave;
    if (!teste::EsquemasCTe().empty())
        cteChave = GerarCTeAtendidos(6).at(0);
    if (!cteChave.empty())
        Inserir(cteChave);
    std::string errada = chaves[2];
    // Same one-digit bump as in the bad-input test, so this key fails the check digit.
    errada.back() = errada.back() == '9' ? '0' : static_cast<char>(errada.back() + 1);
    // The company is named by its certificado id.
    const std::string emp = "--empresa " + std::to_string(empresa);
    servico.reset();
    dm.reset(); // o banco embarcado é de um processo de cada vez

    std::string saida, erro;
    // Entrada ruim: nada sai para a autoridade.
    EXPECT_EQ(Cli("manifestar " + emp + " --tipo ciencia --chave " + chaves[0] + " --chave " + errada, saida, erro), 2);
    EXPECT_NE(erro.find("Chave de acesso inválida"), std::string::npos) << erro;
    // Operação não realizada without --just is rejected, and the message names the missing option.
    EXPECT_EQ(Cli("manifestar " + emp + " --tipo naorealizada --chave " + chaves[0], saida, erro), 2);
    EXPECT_NE(erro.find("--just"), std::string::npos) << erro;
    // Neither rejected command sent anything.
    EXPECT_EQ(RequisicoesRegistradas(), 0u);

    // A chave repetida sai uma vez só.
    ASSERT_EQ(Cli("manifestar " + emp + " --tipo ciencia --chave " + chaves[0] + " --chave " + chaves[1] + " --chave " +
                      chaves[0],
                  saida, erro),
              0)
        << saida << erro;
    // Expects exactly two lines, in first-appearance order. The repeated chaves[0] gets no line of
    // its own, and only two events are logged.
    const std::string hoje = Hoje().toStdString();
    EXPECT_EQ(saida, hoje + "\t" + chaves[0] + "\tEvento registrado e vinculado a NF-e\tDownload Efetuado\n" + hoje +
                         "\t" + chaves[1] + "\tEvento registrado e vinculado a NF-e\tDownload Efetuado\n");
    EXPECT_EQ(Requisicoes("RecepcaoEvento"), 2u);

    ASSERT_EQ(Cli("baixar " + emp + " --chave " + chaves[2], saida, erro), 0) << erro;
    // A download without a manifestation leaves the event column empty, hence two tabs in a row.
    EXPECT_EQ(saida, hoje + "\t" + chaves[2] + "\t\t" + workspace::kSemCiencia.toStdString() + "\n");

    if (!cteChave.empty()) {
        ASSERT_EQ(Cli("desacordo " + emp + " --chave " + cteChave, saida, erro), 0) << erro;
        EXPECT_EQ(saida, hoje + "\t" + cteChave +
                             "\tEvento registrado e vinculado a CT-e\tAguardando a SEFAZ implementar esse recurso já "
                             "existente para a NF-e.\n");
    }

    // Reopens the database only after every CLI process has exited, to read what they wrote.
    Abrir();
    EXPECT_EQ(Situacao(a), std::make_pair(QStringLiteral("M"), Hoje()));
    EXPECT_EQ(Situacao(b).first, QStringLiteral("M"));
    for (const auto& k : {chaves[0], chaves[1]})
        ConferirProcEvento("210210", k);
}

// Runs a four-item batch, including a missing row, and checks three things. Network status changes
// happen off the GUI thread. Document results arrive on the GUI thread in order. Progress reports
// n of the full total.
TEST_F(Manifestacao, LoteFazARedeForaDaThreadDaInterfaceEAvisaCadaDocumentoNaOrdem) {
    const auto chaves = Gerar(3);
    QList<int> ids;
    for (const auto& k : chaves)
        ids.push_back(Inserir(k));
    // Inserted at position 1 to make four items. The missing row must produce its own line without
    // stopping the rest.
    ids.insert(1, 999999); // uma linha que sumiu não para o lote
    std::vector<const QThread*> threads;
    // Records the thread of every status change the NF-e component reports during network work.
    nfe.OnStatusChange = [&threads] { threads.push_back(QThread::currentThread()); };

    workspace::TLoteManifestacao lote(*servico, nfe, cte);
    std::vector<std::pair<int, int>> progresso;
    std::vector<std::pair<int, TLinhaResultado>> linhas;
    QObject::connect(&lote, &workspace::TLoteManifestacao::Progresso,
                     [&](int n, int total) { progresso.emplace_back(n, total); });
    QObject::connect(&lote, &workspace::TLoteManifestacao::Documento, [&](int n, const TLinhaResultado& l) {
        // Every per-document result must be delivered to the GUI thread, whatever thread did the
        // work.
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        linhas.emplace_back(n, l);
    });
    QEventLoop laco;
    // The loop below returns only when the batch emits Terminado.
    QObject::connect(&lote, &workspace::TLoteManifestacao::Terminado, &laco, &QEventLoop::quit);
    // Iniciar returns at once, so the batch is still running on the next line.
    lote.Iniciar(workspace::TLoteManifestacao::TTipo::Manifestacao, ids, QStringLiteral("teManifDestCiencia"));
    EXPECT_TRUE(lote.EmAndamento());
    laco.exec();
    EXPECT_FALSE(lote.EmAndamento());

    // The missing row counts toward the total too: progress runs 1 to 4 of 4.
    EXPECT_EQ(progresso, (std::vector<std::pair<int, int>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}}));
    ASSERT_EQ(linhas.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(linhas[static_cast<size_t>(i)].first, i + 1);
    EXPECT_TRUE(linhas[1].second.download.contains(QStringLiteral("não existe mais")));
    for (const size_t i : {0u, 2u, 3u}) {
        EXPECT_EQ(linhas[i].second.manifestacao, QStringLiteral("Evento registrado e vinculado a NF-e"));
        EXPECT_EQ(linhas[i].second.download, QStringLiteral("Download Efetuado"));
    }
    ASSERT_FALSE(threads.empty());
    // No status change ran on the GUI thread.
    for (const QThread* t : threads)
        EXPECT_NE(t, QCoreApplication::instance()->thread());
}

namespace {

/// Espera o lote da janela terminar, com a janela viva.
bool EsperarLote(workspace::TFormXML& f) {
    // Polls for at most 120 seconds, handing the event loop 50 ms at a time so the window stays
    // alive and queued results get delivered.
    QElapsedTimer t;
    t.start();
    while (f.Lote()->EmAndamento() && t.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // False means the batch was still running when the limit ran out.
    return !f.Lote()->EmAndamento();
}

void Capturar(QWidget& w, const QString& nome) {
    // Screenshots go to a captures folder under the build binaries path.
    const QString pasta = QStringLiteral(QUENVAR_BINARIOS "/capturas");
    QDir().mkpath(pasta);
    // grab renders the widget even on the offscreen platform.
    EXPECT_TRUE(w.grab().save(pasta + QLatin1Char('/') + nome));
}

} // namespace

// Drives the Manifestação window through four batches. These are ciência, operação não realizada
// with and without a justification, a manual download, and CT-e disagreement when its schemas
// exist. Each is checked through the progress panel, its grid, the dialogs and the database.
TEST_F(Manifestacao, JanelaLotesComPainelDeProgressoJustificativaEDesacordo) {
    const auto chaves = Gerar(5);
    std::vector<int> ids;
    for (const auto& k : chaves)
        ids.push_back(Inserir(k));
    const auto ctes = GerarCTeAtendidos(6);
    // 0 means no CT-e row, either because none were generated or because the schemas are absent.
    // The CT-e steps and counts below depend on it.
    const int idCTe = ctes.empty() || teste::EsquemasCTe().empty() ? 0 : Inserir(ctes[0]);
    const int idCTe2 = idCTe && ctes.size() > 1 ? Inserir(ctes[1]) : 0;
    {
        // Emitidas hoje: a lista atualizada no fim do lote usa o filtro de datas da janela (hoje a hoje).
        QSqlQuery q(dm->Conexao());
        // Every row gets today's emission date, so the list refreshed at the end of a batch still
        // shows them under the window's default date filter.
        ASSERT_TRUE(q.exec(QStringLiteral("update xml set dataemissao = current_date")));
    }
    // The scripted dialogs record each message shown and answer questions from respostasPergunta
    // in order.
    app::testes::DialogosRoteirizados dialogos;
    workspace::TFormXML f(*dm, dialogos, empresa, nullptr);
    f.resize(1280, 800);
    std::vector<QString> status;
    // Collects only the texts sent to status panel 2, where the pending count appears.
    QObject::connect(dm.get(), &data::TdmConexao::Status, [&](int painel, const QString& texto) {
        if (painel == 2)
            status.push_back(texto);
    });
    f.show();
    // A abertura (FormShow) vem pelo laço de eventos depois de a janela aparecer.
    QCoreApplication::processEvents();
    // Upserts a mark for each id, then reopens both queries so the window's lists reflect the new
    // marks before a button is clicked.
    const auto marcar = [&](const std::vector<int>& quais) {
        QSqlQuery q(dm->Conexao());
        for (const int id : quais)
            ASSERT_TRUE(
                q.exec(QStringLiteral("update or insert into xml_marca (id) values (%1) matching (id)").arg(id)));
        dm->FDQueryXML().Abrir();
        dm->FDQueryXMLCTe().Abrir();
    };
    std::vector<QString> rotulos;
    bool tiqueBloqueado = true;
    // On every progress tick this records the panel label. It also keeps a running AND of whether
    // a background execution was active, so one tick without one makes the check fail.
    QObject::connect(f.Lote(), &workspace::TLoteManifestacao::Progresso, [&](int, int) {
        rotulos.push_back(f.PainelProgresso()->Progresso());
        tiqueBloqueado = tiqueBloqueado && workspace::TExecucaoFundo::AlgumaEmAndamento();
    });
    // Takes one screenshot when the third document arrives after three labels have been recorded.
    QObject::connect(f.Lote(), &workspace::TLoteManifestacao::Documento, [&](int n, const TLinhaResultado&) {
        if (n == 3 && rotulos.size() == 3)
            Capturar(f, QStringLiteral("janela-lote-ciencia.png"));
    });

    // Três NF-e e um CT-e marcados: o lote é das três NF-e.
    marcar({ids[0], ids[1], ids[2], idCTe});
    // The click only starts the batch, which is why EmAndamento is still true right after.
    f.findChild<QPushButton*>(QStringLiteral("btnCiencia"))->click();
    EXPECT_TRUE(f.Lote()->EmAndamento());
    ASSERT_TRUE(EsperarLote(f));
    EXPECT_EQ(rotulos,
              (std::vector<QString>{QStringLiteral("Manifestando 1 de 3"), QStringLiteral("Manifestando 2 de 3"),
                                    QStringLiteral("Manifestando 3 de 3")}));
    // A background execution was active on every tick, and none remains once the batch has ended.
    EXPECT_TRUE(tiqueBloqueado);
    EXPECT_FALSE(workspace::TExecucaoFundo::AlgumaEmAndamento());
    // Grid columns: 0 date, 1 key, 2 event result, 3 download result, one row per document in
    // batch order.
    const QTableWidget* g = f.PainelProgresso()->StringGrid1();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(g->item(i, 0)->text(), Hoje());
        EXPECT_EQ(g->item(i, 1)->text().toStdString(), chaves[static_cast<size_t>(i)]);
        EXPECT_EQ(g->item(i, 2)->text(), QStringLiteral("Evento registrado e vinculado a NF-e"));
        EXPECT_EQ(g->item(i, 3)->text(), QStringLiteral("Download Efetuado"));
        EXPECT_EQ(Situacao(ids[static_cast<size_t>(i)]), std::make_pair(QStringLiteral("M"), Hoje()));
    }
    ASSERT_FALSE(dialogos.mostrados.empty());
    EXPECT_EQ(dialogos.mostrados.back().texto, QStringLiteral("Manifestação Realizada!"));
    // As duas NF-e não marcadas (e o CT-e) continuam pendentes na barra de status.
    ASSERT_FALSE(status.empty());
    // The two unmarked NF-e stay pending, plus each CT-e row that was inserted.
    EXPECT_EQ(status.back(), QStringLiteral("%1 XMLs Pendentes").arg(2 + (idCTe ? 1 : 0) + (idCTe2 ? 1 : 0)));
    EXPECT_EQ(dialogos.mostrados.back().tipo, QStringLiteral("informacao")) << "sucesso: ícone de informação";
    EXPECT_TRUE(f.PainelProgresso()->isVisible()) << "o painel fica com os resultados";
    EXPECT_EQ(f.PainelProgresso()->Progresso(),
              QStringLiteral("Concluído: 3 registrados, 0 já manifestados, 0 recusados"));
    QSqlQuery q(dm->Conexao());
    ASSERT_TRUE(q.exec(QStringLiteral("select count(*) from xml_marca")) && q.next());
    // The window clears every mark once the batch ends.
    EXPECT_EQ(q.value(0).toInt(), 0); // marcas limpas no fim

    // Operação Não Realizada: cancelar a justificativa não envia nada; com ela, o evento sai.
    const size_t eventos = Requisicoes("RecepcaoEvento");
    // A cancelled justification dialog is modelled by returning an empty optional.
    f.PedirJustificativa = [](QWidget*) { return std::optional<QString>(); };
    // Two yes answers are queued, one for the confirmation in each of the two clicks below.
    dialogos.respostasPergunta = {true, true}; // a confirmação do evento, nas duas tentativas
    marcar({ids[3]});
    // Cancelling the justification means no batch starts at all.
    f.findChild<QPushButton*>(QStringLiteral("btnNaoRealizada"))->click();
    EXPECT_FALSE(f.Lote()->EmAndamento());
    EXPECT_EQ(Requisicoes("RecepcaoEvento"), eventos);
    f.PedirJustificativa = [](QWidget*) { return std::optional<QString>(QStringLiteral("Mercadoria nao entregue")); };
    f.findChild<QPushButton*>(QStringLiteral("btnNaoRealizada"))->click();
    ASSERT_TRUE(EsperarLote(f));
    // With a justification, exactly one more event request goes out.
    EXPECT_EQ(Requisicoes("RecepcaoEvento"), eventos + 1);
    ConferirProcEvento("210240", chaves[3]);

    // Download de duas linhas marcadas: o painel fica aberto com os resultados.
    rotulos.clear();
    // ids[3] was already downloaded by the Operação não Realizada above, and ids[4] has no
    // manifestation.
    marcar({ids[3], ids[4]});
    f.findChild<QPushButton*>(QStringLiteral("btnDownloadManual"))->click();
    ASSERT_TRUE(EsperarLote(f));
    EXPECT_EQ(rotulos, (std::vector<QString>{QStringLiteral("Fazendo download 1 de 2"),
                                             QStringLiteral("Fazendo download 2 de 2")}));
    EXPECT_TRUE(f.PainelProgresso()->isVisible());
    // Só o resumo, sem manifestação: a linha diz o que fazer.
    EXPECT_EQ(g->item(1, 3)->text(), workspace::kSemCiencia);
    EXPECT_EQ(f.PainelProgresso()->Progresso(), QStringLiteral("Concluído: 0 baixados, 2 não baixados"))
        << "o primeiro já estava na pasta (Operação não Realizada acima)";
    Capturar(f, QStringLiteral("janela-lote-download.png"));

    // Runs only when a CT-e row exists. The disagreement asks once for confirmation and then
    // reports success.
    if (idCTe) {
        // Todos os CT-e marcados, com confirmação, uma linha de resultado por documento.
        marcar(idCTe2 ? std::vector<int>{idCTe, idCTe2} : std::vector<int>{idCTe});
        dialogos.mostrados.clear();
        // A single yes answer, matching the one question expected below.
        dialogos.respostasPergunta = {true};
        f.findChild<QPushButton*>(QStringLiteral("btnDesacordo"))->click();
        ASSERT_TRUE(EsperarLote(f));
        ASSERT_EQ(dialogos.mostrados.size(), 2u);
        EXPECT_EQ(dialogos.mostrados[0].tipo, QStringLiteral("pergunta"));
        // The confirmation text names the first marked CT-e key.
        EXPECT_TRUE(dialogos.mostrados[0].texto.contains(Q(ctes[0])));
        EXPECT_EQ(dialogos.mostrados[1].tipo, QStringLiteral("informacao"));
        EXPECT_EQ(dialogos.mostrados[1].texto, QStringLiteral("Desacordo realizado!"));
        const int n = idCTe2 ? 2 : 1;
        for (int i = 0; i < n; ++i) {
            // Result rows follow the order of the marked CT-e ids.
            EXPECT_EQ(g->item(i, 1)->text().toStdString(), ctes[static_cast<size_t>(i)]);
            EXPECT_EQ(g->item(i, 2)->text(), QStringLiteral("Evento registrado e vinculado a CT-e"));
            EXPECT_EQ(g->item(i, 3)->text(),
                      QStringLiteral("Aguardando a SEFAZ implementar esse recurso já existente para a NF-e."));
        }
        Capturar(f, QStringLiteral("janela-lote-desacordo.png"));
    }
}
