// SPDX-License-Identifier: Apache-2.0
// Dois computadores do escritório (pastas da aplicação e usuários do sistema diferentes, a chave do
// escritório importada no segundo) manifestam as mesmas 15 chaves no mesmo instante, num servidor
// Firebird de verdade: a autoridade recebe cada evento uma vez e no máximo 20 consultas pela chave
// na hora, sem consumo indevido; os dois terminam normalmente e o banco guarda cada evento uma vez.
#include "data/DmConexao.h"
#include "integration/AmbienteServidor.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSqlQuery>
#include <fstream>
#include <map>
#include <set>

namespace {

using namespace teste;

class ManifestacaoServidor : public AmbienteServidor {
protected:
    std::unique_ptr<QProcess> Processo(const fs::path& pasta, const QStringList& args, const QByteArray& entrada = {}) {
        auto p = std::make_unique<QProcess>();
        auto ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((pasta / "xdg").string()));
        ambiente.remove(QStringLiteral("QUENVAR_HOME"));
        p->setProcessEnvironment(ambiente);
        p->start(QString::fromStdString((Binarios() / "bin" / "quenvar-cli").string()),
                 QStringList{QStringLiteral("--home"), QString::fromStdString(pasta.string())} + args);
        EXPECT_TRUE(p->waitForStarted());
        p->write(entrada);
        p->closeWriteChannel();
        return p;
    }
    /// Roda até o fim; devolve o código de saída (stderr no texto da falha).
    int Rodar(const fs::path& pasta, const QStringList& args, const QByteArray& entrada = {}) {
        auto p = Processo(pasta, args, entrada);
        EXPECT_TRUE(p->waitForFinished(120000));
        const int codigo = p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
        EXPECT_EQ(codigo, 0) << args.join(u' ').toStdString() << ": " << p->readAllStandardError().toStdString();
        return codigo;
    }
};

TEST_F(ManifestacaoServidor, DoisComputadoresManifestandoAsMesmas15ChavesNoMesmoInstante) {
    Iniciar({});
    const auto chaves = Gerar(15);
    ASSERT_EQ(chaves.size(), 15u);
    const QString serie = QString::fromStdString(Importar("empresa"));

    // Computador A: banco, empresa e os resumos das 15 NF-e pela distribuição.
    ASSERT_EQ(Rodar(app, {QStringLiteral("banco"), QStringLiteral("criar")}), 0);
    fs::create_directories(app / "docs");
    ASSERT_EQ(Rodar(app,
                    {QStringLiteral("empresa"), QStringLiteral("adicionar"), QStringLiteral("--cnpj"),
                     QString::fromLatin1(kEmpresa), QStringLiteral("--nome"), QStringLiteral("Matriz"),
                     QStringLiteral("--uf"), QStringLiteral("SP"), QStringLiteral("--serie"), serie,
                     QStringLiteral("--pasta"), QString::fromStdString((app / "docs").string())},
                    "1234\n"),
              0);
    ASSERT_EQ(Rodar(app, {QStringLiteral("buscar-nfe"), QStringLiteral("--empresa"), QStringLiteral("1")}), 0);

    // Computador B recebe a chave do escritório.
    const fs::path b = OutroComputador();
    const QString arquivoChave = QString::fromStdString((app / "escritorio.chave").string());
    ASSERT_EQ(Rodar(app, {QStringLiteral("chave"), QStringLiteral("exportar"), arquivoChave}, "senha do arquivo\n"), 0);
    ASSERT_EQ(Rodar(b, {QStringLiteral("chave"), QStringLiteral("importar"), arquivoChave}, "senha do arquivo\n"), 0);

    // Os dois começam juntos, com as mesmas chaves na mesma ordem.
    QStringList args{QStringLiteral("manifestar"), QStringLiteral("--empresa"), QStringLiteral("1"),
                     QStringLiteral("--tipo"), QStringLiteral("ciencia")};
    for (const auto& c : chaves)
        args << QStringLiteral("--chave") << QString::fromStdString(c);
    auto pa = Processo(app, args);
    auto pb = Processo(b, args);
    std::map<std::string, int> linhasPorChave;
    for (auto* p : {pa.get(), pb.get()}) {
        ASSERT_TRUE(p->waitForFinished(300000));
        const QString erro = QString::fromUtf8(p->readAllStandardError());
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0) << erro.toStdString();
        const QStringList linhas = QString::fromUtf8(p->readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        EXPECT_EQ(linhas.size(), 15) << linhas.join(u'\n').toStdString();
        for (const QString& l : linhas) {
            const QStringList c = l.split(u'\t');
            ASSERT_EQ(c.size(), 4) << l.toStdString();
            ++linhasPorChave[c[1].toStdString()];
            // Cada linha: o evento registrado (por este ou respondido do banco) e o documento baixado.
            EXPECT_TRUE(c[2].contains(QStringLiteral("Evento registrado"))) << l.toStdString();
            EXPECT_FALSE(c[2].contains(QStringLiteral("Duplicidade"))) << l.toStdString();
            EXPECT_TRUE(c[3] == QStringLiteral("Download Efetuado") ||
                        c[3] == QStringLiteral("Documento já baixado (XML guardado no banco)"))
                << l.toStdString();
        }
    }
    for (const auto& c : chaves)
        EXPECT_EQ(linhasPorChave[c], 2) << c;

    // A autoridade: 15 eventos, um por chave, todos registrados.
    std::map<std::string, int> eventosPorChave;
    {
        std::istringstream recebidos(sim->Admin("GET", "recebidos").corpo);
        for (std::string linha; std::getline(recebidos, linha);) {
            std::istringstream cl(linha);
            std::string chave, tipo, seq, cStat;
            std::getline(cl, chave, '\t');
            std::getline(cl, tipo, '\t');
            std::getline(cl, seq, '\t');
            std::getline(cl, cStat, '\t');
            EXPECT_EQ(tipo, "210210") << linha;
            EXPECT_EQ(cStat, "135") << linha;
            ++eventosPorChave[chave];
        }
    }
    EXPECT_EQ(eventosPorChave.size(), 15u);
    for (const auto& c : chaves)
        EXPECT_EQ(eventosPorChave[c], 1) << c;
    // Consultas pela chave: no máximo as 20 da hora, nenhum consumo indevido.
    int consultasChave = 0, consumoIndevido = 0;
    {
        std::istringstream log(sim->Admin("GET", "log?desde=0").corpo);
        for (std::string linha; std::getline(log, linha);) {
            std::vector<std::string> c;
            std::istringstream cl(linha);
            for (std::string campo; std::getline(cl, campo, '\t');)
                c.push_back(campo);
            if (c.size() < 8)
                continue;
            consultasChave += c[4] == "consChNFe";
            consumoIndevido += c[7] == "656";
        }
    }
    EXPECT_LE(consultasChave, 20);
    EXPECT_EQ(consultasChave, 15) << "uma consulta por chave: o segundo computador achou o XML no banco";
    EXPECT_EQ(consumoIndevido, 0);

    // O banco: cada chave manifestada uma vez, baixada e com o XML guardado.
    quenvar::data::TdmConexao dm(app);
    ::setenv("XDG_CONFIG_HOME", (app / "xdg").c_str(), 1);
    const QString erro = dm.DataModuleCreate();
    ASSERT_TRUE(erro.isEmpty()) << erro.toStdString();
    QSqlQuery q(dm.Conexao());
    ASSERT_TRUE(q.exec(QStringLiteral("select chavenfe, count(*) from evento_dfe where tpevento = '210210' and "
                                      "origem = 'N' group by chavenfe")));
    std::map<std::string, int> noBanco;
    while (q.next())
        noBanco[q.value(0).toString().trimmed().toStdString()] = q.value(1).toInt();
    EXPECT_EQ(noBanco.size(), 15u);
    for (const auto& c : chaves)
        EXPECT_EQ(noBanco[c], 1) << c;
    ASSERT_TRUE(q.exec(QStringLiteral("select count(*) from EVENTO_REGISTRADO where TPEVENTO = 210210")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 15);
    ASSERT_TRUE(
        q.exec(QStringLiteral("select count(*) from xml x where x.situacao = 'M' and exists (select 1 from "
                              "XML_DOCUMENTO d where d.CERTIFICADO = x.certificado and d.CHAVE = x.chaveNFe)")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 15);
    ASSERT_TRUE(q.exec(QStringLiteral("select count(*) from CHAVE_EM_USO")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 0) << "cada chave tomada foi devolvida";
}

} // namespace
