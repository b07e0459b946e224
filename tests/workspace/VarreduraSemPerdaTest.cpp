// SPDX-License-Identifier: Apache-2.0
// Varreduras que não perdem documento nem provocam 656, contra o sefaz-simulador com as regras de
// consumo e o banco embarcado: a resposta guardada antes da transação e gravada pelo passo seguinte,
// a regra da hora dos dois tipos, a fila dos NSU retidos com os Rejeitados, o arquivo do CT-e que
// não foi salvo em "Docs", as sobras de um passo interrompido, a vez de um só varredor por empresa,
// a cota de consultas no banco e outro sistema consultando o mesmo CNPJ.
#include "AmbienteVarredura.h"
#include "data/Concessao.h"
#include "data/CotaConsultasBanco.h"
#include "data/ErroBanco.h"
#include "workspace/ArquivosDocumentos.h"
#include "workspace/RespostaGuardada.h"

#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace teste;
using quenvar::workspace::TVarreduraDFe;

class VarreduraSemPerda : public AmbienteVarredura {
protected:
    /// Quantas respostas da distribuição o simulador deu com este cStat.
    size_t Respostas(const std::string& cStat) const {
        std::istringstream log(sim->Admin("GET", "log?desde=0").corpo);
        size_t n = 0;
        for (std::string linha; std::getline(log, linha);) {
            std::vector<std::string> campos;
            std::istringstream cl(linha);
            for (std::string c; std::getline(cl, c, '\t');)
                campos.push_back(c);
            n += campos.size() > 7 && campos[2].find("Distribuicao") != std::string::npos && campos[7] == cStat;
        }
        return n;
    }
    /// Os dois relógios (o do programa e o do simulador) andam juntos.
    void Avancar(int segundos) {
        relogio.agora = relogio.agora.addSecs(segundos);
        ASSERT_EQ(sim->Admin("POST", "relogio?avancar=" + std::to_string(segundos)).status, 200);
    }
    std::vector<fs::path> Guardadas(int id, bool cte = false) const {
        return quenvar::workspace::RespostasGuardadas(quenvar::workspace::PastaRespostasGuardadas(app), id, cte);
    }
    /// Falha de banco no meio da gravação (como um servidor que cai): a troca do NSU da empresa é
    /// recusada, e com ela a transação inteira.
    void DerrubarGravacaoDoNSU() {
        Comando(QStringLiteral("create exception e_queda 'queda do banco simulada pelo teste'"));
        Comando(QStringLiteral("create trigger t_queda for certificado before update as begin "
                               "if (new.ultimonsu <> old.ultimonsu or new.ultimonsucte <> old.ultimonsucte) then "
                               "exception e_queda; end"));
    }
    size_t ArquivosNaPasta(const std::string& cnpj, const std::string& fim) const {
        size_t n = 0;
        for (const auto& e : fs::directory_iterator(PastaEmpresa(cnpj)))
            n += e.path().filename().string().ends_with(fim);
        return n;
    }
};

TEST_F(VarreduraSemPerda, TransacaoQueFalhaDeixaARespostaGuardadaEOProximoPassoAGravaSemPedirDeNovo) {
    Iniciar({"--gerar", "5", "--cnpj", kEmpresa, "--cancelamentos", "0"});
    const int id = CadastrarEmpresa(kEmpresa);
    DerrubarGravacaoDoNSU();

    const auto r = varredura->PassoNFe(id);
    EXPECT_TRUE(r.respondeu);
    EXPECT_TRUE(r.erroLocal);
    EXPECT_EQ(Inteiro("select count(*) from xml"), 0);
    EXPECT_EQ(Texto("select ultimonsu from certificado"), QStringLiteral("0"));
    ASSERT_EQ(Guardadas(id).size(), 1u) << "a resposta ficou guardada em disco";
    ASSERT_FALSE(dialogos.mostrados.empty());
    EXPECT_TRUE(dialogos.mostrados.back().texto.contains(QStringLiteral("queda do banco simulada")))
        << dialogos.mostrados.back().texto.toStdString();
    EXPECT_TRUE(dialogos.mostrados.back().texto.contains(QStringLiteral("ficou guardada")));

    // O banco volta; dez minutos depois o passo grava a resposta guardada antes de tudo. Ela chegou
    // ao fim da fila (ultNSU = maxNSU): a hora fica marcada e nada é pedido de novo.
    Comando(QStringLiteral("drop trigger t_queda"));
    dialogos.mostrados.clear();
    relogio.agora = relogio.agora.addSecs(600);
    const size_t pedidos = RequisicoesRegistradas();
    const auto r2 = varredura->PassoNFe(id);
    EXPECT_EQ(r2.recuperadas, 1);
    EXPECT_FALSE(r2.executado) << "a resposta gravada marcou a hora";
    EXPECT_EQ(RequisicoesRegistradas(), pedidos);
    EXPECT_EQ(Inteiro("select count(*) from xml"), 5);
    EXPECT_EQ(Inteiro("select count(distinct chaveNFe) from xml"), 5);
    EXPECT_EQ(Texto("select ultimonsu from certificado"), QStringLiteral("5"));
    // As datas da autorização (guardada com a resposta) e do resumo vão com as linhas.
    EXPECT_EQ(Inteiro("select count(*) from xml where dataautorizacao is null or dataresumo is null"), 0);
    EXPECT_TRUE(Guardadas(id).empty());
    EXPECT_TRUE(dialogos.mostrados.empty()) << dialogos.Textos().join(QLatin1Char('|')).toStdString();

    // Uma hora depois: o pedido segue do NSU 5, sem 656.
    Avancar(3600);
    const auto r3 = varredura->PassoNFe(id);
    EXPECT_EQ(r3.cStat, 137);
    EXPECT_EQ(Inteiro("select count(*) from xml"), 5);
    EXPECT_EQ(Respostas("656"), 0u);
}

TEST_F(VarreduraSemPerda, RespostaGuardadaCortadaNoMeioGravaOQueTemERetemORestoParaPedirPorNSU) {
    Iniciar({"--gerar", "5", "--cnpj", kEmpresa, "--cancelamentos", "0"});
    const int id = CadastrarEmpresa(kEmpresa);
    DerrubarGravacaoDoNSU();
    varredura->PassoNFe(id);
    const auto guardadas = Guardadas(id);
    ASSERT_EQ(guardadas.size(), 1u);
    // Cabeçalho, dois documentos e metade do terceiro: o resto do arquivo se perdeu.
    std::string texto = LerTexto(guardadas[0]);
    size_t corte = 0;
    for (int linha = 0; linha < 3; ++linha)
        corte = texto.find('\n', corte) + 1;
    texto.resize(corte + 30);
    std::ofstream(guardadas[0], std::ios::trunc) << texto;

    Comando(QStringLiteral("drop trigger t_queda"));
    dialogos.mostrados.clear();
    const auto r = varredura->PassoNFe(id);
    EXPECT_EQ(r.recuperadas, 1);
    EXPECT_EQ(Inteiro("select count(*) from xml"), 2);
    EXPECT_EQ(Texto("select ultimonsu from certificado"), QStringLiteral("5"));
    EXPECT_EQ(Texto("select list(nsu) from (select nsu from nsu_retido order by nsu)"), QStringLiteral("3,4,5"));
    EXPECT_TRUE(dialogos.Textos().join(QLatin1Char('|')).contains(QStringLiteral("estava cortada no meio")))
        << dialogos.Textos().join(QLatin1Char('|')).toStdString();

    // Os passos seguintes pedem os três NSU um a um (dentro da cota) e nada fica faltando.
    Avancar(3600);
    const auto r2 = varredura->PassoNFe(id);
    EXPECT_EQ(r2.inseridos, 3);
    EXPECT_EQ(Inteiro("select count(*) from xml"), 5);
    EXPECT_EQ(Inteiro("select count(distinct chaveNFe) from xml"), 5);
    EXPECT_EQ(Inteiro("select count(*) from nsu_retido"), 0);
    // Os pedidos por NSU também: sem a data da autorização os prazos de manifestação não saem.
    EXPECT_EQ(Inteiro("select count(*) from xml where dataautorizacao is null or dataresumo is null"), 0);
    EXPECT_EQ(Respostas("656"), 0u);
}

TEST_F(VarreduraSemPerda, UmaRespostaGuardadaIlegivelFicaDeLadoComMensagemEOPassoSegue) {
    Iniciar({"--gerar", "2", "--cnpj", kEmpresa, "--cancelamentos", "0"});
    const int id = CadastrarEmpresa(kEmpresa);
    const fs::path pasta = quenvar::workspace::PastaRespostasGuardadas(app);
    fs::create_directories(pasta);
    std::ofstream(pasta / ("nfe-" + std::to_string(id) + "-00000000000001-1-000001.resposta")) << "{\"empre";
    const auto r = varredura->PassoNFe(id);
    EXPECT_EQ(r.cStat, 138);
    EXPECT_EQ(Inteiro("select count(*) from xml"), 2);
    EXPECT_TRUE(Guardadas(id).empty());
    EXPECT_TRUE(fs::exists(pasta / "deixadas"));
    EXPECT_TRUE(dialogos.Textos().join(QLatin1Char('|')).contains(QStringLiteral("posto de lado")))
        << dialogos.Textos().join(QLatin1Char('|')).toStdString();
}

TEST_F(VarreduraSemPerda, EmpresaExcluidaComRespostaGuardadaNadaGravadoEArquivoPostoDeLado) {
    Iniciar({"--gerar", "3", "--cnpj", kEmpresa, "--cancelamentos", "0"});
    const int id = CadastrarEmpresa(kEmpresa);
    DerrubarGravacaoDoNSU();
    EXPECT_TRUE(varredura->PassoNFe(id).erroLocal);
    ASSERT_EQ(Guardadas(id).size(), 1u);
    Comando(QStringLiteral("drop trigger t_queda"));
    Comando(QStringLiteral("delete from certificado where id = %1").arg(id));
    dialogos.mostrados.clear();
    EXPECT_THROW(varredura->PassoNFe(id), quenvar::data::TErroBanco);
    EXPECT_TRUE(Guardadas(id).empty());
    EXPECT_EQ(Inteiro("select count(*) from xml"), 0);
    EXPECT_TRUE(dialogos.Textos().join(QLatin1Char('|')).contains(QStringLiteral("não existe mais")))
        << dialogos.Textos().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(std::distance(fs::directory_iterator(quenvar::workspace::PastaRespostasGuardadas(app) / "deixadas"),
                            fs::directory_iterator()),
              1);
}

struct CasoHora {
    bool cte;
    int documentos;
    int cStat;
};

class RegraDaHora : public VarreduraSemPerda, public ::testing::WithParamInterface<CasoHora> {};

TEST_P(RegraDaHora, RespostaQueChegaAoFimMarcaAHoraEOPassoSeguinteNaoPedeDentroDela) {
    const auto caso = GetParam();
    if (caso.cte && EsquemasCTe().empty())
        GTEST_SKIP() << "esquemas do CT-e ausentes";
    Iniciar({"--gerar", caso.cte ? "0" : std::to_string(caso.documentos), "--gerar-cte",
             caso.cte ? std::to_string(caso.documentos) : "0", "--cnpj", kEmpresa, "--cancelamentos", "0"});
    const int id = CadastrarEmpresa(kEmpresa);
    const QDateTime t0 = relogio.agora;
    const auto passo = [&] { return caso.cte ? varredura->PassoCTe(id) : varredura->PassoNFe(id); };
    const auto r = passo();
    EXPECT_EQ(r.cStat, caso.cStat);
    EXPECT_EQ(Valor(caso.cte ? QStringLiteral("select ultimaconsultacte from certificado")
                             : QStringLiteral("select ultimaconsulta from certificado"))
                  .toDateTime(),
              t0);
    if (!caso.cte) {
        ASSERT_TRUE(varredura->ProximaConsulta(id).has_value()) << "a barra de status não diz \"agora\"";
        EXPECT_EQ(*varredura->ProximaConsulta(id), t0.addSecs(3600));
    }
    const size_t pedidos = RequisicoesRegistradas();
    Avancar(59 * 60);
    EXPECT_FALSE(passo().executado);
    EXPECT_EQ(RequisicoesRegistradas(), pedidos);
    Avancar(60);
    EXPECT_TRUE(passo().executado);
    EXPECT_EQ(Respostas("656"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Casos, RegraDaHora,
                         ::testing::Values(CasoHora{false, 0, 137}, CasoHora{false, 3, 138}, CasoHora{true, 0, 137},
                                           CasoHora{true, 3, 138}));

TEST_F(VarreduraSemPerda, CTeCujoArquivoNaoFoiSalvoEmDocsVaiParaAPastaComAMarcaM) {
    if (EsquemasCTe().empty())
        GTEST_SKIP() << "esquemas do CT-e ausentes";
    Iniciar({});
    const auto chaves = Gerar(0, 2);
    ASSERT_EQ(chaves.size(), 2u);
    const int id = CadastrarEmpresa(kEmpresa);
    // O componente não consegue salvar os dois CT-e em "Docs" (o caminho aponta para uma pasta que
    // não existe): eles chegam, mas nenhum arquivo fica lá.
    fs::create_directories(app / "Docs");
    for (const auto& chave : chaves)
        fs::create_symlink(app / "nao-existe" / "x.xml", app / "Docs" / (chave + "-cte.xml"));
    const auto r = varredura->PassoCTe(id);
    EXPECT_EQ(r.inseridos, 2);
    EXPECT_EQ(r.colocados, 2);
    EXPECT_EQ(Inteiro("select count(*) from xml where situacao = 'M'"), 2);
    EXPECT_EQ(ArquivosNaPasta(kEmpresa, "-cte.xml"), 2u);
    EXPECT_EQ(Inteiro("select count(*) from nsu_retido"), 0);
}

TEST_F(VarreduraSemPerda, SobrasDeUmPassoInterrompidoSaoApagadasOuAdotadasConformeALinha) {
    if (EsquemasCTe().empty())
        GTEST_SKIP() << "esquemas do CT-e ausentes";
    Iniciar({"--gerar", "0", "--gerar-cte", "2", "--cnpj", kEmpresa});
    const int id = CadastrarEmpresa(kEmpresa);
    varredura->PassoCTe(id);
    ASSERT_EQ(ArquivosNaPasta(kEmpresa, "-cte.xml"), 2u);
    const QString chave = Texto("select first 1 chaveNFe from xml order by id");
    const fs::path final = PastaEmpresa(kEmpresa) / (chave.toStdString() + "-cte.xml");
    // Linha confirmada "M" e arquivo ainda com o nome provisório (morto entre a confirmação e a troca
    // de nome): adotado. Provisório de um documento sem linha (morto antes da confirmação): apagado.
    fs::rename(final, quenvar::workspace::NomeProvisorio(final, id));
    const fs::path orfao =
        quenvar::workspace::NomeProvisorio(PastaEmpresa(kEmpresa) / (std::string(44, '3') + "-cte.xml"), id);
    std::ofstream(orfao) << "<cteProc/>";
    const fs::path deOutra = quenvar::workspace::NomeProvisorio(PastaEmpresa(kEmpresa) / "x-cte.xml", id + 1);
    std::ofstream(deOutra) << "<cteProc/>";

    relogio.agora = relogio.agora.addSecs(3600);
    varredura->PassoCTe(id);
    EXPECT_TRUE(fs::exists(final));
    EXPECT_FALSE(fs::exists(orfao));
    EXPECT_TRUE(fs::exists(deOutra)) << "as sobras de outra empresa são da vez dela";
    EXPECT_EQ(ArquivosNaPasta(kEmpresa, "-cte.xml"), 2u);
}

TEST_F(VarreduraSemPerda, NSURetidoQueSempreFalhaNaoSeguraOsOutrosEVaiParaOsRejeitados) {
    Iniciar({"--gerar", "8", "--cnpj", kEmpresa, "--cancelamentos", "0"});
    const int id = CadastrarEmpresa(kEmpresa);
    Comando(QStringLiteral("create table recusa (num varchar(9))"));
    Comando(QStringLiteral("create exception e_recusa 'linha recusada pelo teste'"));
    Comando(QStringLiteral("create trigger t_recusa for xml before insert as begin "
                           "if (exists(select 1 from recusa where num = new.numNFe)) then exception e_recusa; end"));
    for (const char* n : {"000000001", "000000002", "000000003", "000000004", "000000005"})
        Comando(QStringLiteral("insert into recusa values ('%1')").arg(QLatin1String(n)));
    varredura->PassoNFe(id);
    EXPECT_EQ(Inteiro("select count(*) from xml"), 3);
    EXPECT_EQ(Inteiro("select count(*) from nsu_retido"), 5);
    // O motivo de 4 e 5 passa; 1, 2 e 3 nunca entram.
    Comando(QStringLiteral("delete from recusa where num in ('000000004', '000000005')"));

    for (int passo = 0; passo < 4; ++passo) {
        Avancar(3600);
        varredura->PassoNFe(id);
    }
    EXPECT_EQ(Inteiro("select count(*) from xml where numNFe in ('000000004', '000000005')"), 2)
        << "os NSU atrás dos que sempre falham foram pedidos";
    EXPECT_EQ(Inteiro("select count(*) from xml"), 5);
    EXPECT_EQ(Inteiro("select count(*) from nsu_retido where rejeitado = 1"), 3);
    EXPECT_EQ(Inteiro("select count(*) from nsu_retido"), 3);
    EXPECT_EQ(Inteiro("select min(tentativas) from nsu_retido"), TVarreduraDFe::TentativasRetido);
    EXPECT_TRUE(Texto("select first 1 motivo from nsu_retido").contains(QStringLiteral("linha recusada pelo teste")));
    EXPECT_TRUE(dialogos.Textos().join(QLatin1Char('|')).contains(QStringLiteral("foi para os Rejeitados")));

    // Rejeitados saem da fila: o passo seguinte não gasta consultas com eles.
    Avancar(3600);
    const auto r = varredura->PassoNFe(id);
    EXPECT_EQ(r.pedidos, 1);
    EXPECT_EQ(Respostas("656"), 0u);
}

TEST_F(VarreduraSemPerda, OutroSistemaQueConsomeOMesmoCNPJ) {
    Iniciar({"--gerar", "5", "--cnpj", kEmpresa, "--cancelamentos", "0"});
    const int id = CadastrarEmpresa(kEmpresa);
    // Outro programa (com o mesmo certificado) pede antes de nós e leva os cinco documentos.
    {
        quenvar::dfe::TFiscalNFe outro;
        Configurar(outro);
        outro.Configuracoes().Arquivos().PathSalvar((app / "outro").string());
        outro.DistribuicaoDFePorUltNSU(35, kEmpresa, "0");
    }
    const auto r = varredura->PassoNFe(id);
    EXPECT_EQ(r.cStat, 656);
    EXPECT_TRUE(r.outroConsumidor);
    EXPECT_EQ(Texto("select ultimonsu from certificado"), QStringLiteral("5"));
    EXPECT_EQ(Texto("select list(nsu) from (select nsu from nsu_retido order by nsu)"), QStringLiteral("1,2,3,4,5"));
    EXPECT_TRUE(paineis[1].startsWith(QStringLiteral("Outro sistema está consultando os documentos deste CNPJ")))
        << paineis[1].toStdString();
    EXPECT_TRUE(dialogos.Textos().join(QLatin1Char('|')).contains(QStringLiteral("Outro sistema está consultando")));

    // Nos passos seguintes o intervalo é pedido um a um pela cota e nada se perde.
    for (int passo = 0; passo < 2; ++passo) {
        Avancar(3600);
        varredura->PassoNFe(id);
    }
    EXPECT_EQ(Inteiro("select count(distinct chaveNFe) from xml"), 5);
    EXPECT_EQ(Inteiro("select count(*) from nsu_retido"), 0);
    EXPECT_EQ(Respostas("656"), 1u) << "só o 656 que revelou o outro sistema";
}

TEST_F(VarreduraSemPerda, AVezDaEmpresaNoBancoBarraOutroVarredorEVenceNoPrazoOuComODonoMorto) {
    Iniciar({"--gerar", "3", "--cnpj", kEmpresa, "--cancelamentos", "0"});
    const int id = CadastrarEmpresa(kEmpresa);
    const auto agora = [this] { return relogio.agora; };
    {
        // Outro computador varre a empresa: este passo não pede nada.
        quenvar::data::TConcessao outro(dm->Conexao(), TVarreduraDFe::RecursoVarredura(id, false),
                                        TVarreduraDFe::PrazoConcessaoSegundos, agora, QStringLiteral("outra-estacao"));
        ASSERT_TRUE(outro.Tomar());
        const auto r = varredura->PassoNFe(id);
        EXPECT_TRUE(r.ocupada);
        EXPECT_FALSE(r.executado);
        EXPECT_EQ(RequisicoesRegistradas(), 0u);
        // A CT-e da mesma empresa é outra vez.
        EXPECT_FALSE(varredura->PassoCTe(id).ocupada);
        // Sem renovar, a vez vence no prazo e o passo roda.
        relogio.agora = relogio.agora.addSecs(TVarreduraDFe::PrazoConcessaoSegundos);
        const auto r2 = varredura->PassoNFe(id);
        EXPECT_TRUE(r2.executado);
        EXPECT_EQ(r2.inseridos, 3);
        EXPECT_FALSE(outro.Renovar()) << "a vez passou para este passo";
    }
    {
        // Dono que era um processo deste computador e morreu: a vez não espera o prazo.
        const pid_t filho = ::fork();
        if (filho == 0)
            ::_exit(0);
        ::waitpid(filho, nullptr, 0);
        const QString morto =
            quenvar::data::DonoDesteProcesso().section(QLatin1Char(':'), 0, 0) + QStringLiteral(":%1:abc").arg(filho);
        ASSERT_TRUE(quenvar::data::DonoMorto(morto));
        quenvar::data::TConcessao deixada(dm->Conexao(), TVarreduraDFe::RecursoVarredura(id, false), 3600, agora,
                                          morto);
        ASSERT_TRUE(deixada.Tomar());
        Avancar(3600);
        EXPECT_TRUE(varredura->PassoNFe(id).executado);
    }
}

TEST_F(VarreduraSemPerda, RenovarLogoDepoisDeConfirmarNaoGravaEDepoisDeUmDecimoDoPrazoGrava) {
    Iniciar({"--gerar", "1", "--cnpj", kEmpresa, "--cancelamentos", "0"});
    const int id = CadastrarEmpresa(kEmpresa);
    const QString recurso = TVarreduraDFe::RecursoVarredura(id, false);
    const auto ate = [&] {
        return Valor(QStringLiteral("select ATE from CONCESSAO where RECURSO = :r"), {{QStringLiteral("r"), recurso}})
            .toDateTime();
    };
    const QDateTime t0 = relogio.agora;
    quenvar::data::TConcessao vez(dm->Conexao(), recurso, 600, [this] { return relogio.agora; });
    ASSERT_TRUE(vez.Tomar());
    EXPECT_EQ(ate(), t0.addSecs(600));
    // Cada pedido renova a vez; dentro de um décimo do prazo ela ainda vale quase inteira e o
    // banco não é tocado.
    relogio.agora = t0.addSecs(59);
    EXPECT_TRUE(vez.Renovar());
    EXPECT_EQ(ate(), t0.addSecs(600));
    relogio.agora = t0.addSecs(60);
    EXPECT_TRUE(vez.Renovar());
    EXPECT_EQ(ate(), t0.addSecs(660));
    relogio.agora = t0.addSecs(100);
    EXPECT_TRUE(vez.Renovar());
    EXPECT_EQ(ate(), t0.addSecs(660));
    // Vencida e tomada por outro: a renovação seguinte vai ao banco e diz que não é mais deste.
    relogio.agora = t0.addSecs(661);
    quenvar::data::TConcessao outro(
        dm->Conexao(), recurso, 600, [this] { return relogio.agora; }, QStringLiteral("outra-estacao"));
    ASSERT_TRUE(outro.Tomar());
    EXPECT_FALSE(vez.Renovar());
    EXPECT_FALSE(vez.Renovar()) << "perdida, nunca mais vale pelo atalho";
}

TEST_F(VarreduraSemPerda, ConsultasPorNSUGastamACotaDoCNPJNoBancoEmComumComAsConsultasPelaChave) {
    Iniciar({"--gerar", "6", "--cnpj", kEmpresa, "--cancelamentos", "0"});
    const int id = CadastrarEmpresa(kEmpresa);
    Comando(QStringLiteral("create exception e_recusa 'linha recusada pelo teste'"));
    Comando(QStringLiteral("create trigger t_recusa for xml before insert as begin "
                           "if (new.numNFe <= '000000003') then exception e_recusa; end"));
    varredura->PassoNFe(id);
    ASSERT_EQ(Inteiro("select count(*) from nsu_retido"), 3);
    Comando(QStringLiteral("drop trigger t_recusa"));
    // Outra conexão (outra estação no mesmo banco) gastou 19 das 20 consultas da hora pela chave.
    {
        quenvar::data::TdmConexao outra(app);
        ASSERT_TRUE(outra.DataModuleCreate().isEmpty());
        quenvar::data::TCotaConsultasBanco cota(outra.Conexao(), 20, [this] { return relogio.agora.addSecs(3000); });
        for (int i = 0; i < 19; ++i)
            ASSERT_TRUE(cota.Reservar(QString::fromLatin1(kEmpresa))) << i;
    }
    Avancar(3600);
    const auto r = varredura->PassoNFe(id);
    EXPECT_EQ(r.pedidos, 2) << "um consNSU (o que restava da cota) e o pedido pelo último NSU";
    EXPECT_EQ(Inteiro("select count(*) from nsu_retido"), 2);
    quenvar::data::TCotaConsultasBanco cota(dm->Conexao(), 20, [this] { return relogio.agora; });
    EXPECT_EQ(cota.Saldo(QString::fromLatin1(kEmpresa)), 0);
    // Uma linha de cota de um CNPJ que não está mais cadastrado não atrapalha ninguém.
    EXPECT_TRUE(cota.Reservar(QStringLiteral("11444777000161")));
    EXPECT_EQ(Respostas("656"), 0u);
}

} // namespace
