// SPDX-License-Identifier: Apache-2.0
// Distribuição DF-e de ponta a ponta: os componentes da NF-e e do CT-e contra o sefaz-simulador
// com TLS mútuo, com os arquivos de "Docs", as mensagens de erro e as recusas antes do tráfego.
#include "Ambiente.h"
#include "dfe/Excecoes.h"
#include "dfe/cte/WebServicesCTe.h"
#include "dfe/nfe/WebServicesNFe.h"
#include "dfe/xml/Texto.h"

#include <cstdio>
#include <set>
#include <sys/wait.h>

namespace {

using namespace teste;
using namespace quenvar::dfe;

using Distribuicao = AmbienteSimulador;

// Scans from NSU 0 until ultNSU reaches maxNSU, checking every page. It then asks again at the end
// of the queue to get 656 and confirms the stored response still holds its values.
TEST_F(Distribuicao, VarreduraDoZeroGravaResumosEDepoisConsumoIndevidoFicaLegivel) {
    Iniciar({"--gerar", "120", "--cnpj", kEmpresa, "--cancelamentos", "10"});
    TFiscalNFe nfe;
    Configurar(nfe);
    std::vector<std::string> log;
    // Collects every log message; the bool out-parameter is ignored.
    nfe.OnGerarLog = [&](const std::string& m, bool&) { log.push_back(m); };
    auto& dist = nfe.WebServices().DistribuicaoDFe();

    // Starts at "0" and moves to each page's ultNSU, so every call asks for the NSUs after the
    // last one read.
    std::string ult = "0";
    std::set<std::string> chaves;
    size_t documentos = 0, eventos = 0, chamadas = 0;
    while (true) {
        // Increments before comparing, so at most 9 calls are allowed before the scan is declared
        // endless.
        ASSERT_LT(++chamadas, 10u) << "a varredura não terminou";
        ASSERT_TRUE(nfe.DistribuicaoDFePorUltNSU(35, kEmpresa, ult));
        auto& r = dist.retDistDFeInt();
        EXPECT_EQ(r.cStat, 138);
        EXPECT_EQ(r.xMotivo, "Documento(s) localizado(s)");
        for (const auto& item : r.docZip) {
            ASSERT_FALSE(item.XML.empty()) << item.NSU;
            // Any item that is not a resNFe must be a resEvento with tpEvento 110111, the only
            // event this seed produces.
            if (item.schema == schresNFe) {
                EXPECT_TRUE(ValidarChave(item.resDFe.chDFe)) << item.resDFe.chDFe;
                // Characters 20–21 of the key must be "55" here; the CT-e test expects "57" at the
                // same position.
                EXPECT_EQ(item.resDFe.chDFe.substr(20, 2), "55");
                EXPECT_FALSE(item.resDFe.xNome.empty());
                EXPECT_GT(item.resDFe.vNF.Escalado, 0);
                EXPECT_FALSE(item.resDFe.dhEmi.DataZero());
                chaves.insert(item.resDFe.chDFe);
                ++documentos;
            } else {
                EXPECT_EQ(item.schema, schresEvento);
                EXPECT_EQ(item.resEvento.tpEvento, "110111");
                ++eventos;
            }
        }
        const size_t lidos = r.docZip.size();
        // listaArqs has one name per docZip, events included, even though event files are not
        // written here.
        EXPECT_EQ(dist.listaArqs().size(), lidos); // eventos também recebem nome, sem arquivo
        EXPECT_LE(lidos, 50u);
        EXPECT_EQ(r.ultNSU, r.docZip.back().NSU);
        ult = r.ultNSU;
        // Ends the loop only when the page reports ultNSU equal to maxNSU. `ult` then holds the
        // end of the queue for the 656 request.
        if (r.ultNSU == r.maxNSU)
            break;
    }
    EXPECT_EQ(documentos, 120u);
    // Using a set shows that the 120 documents have distinct keys, with no repeats across pages.
    EXPECT_EQ(chaves.size(), 120u);
    EXPECT_GT(eventos, 0u) << "a semente não gerou cancelamentos";
    EXPECT_EQ(Arquivos("-resNFe.xml").size(), 120u);
    EXPECT_TRUE(Arquivos("-resEventoNFe.xml").empty()) << "eventos só são gravados com SalvarEvento";
    // `chaves` is sorted, so this reads the file of the smallest key. Any of them would show the
    // same XML header.
    const std::string umArquivo = LerTexto(app / "Docs" / (*chaves.begin() + "-resNFe.xml"));
    EXPECT_TRUE(umArquivo.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?><resNFe")) << umArquivo;
    // Pedido e resposta de cada chamada (chamadas no mesmo segundo dividem o prefixo).
    const auto pedidos = Arquivos("-con-dist-dfe.xml");
    ASSERT_FALSE(pedidos.empty());
    EXPECT_TRUE(LerTexto(app / "Docs" / pedidos[0])
                    .starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeDadosMsg><distDFeInt "
                                 "xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><tpAmb>1</tpAmb>"
                                 "<cUFAutor>35</cUFAutor><CNPJ>11222333000181</CNPJ><distNSU><ultNSU>"));
    bool resposta = false;
    // `resposta` is overwritten on each file, so it reflects the last response file in the list.
    for (const auto& n : Arquivos("-dist-dfe.xml"))
        if (!n.ends_with("-con-dist-dfe.xml"))
            resposta =
                LerTexto(app / "Docs" / n).starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?><retDistDFeInt");
    EXPECT_TRUE(resposta);
    EXPECT_NE(
        std::find_if(log.begin(), log.end(),
                     [](const std::string& m) { return m.starts_with("Versão Layout: 1.01 \r\nAmbiente: 1 \r\n"); }),
        log.end());

    // Pedir de novo o fim da fila: o serviço manda esperar uma hora (656) e a resposta continua legível.
    try {
        // Repeating the final NSU makes the service answer 656. The exception text equals the
        // stored xMotivo.
        nfe.DistribuicaoDFePorUltNSU(35, kEmpresa, ult);
        FAIL() << "656 deveria lançar";
    } catch (const EFiscalNFeException& e) {
        EXPECT_STREQ(e.what(), dist.retDistDFeInt().xMotivo.c_str());
        EXPECT_NE(std::string(e.what()).find("Consumo Indevido"), std::string::npos) << e.what();
    }
    EXPECT_EQ(dist.retDistDFeInt().cStat, 656);
    // After a 656, ultNSU stays at the requested value and the component goes back to stIdle.
    EXPECT_EQ(dist.retDistDFeInt().ultNSU, ult);
    EXPECT_EQ(nfe.Status(), stIdle);
}

TEST_F(Distribuicao, SalvarEventoGravaOsResumosDeEvento) {
    // With 100 cancellations the seed makes sure there are events for SalvarEvento to write.
    Iniciar({"--gerar", "30", "--cnpj", kEmpresa, "--cancelamentos", "100"});
    TFiscalNFe nfe;
    Configurar(nfe);
    nfe.Configuracoes().Arquivos().SalvarEvento = true;
    ASSERT_TRUE(nfe.DistribuicaoDFePorUltNSU(35, kEmpresa, ""));
    const auto eventos = Arquivos("-resEventoNFe.xml");
    ASSERT_FALSE(eventos.empty());
    // Código do evento + chave + sequência com dois dígitos.
    for (const auto& n : eventos)
        EXPECT_EQ(n.size(), 6 + 44 + 2 + std::string("-resEventoNFe.xml").size()) << n;
    EXPECT_TRUE(eventos.front().starts_with("110111"));
}

TEST_F(Distribuicao, ConsultaPorNSUEPorChave) {
    Iniciar({"--gerar", "5", "--cnpj", kEmpresa, "--cancelamentos", "0"});
    TFiscalNFe nfe;
    Configurar(nfe);
    auto& dist = nfe.WebServices().DistribuicaoDFe();
    // The spaces around " 3 " are accepted here, and the NSU is sent padded to 15 digits. The CLI
    // test above shows the CLI refuses ' 3'.
    ASSERT_TRUE(nfe.DistribuicaoDFePorNSU(35, kEmpresa, " 3 "));
    ASSERT_EQ(dist.retDistDFeInt().docZip.size(), 1u);
    EXPECT_EQ(dist.retDistDFeInt().docZip[0].NSU, "000000000000003");
    const std::string chave = dist.retDistDFeInt().docZip[0].resDFe.chDFe;

    ASSERT_TRUE(nfe.DistribuicaoDFePorChaveNFe(35, kEmpresa, chave));
    ASSERT_EQ(dist.retDistDFeInt().docZip.size(), 1u);
    EXPECT_EQ(dist.retDistDFeInt().docZip[0].resDFe.chDFe, chave);
    ASSERT_EQ(dist.listaArqs().size(), 1u);
    // Querying by key returns that single resumo and one file name made of the key plus
    // "-resNFe.xml".
    EXPECT_EQ(dist.listaArqs()[0], chave + "-resNFe.xml");
    // A mensagem gravada é a consulta pela chave, como foi enviada.
    const auto pedidos = Arquivos("-con-dist-dfe.xml");
    bool achou = false;
    for (const auto& p : pedidos)
        achou |=
            LerTexto(app / "Docs" / p).find("<consChNFe><chNFe>" + chave + "</chNFe></consChNFe>") != std::string::npos;
    EXPECT_TRUE(achou);

    // NSU acima de 2147483647 vai com os seus 15 dígitos (nunca zerado).
    EXPECT_THROW(nfe.DistribuicaoDFePorNSU(35, kEmpresa, "3000000000"), EFiscalNFeException);
    EXPECT_EQ(dist.retDistDFeInt().cStat, 589) << dist.retDistDFeInt().xMotivo; // acima do maior NSU
    EXPECT_NE(dist.DadosMsg().find("<NSU>000003000000000</NSU>"), std::string::npos) << dist.DadosMsg();
}

TEST_F(Distribuicao, OutroCNPJRecusadoPeloServicoComOMotivo) {
    Iniciar({"--gerar", "3", "--cnpj", kEmpresa});
    TFiscalNFe nfe;
    Configurar(nfe);
    try {
        nfe.DistribuicaoDFePorUltNSU(35, "11444777000161", "0");
        FAIL();
    } catch (const EFiscalNFeException& e) {
        // The service's refusal surfaces as "Rejeicao: " followed by its reason, and no resumo
        // file is written.
        EXPECT_STREQ(e.what(), "Rejeicao: CNPJ-Base consultado difere do CNPJ-Base do Certificado Digital");
    }
    EXPECT_EQ(nfe.WebServices().DistribuicaoDFe().retDistDFeInt().cStat, 593);
    EXPECT_TRUE(Arquivos("-resNFe.xml").empty());
}

TEST_F(Distribuicao, CertificadoVencidoRecusadoSemTrafego) {
    Iniciar({"--gerar", "3", "--cnpj", kEmpresa});
    TFiscalNFe nfe;
    // Configures the expired certificate, which must be refused locally.
    Configurar(nfe, "vencido");
    try {
        nfe.DistribuicaoDFePorUltNSU(35, kEmpresa, "0");
        FAIL();
    } catch (const EFiscalNFeException& e) {
        const std::string m = e.what();
        // Não é falha da troca: sem o aviso de serviço inoperante.
        EXPECT_TRUE(m.starts_with("\r\nData de Validade do Certificado já expirou: ")) << m;
        // The length check fixes the date at the 10 characters of the DD/MM/AAAA format after the
        // message.
        EXPECT_EQ(m.size(), std::string("\r\nData de Validade do Certificado já expirou: DD/MM/AAAA").size());
    }
    EXPECT_EQ(RequisicoesRegistradas(), 0u);
    // O pedido foi preparado e gravado antes da recusa; nenhuma resposta foi gravada.
    EXPECT_EQ(Arquivos("-con-dist-dfe.xml").size(), 1u);
    // "-con-dist-dfe.xml" also ends in "-dist-dfe.xml", so a count of 1 means only the request
    // exists.
    EXPECT_EQ(Arquivos("-dist-dfe.xml").size(), 1u); // o próprio pedido termina assim
}

TEST_F(Distribuicao, FalhasDoServicoComAsMensagensDoQuadro) {
    Iniciar({"--gerar", "60", "--cnpj", kEmpresa, "--cancelamentos", "0"});
    TFiscalNFe nfe;
    Configurar(nfe);
    const std::string primeira = "WebService Distribuição de DFe:\r\n- Inativo ou Inoperante tente novamente.\r\n";
    // CRC do gzip errado: o texto inflado vale.
    ASSERT_EQ(sim->Admin("POST", "falha?tipo=crc-gzip&vezes=1").status, 200);
    ASSERT_TRUE(nfe.DistribuicaoDFePorUltNSU(35, kEmpresa, "0"));
    EXPECT_EQ(nfe.WebServices().DistribuicaoDFe().retDistDFeInt().docZip.size(), 50u);
    EXPECT_EQ(Arquivos("-resNFe.xml").size(), 50u);
    const std::string ult = nfe.WebServices().DistribuicaoDFe().retDistDFeInt().ultNSU;
    // Clears Docs so the later count of 9 resNFe files comes only from the unknown-schema
    // response.
    std::filesystem::remove_all(app / "Docs");
    // Returns the exception text, or a parenthesised marker when scheduling failed or nothing was
    // thrown, so EXPECT_EQ shows what actually happened.
    auto falhar = [&](const std::string& tipo) -> std::string {
        const Resposta agendada = sim->Admin("POST", "falha?tipo=" + tipo + "&vezes=1");
        if (agendada.status != 200)
            return "(falha não agendada: " + agendada.corpo + ")";
        try {
            nfe.DistribuicaoDFePorUltNSU(35, kEmpresa, ult);
        } catch (const EFiscalNFeException& e) {
            return std::string(e.what());
        }
        return std::string("(não lançou)");
    };

    // Erro HTTP 500: três partes, a terceira é a do transporte.
    std::string m = falhar("http500");
    EXPECT_TRUE(m.starts_with(primeira + "Erro Interno: ")) << m;
    EXPECT_NE(m.find("Erro HTTP: 500"), std::string::npos) << m;

    // As falhas da resposta (não da troca) vêm sem o aviso de serviço inoperante.
    // Corpo vazio: só a mensagem de resposta ausente, sem segunda linha.
    EXPECT_EQ(falhar("vazio"), "\r\nErro ao obter resposta do webservice.");

    // Resposta que não é XML: a mensagem leva o corpo recebido.
    m = falhar("xml-invalido");
    EXPECT_TRUE(m.starts_with("\r\nErro ao obter resposta do webservice.\r\n<?xml")) << m;

    // Esquema desconhecido no primeiro docZip: só ele fica de fora, como veio, em "Docs/rejeitados"
    // com o NSU no nome; os outros são lidos e gravados, e o log diz o motivo.
    std::vector<std::string> log;
    nfe.OnGerarLog = [&](const std::string& msg, bool&) { log.push_back(msg); };
    EXPECT_EQ(falhar("schema-desconhecido"), "(não lançou)");
    EXPECT_EQ(nfe.Status(), stIdle);
    const auto& r = nfe.WebServices().DistribuicaoDFe().retDistDFeInt();
    ASSERT_EQ(r.Rejeitados.size(), 1u);
    const auto& rej = r.Rejeitados[0];
    EXPECT_EQ(rej.Motivo, "\"schresDocDesconhecido\" não é um valor TSchemaDFe válido.");
    // 60 generated minus 50 on the first page leaves 10; one is rejected, so 9 are read and
    // written.
    EXPECT_EQ(r.docZip.size(), 9u); // os 60 gerados, 50 na primeira página
    EXPECT_EQ(Arquivos("-resNFe.xml").size(), 9u);
    // The rejected item is the first docZip of the page, so its NSU is below every accepted one.
    EXPECT_LT(rej.NSU, r.docZip.front().NSU);
    EXPECT_EQ(r.ultNSU, "000000000000060");
    // The rejected document is saved under Docs/rejeitados as <NSU>-rejeitado.xml, holding the
    // content as received.
    const std::string salvo = LerTexto(app / "Docs" / "rejeitados" / (rej.NSU + "-rejeitado.xml"));
    EXPECT_NE(salvo.find("schema=\"resDocDesconhecido_v9.99.xsd\""), std::string::npos) << salvo;
    EXPECT_NE(salvo.find(rej.Conteudo), std::string::npos);
    EXPECT_NE(std::find(log.begin(), log.end(), "Documento do NSU " + rej.NSU + " recusado: " + rej.Motivo), log.end());
}

TEST_F(Distribuicao, ServicoForaDoArFalhaNoTransporte) {
    Iniciar({});
    TFiscalNFe nfe;
    Configurar(nfe);
    // With the simulator stopped, the connection fails and the message carries the transport
    // prefix.
    sim->Terminar(); // a porta fica fechada
    try {
        nfe.DistribuicaoDFePorUltNSU(35, kEmpresa, "0");
        FAIL();
    } catch (const EFiscalNFeException& e) {
        const std::string m = e.what();
        EXPECT_TRUE(m.starts_with("WebService Distribuição de DFe:\r\n- Inativo ou Inoperante tente novamente.\r\n"
                                  "Erro Interno: 12029"))
            << m;
    }
}

TEST_F(Distribuicao, VarreduraCTeGravaOsConhecimentos) {
    if (EsquemasCTe().empty())
        GTEST_SKIP() << "esquemas do CT-e ausentes ($QUENVAR_SCHEMAS_CTE)";
    Iniciar({"--gerar", "2", "--cnpj", kEmpresa, "--gerar-cte", "7"});
    TFiscalCTe cte;
    Configurar(cte);
    auto& dist = cte.WebServices().DistribuicaoDFe();
    // ultNSU given as 15 zeros; each of the 7 CT-e must come back as procCTe and be written as
    // <key>-cte.xml.
    ASSERT_TRUE(cte.DistribuicaoDFePorUltNSU(35, kEmpresa, "000000000000000"));
    EXPECT_EQ(dist.retDistDFeInt().cStat, 138);
    ASSERT_EQ(dist.retDistDFeInt().docZip.size(), 7u);
    for (const auto& item : dist.retDistDFeInt().docZip) {
        EXPECT_EQ(item.schema, schprocCTe);
        EXPECT_EQ(item.resDFe.chDFe.substr(20, 2), "57");
        EXPECT_GT(item.resDFe.vNF.Escalado, 0) << "vTPrest";
        EXPECT_EQ(item.resDFe.cSitDFe, snAutorizado);
        EXPECT_TRUE(std::filesystem::exists(app / "Docs" / (item.resDFe.chDFe + "-cte.xml")));
    }
    EXPECT_NE(dist.DadosMsg().find("<cteDadosMsg><distDFeInt xmlns=\"http://www.portalfiscal.inf.br/cte\" "
                                   "versao=\"1.00\"><tpAmb>1</tpAmb><cUFAutor>35</cUFAutor>"),
              std::string::npos)
        << dist.DadosMsg();
    // The CT-e component uses its own status value, stCTeIdle, after a successful call.
    EXPECT_EQ(cte.Status(), stCTeIdle);
}

} // namespace

namespace {

struct Saida {
    // -1 remains when popen fails or the child ends abnormally.
    int codigo = -1;
    std::string texto;
};

/// Roda o quenvar-cli com a senha na entrada padrão.
Saida Cli(const std::string& argumentos) {
    // The binary path is single-quoted against spaces in it. printf sends the password 1234 on
    // stdin.
    const std::string cmd =
        "printf '1234\\n' | '" + (Binarios() / "bin" / "quenvar-cli").string() + "' " + argumentos + " 2>&1";
    Saida s;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return s;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
        s.texto.append(buf, n);
    const int estado = pclose(p);
    s.codigo = WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
    return s;
}

// The CLI prints the response as name=value lines in a fixed order: header fields first, then each
// item, each one with its NomeArq under Docs.
TEST_F(Distribuicao, LinhaDeComandoImprimeARespostaEmNomeValor) {
    Iniciar({"--gerar", "3", "--cnpj", kEmpresa, "--cancelamentos", "0"});
    fs::create_directory_symlink(EsquemasNFe() / "Schemas", app / "Schemas");
    const std::string serie = Importar("empresa");
    const std::string base = "--home '" + app.string() + "' dist-nfe --uf SP --cnpj " + kEmpresa + " --serie " + serie;

    const Saida s = Cli(base + " --ult-nsu 0");
    ASSERT_EQ(s.codigo, 0) << s.texto;
    EXPECT_TRUE(s.texto.starts_with("cStat=138\nxMotivo=Documento(s) localizado(s)\nultNSU=000000000000003\n"
                                    "maxNSU=000000000000003\nNSU=000000000000001\nschema=schresNFe\nchDFe="))
        << s.texto;
    size_t itens = 0;
    // `++p` after each match moves the search past it, so each item's NomeArq line is counted
    // once.
    for (size_t p = 0; (p = s.texto.find("\nNomeArq=" + (app / "Docs").string() + "/", p)) != std::string::npos; ++p)
        ++itens;
    EXPECT_EQ(itens, 3u) << s.texto;
    EXPECT_NE(s.texto.find("\ncSitDFe=snAutorizado\n"), std::string::npos);
    EXPECT_EQ(Arquivos("-resNFe.xml").size(), 3u);

    // Recusa do serviço: a resposta lida sai antes do erro, com código 1.
    const Saida recusa = Cli(base + " --ult-nsu 3");
    EXPECT_EQ(recusa.codigo, 1) << recusa.texto;
    EXPECT_NE(recusa.texto.find("cStat=656\n"), std::string::npos) << recusa.texto;

    // Exit 2 when no query criterion is given, and also when both --ult-nsu and --nsu are given.
    EXPECT_EQ(Cli(base).codigo, 2); // sem critério
    EXPECT_EQ(Cli(base + " --ult-nsu 0 --nsu 1").codigo, 2);
}

} // namespace
