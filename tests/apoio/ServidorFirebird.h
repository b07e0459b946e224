// SPDX-License-Identifier: Apache-2.0
// Apoio aos testes: um servidor Firebird 3 de verdade, só do teste (porta livre em 127.0.0.1, pasta,
// banco de segurança, travas e senha próprios), para provar o que vários processos e computadores
// fazem no mesmo banco. O embarcado não mostra nada disso: cada processo abre o arquivo sozinho.
#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace teste {

class ServidorFirebird {
public:
    /// Cria a pasta e o banco de segurança e sobe o servidor; espera ele aceitar conexões.
    /// Sem o pacote firebird3.0-server lança std::runtime_error dizendo o que instalar.
    ServidorFirebird();
    ~ServidorFirebird();
    ServidorFirebird(const ServidorFirebird&) = delete;
    ServidorFirebird& operator=(const ServidorFirebird&) = delete;

    int Porta() const { return porta_; }
    pid_t Pid() const { return pid_; }
    std::string Usuario() const { return "SYSDBA"; }
    const std::string& Senha() const { return senha_; }
    /// Pasta do servidor; os bancos dos testes ficam em Pasta()/dados.
    const std::filesystem::path& Pasta() const { return pasta_; }
    /// Caminho, no servidor, de um banco desta instância (o DATABASE do config.ini).
    std::filesystem::path CaminhoBanco(const std::string& nome) const { return pasta_ / "dados" / nome; }
    /// Seção [CONFIG] de um config.ini que usa este servidor, com o banco `nome`.
    std::string SecaoConfig(const std::string& nome) const;

    /// Servidor parado sem fechar conexões (processo suspenso, como uma rede que caiu).
    void Pausar();
    void Continuar();
    /// Derruba o processo (SIGKILL) e sobe outro na mesma porta e pasta: as conexões abertas morrem.
    void Reiniciar();
    void Terminar();

private:
    void Iniciar();
    void EsperarConexoes();

    std::filesystem::path pasta_;
    std::string senha_;
    int porta_ = 0;
    pid_t pid_ = -1;
};

} // namespace teste
