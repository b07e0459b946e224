// SPDX-License-Identifier: Apache-2.0
// Passos das varreduras NF-e e CT-e contra o sefaz-simulador com o banco embarcado: a regra da hora,
// as caixas de mensagem, os arquivos colocados e os defeitos que a varredura não pode ter (NSU acima
// de 32 bits, resposta ausente, documento perdido, lista fechada, empresas com a mesma nota).
#include "AmbienteVarredura.h"
#include "data/OpcoesVarredura.h"
#include "data/PastaInicial.h"

#include <QDate>

namespace {

using namespace teste;
using quenvar::workspace::TVarreduraDFe;

using Varredura = AmbienteVarredura;

TEST_F(Varredura, PrimeiroPassoGravaCinquentaPendentesEARegraDaHoraEsperaSessentaMinutos) {
    Iniciar({"--gerar", "120", "--cnpj", kEmpresa, "--cancelamentos", "0"});
    const int id = CadastrarEmpresa(kEmpresa);
    const QDateTime t0 = relogio.agora;

    const auto r = varredura->PassoNFe(id);
    EXPECT_TRUE(r.executado);
    EXPECT_EQ(r.cStat, 138);
    EXPECT_EQ(r.inseridos, 50);
    EXPECT_EQ(Inteiro("select count(*) from xml where situacao = 'P' and modelo = '55'"), 50);
    EXPECT_EQ(Texto("select ultimonsu from certificado"), QStringLiteral("50"));
    EXPECT_EQ(Valor(QStringLiteral("select ultimaconsulta from certificado")).toDateTime(), t0);
    EXPECT_EQ(Texto("select first 1 destCNPJ from xml"), QString::fromLatin1(kEmpresa));
    EXPECT_EQ(Texto("select first 1 destNFe from xml"),
              QStringLiteral("EMPRESA DE TESTE %1").arg(QLatin1String(kEmpresa)));
    EXPECT_EQ(Inteiro("select count(*) from xml where dataemissao is null or numNFe is null or valorNFe <= 0"), 0);
    EXPECT_EQ(paineis[2], QStringLiteral("50 XMLs Pendentes"));
    // A autorização de cada resumo e a hora em que ele chegou vão com a linha.
    EXPECT_EQ(Inteiro("select count(*) from xml where dataautorizacao is null"), 0);
    EXPECT_EQ(Valor(QStringLiteral("select min(dataresumo) from xml")).toDateTime(), t0);
    EXPECT_EQ(Valor(QStringLiteral("select max(dataresumo) from xml")).toDateTime(), t0);
    // A lista nunca foi aberta (passo do agendador): nada a atualizar, nenhum erro.
    EXPECT_FALSE(dm->FDQueryXML().Aberta());
    EXPECT_TRUE(dialogos.mostrados.empty()) << dialogos.Textos().join(QLatin1Char('|')).toStdString();

    const size_t pedidos = RequisicoesRegistradas();
    relogio.agora = t0.addSecs(59 * 60);
    EXPECT_FALSE(varredura->PassoNFe(id).executado);
    EXPECT_EQ(RequisicoesRegistradas(), pedidos);
    ASSERT_TRUE(varredura->ProximaConsulta(id).has_value());
    EXPECT_EQ(*varredura->ProximaConsulta(id), t0.addSecs(3600));

    relogio.agora = t0.addSecs(60 * 60);
    ASSERT_EQ(sim->Admin("POST", "relogio?avancar=3600").status, 200);
    EXPECT_FALSE(varredura->ProximaConsulta(id).has_value());
    const auto r2 = varredura->PassoNFe(id);
    EXPECT_TRUE(r2.executado);
    EXPECT_EQ(RequisicoesRegistradas(), pedidos + 1);
    EXPECT_EQ(Texto("select ultimonsu from certificado"), QStringLiteral("100"));
    EXPECT_EQ(Inteiro("select count(*) from xml"), 100);
}

TEST_F(Varredura, ContinuarAteOUltimoNSUPedeOsLotesSeguintesNoMesmoPassoEDepoisRespeitaAHora) {
    Iniciar({"--gerar", "120", "--cnpj", kEmpresa, "--cancelamentos", "0"});
    const int id = CadastrarEmpresa(kEmpresa);
    // Desligada (padrão): um lote por passo.
    EXPECT_FALSE(quenvar::data::LerContinuarAteUltimoNSU(quenvar::data::CaminhoConfigIni(app)));
    // Ligada em Configurações (config.ini), lida pelo passo sem reiniciar nada.
    quenvar::data::GravarContinuarAteUltimoNSU(quenvar::data::CaminhoConfigIni(app), true);
    const size_t antes = RequisicoesRegistradas();

    const auto r = varredura->PassoNFe(id);
    EXPECT_TRUE(r.executado);
    EXPECT_EQ(r.pedidos, 3) << "50 + 50 + 20 documentos, parando em ultNSU = maxNSU";
    EXPECT_EQ(RequisicoesRegistradas(), antes + 3);
    EXPECT_EQ(r.inseridos, 120);
    EXPECT_EQ(Texto("select ultimonsu from certificado"), QStringLiteral("120"));
    EXPECT_EQ(Inteiro("select count(*) from xml"), 120);
    EXPECT_TRUE(dialogos.mostrados.empty()) << dialogos.Textos().join(QLatin1Char('|')).toStdString();

    // Alcançado o último NSU, nada de novo dentro da hora: nenhum 656 provocado por nós.
    relogio.agora = relogio.agora.addSecs(59 * 60);
    EXPECT_FALSE(varredura->PassoNFe(id).executado);
    EXPECT_EQ(RequisicoesRegistradas(), antes + 3);
}

TEST_F(Varredura, ConsumoIndevidoMostraAsDuasCaixasEGuardaONSU) {
    Iniciar({"--gerar", "3", "--cnpj", kEmpresa, "--cancelamentos", "0"});
    const int id = CadastrarEmpresa(kEmpresa);
    varredura->PassoNFe(id);
    ASSERT_EQ(Texto("select ultimonsu from certificado"), QStringLiteral("3"));
    // Uma hora depois pelo nosso relógio, mas o serviço ainda conta a espera: 656.
    relogio.agora = relogio.agora.addSecs(3600);
    const auto r = varredura->PassoNFe(id);
    EXPECT_EQ(r.cStat, 656);
    ASSERT_EQ(dialogos.mostrados.size(), 2u) << dialogos.Textos().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(dialogos.mostrados[0].tipo, QStringLiteral("mensagem"));
    EXPECT_TRUE(dialogos.mostrados[0].texto.startsWith(QStringLiteral("Ocorreu um erro ao consultar o XML!\rErro:\r")));
    EXPECT_EQ(dialogos.mostrados[1].texto, QStringLiteral("Status: 656\rMotivo: %1\rÚltimo NSU: 3").arg(r.xMotivo));
    EXPECT_TRUE(r.xMotivo.contains(QStringLiteral("Consumo Indevido"))) << r.xMotivo.toStdString();
    EXPECT_EQ(Texto("select ultimonsu from certificado"), QStringLiteral("3"));
    EXPECT_EQ(Valor(QStringLiteral("select ultimaconsulta from certificado")).toDateTime(), relogio.agora);
}

TEST_F(Varredura, RespostaComResumoEventoEDocumentoCompletoDeChaveJaGravadaENSUAcimaDe32Bits) {
    const auto chaves = GerarBase(3);
    ASSERT_EQ(chaves.size(), 3u);
    const std::string a = chaves[0], b = chaves[1], c = chaves[2];
    // Primeira resposta: resumos de A e B; A interessa também à segunda empresa (o escritório).
    Distribuir({LinhaD(kEmpresa, "1", "resNFe_v1.01.xsd", a + "-resNFe.xml"),
                LinhaD(kEmpresa, "2", "resNFe_v1.01.xsd", b + "-resNFe.xml"),
                LinhaD(kEmpresa2, "1", "resNFe_v1.01.xsd", a + "-resNFe.xml")});
    const int id = CadastrarEmpresa(kEmpresa);
    const int id2 = CadastrarEmpresa(kEmpresa2, "empresa2");
    varredura->PassoNFe(id);
    varredura->PassoNFe(id2);
    EXPECT_EQ(Inteiro("select count(*) from xml where situacao = 'P'"), 3);
    EXPECT_EQ(Valor(QStringLiteral("select count(*) from xml where chaveNFe = :c"),
                    {{QStringLiteral("c"), QString::fromStdString(a)}})
                  .toInt(),
              2)
        << "a nota da segunda empresa fica gravada para ela também";

    // Segunda resposta, uma hora depois: resumo novo (C), evento de A e o documento completo de A.
    Distribuir({LinhaD(kEmpresa, "1", "resNFe_v1.01.xsd", a + "-resNFe.xml"),
                LinhaD(kEmpresa, "2", "resNFe_v1.01.xsd", b + "-resNFe.xml"),
                LinhaD(kEmpresa, "3", "resNFe_v1.01.xsd", c + "-resNFe.xml"),
                LinhaD(kEmpresa, "4", "resEvento_v1.01.xsd", a + "-110111-resEvento.xml"),
                LinhaD(kEmpresa, "3000000001", "procNFe_v4.00.xsd", a + "-procNFe.xml")});
    relogio.agora = relogio.agora.addSecs(3600);
    const auto r = varredura->PassoNFe(id);
    EXPECT_EQ(r.inseridos, 1);
    EXPECT_EQ(r.colocados, 1);
    EXPECT_TRUE(dialogos.mostrados.empty()) << dialogos.Textos().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Texto("select ultimonsu from certificado where id = 1"), QStringLiteral("3000000001"));
    const auto linha = [&](const std::string& chave, int empresa, const char* campo) {
        return Valor(QStringLiteral("select %1 from xml where chaveNFe = :c and certificado = :e")
                         .arg(QLatin1String(campo)),
                     {{QStringLiteral("c"), QString::fromStdString(chave)}, {QStringLiteral("e"), empresa}})
            .toString()
            .trimmed();
    };
    EXPECT_EQ(linha(a, id, "situacao"), QStringLiteral("M"));
    EXPECT_EQ(linha(a, id, "datadownload"), relogio.agora.date().toString(QStringLiteral("dd/MM/yy")));
    EXPECT_EQ(linha(a, id, "cStat"), QStringLiteral("Autorizado"));
    EXPECT_EQ(linha(a, id2, "situacao"), QStringLiteral("P")) << "a outra empresa não recebeu o documento completo";
    EXPECT_EQ(linha(c, id, "situacao"), QStringLiteral("P"));
    EXPECT_EQ(Inteiro("select count(*) from xml"), 4);
    const fs::path arquivo = PastaEmpresa(kEmpresa) / (a + "-nfe.xml");
    ASSERT_TRUE(fs::exists(arquivo));
    EXPECT_EQ(LerTexto(arquivo), LerTexto(app / "Docs" / (a + "-nfe.xml")));
}

TEST_F(Varredura, DocumentoQueOBancoRecusaFicaRetidoEOProximoPassoOPedePorNSUSemConsumoIndevido) {
    Iniciar({"--gerar", "5", "--cnpj", kEmpresa, "--cancelamentos", "0"});
    const int id = CadastrarEmpresa(kEmpresa);
    // O terceiro documento da fila não entra (motivo local: o banco recusa a linha).
    Comando(QStringLiteral("create exception e_recusa 'linha recusada pelo teste'"));
    Comando(QStringLiteral("create trigger t_recusa for xml before insert as begin "
                           "if (new.numNFe = '000000003') then exception e_recusa; end"));
    const auto r = varredura->PassoNFe(id);
    EXPECT_EQ(r.inseridos, 4);
    EXPECT_EQ(r.falhas, 1);
    ASSERT_EQ(dialogos.mostrados.size(), 1u);
    EXPECT_TRUE(dialogos.mostrados[0].texto.startsWith(QStringLiteral("Ocorreu um erro ao adicionar o XML!\rErro:\r")));
    EXPECT_TRUE(dialogos.mostrados[0].texto.contains(QStringLiteral("linha recusada pelo teste")));
    EXPECT_EQ(Inteiro("select count(*) from xml"), 4);
    // O NSU da empresa segue (voltar o ultNSU rende 656 e a autoridade pula o documento de vez); o
    // documento perdido fica retido para ser pedido pelo NSU dele.
    EXPECT_EQ(Texto("select ultimonsu from certificado"), QStringLiteral("5"));
    EXPECT_EQ(Texto("select list(nsu) from nsu_retido"), QStringLiteral("3"));

    // Consertado o motivo, o passo seguinte (uma hora depois) pede o NSU 3 e grava o documento.
    Comando(QStringLiteral("drop trigger t_recusa"));
    dialogos.mostrados.clear();
    relogio.agora = relogio.agora.addSecs(3600);
    ASSERT_EQ(sim->Admin("POST", "relogio?avancar=3600").status, 200);
    const size_t antes = RequisicoesRegistradas();
    const auto r2 = varredura->PassoNFe(id);
    EXPECT_EQ(r2.cStat, 137);
    EXPECT_EQ(r2.inseridos, 1);
    EXPECT_EQ(RequisicoesRegistradas(), antes + 2) << "o NSU retido e o passo de sempre";
    EXPECT_EQ(Inteiro("select count(*) from xml where numNFe = '000000003'"), 1);
    EXPECT_EQ(Inteiro("select count(*) from nsu_retido"), 0);
    EXPECT_EQ(Texto("select ultimonsu from certificado"), QStringLiteral("5"));
    EXPECT_TRUE(dialogos.mostrados.empty()) << dialogos.Textos().join(QLatin1Char('|')).toStdString();
}

TEST_F(Varredura, SemRespostaSoACaixaDaConsultaENadaGravado) {
    Iniciar({"--gerar", "5", "--cnpj", kEmpresa});
    const int id = CadastrarEmpresa(kEmpresa);
    ASSERT_EQ(sim->Terminar(), 0);
    const auto r = varredura->PassoNFe(id);
    EXPECT_TRUE(r.executado);
    EXPECT_FALSE(r.respondeu);
    ASSERT_EQ(dialogos.mostrados.size(), 1u) << dialogos.Textos().join(QLatin1Char('|')).toStdString();
    // A frase do programa para a conexão recusada vem antes do texto de sempre, que segue inteiro.
    const QString texto = dialogos.mostrados[0].texto;
    EXPECT_FALSE(texto.startsWith(QStringLiteral("Ocorreu"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("\r\rOcorreu um erro ao consultar o XML!\rErro:\r")))
        << texto.toStdString();
    EXPECT_EQ(Texto("select ultimonsu from certificado"), QStringLiteral("0"));
    EXPECT_TRUE(Valor(QStringLiteral("select ultimaconsulta from certificado")).isNull());
    EXPECT_EQ(Inteiro("select count(*) from xml"), 0);
    EXPECT_TRUE(paineis.find(2) == paineis.end()) << "o painel não é reescrito";
}

TEST_F(Varredura, CTeGravaEColocaOsArquivosNoMesmoPasso) {
    Iniciar({"--gerar", "0", "--gerar-cte", "3", "--cnpj", kEmpresa});
    const int id = CadastrarEmpresa(kEmpresa);
    const auto r = varredura->PassoCTe(id);
    EXPECT_EQ(r.inseridos, 3);
    EXPECT_EQ(r.colocados, 3);
    EXPECT_EQ(Inteiro("select count(*) from xml where modelo = '57' and situacao = 'M'"), 3);
    EXPECT_EQ(Texto("select first 1 datadownload from xml"), relogio.agora.date().toString(QStringLiteral("dd/MM/yy")));
    EXPECT_EQ(Texto("select ultimonsucte from certificado"), QStringLiteral("3"));
    size_t arquivos = 0;
    for (const auto& e : fs::directory_iterator(PastaEmpresa(kEmpresa)))
        arquivos += e.path().string().ends_with("-cte.xml");
    EXPECT_EQ(arquivos, 3u);
    EXPECT_TRUE(dialogos.mostrados.empty()) << dialogos.Textos().join(QLatin1Char('|')).toStdString();

    // A mesma resposta de novo (outra vez a partir do NSU 0, uma hora depois): nada muda, os arquivos
    // já estão lá.
    Comando(QStringLiteral("update certificado set ultimonsucte = '0'"));
    relogio.agora = relogio.agora.addSecs(3600);
    const int porta = sim->Porta();
    sim.reset();
    Iniciar({"--gerar", "0", "--gerar-cte", "3", "--cnpj", kEmpresa, "--porta", std::to_string(porta)});
    const auto r2 = varredura->PassoCTe(id);
    EXPECT_EQ(r2.inseridos, 0);
    EXPECT_EQ(r2.colocados, 0);
    EXPECT_EQ(Inteiro("select count(*) from xml"), 3);
}

TEST_F(Varredura, CTeRecusadoSemNSUNaoRecomecaAHistoria) {
    Iniciar({"--gerar", "0", "--gerar-cte", "2", "--cnpj", kEmpresa});
    // O certificado é de outra raiz de CNPJ: o serviço recusa (593) sem NSU.
    const int id = CadastrarEmpresa(kEmpresa2, "empresa");
    Comando(QStringLiteral("update certificado set ultimonsucte = '7'"));
    const auto r = varredura->PassoCTe(id);
    EXPECT_TRUE(r.respondeu);
    EXPECT_EQ(r.cStat, 593);
    EXPECT_EQ(Texto("select ultimonsucte from certificado"), QStringLiteral("7"));
    ASSERT_EQ(dialogos.mostrados.size(), 1u) << dialogos.Textos().join(QLatin1Char('|')).toStdString();
}

TEST_F(Varredura, CTeSemPastaDaEmpresaAvisaERetemOsDocumentosAteAPastaExistir) {
    Iniciar({"--gerar", "0", "--gerar-cte", "2", "--cnpj", kEmpresa});
    const int id = CadastrarEmpresa(kEmpresa, "empresa", false);
    const auto r = varredura->PassoCTe(id);
    EXPECT_EQ(r.inseridos, 2);
    EXPECT_EQ(r.colocados, 0);
    ASSERT_FALSE(dialogos.mostrados.empty());
    EXPECT_TRUE(dialogos.mostrados[0].texto.contains(QStringLiteral("A pasta de documentos da empresa não existe")))
        << dialogos.mostrados[0].texto.toStdString();
    EXPECT_EQ(Inteiro("select count(*) from xml where situacao = 'P'"), 2);
    EXPECT_EQ(Texto("select ultimonsucte from certificado"), QStringLiteral("2"));
    EXPECT_EQ(Texto("select list(nsu) from (select nsu from nsu_retido where cte = 1 order by nsu)"),
              QStringLiteral("1,2"));

    // Com a pasta criada, o passo seguinte (uma hora depois: o CT-e já chegou ao último NSU) pede
    // os dois NSU e coloca os arquivos.
    fs::create_directories(PastaEmpresa(kEmpresa));
    dialogos.mostrados.clear();
    ASSERT_EQ(sim->Admin("POST", "relogio?avancar=3600").status, 200);
    relogio.agora = relogio.agora.addSecs(3600);
    const auto r2 = varredura->PassoCTe(id);
    EXPECT_EQ(r2.colocados, 2);
    EXPECT_EQ(Inteiro("select count(*) from xml where situacao = 'M'"), 2);
    EXPECT_EQ(Inteiro("select count(*) from nsu_retido"), 0);
    EXPECT_TRUE(dialogos.mostrados.empty()) << dialogos.Textos().join(QLatin1Char('|')).toStdString();
}

TEST(RetornacUFAutor, TabelaDosEstados) {
    const std::vector<std::pair<const char*, int>> casos{{"RO", 11}, {"SP", 35}, {"rj", 33}, {"Df", 53},
                                                         {"TO", 17}, {"", 0},    {"XX", 0},  {"AN", 0}};
    for (const auto& [uf, codigo] : casos)
        EXPECT_EQ(TVarreduraDFe::RetornacUFAutor(QString::fromLatin1(uf)), codigo) << uf;
}

} // namespace
