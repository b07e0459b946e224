// SPDX-License-Identifier: Apache-2.0
// Autenticidade gravada pela varredura e a pedido, e a exportação para o contador (ZIP com os XML
// como recebidos, PDFs e índice), com o banco embarcado e o sefaz-simulador.
#include "AmbienteVarredura.h"
#include "workspace/Autenticidade.h"
#include "workspace/Exportacao.h"
#include "workspace/janelas/GeradorPDF.h"

#include <QGuiApplication>
#include <QProcess>
#include <array>
#include <csignal>
#include <gmock/gmock.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <zip.h>

namespace {

namespace fs = std::filesystem;
using namespace quenvar::workspace;
using quenvar::security::TSituacaoAssinatura;
using teste::kEmpresa;
using ::testing::HasSubstr;

// Documento genuíno (lido no lugar) que o teste põe na pasta da empresa como NF-e recebida.
const fs::path kGenuino = fs::path(QUENVAR_FONTE) / ".." / "shared" / "reference" / "distribuicao" /
                          "an-nfe-2017_sped-nfe-docs" / "decoded" / "consChNFe_NSU000000000031322-nfeProc-3.10.xml";
// Must match the key in the name of the genuine file and in the row inserted by Povoar, which both
// name files with it.
constexpr const char* kChaveGenuina = "35180174283375000142550010000234761182919182";

/// Entradas de um ZIP: nome → conteúdo.
std::map<std::string, std::string> LerZip(const fs::path& arquivo) {
    // Returns an empty map when the archive cannot be opened. Each entry is read whole into a
    // string sized from zip_stat and stored under its name.
    std::map<std::string, std::string> r;
    int erro = 0;
    zip_t* z = zip_open(arquivo.c_str(), ZIP_RDONLY, &erro);
    if (!z)
        return r;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
        std::string conteudo(st.size, '\0');
        zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
        zip_fread(f, conteudo.data(), st.size);
        zip_fclose(f);
        r[st.name] = conteudo;
    }
    zip_close(z);
    return r;
}

// Strips a trailing carriage return, so CRLF-terminated CSV lines compare equal to plain strings.
std::vector<std::string> Linhas(const std::string& texto) {
    std::vector<std::string> r;
    std::istringstream in(texto);
    for (std::string l; std::getline(in, l);)
        r.push_back(l.ends_with('\r') ? l.substr(0, l.size() - 1) : l);
    return r;
}

/// Sobras da exportação na pasta (parciais escondidos, ZIPs).
int ContarArquivos(const fs::path& pasta) {
    // Counts only regular files directly in the folder; subfolders and their contents are not
    // counted.
    int n = 0;
    for (const auto& e : fs::directory_iterator(pasta))
        n += e.is_regular_file();
    return n;
}

class AutenticidadeExportacao : public teste::AmbienteVarredura {
protected:
    // The application instance is static, so the first fixture to run in the process decides its
    // type. It is created here before the base setup, which creates a QCoreApplication only when
    // no instance exists.
    void SetUp() override {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char nome[] = "teste";
            static char* argv[] = {nome, nullptr};
            static QGuiApplication aplicacao(argc, argv);
        }
        AmbienteVarredura::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Two NF-e and three CT-e for kEmpresa, with default options.
        Iniciar({"--gerar", "2", "--gerar-cte", "3", "--cnpj", kEmpresa});
        empresa = CadastrarEmpresa(kEmpresa);
        saida = app / "saida";
        fs::create_directories(saida);
    }

    // Três CT-e completos pela varredura, duas NF-e só com o resumo e uma NF-e completa genuína
    // colocada na pasta como um download faria.
    void Povoar() {
        varredura->PassoCTe(empresa);
        relogio.agora = relogio.agora.addSecs(7200);
        varredura->PassoNFe(empresa);
        // The genuine file is copied into the company folder under the name the pass would give a
        // downloaded NF-e.
        fs::copy_file(kGenuino, PastaEmpresa(kEmpresa) / (std::string(kChaveGenuina) + "-nfe.xml"));
        QSqlQuery q(dm->Conexao());
        // The emitter name contains a semicolon, which exercises quoting in the CSV index. The
        // emission date is today's date on the test clock, so the row falls inside DoMes.
        q.prepare(QStringLiteral(
            "insert into xml (cStat, modelo, certificado, numNFe, emitenteNFe, emitenteCNPJ, destNFe, destCNPJ, "
            "valorNFe, dataemissao, chaveNFe, situacao) values ('Autorizado', '55', :pEmpresa, '23476', "
            "'CONEXAO MALHAS; LTDA', '74283375000142', 'EMPRESA', :pCNPJ, 1234.5, :pData, :pChave, 'M')"));
        q.bindValue(QStringLiteral(":pEmpresa"), empresa);
        q.bindValue(QStringLiteral(":pCNPJ"), QString::fromLatin1(kEmpresa));
        q.bindValue(QStringLiteral(":pData"), relogio.agora.date());
        q.bindValue(QStringLiteral(":pChave"), QString::fromLatin1(kChaveGenuina));
        ASSERT_TRUE(q.exec());
    }

    // The period runs from 20 years back to tomorrow, so every row of the company is included.
    std::vector<TDocumentoExportacao> DoMes() {
        const QDate hoje = relogio.agora.date();
        return DocumentosDoPeriodo(*dm, empresa, hoje.addYears(-20), hoje.addDays(1), true);
    }

    int empresa = 0;
    fs::path saida;
};

} // namespace

TEST_F(AutenticidadeExportacao, VarreduraGravaOResultadoEAVerificacaoAPedidoConfereTodas) {
    varredura->PassoCTe(empresa);
    // Os CT-e do simulador são assinados por um certificado que ele mesmo gera: inválidos, com o motivo.
    EXPECT_EQ(Inteiro("select count(*) from xml where modelo = '57' and assinatura = 'I'"), 3);
    // After only the CT-e pass, every row is a CT-e, so "first 1" reads a CT-e's reason.
    EXPECT_FALSE(Texto("select first 1 assinaturamotivo from xml").isEmpty());
    EXPECT_FALSE(Valor(QStringLiteral("select first 1 assinaturadata from xml")).isNull());

    relogio.agora = relogio.agora.addSecs(7200);
    varredura->PassoNFe(empresa);
    // NF-e summaries are not checked during the pass; their signature column stays null.
    EXPECT_EQ(Inteiro("select count(*) from xml where modelo = '55' and assinatura is null"), 2)
        << "resumos ainda não conferidos";
    EXPECT_EQ(TextoAssinatura(QVariant(), QStringLiteral("P")), QStringLiteral("Não verificável"));

    // A pedido: os resumos ficam "não verificável", os CT-e continuam inválidos.
    const auto linhas = VerificarDocumentos(*dm, empresa);
    // The check on request covers all five rows, three CT-e and two summaries. The summaries are
    // stored as 'R'.
    ASSERT_EQ(linhas.size(), 5u);
    std::map<TSituacaoAssinatura, int> n;
    for (const auto& l : linhas)
        ++n[l.resultado.Situacao];
    EXPECT_EQ(n[TSituacaoAssinatura::saInvalida], 3);
    EXPECT_EQ(n[TSituacaoAssinatura::saNaoVerificavel], 2);
    EXPECT_EQ(Inteiro("select count(*) from xml where assinatura = 'R'"), 2);

    // Um arquivo que sumiu da pasta: não verificada, com o motivo.
    const QString chave = Texto("select first 1 chaveNFe from xml where modelo = '57'");
    // Removing the CT-e's file and checking only its id gives saNaoVerificada, and the stored
    // reason mentions the missing file.
    fs::remove(PastaEmpresa(kEmpresa) / (chave.toStdString() + "-cte.xml"));
    const int id =
        Valor(QStringLiteral("select id from xml where chaveNFe = :c"), {{QStringLiteral("c"), chave}}).toInt();
    const auto uma = VerificarDocumentos(*dm, empresa, {id});
    ASSERT_EQ(uma.size(), 1u);
    EXPECT_EQ(uma[0].resultado.Situacao, TSituacaoAssinatura::saNaoVerificada);
    EXPECT_THAT(Valor(QStringLiteral("select assinaturamotivo from xml where id = :i"), {{QStringLiteral("i"), id}})
                    .toString()
                    .toStdString(),
                HasSubstr("não encontrado"));
}

TEST_F(AutenticidadeExportacao, ZipComXMLComoRecebidosEIndiceSemEComPDF) {
    Povoar();
    VerificarDocumentos(*dm, empresa);
    const auto docs = DoMes();
    // Six documents: three CT-e, two NF-e summaries and the genuine NF-e.
    ASSERT_EQ(docs.size(), 6u);

    const fs::path zip = saida / "mes.zip";
    const auto r = ExportarZip(docs, zip, {});
    EXPECT_EQ(r.documentos, 6);
    // Only four XML files are written, the three CT-e and the genuine NF-e. The two summaries
    // count as documents but add no file and no warning.
    EXPECT_EQ(r.xmls, 4);
    EXPECT_EQ(r.pdfs, 0);
    EXPECT_TRUE(r.avisos.isEmpty()) << r.avisos.join(QLatin1Char('|')).toStdString();
    const auto entradas = LerZip(zip);
    ASSERT_EQ(entradas.size(), 5u); // 4 XML + índice
    const std::string mes = relogio.agora.date().toString(QStringLiteral("yyyy-MM")).toStdString();
    // Entries are placed under CNPJ/yyyy-MM/, followed by the key and a suffix.
    const std::string nomeGenuino = std::string(kEmpresa) + "/" + mes + "/" + kChaveGenuina + "-nfe.xml";
    ASSERT_TRUE(entradas.count(nomeGenuino)) << nomeGenuino;
    // The bytes must be identical to the source file.
    EXPECT_EQ(entradas.at(nomeGenuino), teste::LerTexto(kGenuino)) << "o XML sai como recebido";
    for (const auto& d : docs) {
        if (d.cte()) {
            EXPECT_TRUE(entradas.count(CaminhoNoZip(d, QStringLiteral("-cte.xml")).toStdString()));
        }
    }

    const auto csv = Linhas(entradas.at("indice.csv"));
    // A header plus one line per document: 1 + 6 = 7.
    ASSERT_EQ(csv.size(), 7u);
    // The header starts with the UTF-8 byte order mark, and fields are separated by semicolons.
    EXPECT_EQ(csv[0], "\xEF\xBB\xBF"
                      "Chave;Modelo;Número;Série;Emissão;Emitente;CNPJ emitente;Destinatário;"
                      "CNPJ destinatário;Total;Situação;Manifestação;Assinatura;Motivo da assinatura");
    const auto genuina =
        std::find_if(csv.begin(), csv.end(), [](const std::string& l) { return l.starts_with(kChaveGenuina); });
    ASSERT_NE(genuina, csv.end());
    // The name containing a semicolon is quoted; 1234.5 becomes "1.234,50"; the date is
    // dd/MM/yyyy; and the quotes inside the signature reason are doubled.
    EXPECT_EQ(*genuina, std::string(kChaveGenuina) + ";55;23476;001;" +
                            relogio.agora.date().toString(QStringLiteral("dd/MM/yyyy")).toStdString() +
                            ";\"CONEXAO MALHAS; LTDA\";74283375000142;EMPRESA;" + kEmpresa +
                            ";1.234,50;Autorizado;Manifestada;Não verificada;\"Não foi possível montar a cadeia "
                            "do certificado: falta o certificado da autoridade \"\"AC VALID RFB\"\" na pasta certs\"");
    // The two summaries appear as Pendente and Não verificável.
    EXPECT_EQ(
        std::count_if(csv.begin(), csv.end(),
                      [](const std::string& l) { return l.find(";Pendente;Não verificável;") != std::string::npos; }),
        2);

    // Com os PDFs: um DANFE e três DACTE, gerados em paralelo, cada um ao lado do seu XML.
    const fs::path comPdf = saida / "mes-pdf.zip";
    TOpcoesExportacao opcoes;
    opcoes.gerador = GeradorPDFRelatorios();
    const auto r2 = ExportarZip(docs, comPdf, opcoes);
    // One DANFE plus three DACTE gives four PDFs, and the archive grows from 5 to 9 entries.
    EXPECT_EQ(r2.pdfs, 4) << r2.avisos.join(QLatin1Char('|')).toStdString();
    const auto entradas2 = LerZip(comPdf);
    EXPECT_EQ(entradas2.size(), 9u);
    const std::string danfe = std::string(kEmpresa) + "/" + mes + "/" + kChaveGenuina + "-danfe.pdf";
    ASSERT_TRUE(entradas2.count(danfe));
    EXPECT_TRUE(entradas2.at(danfe).starts_with("%PDF"));
    // Only the two finished archives remain in the folder; no partial file is left.
    EXPECT_EQ(ContarArquivos(saida), 2) << "nenhum parcial sobrou";
    // Um leitor de ZIP de fora (unzip) confere o arquivo inteiro; os PDFs, já comprimidos por
    // dentro, vão guardados (Stored) e os XML e o índice, comprimidos (Defl).
    QProcess teste;
    // unzip -tq tests every entry of the archive, and a zero exit code means all passed.
    teste.start(QStringLiteral("unzip"), {QStringLiteral("-tq"), QString::fromStdString(comPdf.string())});
    ASSERT_TRUE(teste.waitForFinished(60000));
    EXPECT_EQ(teste.exitCode(), 0) << teste.readAll().toStdString();
    QProcess lista;
    lista.start(QStringLiteral("unzip"), {QStringLiteral("-v"), QString::fromStdString(comPdf.string())});
    ASSERT_TRUE(lista.waitForFinished(60000));
    int guardados = 0, comprimidos = 0;
    for (const QString& l : QString::fromUtf8(lista.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        // In the unzip -v listing, PDF lines must show the Stored method, and XML and CSV lines
        // Defl: four stored entries and five compressed ones.
        if (l.endsWith(QStringLiteral(".pdf"))) {
            EXPECT_TRUE(l.contains(QStringLiteral(" Stored "))) << l.toStdString();
            ++guardados;
        } else if (l.endsWith(QStringLiteral(".xml")) || l.endsWith(QStringLiteral(".csv"))) {
            EXPECT_TRUE(l.contains(QStringLiteral(" Defl:"))) << l.toStdString();
            ++comprimidos;
        }
    }
    EXPECT_EQ(guardados, 4);
    EXPECT_EQ(comprimidos, 5);
}

TEST_F(AutenticidadeExportacao, CanceladaOuSemDestinoNaoDeixaNada) {
    Povoar();
    const auto docs = DoMes();
    const fs::path zip = saida / "cancelada.zip";
    // Cancelada no meio dos documentos e cancelada na gravação final do ZIP.
    for (const int quando : {2, 6}) {
        SCOPED_TRACE(quando);
        int feitos = 0;
        TOpcoesExportacao opcoes;
        opcoes.gerador = GeradorPDFRelatorios();
        opcoes.progresso = [&](int f, int) { feitos = f; };
        // Cancellation is reported once the progress callback has seen at least quando documents
        // done.
        opcoes.cancelado = [&] { return feitos >= quando; };
        EXPECT_THROW(ExportarZip(docs, zip, opcoes), EExportacaoCancelada);
        EXPECT_FALSE(fs::exists(zip));
        // The output folder was empty before, so no files at all means neither the archive nor any
        // partial file survived the cancellation.
        EXPECT_EQ(ContarArquivos(saida), 0);
    }
    // Um ZIP anterior com o mesmo nome fica intacto quando a nova exportação não termina.
    std::ofstream(zip) << "anterior";
    TOpcoesExportacao cancelar;
    cancelar.cancelado = [] { return true; };
    // With an immediate cancellation, an existing archive with the same name keeps its old
    // contents.
    EXPECT_THROW(ExportarZip(docs, zip, cancelar), EExportacaoCancelada);
    EXPECT_EQ(teste::LerTexto(zip), "anterior");
    fs::remove(zip);

    // Returns the what() text of a runtime_error, or "(nada lançado)" when the export finishes
    // normally.
    const auto mensagem = [&](const std::vector<TDocumentoExportacao>& d, const fs::path& destino) {
        try {
            ExportarZip(d, destino, {});
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string("(nada lançado)");
    };
    EXPECT_THAT(mensagem(docs, saida / "nao-existe" / "x.zip"), HasSubstr("A pasta de destino não existe"));
    EXPECT_THAT(mensagem({}, saida / "vazio.zip"), HasSubstr("Nenhum documento"));
    // A period in 2001 matches no document and returns an empty list.
    EXPECT_TRUE(DocumentosDoPeriodo(*dm, empresa, QDate(2001, 1, 1), QDate(2001, 1, 31), true).empty());

    // Disco cheio: o arquivo não cabe; nada fica no destino.
    std::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, writing past RLIMIT_FSIZE makes the write fail instead of killing the
    // process. The soft limit is lowered to 4000 bytes only around this export.
    rlimit antes{};
    ::getrlimit(RLIMIT_FSIZE, &antes);
    rlimit pequeno = antes;
    pequeno.rlim_cur = 4000;
    ::setrlimit(RLIMIT_FSIZE, &pequeno);
    // The limit is restored right after this call and before any expectation, so later writes in
    // the process are not capped.
    const std::string cheio = mensagem(docs, saida / "cheio.zip");
    ::setrlimit(RLIMIT_FSIZE, &antes);
    EXPECT_THAT(cheio, HasSubstr("Não foi possível gravar"));
    EXPECT_EQ(ContarArquivos(saida), 0);

    // Arquivo ausente da pasta: aviso claro, o resto exportado.
    fs::remove(PastaEmpresa(kEmpresa) / (std::string(kChaveGenuina) + "-nfe.xml"));
    // With the genuine file removed, the other three XML files are still exported, and there is
    // one warning about the missing file.
    const auto r = ExportarZip(docs, saida / "parcial.zip", {});
    EXPECT_EQ(r.xmls, 3);
    ASSERT_EQ(r.avisos.size(), 1);
    EXPECT_THAT(r.avisos[0].toStdString(), HasSubstr("não encontrado na pasta da empresa"));
}
