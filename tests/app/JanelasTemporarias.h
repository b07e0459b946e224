// SPDX-License-Identifier: Apache-2.0
// Base dos testes de janelas: QApplication fora da tela, pasta da aplicação temporária com banco
// embarcado novo e caixas de diálogo roteirizadas.
#pragma once

#include "DialogosRoteirizados.h"
#include "app/Globais.h"
#include "comum/TraducoesQt.h"
#include "data/DmConexao.h"
#include "data/PastaInicial.h"

#include <QApplication>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace quenvar::app::testes {

/// Dona do QApplication dos testes: destruído no fim dos testes, antes dos objetos estáticos do
/// Qt (um QApplication estático seria destruído depois deles e derrubaria o processo na saída).
class AmbienteQt : public ::testing::Environment {
public:
    QApplication& Aplicacao() {
        if (!FAplicacao) {
            // Sem tela: vale também quando o ctest não repassa o ambiente do teste.
            ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
            FAplicacao = std::make_unique<QApplication>(FArgc, FArgv);
            // As caixas padrão do Qt em português, como no programa.
            InstalarTraducoesQt(*FAplicacao);
        }
        return *FAplicacao;
    }
    void TearDown() override { FAplicacao.reset(); }

private:
    int FArgc = 1;
    char FNome[6] = "teste";
    char* FArgv[2] = {FNome, nullptr};
    std::unique_ptr<QApplication> FAplicacao;
};

inline QApplication& Aplicacao() {
    // O gtest fica dono do ambiente registrado.
    static AmbienteQt* ambiente =
        static_cast<AmbienteQt*>(::testing::AddGlobalTestEnvironment(std::make_unique<AmbienteQt>().release()));
    return ambiente->Aplicacao();
}

/// Responde à próxima janela modal que abrir: `acao` recebe a janela.
inline void QuandoModalAbrir(std::function<void(QWidget*)> acao) {
    auto* relogio = new QTimer;
    relogio->setInterval(10);
    QObject::connect(relogio, &QTimer::timeout, [relogio, acao] {
        if (auto* modal = QApplication::activeModalWidget()) {
            relogio->stop();
            relogio->deleteLater();
            acao(modal);
        }
    });
    relogio->start();
}

class JanelasTemporarias : public ::testing::Test {
protected:
    void SetUp() override {
        Aplicacao();
        ASSERT_TRUE(FTemp.isValid());
        ::setenv("XDG_CONFIG_HOME", (Pasta() / "xdg").c_str(), 1);
        empresa = 0;
        token.clear();
        data::PrepararPastaAplicacao(Pasta());
        dm = std::make_unique<data::TdmConexao>(Pasta());
        const QString erro = dm->DataModuleCreate();
        ASSERT_TRUE(erro.isEmpty()) << erro.toStdString();
    }
    void TearDown() override {
        // Janelas soltas (editores) antes do módulo de dados.
        for (auto* w : QApplication::topLevelWidgets())
            delete w;
        dm.reset();
        empresa = 0;
        token.clear();
    }
    std::filesystem::path Pasta() const { return std::filesystem::path(FTemp.path().toStdString()); }

    /// Executa SQL direto e devolve o primeiro valor (ou inválido sem linhas).
    QVariant Sql(const QString& sql) {
        QVariant v;
        QSqlQuery q(dm->Conexao());
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
        if (q.isSelect() && q.next())
            v = q.value(0);
        return v;
    }
    int InserirEmpresa(const QString& nome, const QString& cnpj = QStringLiteral("11222333000181")) {
        QSqlQuery q(dm->Conexao());
        q.prepare(QStringLiteral(
            "insert into certificado (CNPJ, nome, UF, ultimonsu) values (:c, :n, 'RJ', '0') returning id"));
        q.bindValue(QStringLiteral(":c"), cnpj);
        q.bindValue(QStringLiteral(":n"), nome);
        EXPECT_TRUE(q.exec() && q.next());
        const int id = q.value(0).toInt();
        q.finish();
        q.clear();
        return id;
    }

    QTemporaryDir FTemp;
    std::unique_ptr<data::TdmConexao> dm;
    DialogosRoteirizados dialogos;
};

} // namespace quenvar::app::testes
