// SPDX-License-Identifier: Apache-2.0
// Varredura de ponta a ponta: pasta da aplicação temporária com banco Firebird embarcado, a empresa
// da PKI de teste cadastrada, o sefaz-simulador com TLS mútuo e um relógio que o teste move.
#pragma once

#include "app/DialogosRoteirizados.h"
#include "data/DmConexao.h"
#include "data/Empresas.h"
#include "data/PastaInicial.h"
#include "dfe/cte/FiscalCTe.h"
#include "dfe/nfe/FiscalNFe.h"
#include "integration/Ambiente.h"
#include "workspace/Varredura.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QVariant>
#include <fstream>
#include <memory>

namespace teste {

/// Relógio que só anda quando o teste manda.
class RelogioTeste final : public quenvar::workspace::IRelogio {
public:
    QDateTime agora = QDateTime(QDate(2026, 12, 15), QTime(9, 0, 0));
    QDateTime Agora() const override { return agora; }
};

class AmbienteVarredura : public AmbienteSimulador {
protected:
    void SetUp() override {
        AmbienteSimulador::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char nome[] = "teste";
            static char* argv[] = {nome, nullptr};
            static QCoreApplication aplicacao(argc, argv);
        }
        ::setenv("XDG_CONFIG_HOME", (app / "xdg").c_str(), 1);
        fs::create_directory_symlink(EsquemasNFe() / "Schemas", app / "Schemas");
        quenvar::data::PrepararPastaAplicacao(app);
        dm = std::make_unique<quenvar::data::TdmConexao>(app);
        const QString erro = dm->DataModuleCreate();
        ASSERT_TRUE(erro.isEmpty()) << erro.toStdString();
        varredura = std::make_unique<quenvar::workspace::TVarreduraDFe>(*dm, dialogos, relogio);
        QObject::connect(dm.get(), &quenvar::data::TdmConexao::Status,
                         [this](int painel, const QString& texto) { paineis[painel] = texto; });
    }

    void TearDown() override {
        varredura.reset();
        dm.reset();
        AmbienteSimulador::TearDown();
    }

    /// Cadastra uma empresa com o certificado `cert` da PKI; devolve o id. A pasta de documentos é
    /// criada, salvo com `criarPasta` falso.
    int CadastrarEmpresa(const std::string& cnpj, const std::string& cert = "empresa", bool criarPasta = true) {
        quenvar::data::TEmpresa e;
        e.CNPJ = QString::fromStdString(cnpj);
        e.nome = QStringLiteral("Empresa ") + e.CNPJ;
        e.UF = QStringLiteral("sp");
        e.senha = QStringLiteral("1234");
        e.numserie = QString::fromStdString(Importar(cert));
        e.empresa = QStringLiteral("EMPRESA DE TESTE ") + e.CNPJ;
        const fs::path pasta = app / ("docs-" + cnpj);
        if (criarPasta)
            fs::create_directories(pasta);
        e.pasta = QString::fromStdString(pasta.string());
        quenvar::data::IncluirEmpresa(*dm, e);
        return Inteiro("select max(id) from certificado");
    }

    fs::path PastaEmpresa(const std::string& cnpj) const { return app / ("docs-" + cnpj); }

    QVariant Valor(const QString& sql, const std::map<QString, QVariant>& parametros = {}) {
        QSqlQuery q(dm->Conexao());
        q.prepare(sql);
        for (const auto& [n, v] : parametros)
            q.bindValue(QLatin1Char(':') + n, v);
        EXPECT_TRUE(q.exec()) << sql.toStdString();
        return q.next() ? q.value(0) : QVariant();
    }
    int Inteiro(const char* sql) { return Valor(QString::fromLatin1(sql)).toInt(); }
    QString Texto(const char* sql) { return Valor(QString::fromLatin1(sql)).toString().trimmed(); }
    void Comando(const QString& sql) {
        QSqlQuery q(dm->Conexao());
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
    }

    /// Base de documentos do simulador numa pasta: gera `nfe` NF-e e `cte` CT-e (todas as NF-e
    /// com cancelamento) e devolve as chaves das NF-e na ordem do índice.
    std::vector<std::string> GerarBase(int nfe, int cte = 0) {
        base = app / "base-simulador";
        {
            Simulador gerador({"--dados", base.string(), "--gerar", std::to_string(nfe), "--gerar-cte",
                               std::to_string(cte), "--cnpj", kEmpresa, "--cancelamentos", "100"});
        }
        std::vector<std::string> chaves;
        std::ifstream indice(base / "indice.txt");
        for (std::string l; std::getline(indice, l);)
            if (l.starts_with("B\tNFe\t"))
                chaves.push_back(l.substr(l.find("docs/") + 5, 44));
        return chaves;
    }

    /// Reescreve o índice da base: as linhas B (documentos) e as linhas D dadas; reinicia o simulador.
    void Distribuir(const std::vector<std::string>& linhasD) {
        std::vector<std::string> b;
        {
            std::ifstream indice(base / "indice.txt");
            for (std::string l; std::getline(indice, l);)
                if (l.starts_with("B\t"))
                    b.push_back(l);
        }
        std::ofstream indice(base / "indice.txt", std::ios::trunc);
        for (const auto& l : b)
            indice << l << '\n';
        for (const auto& l : linhasD)
            indice << l << '\n';
        indice.close();
        // Mesma porta: as tabelas de serviços já carregadas pelos componentes continuam valendo.
        const int porta = sim ? sim->Porta() : 0;
        sim.reset();
        Iniciar({"--dados", base.string(), "--porta", std::to_string(porta)});
    }

    static std::string LinhaD(const std::string& cnpj, const std::string& nsu, const std::string& schema,
                              const std::string& arquivo, const char* servico = "NFe") {
        return std::string("D\t") + servico + "\t" + cnpj + "\t" + nsu + "\t" + schema + "\tdocs/" + arquivo;
    }

    quenvar::app::testes::DialogosRoteirizados dialogos;
    RelogioTeste relogio;
    std::unique_ptr<quenvar::data::TdmConexao> dm;
    std::unique_ptr<quenvar::workspace::TVarreduraDFe> varredura;
    std::map<int, QString> paineis;
    fs::path base;
};

} // namespace teste
