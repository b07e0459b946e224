// SPDX-License-Identifier: Apache-2.0
// Conexão, criação do banco embarcado, atualização do esquema, datas e entradas ruins.
#include "BancoTemporario.h"
#include "data/ErroBanco.h"
#include "data/Firebird.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <fstream>
#include <unistd.h>

namespace quenvar::data::testes {
namespace {

// Runs sql and returns the first column of the first row as text. A failed statement or an empty
// result is marked as a test failure, and the function then returns the empty string of an invalid
// value.
QString Escalar(TdmConexao& dm, const QString& sql) {
    QSqlQuery q(dm.Conexao());
    EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
    EXPECT_TRUE(q.next()) << sql.toStdString();
    return q.value(0).toString();
}

// The names are uppercased because Firebird keeps unquoted identifiers in uppercase in
// rdb$relation_fields; the column exists when exactly one row matches.
bool TemColuna(TdmConexao& dm, const QString& tabela, const QString& coluna) {
    QSqlQuery q(dm.Conexao());
    q.prepare(QStringLiteral("select count(*) from rdb$relation_fields where rdb$relation_name = :t "
                             "and rdb$field_name = :c"));
    q.bindValue(QStringLiteral(":t"), tabela.toUpper());
    q.bindValue(QStringLiteral(":c"), coluna.toUpper());
    EXPECT_TRUE(q.exec());
    EXPECT_TRUE(q.next());
    return q.value(0).toInt() == 1;
}

// The SHA-256 of the whole file lets the tests show that the database file did not change by a
// single byte.
QByteArray HashArquivo(const std::filesystem::path& p) {
    QFile f(QString::fromStdString(p.string()));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

/// Como root as permissões de arquivo e pasta não valem, e o CI roda como root: o próprio teste
/// roda de novo, sozinho, como `nobody` (setpriv), numa pasta temporária desse usuário. Devolve
/// true no processo root, depois de conferir que o filho passou; o chamador então só retorna.
bool RodouComoUsuarioSemPrivilegio() {
    // A process that is not root returns false, and the caller carries on with the test in the
    // same process.
    if (::geteuid() != 0)
        return false;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QTemporaryDir base(QDir::tempPath() + QStringLiteral("/quenvar-nobody-XXXXXX"));
    EXPECT_TRUE(base.isValid());
    // O filho cria aqui as suas pastas temporárias e o bloqueio do Firebird.
    EXPECT_EQ(::chown(base.path().toLocal8Bit().constData(), 65534, 65534), 0);
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    // These variables are dropped so the child does not use the parent's locations. Without
    // GTEST_OUTPUT, the child also does not write to the parent's report file.
    for (const char* nome : {"FIREBIRD_LOCK", "XDG_CONFIG_HOME", "GTEST_OUTPUT"})
        ambiente.remove(QString::fromLatin1(nome));
    ambiente.insert(QStringLiteral("TMPDIR"), base.path());
    ambiente.insert(QStringLiteral("XDG_CACHE_HOME"), base.path());
    ambiente.insert(QStringLiteral("HOME"), base.path());
    QProcess filho;
    filho.setProcessEnvironment(ambiente);
    filho.setProcessChannelMode(QProcess::MergedChannels);
    // /proc/self/exe resolves to this test binary, and the filter selects only the running suite
    // and test.
    filho.start(QStringLiteral("setpriv"),
                {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                 QStringLiteral("--"), QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                 QStringLiteral("--gtest_filter=%1.%2")
                     .arg(QString::fromUtf8(info->test_suite_name()), QString::fromUtf8(info->name()))});
    // The wait is capped at 120000 ms, that is 120 s.
    EXPECT_TRUE(filho.waitForFinished(120000));
    const QString saida = QString::fromUtf8(filho.readAll());
    EXPECT_EQ(filho.exitStatus(), QProcess::NormalExit) << saida.toStdString();
    EXPECT_EQ(filho.exitCode(), 0) << saida.toStdString();
    // Exit code 0 alone would also accept a filter that matched no test, so the output must report
    // exactly one passed test.
    EXPECT_TRUE(saida.contains(QStringLiteral("[  PASSED  ] 1 test."))) << saida.toStdString();
    // This returns true even when the child failed; the failures are already recorded by the
    // EXPECTs above.
    return true;
}

class Banco : public BancoTemporario {
protected:
    /// Um banco antigo: só as tabelas base, sem versaobd. Devolve o módulo conectado a ele.
    std::unique_ptr<TdmConexao> CriarBancoAntigo() {
        // Builds the database step by step: read the parameters, create an empty file, connect,
        // then create the base tables. DataModuleCreate's schema update is never run here, so
        // versaobd is missing.
        PrepararPastaAplicacao(Pasta());
        auto dm = std::make_unique<TdmConexao>(Pasta());
        const auto p = dm->LerParametros();
        CriarBancoVazio(p);
        dm->Conectar(p);
        dm->CriarTabelas();
        return dm;
    }
};

TEST_F(Banco, PrimeiroInicioCriaConfigEBancoEAtualizaOEsquema) {
    ASSERT_FALSE(std::filesystem::exists(Pasta() / "config.ini"));
    auto dm = Abrir();
    ASSERT_TRUE(dm->Conectado());
    EXPECT_TRUE(std::filesystem::exists(ArquivoBanco()));
    const auto modo = std::filesystem::status(Pasta() / "config.ini").permissions();
    EXPECT_EQ(modo & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // A atualização rodou no banco novo.
    EXPECT_EQ(Escalar(*dm, QStringLiteral("select versaobd from configuracoes")), QStringLiteral("23.6.13.0"));
    EXPECT_TRUE(TemColuna(*dm, QStringLiteral("certificado"), QStringLiteral("ultimaconsulta")));
    // A linha única de configurações e as consultas permanentes.
    EXPECT_EQ(Escalar(*dm, QStringLiteral("select count(*) from configuracoes")), QStringLiteral("1"));
    ASSERT_EQ(dm->FDQueryConfiguracoes().rowCount(), 1);
    EXPECT_EQ(dm->FDQueryConfiguracoes().Valor(0, QStringLiteral("tempo")).toInt(), 60);
    EXPECT_EQ(dm->FDQueryConfiguracoes().Valor(0, QStringLiteral("pasta")).toString(), QString());
    EXPECT_TRUE(dm->FDQueryCertificados().Aberta());
    EXPECT_TRUE(dm->FDQueryUsuarios().Aberta());
    // The permanent queries are open, while FDQueryXML stays closed until a company parameter is
    // set.
    EXPECT_FALSE(dm->FDQueryXML().Aberta()) << "sem empresa, as grades de documentos ficam fechadas";
    for (const auto* coluna : {"COD", "CNPJ", "NOME", "UF", "EMPRESA"})
        EXPECT_GE(dm->FDQueryCertificados().Coluna(QString::fromLatin1(coluna)), 0) << coluna;

    // Os índices do que o programa procura.
    for (const auto* indice : {"IX_XML_CHAVENFE", "IX_XML_CERTIFICADO_MODELO", "IX_XML_SITUACAO"}) {
        QSqlQuery q(dm->Conexao());
        ASSERT_TRUE(q.prepare(QStringLiteral("select count(*) from rdb$indices where rdb$index_name = :n")));
        q.bindValue(QStringLiteral(":n"), QString::fromLatin1(indice));
        ASSERT_TRUE(q.exec() && q.next());
        EXPECT_EQ(q.value(0).toInt(), 1) << indice;
    }
    // Chaves geradas pelo banco.
    QSqlQuery q(dm->Conexao());
    // No id is given, so the ids come from the database; two distinct, non-null ids show it.
    ASSERT_TRUE(q.exec(QStringLiteral("insert into usuario (login, senha) values ('a', 'b')")));
    ASSERT_TRUE(q.exec(QStringLiteral("insert into usuario (login, senha) values ('c', 'd')")));
    EXPECT_EQ(Escalar(*dm, QStringLiteral("select count(distinct id) from usuario where id is not null")),
              QStringLiteral("2"));
}

// Any existing versaobd turns the update off. After setting it to '1.0' and dropping the column, a
// new start changes neither.
TEST_F(Banco, BancoComVersaoFicaIntocado) {
    {
        auto dm = Abrir();
        QSqlQuery q(dm->Conexao());
        ASSERT_TRUE(q.exec(QStringLiteral("update configuracoes set versaobd = '1.0'")));
        ASSERT_TRUE(q.exec(QStringLiteral("alter table certificado drop ultimaconsulta")));
    }
    TdmConexao dm(Pasta());
    ASSERT_EQ(dm.DataModuleCreate(), QString());
    EXPECT_EQ(Escalar(dm, QStringLiteral("select versaobd from configuracoes")), QStringLiteral("1.0"));
    EXPECT_FALSE(TemColuna(dm, QStringLiteral("certificado"), QStringLiteral("ultimaconsulta")))
        << "com versaobd presente, nada é alterado, seja qual for o valor";
}

// Missing indices and the nsu_retido table are recreated on each start, whatever versaobd says;
// the version stays 23.6.13.0.
TEST_F(Banco, BancoExistenteGanhaOsIndicesEAsTabelasNovasSemMudarAVersao) {
    const QStringList indices{QStringLiteral("IX_XML_EMPRESA_ID"), QStringLiteral("IX_XML_ORDEM_NUMNFE"),
                              QStringLiteral("IX_XML_ORDEM_NUMNFE_D"), QStringLiteral("IX_XML_ORDEM_SITUACAO_D")};
    // The index name is placed straight into the SQL, which is fine here because it only ever
    // comes from the fixed list above.
    const auto existe = [](TdmConexao& dm, const QString& indice) {
        return Escalar(dm, QStringLiteral("select count(*) from rdb$indices where rdb$index_name = '%1'").arg(indice));
    };
    {
        auto dm = Abrir();
        QSqlQuery q(dm->Conexao());
        for (const auto& i : indices)
            ASSERT_TRUE(q.exec(QStringLiteral("drop index ") + i)) << i.toStdString();
        for (const auto& i : indices)
            ASSERT_EQ(existe(*dm, i), QStringLiteral("0")) << i.toStdString();
        ASSERT_TRUE(q.exec(QStringLiteral("drop table nsu_retido")));
    }
    TdmConexao dm(Pasta());
    ASSERT_EQ(dm.DataModuleCreate(), QString());
    for (const auto& i : indices)
        EXPECT_EQ(existe(dm, i), QStringLiteral("1")) << i.toStdString();
    // As tabelas das marcas (temporária) e dos documentos retidos também.
    EXPECT_EQ(Escalar(dm, QStringLiteral("select count(*) from nsu_retido")), QStringLiteral("0"));
    EXPECT_EQ(Escalar(dm, QStringLiteral("select count(*) from xml_marca")), QStringLiteral("0"));
    EXPECT_EQ(Escalar(dm, QStringLiteral("select versaobd from configuracoes")), QStringLiteral("23.6.13.0"));
}

// The old database gets a second configuracoes row with id 2. After one start, both rows carry
// versaobd, so the update touches every row.
TEST_F(Banco, BancoSemVersaoEAtualizadoNumInicio) {
    // Um banco antigo com duas linhas em configuracoes.
    {
        auto antigo = CriarBancoAntigo();
        QSqlQuery q(antigo->Conexao());
        ASSERT_TRUE(q.exec(QStringLiteral("insert into configuracoes (id, tempo, pasta) values (2, 90, 'x')")));
        EXPECT_FALSE(TemColuna(*antigo, QStringLiteral("configuracoes"), QStringLiteral("versaobd")));
    }
    TdmConexao dm(Pasta());
    ASSERT_EQ(dm.DataModuleCreate(), QString());
    EXPECT_EQ(Escalar(dm, QStringLiteral("select count(*) from configuracoes where versaobd = '23.6.13.0'")),
              QStringLiteral("2"));
    EXPECT_TRUE(TemColuna(dm, QStringLiteral("certificado"), QStringLiteral("ultimaconsulta")));
}

// With ultimaconsulta already present, the ALTER that adds it fails. The message then holds the
// prefix followed by Firebird's text, and no later step runs.
TEST_F(Banco, AlteracaoDoEsquemaQueFalhaDaMensagemComOErroDoComando) {
    // Um banco antigo em que certificado já tem ultimaconsulta: o segundo ALTER da atualização falha.
    {
        auto antigo = CriarBancoAntigo();
        QSqlQuery q(antigo->Conexao());
        ASSERT_TRUE(q.exec(QStringLiteral("alter table certificado add ultimaconsulta timestamp")));
    }
    TdmConexao dm(Pasta());
    const QString mensagem = dm.DataModuleCreate();
    ASSERT_TRUE(mensagem.startsWith(QStringLiteral("Banco de dados não conectado!"))) << mensagem.toStdString();
    // O texto do Firebird para o comando que falhou vem logo depois do prefixo.
    EXPECT_TRUE(mensagem.contains(QStringLiteral("ULTIMACONSULTA"), Qt::CaseInsensitive)) << mensagem.toStdString();
    EXPECT_TRUE(mensagem.contains(QStringLiteral("unsuccessful metadata update"), Qt::CaseInsensitive))
        << mensagem.toStdString();
    EXPECT_FALSE(dm.FDQueryUsuarios().Aberta()) << "nada segue depois da atualização que falhou";
}

// The date is bound as a QDate, so it is stored as 2024-03-05. The BETWEEN over March finds it,
// and extract(month) gives 3.
TEST_F(Banco, DataDeEmissaoEDataDeVerdade) {
    auto dm = Abrir();
    auto& q = dm->FDQuery();
    // 5 de março: em texto "05/03/2024" o Firebird leria 3 de maio.
    Executar(q,
             QStringLiteral("insert into xml (certificado, modelo, chaveNFe, dataemissao, situacao, selecao) "
                            "values (:pcert, '55', :pchave, :pdata, 'P', 0)"),
             {{QStringLiteral("pcert"), 1},
              {QStringLiteral("pchave"), QStringLiteral("3524031122233300018155001000000001100000001")},
              {QStringLiteral("pdata"), QDate(2024, 3, 5)}});
    Executar(q,
             QStringLiteral("select dataemissao, extract(month from dataemissao) from xml "
                            "where dataemissao between :pini and :pfim"),
             {{QStringLiteral("pini"), QDate(2024, 3, 1)}, {QStringLiteral("pfim"), QDate(2024, 3, 31)}});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toDate(), QDate(2024, 3, 5));
    EXPECT_EQ(q.value(1).toInt(), 3);
    // This releases the active result of q before the next queries run on the same connection.
    q.finish();
    // O tipo da coluna é DATE (campo do sistema 12).
    EXPECT_EQ(Escalar(*dm, QStringLiteral("select f.rdb$field_type from rdb$relation_fields r join rdb$fields f "
                                          "on f.rdb$field_name = r.rdb$field_source where r.rdb$relation_name = "
                                          "'XML' and r.rdb$field_name = 'DATAEMISSAO'")),
              QStringLiteral("12"));

    // As grades de documentos filtram pela empresa.
    dm->FDQueryXML().DefinirParametro(QStringLiteral("pEmpresa"), 1);
    dm->FDQueryXML().Abrir();
    EXPECT_EQ(dm->FDQueryXML().rowCount(), 1);
    dm->FDQueryXML().DefinirParametro(QStringLiteral("pEmpresa"), 2);
    dm->FDQueryXML().Atualizar();
    EXPECT_EQ(dm->FDQueryXML().rowCount(), 0);
}

// One bad config.ini case. nome becomes the gtest parameter name through the lambda in
// INSTANTIATE_TEST_SUITE_P.
struct CasoRuim {
    const char* nome;
    const char* config; ///< conteúdo do config.ini; nullptr = não mexe
    const char* trecho; ///< parte esperada da mensagem depois do prefixo
};

class EntradaRuim : public BancoTemporario, public ::testing::WithParamInterface<CasoRuim> {};

// For each case, the message must start with the prefix and contain trecho. Nothing must connect,
// the users query must stay closed, and the database file hash must stay the same.
TEST_P(EntradaRuim, MensagemClaraENadaMuda) {
    // Um banco existente com um usuário, que não pode mudar.
    { Abrir(); }
    const auto antes = HashArquivo(ArquivoBanco());
    {
        std::ofstream f(Pasta() / "config.ini", std::ios::binary | std::ios::trunc);
        // The stream insertion stops at the first NUL of a const char*, so ConfigBinario writes
        // only the bytes \x01\x02.
        f << GetParam().config;
    }
    TdmConexao dm(Pasta());
    const QString mensagem = dm.DataModuleCreate();
    EXPECT_TRUE(mensagem.startsWith(QStringLiteral("Banco de dados não conectado!"))) << mensagem.toStdString();
    EXPECT_TRUE(mensagem.contains(QString::fromUtf8(GetParam().trecho))) << mensagem.toStdString();
    EXPECT_FALSE(dm.Conectado());
    EXPECT_FALSE(dm.FDQueryUsuarios().Aberta());
    EXPECT_EQ(HashArquivo(ArquivoBanco()), antes);
}

// The first three cases break the ini syntax and must name config.ini. The last three are
// well-formed but carry a bad PORTA, an unreachable port or no DATABASE, and must name the
// offending key or the server.
INSTANTIATE_TEST_SUITE_P(
    Casos, EntradaRuim,
    ::testing::Values(CasoRuim{"ConfigComLixo", "[CONFIG]\nSERVER\n", "config.ini"},
                      CasoRuim{"ConfigBinario", "\x01\x02\0\x03", "config.ini"},
                      CasoRuim{"SecaoQuebrada", "[CONFIG\nSERVER=\n", "config.ini"},
                      CasoRuim{"PortaInvalida", "[CONFIG]\nSERVER=127.0.0.1\nPORTA=abc\nDATABASE=/x.fdb\n", "PORTA"},
                      CasoRuim{"ServidorSemPorta", "[CONFIG]\nSERVER=127.0.0.1\nPORTA=1\nDATABASE=/x.fdb\n",
                               "127.0.0.1"},
                      CasoRuim{"ServidorSemBanco", "[CONFIG]\nSERVER=127.0.0.1\nPORTA=3050\n", "DATABASE"}),
    [](const auto& caso) { return std::string(caso.param.nome); });

// 64 KiB of bytes that are not a database are written where the file is expected. The message must
// add detail after the prefix, and the file must be left exactly as it was.
TEST_F(Banco, ArquivoDanificadoDaMensagemESeguePreservado) {
    PrepararPastaAplicacao(Pasta());
    {
        std::ofstream f(ArquivoBanco(), std::ios::binary);
        for (int i = 0; i < 64 * 1024; ++i)
            f.put(static_cast<char>((i * 7919) & 0xff));
    }
    const auto antes = HashArquivo(ArquivoBanco());
    TdmConexao dm(Pasta());
    const QString mensagem = dm.DataModuleCreate();
    EXPECT_TRUE(mensagem.startsWith(QStringLiteral("Banco de dados não conectado!"))) << mensagem.toStdString();
    EXPECT_GT(mensagem.size(), QStringLiteral("Banco de dados não conectado!").size());
    EXPECT_EQ(HashArquivo(ArquivoBanco()), antes) << "um arquivo danificado nunca é sobrescrito";
}

TEST_F(Banco, ArquivoSomenteLeituraDaMensagem) {
    if (RodouComoUsuarioSemPrivilegio())
        return;
    { Abrir(); }
    // Write permission is removed only around DataModuleCreate, and given back before any check. A
    // failing check therefore cannot leave a read-only file behind.
    std::filesystem::permissions(ArquivoBanco(), std::filesystem::perms::owner_read);
    TdmConexao dm(Pasta());
    const QString mensagem = dm.DataModuleCreate();
    std::filesystem::permissions(ArquivoBanco(),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_TRUE(mensagem.startsWith(QStringLiteral("Banco de dados não conectado!"))) << mensagem.toStdString();
}

TEST_F(Banco, PastaSemPermissaoNaoDeixaBancoPelaMetade) {
    if (RodouComoUsuarioSemPrivilegio())
        return;
    PrepararPastaAplicacao(Pasta());
    // The dados folder is made read and execute only, so the database file cannot be created
    // there. The message must name QUENVAR.FDB, and no partial file may remain.
    std::filesystem::permissions(Pasta() / "dados",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    TdmConexao dm(Pasta());
    const QString mensagem = dm.DataModuleCreate();
    std::filesystem::permissions(Pasta() / "dados", std::filesystem::perms::owner_all);
    EXPECT_TRUE(mensagem.startsWith(QStringLiteral("Banco de dados não conectado!")));
    EXPECT_TRUE(mensagem.contains(QStringLiteral("QUENVAR.FDB")))
        << "o erro é o do arquivo: " << mensagem.toStdString();
    EXPECT_FALSE(std::filesystem::exists(ArquivoBanco()));
}

// Timer1 ticks every 1000 ms. Each Timer1Timer call emits Status on panel 0 with the injected
// clock's time as hh:mm:ss. Passing nullptr to DefinirRelogio brings back the system clock, which
// is checked to be 0 to 1 s after a reading taken just before.
TEST_F(Banco, RelogioEscreveOPainelZero) {
    auto dm = Abrir();
    QString texto;
    int painel = -1;
    QObject::connect(dm.get(), &TdmConexao::Status, [&](int p, const QString& t) {
        painel = p;
        texto = t;
    });
    EXPECT_EQ(dm->Timer1().interval(), 1000);
    EXPECT_TRUE(dm->Timer1().isActive());
    dm->DefinirRelogio([] { return QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)); });
    dm->Timer1Timer();
    EXPECT_EQ(painel, 0);
    EXPECT_EQ(texto, QStringLiteral("07:08:09"));
    dm->DefinirRelogio([] { return QDateTime(QDate(2024, 3, 5), QTime(18, 30, 45)); });
    dm->Timer1Timer();
    EXPECT_EQ(texto, QStringLiteral("18:30:45"));
    // Sem relógio definido volta o do sistema.
    dm->DefinirRelogio(nullptr);
    const QDateTime antes = QDateTime::currentDateTime();
    const QDateTime agora = dm->Agora();
    EXPECT_LE(antes.secsTo(agora), 1);
    EXPECT_GE(antes.secsTo(agora), 0);
}

} // namespace
} // namespace quenvar::data::testes
