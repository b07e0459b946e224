// SPDX-License-Identifier: Apache-2.0
// Pasta da aplicação de um teste ponta a ponta: tabelas apontando para o simulador, AC de teste
// confiável, certificado A1 importado e componentes configurados como o programa os configura.
#pragma once

#include "apoio/Simulador.h"
#include "dfe/cte/FiscalCTe.h"
#include "dfe/nfe/FiscalNFe.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace teste {

namespace fs = std::filesystem;

inline std::string LerTexto(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class AmbienteSimulador : public ::testing::Test {
protected:
    void SetUp() override {
        if (EsquemasNFe().empty())
            GTEST_SKIP() << "esquemas da NF-e não instalados em " << (Binarios() / "esquemas");
        std::string modelo = (fs::temp_directory_path() / "quenvar-e2e-XXXXXX").string();
        ASSERT_NE(mkdtemp(modelo.data()), nullptr);
        app = modelo;
        setenv("QUENVAR_HOME", modelo.c_str(), 1);
        fs::create_directories(app / "certs");
        fs::copy_file(Pki() / "raiz.pem", app / "certs" / "raiz-teste.pem");
        fs::copy_file(Pki() / "intermediaria.pem", app / "certs" / "intermediaria-teste.pem");
    }

    void TearDown() override {
        sim.reset();
        unsetenv("QUENVAR_HOME");
        if (!app.empty())
            fs::remove_all(app);
    }

    /// Inicia o simulador (com os esquemas) e aponta as tabelas de serviços para ele.
    void Iniciar(std::vector<std::string> args) {
        args.insert(args.end(), {"--schemas", EsquemasNFe().string()});
        if (!EsquemasCTe().empty())
            args.insert(args.end(), {"--schemas-cte", EsquemasCTe().string()});
        sim = std::make_unique<Simulador>(args);
        EscreverTabelasServicos(app, *sim);
    }

    /// Importa o PFX da PKI de teste para o repositório A1 da pasta da aplicação; devolve o número de série.
    std::string Importar(const std::string& nome) {
        quenvar::security::TDFeSSL ssl;
        ssl.SSLCryptLib(quenvar::security::cryOpenSSL);
        return ssl.ImportarCertificadoA1(Pki() / (nome + ".pfx"), "1234").dados.NumeroSerie;
    }

    /// Como o programa configura o componente antes de cada chamada.
    void Configurar(quenvar::dfe::TFiscalDFe& c, const std::string& cert = "empresa") {
        auto& cfg = c.Configuracoes();
        cfg.Geral().SSLLib(quenvar::dfe::libWinCrypt);
        cfg.WebServices().Ambiente = quenvar::dfe::taProducao;
        cfg.WebServices().UF("SP");
        cfg.Certificados().NumeroSerie(Importar(cert));
        cfg.Certificados().Senha("1234");
        const bool cte = c.GetNomeModeloDFe() == "CTe";
        cfg.Arquivos().PathSchemas((EsquemasNFe() / "Schemas" / (cte ? "CTe" : "NFe")).string() + "/");
    }

    /// Chaves dos documentos gerados no simulador para `cnpj`.
    std::vector<std::string> Gerar(int nfe, int cte = 0, const std::string& cnpj = kEmpresa) {
        std::istringstream in(sim->Admin("POST", "gerar?cancelamentos=0&cnpj=" + cnpj + "&nfe=" + std::to_string(nfe) +
                                                     "&cte=" + std::to_string(cte))
                                  .corpo);
        std::vector<std::string> v;
        for (std::string l; std::getline(in, l);)
            if (l.size() == 44)
                v.push_back(l);
        return v;
    }

    /// Chaves de CT-e gerados fora de AP, PE e RR: o simulador distingue SP de SVSP pelo caminho,
    /// mas a tabela manda essas três UFs ao endereço de SP (que é o mesmo da SVSP).
    std::vector<std::string> GerarCTeAtendidos(int quantos) {
        std::vector<std::string> v;
        for (const auto& c : Gerar(0, quantos))
            if (c.substr(0, 2) != "16" && c.substr(0, 2) != "26" && c.substr(0, 2) != "14")
                v.push_back(c);
        return v;
    }

    /// Esquemas da NF-e e (havendo) do CT-e 4.00 em Schemas/ da pasta da aplicação, como o
    /// programa os procura.
    void LigarEsquemas() {
        fs::create_directories(app / "Schemas");
        fs::create_directory_symlink(EsquemasNFe() / "Schemas" / "NFe", app / "Schemas" / "NFe");
        if (!EsquemasCTe().empty())
            fs::create_directory_symlink(EsquemasCTe() / "v4.00", app / "Schemas" / "CTe");
    }

    /// Arquivos de "Docs" cujo nome termina com `fim`.
    std::vector<std::string> Arquivos(const std::string& fim) const {
        std::vector<std::string> r;
        if (!fs::is_directory(app / "Docs"))
            return r;
        for (const auto& e : fs::directory_iterator(app / "Docs")) {
            const std::string n = e.path().filename().string();
            if (n.size() >= fim.size() && n.compare(n.size() - fim.size(), fim.size(), fim) == 0)
                r.push_back(n);
        }
        return r;
    }

    /// Quantas requisições aos serviços (.asmx) o simulador registrou.
    size_t RequisicoesRegistradas() const {
        std::istringstream log(sim->Admin("GET", "log?desde=0").corpo);
        size_t n = 0;
        for (std::string linha; std::getline(log, linha);)
            n += linha.find(".asmx") != std::string::npos;
        return n;
    }

    fs::path app;
    std::unique_ptr<Simulador> sim;
};

} // namespace teste
