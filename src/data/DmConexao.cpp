// SPDX-License-Identifier: Apache-2.0
#include "data/DmConexao.h"

#include "data/ArquivoIni.h"
#include "data/ErroBanco.h"
#include "data/EstruturaBanco.h"
#include "data/EstruturasAdicionais.h"
#include "data/ModulosPKCS11.h"
#include "data/PalavrasNomes.h"
#include "data/PastaInicial.h"
#include "data/VigiaBanco.h"
#include "dfe/cte/FiscalCTe.h"
#include "dfe/nfe/FiscalNFe.h"
#include "security/ModulosPKCS11.h"

#include <QSqlError>
#include <QTime>
#include <atomic>
#include <spdlog/spdlog.h>
#include <string>
#include <vector>

namespace quenvar::data {

const char* RoteiroCriacaoBanco(); // gerado a partir de share/sql/criar-banco.sql

namespace {

QString Secao() {
    return QStringLiteral("CONFIG");
}

QString NovoNomeConexao() {
    static std::atomic<int> contador{0};
    return QStringLiteral("quenvar-%1").arg(++contador);
}

/// Comandos do roteiro: sem as linhas de comentário, separados por ';'.
QStringList ComandosDoRoteiro(const QString& roteiro) {
    QString semComentarios;
    for (const auto& linha : roteiro.split(QLatin1Char('\n')))
        if (!linha.trimmed().startsWith(QLatin1String("--")))
            semComentarios += linha + QLatin1Char('\n');
    QStringList comandos;
    for (const auto& c : semComentarios.split(QLatin1Char(';')))
        if (!c.trimmed().isEmpty())
            comandos << c.trimmed();
    return comandos;
}

/// Índices das listas de documentos e das varreduras: nome → definição. As listas filtram pela
/// empresa e ordenam pela coluna do título; a varredura procura a chave por empresa.
const std::vector<std::pair<std::string, std::string>>& IndicesXml() {
    static const std::vector<std::pair<std::string, std::string>> indices = [] {
        std::vector<std::pair<std::string, std::string>> r{
            {"IX_XML_CHAVE_EMPRESA", "CREATE INDEX IX_XML_CHAVE_EMPRESA ON xml (chaveNFe, certificado)"},
            {"IX_XML_EMPRESA_MODELO_ID",
             "CREATE DESCENDING INDEX IX_XML_EMPRESA_MODELO_ID ON xml (certificado, modelo, id)"},
            // A lista NF-e (modelo 55 ou 65, "order by id desc") percorre este índice na ordem e
            // para na primeira tela; sem ele o banco ordena todas as linhas da empresa antes.
            {"IX_XML_EMPRESA_ID", "CREATE DESCENDING INDEX IX_XML_EMPRESA_ID ON xml (certificado, id)"},
        };
        // Um par (crescente e decrescente) por título que a grade deixa clicar: o Firebird só
        // percorre um índice no sentido em que foi criado, e ordenar a empresa inteira para mostrar
        // a primeira tela leva segundos num banco de centenas de milhares de linhas.
        for (const char* campo :
             {"DATAEMISSAO", "NUMNFE", "EMITENTENFE", "EMITENTECNPJ", "DESTNFE", "DESTCNPJ", "CHAVENFE", "SITUACAO"}) {
            const std::string nome = std::string("IX_XML_ORDEM_") + campo;
            r.emplace_back(nome, "CREATE INDEX " + nome + " ON xml (certificado, " + campo + ")");
            r.emplace_back(nome + "_D", "CREATE DESCENDING INDEX " + nome + "_D ON xml (certificado, " + campo + ")");
        }
        return r;
    }();
    return indices;
}

/// Comandos iniciais de fábrica dos componentes (módulo de dados).
void ConfigurarFabrica(dfe::TFiscalDFe& c, const std::filesystem::path& pasta) {
    auto& cfg = c.Configuracoes();
    cfg.Geral().FormatoAlerta("TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.");
    cfg.WebServices().AguardarConsultaRet = 0;
    cfg.WebServices().QuebradeLinha = "|";
    cfg.Arquivos().PathSalvar((pasta / "Docs").string());
    cfg.Arquivos().IniServicos((pasta / (cfg.WebServices().ResourceName + ".ini")).string());
    c.SSL().PastaCertificados = pasta / "certificados";
    c.SSL().PastaCertsConfiaveis = pasta / "certs";
    // Tokens A3: os módulos das configurações (ou da variável de ambiente). Um config.ini com
    // defeito é anunciado na conexão; aqui fica o módulo padrão.
    try {
        c.SSL().ModulosPKCS11 = security::ModulosPKCS11Efetivos(ModulosPKCS11Configurados(CaminhoConfigIni(pasta)));
    } catch (const TErroBanco&) {
        c.SSL().ModulosPKCS11 = security::ModulosPKCS11Efetivos({});
    }
    c.OnGerarLog = [](const std::string& mensagem, bool&) { spdlog::info("dfe: {}", mensagem); };
}

} // namespace

void Executar(QSqlQuery& consulta, const QString& sql, const std::map<QString, QVariant>& parametros) {
    const TEsperaServidor espera;
    consulta.finish();
    if (!consulta.prepare(sql))
        throw TErroBanco::DoBanco(consulta.lastError());
    for (const auto& [nome, valor] : parametros)
        consulta.bindValue(nome.startsWith(QLatin1Char(':')) ? nome : QLatin1Char(':') + nome, valor);
    if (!consulta.exec())
        throw TErroBanco::DoBanco(consulta.lastError());
}

void Fechar(QSqlQuery& consulta) {
    const TEsperaServidor espera;
    consulta.finish();
    consulta.clear();
}

TdmConexao::TdmConexao(std::filesystem::path pastaAplicacao, QObject* pai)
    : QObject(pai), FPasta(std::move(pastaAplicacao)), FNomeConexao(NovoNomeConexao()),
      FCertificados(QStringLiteral("select id as COD, CNPJ, nome as NOME, UF, empresa as EMPRESA FROM certificado")),
      FUsuarios(QStringLiteral("select * from usuario")), FXML(SQLInicialXML()), FXMLCTe(SQLInicialXMLCTe()),
      FConfiguracoes(QStringLiteral("SELECT * from configuracoes where id = 1")),
      FFiscalNFe1(std::make_unique<dfe::TFiscalNFe>()), FFiscalCTe1(std::make_unique<dfe::TFiscalCTe>()) {
    PrepararAmbienteFirebird();
    FBanco = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), FNomeConexao);
    for (auto& c : FConsultas)
        c = std::make_unique<QSqlQuery>(FBanco);
    for (auto* m : {&FCertificados, &FUsuarios, &FConfiguracoes})
        m->DefinirConexao(FBanco);
    DefinirRelogio(nullptr);
    for (auto* m : {&FXML, &FXMLCTe})
        m->DefinirConexao(FBanco);
    ConfigurarFabrica(*FFiscalNFe1, FPasta);
    ConfigurarFabrica(*FFiscalCTe1, FPasta);
    FFiscalNFe1->Configuracoes().Geral().SSLLib(dfe::libWinCrypt);
    FFiscalNFe1->Configuracoes().Arquivos().SalvarApenasNFeProcessadas = true;
    FFiscalNFe1->Configuracoes().WebServices().UF("RJ");
    FFiscalNFe1->Configuracoes().WebServices().TimeOut(15000);
    FFiscalCTe1->Configuracoes().Geral().SSLLib(dfe::libCapicom);
    FFiscalCTe1->Configuracoes().Geral().VersaoDF = dfe::TVersaoCTe::ve400;
    FFiscalCTe1->Configuracoes().WebServices().UF("SP");
    FFiscalCTe1->Configuracoes().WebServices().Ambiente = dfe::taProducao;
    FTimer1.setInterval(1000);
    connect(&FTimer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    FTimer1.start();
}

TdmConexao::~TdmConexao() {
    FTimer1.stop();
    Desconectar();
    for (auto& c : FConsultas)
        c.reset();
    for (auto* m : {&FCertificados, &FUsuarios, &FConfiguracoes})
        m->DefinirConexao(QSqlDatabase());
    for (auto* m : {&FXML, &FXMLCTe})
        m->DefinirConexao(QSqlDatabase());
    FBanco = QSqlDatabase();
    QSqlDatabase::removeDatabase(FNomeConexao);
}

void TdmConexao::Desconectar() {
    for (auto& c : FConsultas)
        if (c)
            c->finish();
    for (auto* m : {&FCertificados, &FUsuarios, &FConfiguracoes})
        m->Fechar();
    for (auto* m : {&FXML, &FXMLCTe})
        m->Fechar();
    if (FBanco.isOpen())
        FBanco.close();
}

TParametrosConexao TdmConexao::LerParametros() const {
    const auto ini = TArquivoIni::Ler(CaminhoConfigIni(FPasta));
    TParametrosConexao p;
    p.Server = ini.Valor(Secao(), QStringLiteral("SERVER"));
    p.Porta = ini.Valor(Secao(), QStringLiteral("PORTA"));
    p.Database = ini.Valor(Secao(), QStringLiteral("DATABASE"));
    p.User = ini.Valor(Secao(), QStringLiteral("USER"));
    p.Senha = ini.Valor(Secao(), QStringLiteral("SENHA"));
    if (const QString espera = ini.Valor(Secao(), QStringLiteral("ESPERA")).trimmed(); !espera.isEmpty()) {
        bool ok = false;
        const int segundos = espera.toInt(&ok);
        if (!ok || segundos < 1 || segundos > 3600)
            throw TErroBanco(
                QStringLiteral("A ESPERA do config.ini deve ser um número de segundos de 1 a 3600: \"%1\".")
                    .arg(espera));
        p.Espera = std::chrono::seconds(segundos);
    }
    if (p.Embarcado()) {
        // Banco embarcado: caminho relativo = dentro da pasta da aplicação; vazio = o padrão.
        std::filesystem::path arquivo = p.Database.isEmpty() ? std::filesystem::path(kBancoPadrao)
                                                             : std::filesystem::path(p.Database.toStdString());
        if (arquivo.is_relative())
            arquivo = FPasta / arquivo;
        p.Database = QString::fromStdString(arquivo.lexically_normal().string());
    }
    return p;
}

void TdmConexao::Conectar(const TParametrosConexao& p) {
    Desconectar();
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QIBASE")))
        throw TErroBanco(QStringLiteral("O driver QIBASE do Qt não está instalado (pacote libqt6sql6-ibase)."));
    if (p.Database.trimmed().isEmpty())
        throw TErroBanco(QStringLiteral("O config.ini não informa o banco (DATABASE) do servidor %1.").arg(p.Server));
    FBanco.setDatabaseName(p.Database);
    FBanco.setHostName(p.Embarcado() ? QString() : p.Server.trimmed());
    FBanco.setPort(-1);
    if (!p.Embarcado() && !p.Porta.trimmed().isEmpty()) {
        bool ok = false;
        const int porta = p.Porta.trimmed().toInt(&ok);
        if (!ok || porta <= 0 || porta > 65535)
            throw TErroBanco(QStringLiteral("A PORTA do config.ini é inválida: \"%1\".").arg(p.Porta));
        FBanco.setPort(porta);
    }
    FBanco.setUserName(p.User);
    FBanco.setPassword(p.Senha);
    FBanco.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
    // Servidor: nenhuma espera por ele passa do limite (conexão, comandos, confirmações).
    if (p.Embarcado())
        PararVigia();
    else
        VigiarServidor(p.Server.trimmed(), FBanco.port() > 0 ? FBanco.port() : 3050, p.Espera);
    for (auto& c : FConsultas)
        c.reset();
    bool aberto = false;
    {
        const TEsperaServidor espera;
        aberto = FBanco.open();
    }
    if (!aberto) {
        for (auto& c : FConsultas)
            c = std::make_unique<QSqlQuery>(FBanco);
        const QSqlError erro = FBanco.lastError();
        FBanco.setPassword(QString());
        throw TErroBanco::DoBanco(erro);
    }
    FBanco.setPassword(QString());
    // O driver QIBASE guarda a conexão física quando a consulta é criada: as consultas gerais
    // são refeitas a cada conexão.
    for (auto& c : FConsultas)
        c = std::make_unique<QSqlQuery>(FBanco);
}

QString TdmConexao::SelectListaXML() {
    return QStringLiteral("select xml.id, xml.certificado, xml.modelo, xml.chaveNFe, xml.numNFe, xml.dataemissao, "
                          "xml.emitenteNFe, xml.emitenteCNPJ, xml.destNFe, xml.destCNPJ, xml.valorNFe, xml.cStat, "
                          "xml.situacao, xml.datadownload, xml.assinatura, xml.assinaturamotivo, "
                          // Prazos da manifestação e espera do XML completo (coluna "Prazo").
                          "xml.dataautorizacao, xml.dataciencia, xml.dataconclusao, "
                          "iif(exists(select 1 from xml_marca m where m.id = xml.id), 1, 0) as selecao from xml");
}

QString TdmConexao::SQLInicialXML() {
    return SelectListaXML() + QStringLiteral(" where ((modelo = '55') or (modelo = '65'))\n"
                                             " AND certificado = :pEmpresa\n"
                                             "order by id desc");
}

QString TdmConexao::SQLInicialXMLCTe() {
    return SelectListaXML() + QStringLiteral(" where modelo = '57'\n"
                                             " AND certificado = :pEmpresa");
}

void TdmConexao::GarantirIndices() {
    auto& q = FDQuery3();
    GarantirEstruturasAdicionais(q);
    // Procurados pelo nome nas tabelas de sistema (um banco antigo também os ganha).
    for (const auto& [nome, definicao] : IndicesXml()) {
        if (IndiceExiste(q, QString::fromStdString(nome)))
            continue;
        spdlog::info("criando o índice {}", nome);
        // Sem o índice a lista só fica lenta: um índice que não pôde ser criado agora (outro
        // computador usando a tabela, por exemplo) não impede o uso do programa; a próxima
        // conexão tenta de novo.
        try {
            Executar(q, QString::fromStdString(definicao));
            Fechar(q);
        } catch (const TErroBanco& e) {
            Fechar(q);
            spdlog::warn("índice {} não criado: {}", nome, e.what());
        }
    }
    GarantirPalavrasDosNomes(FBanco);
}

void TdmConexao::CriarTabelas() {
    auto& q = FDQuery3();
    for (const auto& comando : ComandosDoRoteiro(QString::fromUtf8(RoteiroCriacaoBanco())))
        Executar(q, comando);
    Fechar(q);
}

void TdmConexao::CriarBanco(const TParametrosConexao& p) {
    spdlog::info("criando o banco {}", CaminhoFirebird(p).toStdString());
    if (p.Embarcado()) {
        // A pasta do arquivo (dados/, por exemplo) pode faltar quando o config.ini veio de outro lugar.
        const auto pasta = std::filesystem::path(p.Database.toStdString()).parent_path();
        std::error_code ec;
        if (!pasta.empty())
            std::filesystem::create_directories(pasta, ec);
        if (ec)
            throw TErroBanco(QStringLiteral("Não foi possível criar a pasta do banco %1: %2")
                                 .arg(QString::fromStdString(pasta.string()), QString::fromStdString(ec.message())));
    }
    if (!p.Embarcado())
        VigiarServidor(p.Server.trimmed(), p.Porta.trimmed().isEmpty() ? 3050 : p.Porta.trimmed().toInt(), p.Espera);
    {
        const TEsperaServidor espera;
        CriarBancoVazio(p);
    }
    try {
        Conectar(p);
        CriarTabelas();
    } catch (const TErroBanco& e) {
        Desconectar();
        if (!p.Embarcado())
            throw TErroBanco(e.Texto() + QStringLiteral("\nO banco foi criado no servidor, mas sem todas as tabelas: "
                                                        "apague-o antes de tentar de novo."));
        // Nada pela metade: um banco sem todas as tabelas some, e a próxima tentativa recomeça.
        std::error_code ec;
        std::filesystem::remove(std::filesystem::path(p.Database.toStdString()), ec);
        throw;
    }
}

void TdmConexao::AlteraTabelas() {
    auto& q = FDQuery3();
    Fechar(q);
    if (q.exec(QStringLiteral("select versaobd from configuracoes "))) {
        Fechar(q);
        return;
    }
    Fechar(q);
    spdlog::info("atualizando o esquema do banco para 23.6.13.0");
    // Cada comando roda em modo de confirmação automática: o ALTER é confirmado antes do UPDATE.
    Executar(q, QStringLiteral("alter table configuracoes add versaobd varchar(10) "));
    Executar(q, QStringLiteral("update configuracoes set versaobd = '23.6.13.0' "));
    Executar(q, QStringLiteral("alter table certificado add ultimaconsulta timestamp "));
    Fechar(q);
}

QString TdmConexao::DataModuleCreate(int empresaAtual) {
    try {
        const auto p = LerParametros();
        const std::filesystem::path arquivo(p.Database.toStdString());
        if (p.Embarcado() && !std::filesystem::exists(arquivo)) {
            CriarBanco(p);
        } else {
            Conectar(p);
        }
        AlteraTabelas();
        GarantirIndices();
        FCertificados.Abrir();
        FUsuarios.Abrir();
        if (empresaAtual > 0) {
            FXML.DefinirParametro(QStringLiteral("pEmpresa"), empresaAtual);
            FXMLCTe.DefinirParametro(QStringLiteral("pEmpresa"), empresaAtual);
            FXML.Abrir();
            FXMLCTe.Abrir();
        }
        FConfiguracoes.Abrir();
        spdlog::info("banco de dados conectado: {}", CaminhoFirebird(p).toStdString());
        return {};
    } catch (const TErroBanco& e) {
        spdlog::error("banco de dados não conectado: {}", e.what());
        return QStringLiteral("Banco de dados não conectado!") + e.Texto();
    } catch (const std::exception& e) {
        spdlog::error("banco de dados não conectado: {}", e.what());
        return QStringLiteral("Banco de dados não conectado!") + QString::fromLocal8Bit(e.what());
    }
}

void TdmConexao::Timer1Timer() {
    // Só a hora: o formato longo do sistema traz o nome do fuso, que não cabe no painel.
    EscreverStatus(0, Agora().time().toString(QStringLiteral("hh:mm:ss")));
}

void TdmConexao::DefinirRelogio(TRelogio relogio) {
    FRelogio = relogio ? std::move(relogio) : TRelogio([] { return QDateTime::currentDateTime(); });
}

} // namespace quenvar::data
