// SPDX-License-Identifier: Apache-2.0
// Escritório com servidor Firebird de verdade: duas pastas da aplicação com usuários do sistema
// diferentes (computadores A e B) no mesmo banco. A chave do escritório levada de A para B; o
// documento gravado em A impresso em B; o servidor suspenso (SIGSTOP) não prende nenhum processo.
#include "BancoTemporario.h"
#include "apoio/ServidorFirebird.h"
#include "data/ChaveEscritorio.h"
#include "data/Empresas.h"
#include "data/ErroBanco.h"
#include "data/Transacao.h"
#include "data/Usuarios.h"
#include "workspace/DocumentosNoBanco.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <fstream>

namespace quenvar::data::testes {
namespace {

namespace fs = std::filesystem;

constexpr int kEspera = 3;

struct Saida {
    int codigo = -1;
    QString saida;
    QString erro;
    qint64 ms = 0;
};

class Escritorio : public BancoTemporario {
protected:
    void SetUp() override {
        BancoTemporario::SetUp();
        a = Maquina("a");
        b = Maquina("b");
        ASSERT_EQ(Cli(a, {QStringLiteral("banco"), QStringLiteral("criar")}).codigo, 0);
    }
    fs::path Maquina(const char* nome) {
        const auto pasta = Pasta() / nome;
        fs::create_directories(pasta);
        std::ofstream(pasta / "config.ini") << FServidor.SecaoConfig("ESCRITORIO.FDB") << "ESPERA=" << kEspera << "\n";
        return pasta;
    }
    /// Este processo passa a ser o computador da pasta (o usuário do sistema dele).
    void Ser(const fs::path& pasta) { ::setenv("XDG_CONFIG_HOME", (pasta / "xdg").c_str(), 1); }
    std::unique_ptr<TdmConexao> Conectar(const fs::path& pasta) {
        Ser(pasta);
        auto dm = std::make_unique<TdmConexao>(pasta);
        const QString erro = dm->DataModuleCreate();
        EXPECT_TRUE(erro.isEmpty()) << erro.toStdString();
        return dm;
    }
    Saida Cli(const fs::path& pasta, const QStringList& args, const QByteArray& entrada = {}) {
        QProcess p;
        auto ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((pasta / "xdg").string()));
        p.setProcessEnvironment(ambiente);
        QElapsedTimer relogio;
        relogio.start();
        p.start(QStringLiteral(QUENVAR_BINARIOS "/bin/quenvar-cli"),
                QStringList{QStringLiteral("--home"), QString::fromStdString(pasta.string())} + args);
        EXPECT_TRUE(p.waitForStarted());
        p.write(entrada);
        p.closeWriteChannel();
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
        }
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError()),
                relogio.elapsed()};
    }
    QString MensagemEspera() const {
        return QStringLiteral("O servidor de banco de dados 127.0.0.1 não respondeu em %1 segundos").arg(kEspera);
    }

    teste::ServidorFirebird FServidor;
    fs::path a, b;
};

TEST_F(Escritorio, EmpresaCadastradaNumComputadorUsadaNoOutroComAChaveDoEscritorio) {
    auto r = Cli(a,
                 {QStringLiteral("empresa"), QStringLiteral("adicionar"), QStringLiteral("--cnpj"),
                  QStringLiteral("11222333000181"), QStringLiteral("--nome"), QStringLiteral("Matriz"),
                  QStringLiteral("--uf"), QStringLiteral("SP"), QStringLiteral("--serie"), QStringLiteral("01AB")},
                 "senha-do-pfx\n");
    ASSERT_EQ(r.codigo, 0) << r.erro.toStdString();

    // B, sem a chave: a mensagem diz o que fazer; nada é estragado.
    auto dmB = Conectar(b);
    const auto registro = LerRegistroEscritorio(dmB->Conexao());
    ASSERT_TRUE(registro);
    const int id = ListarEmpresas(*dmB).at(0).id;
    try {
        CarregarEmpresa(*dmB, id);
        ADD_FAILURE() << "abriu sem a chave";
    } catch (const TErroBanco& e) {
        EXPECT_EQ(e.Texto(), MensagemSemChaveEscritorio(registro->escritorio));
    }

    // A exporta; B importa (senha errada primeiro, depois a certa).
    const QString arquivo = QString::fromStdString((Pasta() / "escritorio.chave").string());
    r = Cli(a, {QStringLiteral("chave"), QStringLiteral("exportar"), arquivo}, "senha do arquivo\n");
    ASSERT_EQ(r.codigo, 0) << r.erro.toStdString();
    r = Cli(b, {QStringLiteral("chave"), QStringLiteral("importar"), arquivo}, "outra senha\n");
    EXPECT_EQ(r.codigo, 1);
    EXPECT_TRUE(r.erro.contains(QStringLiteral("A senha do arquivo da chave não confere"))) << r.erro.toStdString();
    r = Cli(b, {QStringLiteral("chave"), QStringLiteral("importar"), arquivo}, "senha do arquivo\n");
    ASSERT_EQ(r.codigo, 0) << r.erro.toStdString();
    EXPECT_EQ(r.saida,
              QStringLiteral("Chave do escritório %1 importada neste computador.\n").arg(registro->escritorio));
    Ser(b);
    EXPECT_EQ(CarregarEmpresa(*dmB, id).senha, QStringLiteral("senha-do-pfx"));

    // Redigitada em B, continua abrindo em A.
    auto e = CarregarEmpresa(*dmB, id);
    e.senha = QStringLiteral("nova-senha");
    AlterarEmpresa(*dmB, e);
    Ser(a);
    EXPECT_EQ(CarregarEmpresa(*dmB, id).senha, QStringLiteral("nova-senha"));
}

TEST_F(Escritorio, DocumentoGravadoNumComputadorImpressoNoOutro) {
    const fs::path amostra = fs::path(QUENVAR_FONTE).parent_path() / "shared" / "reference" / "nfe" /
                             "nfeProc-2.00_SP_FCI_1item__br_danfe.xml";
    QFile f(QString::fromStdString(amostra.string()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray xml = f.readAll();
    const QString chave = QStringLiteral("35131060891033000109550010000445251634720505");

    // Em A: a empresa (pasta de documentos padrão, XML/ de cada computador), a linha "M" e o arquivo
    // em A, como a varredura deixa.
    auto dmA = Conectar(a);
    TEmpresa e;
    e.CNPJ = QStringLiteral("11222333000181");
    e.nome = QStringLiteral("Matriz");
    e.UF = QStringLiteral("SP");
    e.senha = QStringLiteral("x");
    IncluirEmpresa(*dmA, e);
    const int empresa = ListarEmpresas(*dmA).at(0).id;
    fs::create_directories(a / "XML");
    const fs::path arquivoA = a / "XML" / (chave.toStdString() + "-nfe.xml");
    {
        QFile destino(QString::fromStdString(arquivoA.string()));
        ASSERT_TRUE(destino.open(QIODevice::WriteOnly));
        destino.write(xml);
    }
    {
        QSqlQuery q(dmA->Conexao());
        q.prepare(
            QStringLiteral("insert into xml (certificado, modelo, chaveNFe, situacao) values (:c, '55', :k, 'M')"));
        q.bindValue(QStringLiteral(":c"), empresa);
        q.bindValue(QStringLiteral(":k"), chave);
        ASSERT_TRUE(q.exec());
    }
    // Linha antiga, sem XML no banco: B ainda não imprime.
    const QString pdf = QString::fromStdString((Pasta() / "b.pdf").string());
    auto r = Cli(b, {QStringLiteral("danfe"), QStringLiteral("--chave"), chave, QStringLiteral("--pdf"), pdf});
    EXPECT_EQ(r.codigo, 1);
    EXPECT_TRUE(r.erro.contains(QStringLiteral("ainda não foi baixado"))) << r.erro.toStdString();

    // A abre o banco: o XML vai para o banco a partir do arquivo de A; B imprime.
    EXPECT_EQ(workspace::CompletarXmlNoBanco(*dmA), 1);
    EXPECT_EQ(workspace::CompletarXmlNoBanco(*dmA), 0) << "uma vez só";
    r = Cli(b, {QStringLiteral("danfe"), QStringLiteral("--chave"), chave, QStringLiteral("--pdf"), pdf});
    ASSERT_EQ(r.codigo, 0) << r.erro.toStdString();
    EXPECT_TRUE(r.saida.startsWith(QStringLiteral("PDF gravado: "))) << r.saida.toStdString();
    EXPECT_GT(fs::file_size(pdf.toStdString()), 1000u);
    EXPECT_FALSE(fs::exists(b / "XML")) << "a pasta de documentos de B fica como estava";

    // XML danificado no banco: em B (sem o arquivo) a mensagem é clara; em A o arquivo é usado e a
    // linha reparada.
    {
        QSqlQuery q(dmA->Conexao());
        ASSERT_TRUE(q.exec(QStringLiteral("update XML_DOCUMENTO set CONTEUDO = 'lixo'")));
    }
    r = Cli(b, {QStringLiteral("danfe"), QStringLiteral("--chave"), chave, QStringLiteral("--pdf"), pdf});
    EXPECT_EQ(r.codigo, 1);
    EXPECT_TRUE(r.erro.contains(QStringLiteral("ainda não foi baixado"))) << r.erro.toStdString();
    EXPECT_EQ(workspace::LerXmlDocumento(*dmA, empresa, chave, false).value_or(QByteArray()), xml);
    r = Cli(b, {QStringLiteral("danfe"), QStringLiteral("--chave"), chave, QStringLiteral("--pdf"), pdf});
    EXPECT_EQ(r.codigo, 0) << r.erro.toStdString();
}

TEST_F(Escritorio, ServidorSuspensoNaoPrendeNenhumProcessoENadaFicaPelaMetade) {
    ASSERT_EQ(
        Cli(a, {QStringLiteral("usuario"), QStringLiteral("adicionar"), QStringLiteral("Contador")}, "s3nha\n").codigo,
        0);
    auto dm = Conectar(b);

    // Uma transação com duas inclusões; a segunda encontra o servidor parado.
    {
        TTransacao transacao(dm->Conexao());
        Executar(dm->FDQuery(), QStringLiteral("insert into usuario (login, senha) values ('Parcial1', 'x')"));
        FServidor.Pausar();
        QElapsedTimer relogio;
        relogio.start();
        try {
            Executar(dm->FDQuery(), QStringLiteral("insert into usuario (login, senha) values ('Parcial2', 'x')"));
            transacao.Confirmar();
            ADD_FAILURE() << "gravou com o servidor parado";
        } catch (const TErroBanco& e) {
            EXPECT_TRUE(e.Texto().startsWith(MensagemEspera())) << e.Texto().toStdString();
        }
        EXPECT_LT(relogio.elapsed(), (kEspera + 5) * 1000);
    }
    // Com a conexão encerrada, os próximos usos também dizem o que houve (a janela continua aberta).
    try {
        ListarUsuarios(*dm);
        ADD_FAILURE() << "a conexão encerrada ainda respondeu";
    } catch (const TErroBanco& e) {
        EXPECT_TRUE(e.Texto().startsWith(MensagemEspera())) << e.Texto().toStdString();
    }

    // Um processo novo (conexão) com o servidor parado termina dentro do tempo, com saída 1.
    auto r = Cli(a, {QStringLiteral("usuario"), QStringLiteral("listar")});
    EXPECT_EQ(r.codigo, 1);
    EXPECT_TRUE(r.erro.contains(MensagemEspera())) << r.erro.toStdString();
    EXPECT_LT(r.ms, (kEspera + 10) * 1000);

    // O servidor volta: o próximo processo anda normalmente e a inclusão não confirmada não existe.
    FServidor.Continuar();
    r = Cli(a, {QStringLiteral("usuario"), QStringLiteral("listar")});
    ASSERT_EQ(r.codigo, 0) << r.erro.toStdString();
    EXPECT_EQ(r.saida, QStringLiteral("1\tContador\n"));
}

} // namespace
} // namespace quenvar::data::testes
