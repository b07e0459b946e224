// SPDX-License-Identifier: Apache-2.0
// Chave do escritório: a senha do certificado gravada num computador abre em outro que importou a
// chave; sem ela, a mensagem diz como importá-la; senhas antigas (chave do usuário) migram no uso;
// arquivo com senha errada, de outro escritório ou de chave trocada é recusado sem mudar nada.
#include "data/ChaveEscritorio.h"

#include "BancoTemporario.h"
#include "data/Empresas.h"
#include "data/ErroBanco.h"
#include "data/Segredos.h"

#include <QSqlQuery>
#include <QVariant>
#include <fstream>
#include <gmock/gmock.h>

namespace quenvar::data::testes {
namespace {

class ChaveEscritorio : public BancoTemporario {
protected:
    void SetUp() override {
        BancoTemporario::SetUp();
        Computador("a");
        dm = Abrir();
        ASSERT_TRUE(dm->Conectado());
    }
    /// Cada computador (usuário do sistema) tem a sua pasta de chaves.
    void Computador(const char* nome) {
        ::setenv("XDG_CONFIG_HOME", (Pasta() / (std::string("xdg-") + nome)).c_str(), 1);
    }
    TEmpresa Empresa(const QString& senha) const {
        TEmpresa e;
        e.CNPJ = QStringLiteral("11222333000181");
        e.nome = QStringLiteral("Matriz");
        e.UF = QStringLiteral("SP");
        e.senha = senha;
        e.numserie = QStringLiteral("0A1B");
        return e;
    }
    QString Coluna(int id) {
        QSqlQuery q(dm->Conexao());
        q.prepare(QStringLiteral("select senha from certificado where id = :pid"));
        q.bindValue(QStringLiteral(":pid"), id);
        EXPECT_TRUE(q.exec() && q.next());
        return q.value(0).toString();
    }
    static QString Erro(const std::function<void()>& f) {
        try {
            f();
        } catch (const TErroBanco& e) {
            return e.Texto();
        }
        return QStringLiteral("(não lançou)");
    }
    std::unique_ptr<TdmConexao> dm;
};

TEST_F(ChaveEscritorio, SenhaGravadaNumComputadorAbreNoOutroDepoisDeImportarAChave) {
    // Banco de um computador só: nenhum passo a mais.
    IncluirEmpresa(*dm, Empresa(QStringLiteral("pfx-A")));
    const int id = ListarEmpresas(*dm).at(0).id;
    const QString coluna = Coluna(id);
    EXPECT_TRUE(coluna.startsWith(QStringLiteral("enc:v2:")));
    EXPECT_FALSE(coluna.contains(QStringLiteral("pfx-A")));
    EXPECT_EQ(CarregarEmpresa(*dm, id).senha, QStringLiteral("pfx-A"));
    const auto registro = LerRegistroEscritorio(dm->Conexao());
    ASSERT_TRUE(registro);
    EXPECT_TRUE(coluna.startsWith(QStringLiteral("enc:v2:") + registro->escritorio + QLatin1Char(':')));
    // O banco guarda só o identificador e o verificador, nunca a chave.
    const auto chaveA = CaminhoChaveEscritorio(registro->escritorio);
    std::ifstream f(chaveA, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(f)), {});
    ASSERT_EQ(bytes.size(), 32u);
    EXPECT_FALSE(registro->verificador.contains(QString::fromLatin1(QByteArray(bytes.data(), 32).toHex())));
    EXPECT_EQ(std::filesystem::status(chaveA).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // Outro computador, sem a chave: a leitura e a gravação dizem exatamente isso e como importar.
    Computador("b");
    const QString semChave = MensagemSemChaveEscritorio(registro->escritorio);
    EXPECT_EQ(Erro([&] { CarregarEmpresa(*dm, id); }), semChave);
    EXPECT_TRUE(semChave.contains(QStringLiteral("quenvar-cli chave importar ARQUIVO")));
    EXPECT_TRUE(semChave.contains(QStringLiteral("quenvar-cli chave exportar ARQUIVO")));
    auto redigitada = CarregarEmpresa(*dm, id, false);
    redigitada.senha = QStringLiteral("pfx-B");
    EXPECT_EQ(Erro([&] { AlterarEmpresa(*dm, redigitada); }), semChave) << "não cria uma segunda chave";
    EXPECT_EQ(Coluna(id), coluna);
    EXPECT_FALSE(TemChaveEscritorio(dm->Conexao()));

    // O administrador exporta no computador A; B importa (senha errada primeiro).
    Computador("a");
    const auto arquivo = Pasta() / "escritorio.chave";
    EXPECT_EQ(Erro([&] { ExportarChaveEscritorio(dm->Conexao(), arquivo, QStringLiteral("curta")); }),
              QStringLiteral("A senha do arquivo da chave deve ter pelo menos 8 caracteres."));
    EXPECT_FALSE(std::filesystem::exists(arquivo));
    ExportarChaveEscritorio(dm->Conexao(), arquivo, QStringLiteral("senha do arquivo"));
    EXPECT_EQ(std::filesystem::status(arquivo).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::ifstream exportado(arquivo);
    const std::string texto((std::istreambuf_iterator<char>(exportado)), {});
    EXPECT_EQ(texto.find(QByteArray(bytes.data(), 32).toBase64().toStdString()), std::string::npos)
        << "a chave não vai em claro no arquivo";
    EXPECT_THROW(ExportarChaveEscritorio(dm->Conexao(), arquivo, QStringLiteral("senha do arquivo")), TErroBanco)
        << "um arquivo existente nunca é substituído";

    Computador("b");
    EXPECT_EQ(Erro([&] { ImportarChaveEscritorio(dm->Conexao(), arquivo, QStringLiteral("senha errada!")); }),
              QStringLiteral("A senha do arquivo da chave não confere (ou o arquivo está danificado)."));
    EXPECT_FALSE(TemChaveEscritorio(dm->Conexao()));
    EXPECT_EQ(ImportarChaveEscritorio(dm->Conexao(), arquivo, QStringLiteral("senha do arquivo")),
              registro->escritorio);
    EXPECT_TRUE(TemChaveEscritorio(dm->Conexao()));
    EXPECT_EQ(CarregarEmpresa(*dm, id).senha, QStringLiteral("pfx-A"));

    // Redigitar a senha em B não a estraga em A.
    AlterarEmpresa(*dm, redigitada);
    Computador("a");
    EXPECT_EQ(CarregarEmpresa(*dm, id).senha, QStringLiteral("pfx-B"));
}

TEST_F(ChaveEscritorio, SenhaAntigaComChaveDoUsuarioAbreNoMesmoComputadorEMigraNoUso) {
    const QString antiga = ProtegerComChaveDoUsuario(QStringLiteral("pfx-antigo"));
    int id = 0;
    {
        QSqlQuery q(dm->Conexao());
        q.prepare(QStringLiteral("insert into certificado (CNPJ, nome, UF, senha, ultimonsu) "
                                 "values ('11222333000181', 'Antiga', 'SP', :s, '5') returning id"));
        q.bindValue(QStringLiteral(":s"), antiga);
        ASSERT_TRUE(q.exec() && q.next());
        id = q.value(0).toInt();
    }
    // Em outro computador ela não abre (e continua como está).
    Computador("b");
    EXPECT_THAT(Erro([&] { CarregarEmpresa(*dm, id); }).toStdString(),
                ::testing::HasSubstr("chave de outro usuário ou computador"));
    EXPECT_EQ(Coluna(id), antiga);

    // No computador que a gravou, abre e é regravada com a chave do escritório.
    Computador("a");
    EXPECT_EQ(CarregarEmpresa(*dm, id).senha, QStringLiteral("pfx-antigo"));
    const QString migrada = Coluna(id);
    EXPECT_TRUE(migrada.startsWith(QStringLiteral("enc:v2:"))) << migrada.toStdString();
    EXPECT_EQ(CarregarEmpresa(*dm, id).senha, QStringLiteral("pfx-antigo"));
    EXPECT_EQ(Coluna(id), migrada) << "migrada uma vez só";

    // Agora qualquer computador com a chave do escritório a abre.
    const auto arquivo = Pasta() / "k";
    ExportarChaveEscritorio(dm->Conexao(), arquivo, QStringLiteral("12345678"));
    Computador("b");
    ImportarChaveEscritorio(dm->Conexao(), arquivo, QStringLiteral("12345678"));
    EXPECT_EQ(CarregarEmpresa(*dm, id).senha, QStringLiteral("pfx-antigo"));
}

TEST_F(ChaveEscritorio, ArquivoDeOutroEscritorioOuDeChaveTrocadaERecusado) {
    IncluirEmpresa(*dm, Empresa(QStringLiteral("pfx")));
    const auto nosso = LerRegistroEscritorio(dm->Conexao());
    ASSERT_TRUE(nosso);

    // Outro escritório: outro banco, outra chave.
    QTemporaryDir outraPasta;
    PrepararPastaAplicacao(outraPasta.path().toStdString());
    auto outro = std::make_unique<TdmConexao>(outraPasta.path().toStdString());
    ASSERT_TRUE(outro->DataModuleCreate().isEmpty());
    const auto arquivoOutro = Pasta() / "outro.chave";
    ExportarChaveEscritorio(outro->Conexao(), arquivoOutro, QStringLiteral("senha do outro"));
    const auto deles = LerRegistroEscritorio(outro->Conexao());
    ASSERT_TRUE(deles);
    outro.reset();

    Computador("b");
    const QString erro =
        Erro([&] { ImportarChaveEscritorio(dm->Conexao(), arquivoOutro, QStringLiteral("senha do outro")); });
    EXPECT_TRUE(erro.startsWith(QStringLiteral("Esta chave é de outro escritório (%1)").arg(deles->escritorio)))
        << erro.toStdString();
    EXPECT_FALSE(std::filesystem::exists(CaminhoChaveEscritorio(deles->escritorio)));
    EXPECT_FALSE(TemChaveEscritorio(dm->Conexao()));

    // A chave do banco foi trocada depois da exportação: o verificador não confere.
    Computador("a");
    const auto arquivo = Pasta() / "nosso.chave";
    ExportarChaveEscritorio(dm->Conexao(), arquivo, QStringLiteral("senha nossa"));
    QSqlQuery q(dm->Conexao());
    ASSERT_TRUE(q.exec(QStringLiteral("update CHAVE_ESCRITORIO set VERIFICADOR = 'outro' where ID = 1")));
    q.finish();
    Computador("b");
    EXPECT_TRUE(Erro([&] {
                    ImportarChaveEscritorio(dm->Conexao(), arquivo, QStringLiteral("senha nossa"));
                }).startsWith(QStringLiteral("Esta chave não confere com a do banco")));
    EXPECT_FALSE(std::filesystem::exists(CaminhoChaveEscritorio(nosso->escritorio)));

    // Um arquivo qualquer.
    std::ofstream(Pasta() / "lixo.txt") << "não é chave\n";
    EXPECT_EQ(Erro([&] { ImportarChaveEscritorio(dm->Conexao(), Pasta() / "lixo.txt", QStringLiteral("12345678")); }),
              QStringLiteral("O arquivo %1 não é uma chave do escritório exportada pelo Quenvar.")
                  .arg(QString::fromStdString((Pasta() / "lixo.txt").string())));
}

} // namespace
} // namespace quenvar::data::testes
