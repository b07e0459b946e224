// SPDX-License-Identifier: Apache-2.0
// Um dia inteiro de cron em poucos minutos: três empresas, documentos NF-e e CT-e chegando ao
// sefaz-simulador (com as regras de consumo) ao longo das horas, e a cada hora simulada um
// `buscar-nfe --todas` e um `buscar-cte --todas` do quenvar-cli com o relógio movido (libfaketime),
// com falhas do banco ao acaso (gravação do NSU e de documentos recusadas pelo banco) e processos
// mortos com SIGKILL em momentos ao acaso (menos enquanto uma resposta está no fio, o único instante
// que nenhum programa cobre: a autoridade seguiu em frente e a resposta nunca chegou). No fim: cada documento gravado
// uma vez só, os arquivos batem com as linhas, nada retido nem rejeitado, e o simulador não deu nenhum 656.
#include "data/DmConexao.h"
#include "data/PastaInicial.h"
#include "integration/Ambiente.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSqlQuery>
#include <QThread>
#include <fstream>
#include <map>
#include <random>
#include <set>

namespace {

using namespace teste;

constexpr const char* kFilial = "11222333000262"; // filial da empresa: mesmo certificado

struct Empresa {
    std::string cnpj, certificado;
    int novasNFe, novosCTe; // por hora simulada
    std::set<std::string> nfe, cte;
};

class VarreduraLonga : public AmbienteSimulador {
protected:
    void SetUp() override {
        AmbienteSimulador::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // A biblioteca do faketime vai direto no processo (o programa faketime roda o comando num
        // processo filho, e o SIGKILL do teste pegaria só o pai).
        for (const char* caminho :
             {"/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1",
              "/usr/lib/aarch64-linux-gnu/faketime/libfaketimeMT.so.1", "/usr/lib/faketime/libfaketimeMT.so.1"})
            if (fs::exists(caminho))
                FFaketime = QString::fromLatin1(caminho);
        if (FFaketime.isEmpty())
            GTEST_SKIP() << "libfaketime não instalada (pacote faketime, scripts/pacotes-debian.txt)";
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char nome[] = "teste";
            static char* argv[] = {nome, nullptr};
            static QCoreApplication aplicacao(argc, argv);
        }
        ::setenv("XDG_CONFIG_HOME", (app / "xdg").c_str(), 1);
        fs::create_directory_symlink(EsquemasNFe() / "Schemas", app / "Schemas");
        quenvar::data::PrepararPastaAplicacao(app);
    }

    /// Roda o quenvar-cli com o relógio `deslocamento` segundos à frente. Com `matarApos` (ms), mata
    /// o processo com SIGKILL nesse momento; com `matarNaResposta`, logo que ele guarda uma resposta.
    int Cli(const QStringList& argumentos, qint64 deslocamento, int matarApos = -1, bool matarNaResposta = false,
            const QByteArray& entrada = {}) {
        QProcess p;
        auto ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((app / "xdg").string()));
        ambiente.insert(QStringLiteral("LD_PRELOAD"), FFaketime);
        ambiente.insert(QStringLiteral("FAKETIME"), QStringLiteral("+%1s").arg(deslocamento));
        p.setProcessEnvironment(ambiente);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QString::fromStdString((Binarios() / "bin" / "quenvar-cli").string()),
                QStringList{QStringLiteral("--home"), QString::fromStdString(app.string())} + argumentos);
        if (!p.waitForStarted())
            return -1;
        if (!entrada.isEmpty()) {
            p.write(entrada);
            p.closeWriteChannel();
        }
        const fs::path recuperacao = app / "recuperacao";
        QElapsedTimer relogio;
        relogio.start();
        while (!p.waitForFinished(2)) {
            bool guardou = false;
            if (fs::is_directory(recuperacao))
                for (const auto& e : fs::directory_iterator(recuperacao))
                    guardou |= e.path().extension() == ".resposta";
            // Uma morte enquanto a resposta está no fio é a única que nenhum programa cobre (a
            // autoridade entregou, o processo nunca recebeu): a morte sorteada espera a conversa com o
            // simulador acabar ou a resposta ficar guardada.
            bool matar = matarApos >= 0 && relogio.elapsed() >= matarApos &&
                         (guardou || !ConversandoComSimulador(static_cast<pid_t>(p.processId())));
            matar |= matarNaResposta && guardou;
            if (matar) {
                p.kill();
                p.waitForFinished();
                ++mortos;
                return -9;
            }
            if (relogio.elapsed() > 120000) {
                p.kill();
                p.waitForFinished();
                ADD_FAILURE() << "quenvar-cli não terminou em 2 minutos";
                return -1;
            }
        }
        p.readAllStandardOutput();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    /// O processo tem uma conexão TCP aberta com o simulador (pelos sockets em /proc).
    bool ConversandoComSimulador(pid_t pid) const {
        std::set<std::string> inodes;
        std::error_code ec;
        for (fs::directory_iterator it(fs::path("/proc") / std::to_string(pid) / "fd", ec), fim; !ec && it != fim;
             it.increment(ec)) {
            const std::string alvo = fs::read_symlink(it->path(), ec).string();
            if (!ec && alvo.starts_with("socket:["))
                inodes.insert(alvo.substr(8, alvo.size() - 9));
        }
        char porta[8];
        std::snprintf(porta, sizeof porta, ":%04X", static_cast<unsigned>(sim->Porta()));
        for (const char* tabela : {"/proc/net/tcp", "/proc/net/tcp6"}) {
            std::ifstream in(tabela);
            std::string linha;
            std::getline(in, linha);
            while (std::getline(in, linha)) {
                std::istringstream campos(linha);
                std::string sl, local, remoto, estado, filas, tempo, retransmissoes, uid, timeout, inode;
                campos >> sl >> local >> remoto >> estado >> filas >> tempo >> retransmissoes >> uid >> timeout >>
                    inode;
                if (remoto.ends_with(porta) && inodes.count(inode))
                    return true;
            }
        }
        return false;
    }

    /// Comandos no banco entre duas execuções (o banco embarcado é de um processo por vez).
    void Banco(const std::function<void(QSqlQuery&)>& f) {
        quenvar::data::TdmConexao dm(app);
        const QString erro = dm.DataModuleCreate();
        ASSERT_TRUE(erro.isEmpty()) << erro.toStdString();
        QSqlQuery q(dm.Conexao());
        f(q);
    }

    void Gerar(Empresa& e, int nfe, int cte) {
        std::istringstream in(sim->Admin("POST", "gerar?cancelamentos=0&cnpj=" + e.cnpj +
                                                     "&nfe=" + std::to_string(nfe) + "&cte=" + std::to_string(cte))
                                  .corpo);
        for (std::string l; std::getline(in, l);)
            if (l.size() == 44)
                (l.substr(20, 2) == "57" ? e.cte : e.nfe).insert(l);
    }

    size_t Respostas(const std::string& cStat, size_t* total = nullptr) const {
        std::istringstream log(sim->Admin("GET", "log?desde=0").corpo);
        size_t n = 0;
        for (std::string linha; std::getline(log, linha);) {
            std::vector<std::string> campos;
            std::istringstream cl(linha);
            for (std::string c; std::getline(cl, c, '\t');)
                campos.push_back(c);
            if (campos.size() > 7 && campos[2].find("Distribuicao") != std::string::npos) {
                n += campos[7] == cStat;
                if (total)
                    ++*total;
            }
        }
        return n;
    }

    QString FFaketime;
    int mortos = 0;
};

TEST_F(VarreduraLonga, UmDiaDeCronComFalhasDoBancoEProcessosMortosSemPerdaNem656) {
    Iniciar({"--threads", "4"});
    std::vector<Empresa> empresas{
        {kEmpresa, "empresa", 4, 2, {}, {}}, {kEmpresa2, "empresa2", 3, 1, {}, {}}, {kFilial, "empresa", 2, 1, {}, {}}};
    // A empresa começa com uma fila maior que uma resposta (50 documentos).
    Gerar(empresas[0], 70, 6);
    Gerar(empresas[1], 20, 3);
    Gerar(empresas[2], 10, 0);
    for (size_t i = 0; i < empresas.size(); ++i) {
        auto& e = empresas[i];
        fs::create_directories(app / ("docs-" + e.cnpj));
        ASSERT_EQ(Cli({QStringLiteral("empresa"), QStringLiteral("adicionar"), QStringLiteral("--cnpj"),
                       QString::fromStdString(e.cnpj), QStringLiteral("--nome"), QStringLiteral("Empresa %1").arg(i),
                       QStringLiteral("--uf"), QStringLiteral("SP"), QStringLiteral("--serie"),
                       QString::fromStdString(Importar(e.certificado)), QStringLiteral("--pasta"),
                       QString::fromStdString((app / ("docs-" + e.cnpj)).string())},
                      0, -1, false, "1234\n"),
                  0);
    }
    // Falhas do banco ao acaso: às vezes a troca do NSU (a transação inteira cai), às vezes um
    // documento (fica retido e é pedido de novo por NSU).
    Banco([](QSqlQuery& q) {
        ASSERT_TRUE(q.exec(QStringLiteral("create exception e_acaso 'falha do banco ao acaso (teste)'")));
        ASSERT_TRUE(q.exec(QStringLiteral(
            "create trigger t_acaso_nsu for certificado before update as begin "
            "if ((new.ultimonsu <> old.ultimonsu or new.ultimonsucte <> old.ultimonsucte) and rand() < 0.15) then "
            "exception e_acaso; end")));
        ASSERT_TRUE(q.exec(QStringLiteral("create trigger t_acaso_doc for xml before insert as begin "
                                          "if (rand() < 0.03) then exception e_acaso; end")));
    });

    std::mt19937 acaso(20261215);
    std::map<int, int> codigos;
    qint64 deslocamento = 0;
    const auto rodada = [&](bool comFalhas) {
        for (const char* comando : {"buscar-nfe", "buscar-cte"}) {
            // Um trabalhador só: o processo é morto logo depois de guardar uma resposta, e com vários
            // trabalhadores a morte pegaria as respostas ainda a caminho dos outros (o intervalo que
            // nenhum cliente cobre), não a gravação que este teste confere.
            const QStringList args{QString::fromLatin1(comando), QStringLiteral("--todas"),
                                   QStringLiteral("--paralelo"), QStringLiteral("1")};
            const int sorteio = static_cast<int>(acaso() % 10);
            int codigo = 0;
            if (comFalhas && sorteio < 2)
                codigo = Cli(args, deslocamento, static_cast<int>(150 + acaso() % 1500));
            else if (comFalhas && sorteio < 4)
                codigo = Cli(args, deslocamento, -1, true);
            else
                codigo = Cli(args, deslocamento);
            ++codigos[codigo];
            if (codigo == -9) // o cron roda de novo no minuto seguinte
                ++codigos[Cli(args, deslocamento + 60)];
        }
    };
    for (int hora = 0; hora < 24; ++hora) {
        if (hora > 0) {
            for (auto& e : empresas)
                Gerar(e, e.novasNFe, e.novosCTe);
            deslocamento += 3600;
            ASSERT_EQ(sim->Admin("POST", "relogio?avancar=3600").status, 200);
        }
        rodada(true);
        if (HasFatalFailure())
            return;
    }
    // O banco volta a ficar bom; algumas horas de cron terminam o que ficou retido.
    Banco([](QSqlQuery& q) {
        ASSERT_TRUE(q.exec(QStringLiteral("drop trigger t_acaso_nsu")));
        ASSERT_TRUE(q.exec(QStringLiteral("drop trigger t_acaso_doc")));
    });
    for (int hora = 0; hora < 8; ++hora) {
        deslocamento += 3600;
        ASSERT_EQ(sim->Admin("POST", "relogio?avancar=3600").status, 200);
        rodada(false);
        int retidos = 0;
        Banco([&](QSqlQuery& q) {
            ASSERT_TRUE(q.exec(QStringLiteral("select count(*) from nsu_retido")));
            q.next();
            retidos = q.value(0).toInt();
        });
        if (retidos == 0 && !fs::exists(app / "recuperacao") && hora >= 1)
            break;
        if (retidos == 0 && fs::is_empty(app / "recuperacao") && hora >= 1)
            break;
    }

    size_t esperadosNFe = 0, esperadosCTe = 0, linhas = 0, duplicadas = 0, faltando = 0, sobrando = 0;
    size_t arquivosCTe = 0, semArquivo = 0, arquivosSemLinha = 0, provisorios = 0, retidos = 0, rejeitados = 0;
    Banco([&](QSqlQuery& q) {
        for (size_t i = 0; i < empresas.size(); ++i) {
            const auto& e = empresas[i];
            const int id = static_cast<int>(i) + 1;
            esperadosNFe += e.nfe.size();
            esperadosCTe += e.cte.size();
            std::map<std::string, int> vistas;
            std::map<std::string, std::string> situacao;
            q.prepare(QStringLiteral("select chaveNFe, situacao from xml where certificado = :p"));
            q.bindValue(QStringLiteral(":p"), id);
            ASSERT_TRUE(q.exec());
            while (q.next()) {
                const std::string chave = q.value(0).toString().trimmed().toStdString();
                ++vistas[chave];
                situacao[chave] = q.value(1).toString().trimmed().toStdString();
                ++linhas;
            }
            for (const auto& [chave, n] : vistas) {
                duplicadas += n > 1;
                sobrando += !e.nfe.count(chave) && !e.cte.count(chave);
            }
            for (const auto* conjunto : {&e.nfe, &e.cte})
                for (const auto& chave : *conjunto)
                    faltando += !vistas.count(chave);
            const fs::path pasta = app / ("docs-" + e.cnpj);
            for (const auto& arq : fs::directory_iterator(pasta)) {
                const std::string nome = arq.path().filename().string();
                if (nome.starts_with(".")) {
                    ++provisorios;
                    continue;
                }
                const std::string chave = nome.substr(0, 44);
                arquivosCTe += nome.ends_with("-cte.xml");
                arquivosSemLinha += !vistas.count(chave) || situacao[chave] != "M";
            }
            for (const auto& chave : e.cte)
                semArquivo += !fs::exists(pasta / (chave + "-cte.xml")) || situacao[chave] != "M";
        }
        ASSERT_TRUE(q.exec(QStringLiteral("select count(*), coalesce(sum(rejeitado), 0) from nsu_retido")));
        q.next();
        retidos = q.value(0).toULongLong();
        rejeitados = q.value(1).toULongLong();
    });
    size_t pedidos = 0;
    const size_t consumoIndevido = Respostas("656", &pedidos);
    std::cout << "[ dia simulado ] NF-e=" << esperadosNFe << " CT-e=" << esperadosCTe << " linhas=" << linhas
              << " pedidos=" << pedidos << " mortos=" << mortos << " saida0=" << codigos[0] << " saida1=" << codigos[1]
              << " saida3=" << codigos[3] << " saida4=" << codigos[4] << " 656=" << consumoIndevido
              << " arquivosCTe=" << arquivosCTe << '\n';
    EXPECT_EQ(linhas, esperadosNFe + esperadosCTe);
    EXPECT_EQ(duplicadas, 0u);
    EXPECT_EQ(faltando, 0u);
    EXPECT_EQ(sobrando, 0u);
    EXPECT_EQ(arquivosCTe, esperadosCTe);
    EXPECT_EQ(semArquivo, 0u);
    EXPECT_EQ(arquivosSemLinha, 0u);
    EXPECT_EQ(provisorios, 0u);
    EXPECT_EQ(retidos, 0u);
    EXPECT_EQ(rejeitados, 0u);
    EXPECT_EQ(consumoIndevido, 0u);
    EXPECT_GT(mortos, 0);
    EXPECT_GT(codigos[1], 0) << "falhas do banco aconteceram";
}

} // namespace
