// SPDX-License-Identifier: Apache-2.0
#include "dfe/xml/PastaAplicacao.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;
using quenvar::dfe::DefinirPastaExecutavel;
using quenvar::dfe::PastaAplicacao;

namespace {

// Isola as variáveis de ambiente que decidem a pasta.
class PastaAplicacaoTest : public ::testing::Test {
protected:
    void SetUp() override {
        raiz = fs::temp_directory_path() / ("quenvar-pasta-" + std::to_string(::getpid()));
        fs::remove_all(raiz);
        fs::create_directories(raiz / "exe");
        ::unsetenv("QUENVAR_HOME");
        ::setenv("XDG_DATA_HOME", (raiz / "xdg").c_str(), 1);
        DefinirPastaExecutavel(raiz / "exe");
    }
    void TearDown() override {
        DefinirPastaExecutavel({});
        fs::remove_all(raiz);
    }
    fs::path raiz;
};

} // namespace

TEST_F(PastaAplicacaoTest, OrdemDasRegras) {
    // Sem config.ini ao lado do executável: pasta de dados do usuário, criada na hora.
    EXPECT_EQ(PastaAplicacao(), raiz / "xdg" / "quenvar");
    EXPECT_TRUE(fs::is_directory(raiz / "xdg" / "quenvar"));

    // Instalação portátil: config.ini ao lado do executável.
    std::ofstream(raiz / "exe" / "config.ini") << "[CONFIG]\n";
    EXPECT_EQ(PastaAplicacao(), raiz / "exe");

    // QUENVAR_HOME vence as outras duas.
    ::setenv("QUENVAR_HOME", (raiz / "home").c_str(), 1);
    EXPECT_EQ(PastaAplicacao(), raiz / "home");
    EXPECT_TRUE(fs::is_directory(raiz / "home"));
    ::unsetenv("QUENVAR_HOME");
}
