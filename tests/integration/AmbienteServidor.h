// SPDX-License-Identifier: Apache-2.0
// Ambiente dos testes de vários computadores num servidor Firebird de verdade (o de
// tests/apoio/ServidorFirebird): a pasta da aplicação aponta para o banco do servidor, e
// OutroComputador() monta a pasta de um segundo computador no mesmo banco.
#pragma once

#include "apoio/ServidorFirebird.h"
#include "data/PastaInicial.h"
#include "integration/Ambiente.h"

#include <QCoreApplication>
#include <fstream>
#include <memory>

namespace teste {

class AmbienteServidor : public AmbienteSimulador {
protected:
    static constexpr const char* kBanco = "ESCRITORIO.FDB";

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
        try {
            FServidor = std::make_unique<ServidorFirebird>();
        } catch (const std::exception& e) {
            GTEST_FAIL() << e.what();
        }
        fs::create_directory_symlink(EsquemasNFe() / "Schemas", app / "Schemas");
        quenvar::data::PrepararPastaAplicacao(app);
        std::ofstream(app / "config.ini", std::ios::trunc) << FServidor->SecaoConfig(kBanco);
    }
    void TearDown() override {
        FServidor.reset();
        AmbienteSimulador::TearDown();
    }

    /// Um segundo computador: outra pasta da aplicação (com os mesmos certificados e tabelas) no
    /// mesmo banco. Quem o usa como outro usuário do sistema dá a ele a sua pasta de configuração.
    fs::path OutroComputador() {
        const fs::path b = app / "computador-b";
        fs::create_directories(b);
        for (const char* item : {"certificados", "certs", "Schemas", "FiscalNFeServicos.ini", "FiscalCTeServicos.ini"})
            if (fs::exists(app / item))
                fs::create_symlink(app / item, b / item);
        std::ofstream(b / "config.ini") << FServidor->SecaoConfig(kBanco);
        return b;
    }

    std::unique_ptr<ServidorFirebird> FServidor;
};

} // namespace teste
