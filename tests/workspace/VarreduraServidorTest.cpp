// SPDX-License-Identifier: Apache-2.0
// Varreduras de vários processos e computadores no mesmo banco, num servidor Firebird de verdade:
// a vez de um só varredor por empresa (dois crons ou cron e estação começando no mesmo segundo
// mandam um pedido por CNPJ, nunca dois) e a cota de consultas por CNPJ, a mesma para todos. Dois
// quenvar-cli servico e uma estação varrendo juntos: cada empresa uma vez entre eles, e a lista da
// estação mostra o que os serviços gravaram.
#include "data/Concessao.h"
#include "data/CotaConsultasBanco.h"
#include "data/DmConexao.h"
#include "data/Empresas.h"
#include "integration/AmbienteServidor.h"
#include "workspace/ListaDocumentos.h"
#include "workspace/Varredura.h"
#include "workspace/VarreduraParalela.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <atomic>
#include <fstream>
#include <latch>
#include <map>
#include <set>
#include <sstream>
#include <thread>

namespace {

using namespace teste;

/// CNPJ da filial `n` da empresa da PKI de teste (mesma raiz, mesmo certificado).
std::string Filial(int n) {
    char base[13];
    std::snprintf(base, sizeof base, "11222333%04d", n);
    std::string c = base;
    for (const int tamanho : {12, 13}) {
        int soma = 0, peso = tamanho == 12 ? 5 : 6;
        for (int i = 0; i < tamanho; ++i) {
            soma += (c[static_cast<size_t>(i)] - '0') * peso;
            peso = peso == 2 ? 9 : peso - 1;
        }
        const int resto = soma % 11;
        c += static_cast<char>('0' + (resto < 2 ? 0 : 11 - resto));
    }
    return c;
}

class VarreduraServidor : public AmbienteServidor {
protected:
    void SetUp() override {
        AmbienteServidor::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ::setenv("XDG_CONFIG_HOME", (app / "xdg").c_str(), 1);
        std::unique_ptr<QProcess> criar(Processo(app, {QStringLiteral("banco"), QStringLiteral("criar")}));
        ASSERT_TRUE(criar->waitForFinished(60000));
        ASSERT_EQ(criar->exitCode(), 0) << criar->readAllStandardError().toStdString();
        dm = std::make_unique<quenvar::data::TdmConexao>(app);
        const QString erro = dm->DataModuleCreate();
        ASSERT_TRUE(erro.isEmpty()) << erro.toStdString();
    }
    void TearDown() override {
        dm.reset();
        AmbienteServidor::TearDown();
    }

    QProcess* Processo(const fs::path& pasta, const QStringList& args) {
        auto* p = new QProcess;
        auto ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((app / "xdg").string()));
        p->setProcessEnvironment(ambiente);
        p->start(QString::fromStdString((Binarios() / "bin" / "quenvar-cli").string()),
                 QStringList{QStringLiteral("--home"), QString::fromStdString(pasta.string())} + args);
        EXPECT_TRUE(p->waitForStarted());
        return p;
    }

    /// Pedidos de distribuição atendidos pelo simulador, por (consulta, CNPJ), e quantos 656.
    std::map<std::pair<std::string, std::string>, int> Pedidos(int* consumoIndevido) const {
        std::map<std::pair<std::string, std::string>, int> r;
        std::istringstream log(sim->Admin("GET", "log?desde=0").corpo);
        for (std::string linha; std::getline(log, linha);) {
            std::vector<std::string> c;
            std::istringstream cl(linha);
            for (std::string campo; std::getline(cl, campo, '\t');)
                c.push_back(campo);
            if (c.size() < 8 || c[2].find("Distribuicao") == std::string::npos)
                continue;
            ++r[{c[2].find("CTe") != std::string::npos ? "CT-e " + c[4] : "NF-e " + c[4], c[6]}];
            *consumoIndevido += c[7] == "656";
        }
        return r;
    }

    std::unique_ptr<quenvar::data::TdmConexao> dm;
};

TEST_F(VarreduraServidor, DoisComputadoresVarrendoAsMesmasEmpresasNoMesmoSegundoPedemUmaVezPorCNPJ) {
    Iniciar({"--threads", "8"});
    const std::string serie = Importar("empresa");
    constexpr int kEmpresas = 6;
    std::map<int, std::string> cnpjs;
    std::map<int, std::set<std::string>> chaves;
    for (int n = 1; n <= kEmpresas; ++n) {
        quenvar::data::TEmpresa e;
        e.CNPJ = QString::fromStdString(Filial(n));
        e.nome = QStringLiteral("Filial %1").arg(n);
        e.UF = QStringLiteral("SP");
        e.senha = QStringLiteral("1234");
        e.numserie = QString::fromStdString(serie);
        e.empresa = e.nome;
        const fs::path pasta = app / ("docs-" + Filial(n));
        fs::create_directories(pasta);
        e.pasta = QString::fromStdString(pasta.string());
        quenvar::data::IncluirEmpresa(*dm, e);
        cnpjs[n] = Filial(n);
        for (const auto& c : Gerar(8, 2, Filial(n)))
            chaves[n].insert(c);
    }
    const fs::path b = OutroComputador();

    // Os dois computadores (e, em cada um, NF-e e CT-e) começam juntos.
    std::vector<std::unique_ptr<QProcess>> processos;
    for (const fs::path& pasta : {app, b})
        for (const char* comando : {"buscar-nfe", "buscar-cte"})
            processos.emplace_back(Processo(pasta, {QString::fromLatin1(comando), QStringLiteral("--todas")}));
    for (auto& p : processos) {
        ASSERT_TRUE(p->waitForFinished(180000));
        const int codigo = p->exitCode();
        EXPECT_TRUE(codigo == 0 || codigo == 3) << codigo << p->readAllStandardError().toStdString();
    }

    int consumoIndevido = 0;
    const auto pedidos = Pedidos(&consumoIndevido);
    EXPECT_EQ(consumoIndevido, 0);
    for (const auto& [n, cnpj] : cnpjs) {
        EXPECT_EQ((pedidos.count({"NF-e distNSU", cnpj}) ? pedidos.at({"NF-e distNSU", cnpj}) : 0), 1) << cnpj;
        EXPECT_EQ((pedidos.count({"CT-e distNSU", cnpj}) ? pedidos.at({"CT-e distNSU", cnpj}) : 0), 1) << cnpj;
    }
    QSqlQuery q(dm->Conexao());
    ASSERT_TRUE(
        q.exec(QStringLiteral("select certificado, chaveNFe, count(*) from xml group by certificado, chaveNFe")));
    std::map<int, std::set<std::string>> gravadas;
    int duplicadas = 0;
    while (q.next()) {
        gravadas[q.value(0).toInt()].insert(q.value(1).toString().trimmed().toStdString());
        duplicadas += q.value(2).toInt() > 1;
    }
    EXPECT_EQ(duplicadas, 0);
    EXPECT_EQ(gravadas, chaves);
    ASSERT_TRUE(q.exec(QStringLiteral("select count(*) from concessao")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 0) << "cada passo devolveu a sua vez";
}

TEST_F(VarreduraServidor, DoisServicosEUmaEstacaoVarremCadaEmpresaUmaVezEntreEles) {
    Iniciar({"--threads", "8", "--latencia", "200"});
    const std::string serie = Importar("empresa");
    constexpr int kEmpresas = 6;
    std::map<int, std::string> cnpjs;
    std::map<int, std::set<std::string>> nfe, cte;
    for (int n = 1; n <= kEmpresas; ++n) {
        quenvar::data::TEmpresa e;
        e.CNPJ = QString::fromStdString(Filial(n));
        e.nome = e.empresa = QStringLiteral("Filial %1").arg(n);
        e.UF = QStringLiteral("SP");
        e.senha = QStringLiteral("1234");
        e.numserie = QString::fromStdString(serie);
        const fs::path pasta = app / ("docs-" + Filial(n));
        fs::create_directories(pasta);
        e.pasta = QString::fromStdString(pasta.string());
        quenvar::data::IncluirEmpresa(*dm, e);
        cnpjs[n] = Filial(n);
        for (const auto& c : Gerar(8, 2, Filial(n)))
            (c.substr(20, 2) == "57" ? cte : nfe)[n].insert(c);
    }
    // Dois servidores (duas pastas da aplicação, no mesmo banco), cada um com o seu servico.
    const fs::path b = OutroComputador();
    const fs::path c = app / "computador-c";
    fs::create_directories(c);
    for (const char* item : {"certificados", "certs", "Schemas", "FiscalNFeServicos.ini", "FiscalCTeServicos.ini"})
        fs::create_symlink(app / item, c / item);
    std::ofstream(c / "config.ini") << FServidor->SecaoConfig(kBanco);
    std::vector<std::unique_ptr<QProcess>> servicos;
    for (const fs::path& pasta : {b, c})
        servicos.emplace_back(
            Processo(pasta, {QStringLiteral("servico"), QStringLiteral("--paralelo"), QStringLiteral("2")}));

    // A estação, ao mesmo tempo, varre as empresas uma a uma como o tique da janela principal faz.
    QStringList avisos;
    quenvar::workspace::TDialogosColetados dialogos(avisos);
    quenvar::workspace::TVarreduraDFe estacao(*dm, dialogos);
    int executadosEstacao = 0;
    for (int n = 1; n <= kEmpresas; ++n)
        for (const bool ehCte : {false, true}) {
            const auto r = ehCte ? estacao.PassoCTe(n) : estacao.PassoNFe(n);
            executadosEstacao += r.executado;
        }

    // Espera os pedidos de todas as empresas (NF-e e CT-e) e encerra os serviços com SIGTERM.
    int consumoIndevido = 0;
    const auto todasPedidas = [&] {
        int indevido = 0;
        const auto pedidos = Pedidos(&indevido);
        for (const auto& [n, cnpj] : cnpjs)
            if (!pedidos.count({"NF-e distNSU", cnpj}) || !pedidos.count({"CT-e distNSU", cnpj}))
                return false;
        return true;
    };
    for (int i = 0; i < 600 && !todasPedidas(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // O passo em andamento termina e grava antes de o servico sair.
    std::vector<std::string> registros;
    for (auto& s : servicos) {
        s->terminate();
        ASSERT_TRUE(s->waitForFinished(60000));
        EXPECT_EQ(s->exitCode(), 0) << s->readAllStandardError().toStdString();
        registros.push_back(s->readAllStandardOutput().toStdString());
    }

    const auto pedidos = Pedidos(&consumoIndevido);
    EXPECT_EQ(consumoIndevido, 0);
    for (const auto& [n, cnpj] : cnpjs) {
        EXPECT_EQ((pedidos.count({"NF-e distNSU", cnpj}) ? pedidos.at({"NF-e distNSU", cnpj}) : 0), 1) << cnpj;
        EXPECT_EQ((pedidos.count({"CT-e distNSU", cnpj}) ? pedidos.at({"CT-e distNSU", cnpj}) : 0), 1) << cnpj;
    }
    // Quem varreu cada passo: os dois serviços e a estação somam um por empresa e tipo.
    int executadosServicos = 0;
    for (const auto& registro : registros) {
        std::istringstream linhas(registro);
        for (std::string l; std::getline(linhas, l);)
            executadosServicos += l.rfind("empresa=", 0) == 0 && l.find(" cStat=") != std::string::npos;
    }
    EXPECT_EQ(executadosServicos + executadosEstacao, 2 * kEmpresas) << registros[0] << registros[1];
    RecordProperty("passos_estacao", executadosEstacao);
    RecordProperty("passos_servicos", executadosServicos);

    // Cada documento uma vez no banco, e a lista da estação mostra o que os serviços gravaram.
    QSqlQuery q(dm->Conexao());
    ASSERT_TRUE(q.exec(QStringLiteral("select count(*) from (select certificado, chaveNFe from xml group by "
                                      "certificado, chaveNFe having count(*) > 1)")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 0);
    for (int n = 1; n <= kEmpresas; ++n)
        for (const bool ehCte : {false, true}) {
            auto& lista = ehCte ? dm->FDQueryXMLCTe() : dm->FDQueryXML();
            if (ehCte)
                quenvar::workspace::AtualizarListaCTe(lista, n, {});
            else
                quenvar::workspace::AtualizarListaNFe(lista, n, {});
            lista.BuscarTodas();
            std::set<std::string> mostradas;
            for (int i = 0; i < lista.rowCount(); ++i)
                mostradas.insert(lista.Valor(i, QStringLiteral("CHAVENFE")).toString().trimmed().toStdString());
            EXPECT_EQ(mostradas, (ehCte ? cte : nfe)[n]) << "empresa " << n << (ehCte ? " CT-e" : " NF-e");
        }
    ASSERT_TRUE(q.exec(QStringLiteral("select count(*) from concessao")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 0) << "cada passo devolveu a sua vez";
}

TEST_F(VarreduraServidor, VezECotaDisputadasPorDuasConexoesAoMesmoTempo) {
    const auto agora = [] { return QDateTime(QDate(2026, 12, 15), QTime(9, 0)); };
    // Duas conexões (dois computadores) tentam tomar a mesma vez ao mesmo tempo, muitas vezes.
    std::atomic<int> tomadas{0}, cotas{0};
    std::atomic<bool> falhou{false};
    std::latch fim(2);
    const auto computador = [&](int n) {
        const QString nome = QStringLiteral("computador-%1").arg(n);
        {
            QSqlDatabase banco = QSqlDatabase::cloneDatabase(dm->Conexao().connectionName(), nome);
            banco.setPassword(QString::fromStdString(FServidor->Senha()));
            if (!banco.open()) {
                falhou = true;
                fim.count_down();
                return;
            }
            // As vezes tomadas ficam com o dono até os dois terminarem (senão uma devolvida seria
            // tomada pelo outro, como deve ser).
            std::vector<std::unique_ptr<quenvar::data::TConcessao>> vezes;
            try {
                for (int i = 0; i < 20; ++i) {
                    vezes.push_back(std::make_unique<quenvar::data::TConcessao>(
                        banco, QStringLiteral("teste:%1").arg(i), 600, agora, nome));
                    tomadas += vezes.back()->Tomar();
                }
                quenvar::data::TCotaConsultasBanco cota(banco, 20, agora);
                for (int i = 0; i < 15; ++i)
                    cotas += cota.Reservar(QStringLiteral("11222333000181"));
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
                falhou = true;
            }
            fim.arrive_and_wait();
        }
        QSqlDatabase::removeDatabase(nome);
    };
    std::thread a(computador, 1), b(computador, 2);
    a.join();
    b.join();
    ASSERT_FALSE(falhou);
    EXPECT_EQ(tomadas.load(), 20) << "cada vez ficou com um só dos dois";
    EXPECT_EQ(cotas.load(), 20) << "as 20 consultas da hora foram divididas, não dobradas";
}

} // namespace
