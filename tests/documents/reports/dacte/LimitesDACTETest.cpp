// SPDX-License-Identifier: Apache-2.0
// DACTE nos limites do leiaute (CT-e gerados aqui a partir do nosso arquivo de teste): nada
// cortado, nada sobreposto, nada fora da área imprimível, cada chave e cada caractere da
// observação uma vez, "n/N" das folhas reais; a mesma conferência sobre as amostras reais.
#include "dfe/cte/FiscalCTe.h"
#include "documents/cte/Conhecimentos.h"
#include "documents/reports/comum/Formatos.h"
#include "documents/reports/comum/Saidas.h"
#include "documents/reports/dacte/FiscalCTeDACTeRL.h"
#include "documents/reports/dacte/TextosDACTE.h"
// Depois do modelo do CT-e: os cabeçalhos do Qt definem "emit".
#include "../comum/ConferenciaLeiaute.h"

#include <QApplication>
#include <QDir>
#include <QRegularExpression>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

using namespace quenvar::documents;
using namespace quenvar::documents::relatorios;
using namespace quenvar::documents::cte;
using namespace quenvar::testes;

namespace {

// Converts the QUENVAR_FONTE path from UTF-8; the sample paths below are appended to it.
QString Fonte() {
    return QString::fromUtf8(QUENVAR_FONTE);
}

// Builds exactly n characters from "PALAVRA0 PALAVRA1 ..." and cuts the last word if needed. The
// last character is then set to 'Z', so losing the final character shows up. Example: n = 10 gives
// "PALAVRA0 PALAVRA1 " cut to "PALAVRA0 P", then "PALAVRA0 Z". n must be at least 1 because back()
// is taken.
std::string TextoDe(size_t n) {
    std::string r;
    for (int i = 0; r.size() < n; ++i)
        r += "PALAVRA" + std::to_string(i) + " ";
    r.resize(n);
    r.back() = 'Z';
    return r;
}

// Observação legal de 1.999 caracteres listando números de NF.
std::string ObservacaoNotas() {
    // Each number adds 7 characters, a space plus six digits from 100001. Starting from the
    // 3-character prefix, the loop stops after 284 numbers at 1991 characters.
    std::string r = "NF:";
    for (int i = 1; r.size() < 1990; ++i)
        r += " " + std::to_string(100000 + i);
    r.resize(1999);
    return r;
}

// One parameterised case: Nome becomes the gtest name suffix and the capture folder name. Ajuste
// changes the loaded CT-e before the DACTE is built.
struct TCasoDACTE {
    const char* Nome;
    std::function<void(TCTe&)> Ajuste;
};

// Each case pushes one part of the layout to its limit: long observation, many keys, long
// addresses, unbreakable text, or two limits at once.
std::vector<TCasoDACTE> Casos() {
    return {
        {"xObs_de_1999", [](TCTe& c) { c.Compl.xObs = ObservacaoNotas(); }},
        {"500_chaves",
         [](TCTe& c) {
             // Copies the first entry by value, since assign destroys the old elements and a
             // reference would dangle. The sample must have at least one infNFe for front() to be
             // valid.
             const auto modelo = c.infCTeNorm.infDoc.infNFe.front();
             c.infCTeNorm.infDoc.infNFe.assign(500, modelo);
             for (size_t i = 0; i < 500; ++i) {
                 std::string k = std::to_string(1000000 + i);
                 // Writes a 7-digit number over the end of each 44-character key, so all 500 keys
                 // differ and their printed order can be checked. Example: i = 0 writes "1000000"
                 // over positions 37 to 43.
                 c.infCTeNorm.infDoc.infNFe[i].chave.replace(44 - k.size(), k.size(), k);
             }
         }},
        {"enderecos_de_60",
         [](TCTe& c) {
             // Fills the same fields of all four participants with 60-character text, so each
             // address box gets its widest content at once.
             for (TParticipante* p : {&c.rem, &c.dest, &c.exped, &c.receb}) {
                 p->xNome = TextoDe(60);
                 p->Ender.xLgr = TextoDe(60);
                 p->Ender.xCpl = TextoDe(60);
                 p->Ender.nro = "123456";
                 p->Ender.xBairro = TextoDe(60);
                 p->Ender.xMun = TextoDe(60);
             }
         }},
        {"sem_brancos_e_marcacao",
         [](TCTe& c) {
             // 500 characters with no space cannot be wrapped at a blank. The markup-like tail
             // must still come out character for character, because the test below compares it
             // with TextoObservacoes.
             c.Compl.xObs = std::string(500, 'W') + " </infCte></CTe> <BR> &amp;";
             c.rem.Ender.xLgr = std::string(60, 'R');
             c.rem.Ender.xCpl = std::string(60, 'C');
         }},
        {"xObs_e_500_chaves",
         [](TCTe& c) {
             // The keys are left as 500 identical copies here, so the order check compares against
             // equal values. The case adds the long observation on top of that.
             c.Compl.xObs = ObservacaoNotas();
             const auto modelo = c.infCTeNorm.infDoc.infNFe.front();
             c.infCTeNorm.infDoc.infNFe.assign(500, modelo);
         }},
    };
}

// Removes all whitespace, so comparisons ignore where the layout broke or padded lines.
QString SemBrancos(QString s) {
    static const QRegularExpression brancos(QStringLiteral("\\s+"));
    return s.remove(brancos);
}

class LimitesDACTE : public ::testing::TestWithParam<TCasoDACTE> {
protected:
    // argc and argv are static because QApplication needs them to stay valid for its whole life.
    // The instance check lets several suites share one application.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char nome[] = "teste";
        static char* argv[] = {nome, nullptr};
        if (!QApplication::instance())
            new QApplication(argc, argv); // vive até o fim do processo, como num programa
    }
    quenvar::dfe::TFiscalCTe componente;
    // Takes componente by address; declaring componente first makes sure it is built before lista.
    TConhecimentos lista{&componente};
    TFiscalCTeDACTeRL dacte;

    // Clears the list first so that Items(0) is the file just read. A failed load is only recorded
    // with the path, and Items(0) is still read.
    TCTe Carregar(const QString& arquivo) {
        lista.Clear();
        EXPECT_TRUE(lista.LoadFromFile(arquivo.toStdString())) << arquivo.toStdString();
        return lista.Items(0).CTe;
    }
};

// Returns one list per page, empty where the page has no text with that name. The vector index
// therefore equals the page index, which the "folha" check relies on.
std::vector<QStringList> Nomeados(const TDocumentoRelatorio& d, const QString& nome) {
    std::vector<QStringList> r;
    for (const TPagina& p : d.Paginas) {
        QStringList l;
        for (const TTexto* t : p.Textos())
            if (t->Nome == nome)
                l << t->Conteudo();
        r.push_back(l);
    }
    return r;
}

} // namespace

TEST_P(LimitesDACTE, TudoImpressoUmaVezDentroDasCaixas) {
    const TCasoDACTE& caso = GetParam();
    // Every case starts from the same sample before its adjustment.
    TCTe c = Carregar(Fonte() + QStringLiteral("/tests/documents/cte/dados/cte-3.00-31-nfe.xml"));
    caso.Ajuste(c);
    const TDocumentoRelatorio d = MontarDACTE(c, dacte);
    // Layout check first: nothing cut, overlapping or outside the printable area.
    const auto falhas = ConferirPaginas(d);
    EXPECT_TRUE(falhas.empty()) << Resumo(falhas);

    // Cada chave uma vez, na ordem.
    QStringList chaves;
    for (const QStringList& l : Nomeados(d, QStringLiteral("documento")))
        chaves += l;
    // ASSERT rather than EXPECT, so the loop below never indexes past the key list when counts
    // differ.
    ASSERT_EQ(static_cast<size_t>(chaves.size()), c.infCTeNorm.infDoc.infNFe.size());
    for (qsizetype i = 0; i < chaves.size(); ++i)
        EXPECT_EQ(SemBrancos(chaves[i]).toStdString(), c.infCTeNorm.infDoc.infNFe[static_cast<size_t>(i)].chave);

    // Cada caractere da observação, nas partes da caixa.
    QString obs;
    for (const QStringList& l : Nomeados(d, QStringLiteral("observacoes")))
        obs += l.join(QString());
    // Whitespace is removed on both sides because wrapping may split or pad the observation across
    // box parts.
    EXPECT_EQ(SemBrancos(obs), SemBrancos(TextoObservacoes(c, dacte)));

    // "n/N" das folhas reais.
    const auto folhas = Nomeados(d, QStringLiteral("folha"));
    // Each page must carry exactly one "folha" text. Example: the second of three pages must read
    // "2/3".
    for (size_t pg = 0; pg < d.Paginas.size(); ++pg)
        EXPECT_EQ(folhas[pg], QStringList{QStringLiteral("%1/%2").arg(pg + 1).arg(d.Paginas.size())});

    // The PDF check runs only where pdftotext is available.
    if (TemPdftotext()) {
        const auto pdf = ConferirPDF({d});
        EXPECT_TRUE(pdf.empty()) << Resumo(pdf);
    }
    const QString pasta = QStringLiteral(QUENVAR_BINARIOS "/capturas/dacte-limites/") + QString::fromLatin1(caso.Nome);
    // Clears the case folder first, so pages left from an earlier, longer run are not mixed with
    // the new captures.
    QDir(pasta).removeRecursively();
    GravarPNG({d}, pasta, 60);
}

// The case Nome becomes the test name, which is why the names use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(DACTE, LimitesDACTE, ::testing::ValuesIn(Casos()),
                         [](const auto& parametro) { return std::string(parametro.param.Nome); });

TEST_F(LimitesDACTE, LeiauteConferidoEmTodaAmostraReal) {
    // The real samples sit in shared/reference/cte, beside the QUENVAR_FONTE directory.
    const std::filesystem::path pasta =
        std::filesystem::path(QUENVAR_FONTE).parent_path() / "shared" / "reference" / "cte";
    ASSERT_TRUE(std::filesystem::is_directory(pasta)) << pasta;
    int documentos = 0;
    for (const auto& arq : std::filesystem::directory_iterator(pasta)) {
        if (arq.path().extension() != ".xml")
            continue;
        SCOPED_TRACE(arq.path().filename().string());
        lista.Clear();
        // Files that fail to load are skipped without a failure. Only the count check at the end
        // catches a folder where few files load.
        if (!lista.LoadFromFile(arq.path()))
            continue;
        // One file may hold several CT-e; each is built and checked.
        for (int i = 0; i < lista.Count(); ++i) {
            const TDocumentoRelatorio d = MontarDACTE(lista.Items(i).CTe, dacte);
            const auto falhas = ConferirPaginas(d);
            EXPECT_TRUE(falhas.empty()) << Resumo(falhas);
            if (TemPdftotext()) {
                const auto pdf = ConferirPDF({d});
                EXPECT_TRUE(pdf.empty()) << Resumo(pdf);
            }
            ++documentos;
        }
    }
    // Requires at least 15 documents, so an empty or misplaced folder fails instead of passing
    // with no checks.
    EXPECT_GE(documentos, 15);
}

TEST_F(LimitesDACTE, CTeOSMostraOsDadosRodoviarios) {
    TCTe c = Carregar(Fonte() +
                      QStringLiteral("/../shared/reference/cte/cteOSProc-3.00_PR_mod67_tpServ6_homolog__sped-da.xml"));
    // The road data below is set only after confirming the sample is model 67.
    ASSERT_EQ(c.ide.modelo, 67);
    c.infCTeNorm.rodoOS.NroRegEstadual = "RE-778899";
    c.infCTeNorm.rodoOS.placa = "ABC1D23";
    c.infCTeNorm.rodoOS.RENAVAM = "00998877665";
    c.infCTeNorm.rodoOS.UF = "PR";
    const TDocumentoRelatorio d = MontarDACTE(c, dacte);
    // Joins every text of every page, so a value is found wherever the layout placed it.
    QString tudo;
    for (const TPagina& p : d.Paginas)
        for (const TTexto* t : p.Textos())
            tudo += t->Conteudo() + QLatin1Char('\n');
    // The list mixes section labels, the four values set above and one value that comes from the
    // sample itself.
    for (const char* t : {"DADOS ESPECÍFICOS DO MODAL RODOVIÁRIO", "000000032164", "RE-778899", "ABC1D23",
                          "00998877665", "TERMO DE AUTORIZAÇÃO DE FRETAMENTO", "RENAVAM", "PLACA"})
        EXPECT_TRUE(tudo.contains(QString::fromUtf8(t))) << t;
    const auto falhas = ConferirPaginas(d);
    EXPECT_TRUE(falhas.empty()) << Resumo(falhas);
}
