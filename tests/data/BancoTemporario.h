// SPDX-License-Identifier: Apache-2.0
// Pasta da aplicação temporária com banco Firebird embarcado, para os testes de banco.
#pragma once

#include "data/DmConexao.h"
#include "data/PastaInicial.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

namespace quenvar::data::testes {

/// Garante um QCoreApplication (os drivers do QtSql são carregados como plugins).
inline void GarantirAplicacao() {
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char nome[] = "teste";
        static char* argv[] = {nome, nullptr};
        static QCoreApplication app(argc, argv);
    }
}

class BancoTemporario : public ::testing::Test {
protected:
    void SetUp() override {
        GarantirAplicacao();
        ASSERT_TRUE(FTemp.isValid());
        // A chave das senhas de certificado vai para a pasta temporária, não para a do usuário.
        ::setenv("XDG_CONFIG_HOME", (Pasta() / "xdg").c_str(), 1);
    }
    std::filesystem::path Pasta() const { return std::filesystem::path(FTemp.path().toStdString()); }
    std::filesystem::path ArquivoBanco() const { return Pasta() / "dados" / "QUENVAR.FDB"; }

    /// Primeiro início: config.ini padrão e banco novo. Falha o teste se algo der errado.
    std::unique_ptr<TdmConexao> Abrir() {
        PrepararPastaAplicacao(Pasta());
        auto dm = std::make_unique<TdmConexao>(Pasta());
        const QString erro = dm->DataModuleCreate();
        EXPECT_TRUE(erro.isEmpty()) << erro.toStdString();
        return dm;
    }

    QTemporaryDir FTemp;
};

} // namespace quenvar::data::testes
